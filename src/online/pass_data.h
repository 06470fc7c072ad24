#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>

namespace ovilar {

class Tdm1;

// How applying one pass-data file went.
struct PassDataResult {
    enum class Outcome {
        Applied,  // the passes are stored, the data version moved on, the file deleted
        NoFile,   // there is no such file: nothing changed, nothing shown
        Failed,   // nothing of the file is stored, version and file as before; see `error`
    };
    Outcome outcome = Outcome::NoFile;
    int package = -1;           // n of DAT.n…; -1 when the name carries none
    int aktualisierungen = 0;   // rows changed
    int neuanlagen = 0;         // rows added
    int lineCount = 0;          // lines of the file
    int ignoredLines = 0;       // lines of neither 5 nor 8 fields (empty lines too)
    int rejected = 0;           // pass lines whose values cannot be stored
    QStringList rejectedLines;  // "Zeile k: why" for the first ten of them
    int newDatenVersion = 0;    // the data version after an applied file
    QString error;              // German, for the update dialog to show
};

// Progress of one file for the update dialog: its bar runs from 0 to the line count, its first
// status panel says "Aktualisiere Daten", and each line read moves the bar by one. The file is
// applied on the caller's thread; `advanced` is where the caller lets its windows run.
struct PassDataProgress {
    // The text of the dialog's first status panel while a file is applied.
    static QString statusText() { return QStringLiteral("Aktualisiere Daten"); }

    std::function<void(int lineCount)> started;
    // After line `line` (1-based); before the first line also now and then with 0, while the
    // stored passes are read.
    std::function<void(int line)> advanced;
    // Asked after each call of `advanced`: true ends the apply, and nothing of the file is
    // stored.
    std::function<bool()> cancelled;
};

// The closing notice of an applied file: "Passdaten wurden aktualisiert." and the counts; lines
// that could not be stored are added below with their reasons.
QString PassDataNotice(const PassDataResult& result);

// The columns of PAESSE a pass line sets, in the order of its fields 2 to 8; the short form
// (5 fields) sets the first four.
inline constexpr int kPassColumns = 7;
inline constexpr int kShortPassColumns = 4;
// The character length of each text column; 0 for a number column or no limit.
using PassColumnLengths = std::array<int, kPassColumns>;

// One line of a pass-data file, read and checked without the database.
struct PassLine {
    enum class Kind {
        Pass,      // a pass to store: passNr, columns, texts and values are set
        Ignored,   // neither 5 nor 8 fields (empty lines too): skipped silently
        Rejected,  // a pass line whose values cannot be stored: see `reason`
    };
    Kind kind = Kind::Ignored;
    QString reason;  // German, for the closing notice
    int passNr = 0;
    int columns = kShortPassColumns;            // 4 (short form) or 7 (long form)
    std::array<QString, kPassColumns> texts;    // the fields as the file has them
    std::array<QVariant, kPassColumns> values;  // what is bound: a number, NULL or a text
};

// Reads one line (cp1252, without its LF) the way ApplyPassData does.
PassLine ReadPassLine(QByteArrayView bytes, const PassColumnLengths& lengths);

// The package number n of a pass-data file or package name "DAT.n…" (0 to 255); nullopt when
// the name's second dot-separated part is no such number.
std::optional<int> PassDataPackageNumber(const QString& fileName);
// Whether the entry `name` of the package DAT.`package`.zip is one of its pass-data files: at the
// top of the archive, named "DAT." (any case) followed by the package's own number.
bool IsPassDataEntry(const QString& name, int package);

// Applies the pass-data file `fileName` (DAT.n followed by further parts, n the package number;
// a relative name lies in the data folder) to PAESSE in one transaction: its lines update
// passes whose columns differ and add missing passes, the data version becomes n + 1 (255 + 1
// is 0), the file is deleted and PassDataNotice is shown with ShowInfo. Whatever goes wrong,
// a cancel included, leaves the database, the data version and the file as they were. The file
// is read twice (to count its lines, then to apply them), never held whole in memory.
PassDataResult ApplyPassData(Tdm1& dm, const QString& fileName,
                             const PassDataProgress& progress = {});

}  // namespace ovilar
