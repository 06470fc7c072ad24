#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QPolygon>
#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>

#include "common/interaction.h"

class QPainter;

namespace ovilar {

// An error that a utility raises and an action boundary shows to the user.
class UtilError : public std::runtime_error {
public:
    explicit UtilError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// ---------------------------------------------------------------------------------------------
// Text and numbers. Texts stand for single-byte cp1252 texts: where a byte value matters
// (checksums), each character counts as its cp1252 byte.

// The fields of one separated text, in slots numbered 1 to 100.
struct FieldList {
    static constexpr int kSlots = 100;

    // Slot i (1-based); the empty text outside 1..count.
    QString field(int i) const;

    std::array<QString, kSlots> values;
    int count = 0;
};

// Splits at `separator`. Each field loses leading and trailing characters up to code 32, then
// one leading and one trailing double quote. The count is the number of separators plus one;
// fields after the 100th are dropped (the count stops at 100).
FieldList SplitFields(const QString& text, QChar separator);

// Replaces every `from` by `to`; `to` = QChar(0) deletes every `from`.
QString ReplaceChar(const QString& text, QChar from, QChar to);

// Cuts or fills `text` to |n| characters: filled on the left for n < 0, on the right for n > 0.
// n = 0 shows "Länge 0 ist nicht zulässig" and returns the text unchanged.
QString PadString(int n, const QString& text, QChar fill);

QString SafeIntToStr(int value);
// The decimal integer of `text` (optional sign, surrounding blanks allowed); 0 if not one.
int SafeStrToInt(const QString& text);
// Like SafeStrToInt, but tells whether the text was a valid integer.
bool TryStrToInt(const QString& text, int& value);

// Numbers from target-reading machines: "." and "," both mark the decimals; "" and " " and
// anything that is not a number give 0.
long double ReadMachineFloat(const QString& text);
// Numbers typed by the user with German separators; a text with "." but no "," takes the
// dots as decimal commas; blanks are ignored; anything that is not a number gives 0.
double ReadUserFloat(const QString& text);

// Cuts `x` to `n` decimals of its shortest decimal form (15 significant digits), toward zero:
// 9.96 -> 9.9, -9.96 -> -9.9, 10 -> 10. Very large and very small numbers are cut in plain
// decimal form, never in exponent form.
long double TruncDecimals(int n, long double x);

// A sum of decimal values without the noise of binary arithmetic (9.9 + 10.4 gives
// 20.300000000000001): rounded at the sixth decimal, so two-decimal values stay exact.
double RemoveBinaryNoise(double sum);

// The rings of a result shot in two stages (RINGE from PRAEZISSION and DUELL).
inline double RingsOfStages(double praezission, double duell) {
    return RemoveBinaryNoise(praezission + duell);
}

// printf's "%<width>.<decimals>f" with the decimal separator of `locale` (the user's locale
// unless given), whatever the C library's LC_NUMERIC says.
QString FormatFixed(double value, int width, int decimals, const QLocale& locale = QLocale());

// Up to 8 hexadecimal digits, most significant first; a non-hex character counts as 0; the
// empty text and texts longer than 8 characters give 0. Eight digits wrap like a 32-bit int.
int HexToInt(const QString& text);
int HexToInt(const QByteArray& bytes);
int HexToInt(const char* text);

// The exclusive-or of all character codes, as two upper-case hex digits ("00" for "").
QString XorChecksumHex(const QString& text);
QString XorChecksumHex(const QByteArray& bytes);
QString XorChecksumHex(const char* text);

// Sizes as the program shows them: "1.024 KB", "1 MB", ",5 KB", " KB" (for 0); a megabyte is
// 1048575 bytes here.
QString FormatByteSize(qint64 bytes);

// ---------------------------------------------------------------------------------------------
// Files and folders

// The data folder without a trailing separator, as SetUpDataFolder() decided it at start-up
// (data_folder.h); before that $OVILAR_HOME when set, else the folder of the program file.
// Settings, the folder "Database", report templates and logs live in it.
QString ProgramDir();

// Ends a non-empty path with a separator.
QString IncludeBackslash(const QString& path);

// The name without its extension (the text from the last dot of the file-name part on); the
// name is cut at the first occurrence of that extension text.
QString FileNameWithoutExt(const QString& fileName);

// `fileName` if nothing of that name exists, else the first free "folder/base(k).ext", k >= 1.
QString UniqueFileName(const QString& fileName);

// Replaces `fileName` by `bytes` as one step: written to a temporary file beside it, flushed
// and committed with every result checked, and the size read back. On failure the old file is
// as it was, no half file is left, and the German reason is returned; empty on success.
QString WriteWholeFile(const QString& fileName, const QByteArray& bytes);

// The size of the file in bytes; -1 when there is no such file.
qint64 GetFileSize64(const QString& fileName);

// The last modification time of the file; 01.01.1900 00:00:00 when it cannot be opened.
QDateTime GetFileDate(const QString& fileName);

// Appends the files below `startFolder` that match `mask` (wildcards * and ?, case-insensitive,
// "x.*" also matches "x") to `list`, as bare names or as full paths; with `recurse` the
// sub-folders follow depth first, each folder's files before its sub-folders. Returns whether
// anything was appended. Throws UtilError "Ungültiges Startverzeichnis" for a missing start
// folder and "Auswahlliste ist voll" when the list cannot grow.
bool ListFiles(const QString& startFolder, const QString& mask, QStringList& list, bool recurse,
               bool namesOnly);

// Appends "dd.MM.yyyy hh:mm:ss text\r\n" to the log file in cp1252, creating it when missing.
// Returns whether the line was written and the file closed without error.
bool AppendLogLine(const QString& fileName, const QString& text, const QDateTime& now);

// ---------------------------------------------------------------------------------------------
// Target view geometry

// The median; for an even count the mean of the two middle values cut toward zero; 0 for an
// empty list.
int MedianOfIntegers(QList<int> values);

// The direction from (x1, y1) to (x2, y2) in degrees in [0, 360), counter-clockwise from the
// right on the screen (y grows downward): (0,0)->(1,0) is 0, (0,0)->(0,-1) is 90.
long double AngleOfPoints(long double x1, long double y1, long double x2, long double y2);

// The triangle that DrawArrowHead fills: tip, then the two back corners.
QPolygon ArrowHeadPolygon(QPoint p, double a, double w, double length);
// Fills an arrow head 2*length long with opening `w` degrees around `p`, pointing in direction
// `a` degrees (0 right, 90 up). Leaves the painter's brush set to `color`; the pen outlines it.
void DrawArrowHead(QPainter& painter, QPoint p, const QColor& color, double a, double w,
                   double length);

// ---------------------------------------------------------------------------------------------
// User interface through the interaction port

// Shows the number dialog; `value` is copied back whatever the user chose.
Interaction::Answer InputNumber(const QString& title, const QString& prompt, int& value);

}  // namespace ovilar
