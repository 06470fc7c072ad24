#include "pass_data.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <cstring>
#include <optional>

#include "common/cp1252.h"
#include "common/interaction.h"
#include "common/utils.h"
#include "db/records.h"
#include "db/tdm1.h"

namespace ovilar {

namespace {

// A pass-data file is a few megabytes at most; anything far beyond is no pass-data file.
constexpr qint64 kMaxFileSize = 64LL * 1024 * 1024;
// The closing notice names at most this many of the lines it could not store.
constexpr int kReasonsShown = 10;

// The columns a line sets, in the order of its fields 2 to 8.
enum Column {
    Schuetze,
    VereinId,
    Vereinsnr,
    Kurzname,
    ZweitvereinId,
    Zweitvereinsnr,
    Zweitkurzname
};
constexpr int kColumns = kPassColumns;
const std::array<QString, kColumns> kColumnNames = {
    QStringLiteral("SCHUETZE"),       QStringLiteral("VEREIN_ID"),
    QStringLiteral("VEREINSNR"),      QStringLiteral("KURZNAME"),
    QStringLiteral("ZWEITVEREIN_ID"), QStringLiteral("ZWEITVEREINSNR"),
    QStringLiteral("ZWEITKURZNAME")};
constexpr std::array<bool, kColumns> kNumeric = {false, true, true, false, true, true, false};

// How a reason names a field.
QString describe(int column) {
    switch (column) {
        case Schuetze:
            return QStringLiteral("Der Name");
        case VereinId:
            return QStringLiteral("Die Vereins-ID");
        case Vereinsnr:
            return QStringLiteral("Die Vereinsnummer");
        case Kurzname:
            return QStringLiteral("Der Vereinsname");
        case ZweitvereinId:
            return QStringLiteral("Die Zweitvereins-ID");
        case Zweitvereinsnr:
            return QStringLiteral("Die Zweitvereinsnummer");
        default:
            return QStringLiteral("Der Zweitvereinsname");
    }
}

// What the comparison needs of a stored pass: a hash of the text form of its first four columns
// (all the short form compares) and one of its second club's three. In the text form NULL is the
// empty text and numbers are written as the database writes them. Two hashes instead of seven
// texts keep a season of a whole association's passes in a few dozen megabytes.
struct StoredPass {
    quint64 club = 0;
    quint64 secondClub = 0;
};

// Hashes column texts: each text with its length, so no two different column lists share
// their bytes; seeded at random, so a file cannot be made to collide with what is stored.
class ColumnHash {
public:
    ColumnHash() : seed_(size_t(QRandomGenerator::system()->generate64()) | 1) {}

    quint64 operator()(const std::array<QString, kColumns>& texts, int from, int to) {
        bytes_.clear();
        for (int c = from; c < to; ++c) {
            const QString& text = texts[size_t(c)];
            const qint32 length = qint32(text.size());
            bytes_.append(reinterpret_cast<const char*>(&length), sizeof length);
            bytes_.append(reinterpret_cast<const char*>(text.utf16()),
                          text.size() * qsizetype(sizeof(char16_t)));
        }
        return qHash(QByteArrayView(bytes_), seed_);
    }

private:
    static_assert(sizeof(size_t) >= sizeof(quint64), "a 64-bit hash keeps collisions out");
    size_t seed_;
    QByteArray bytes_;  // reused: one allocation for all lines
};

// Why a field cannot be stored, or nullopt. Characters are checked against what the columns
// (ISO 8859-1) can hold; decodeCp1252 turns the five unassigned cp1252 bytes into C1 controls.
std::optional<QString> badCharacters(const QString& field) {
    for (const QChar c : field) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            return QStringLiteral("enthält ein Steuerzeichen");
        if (code >= 0x80 && code <= 0x9F)
            return QStringLiteral("enthält das Byte 0x%1, das in Windows-1252 nicht belegt ist")
                .arg(QString::number(code, 16).toUpper());
        if (code > 0xFF)
            return QStringLiteral(
                       "enthält das Zeichen „%1“, das die Datenbank nicht speichern kann")
                .arg(c);
    }
    return std::nullopt;
}

// Checks and converts the fields of a 5- or 8-field line; the reason when the line cannot be
// stored.
std::optional<QString> readFields(const FieldList& fields, const PassColumnLengths& lengths,
                                  PassLine& line) {
    line.columns = fields.count == 8 ? kColumns : kShortPassColumns;
    const QString passNr = fields.field(1);
    if (auto bad = badCharacters(passNr))
        return QStringLiteral("Die Passnummer %1.").arg(*bad);
    if (!TryStrToInt(passNr, line.passNr) || line.passNr <= 0)
        return QStringLiteral("Die Passnummer „%1“ ist keine gültige Zahl.").arg(passNr);
    for (int c = 0; c < line.columns; ++c) {
        const QString text = fields.field(c + 2);
        line.texts[size_t(c)] = text;
        if (auto bad = badCharacters(text))
            return QStringLiteral("%1 %2.").arg(describe(c), *bad);
        if (kNumeric[size_t(c)]) {
            int number = 0;
            if (text.isEmpty())
                line.values[size_t(c)] = QVariant(QMetaType::fromType<int>());
            else if (TryStrToInt(text, number))
                line.values[size_t(c)] = number;
            else
                return QStringLiteral("%1 „%2“ ist keine Zahl.").arg(describe(c), text);
        } else {
            if (lengths[size_t(c)] > 0 && text.size() > lengths[size_t(c)])
                return QStringLiteral("%1 „%2“ ist länger als %3 Zeichen.")
                    .arg(describe(c), text)
                    .arg(lengths[size_t(c)]);
            // An empty field is stored as an empty text, not as NULL.
            line.values[size_t(c)] = text.isNull() ? QStringLiteral("") : text;
        }
    }
    return std::nullopt;
}

// The text form of what the database holds after binding `value` to a column.
QString storedText(const QVariant& value) {
    if (value.isNull())
        return QString();
    return value.typeId() == QMetaType::Int ? QString::number(value.toInt()) : value.toString();
}

QString valueText(const QSqlQuery& query, int index) {
    return query.isNull(index) ? QString() : query.value(index).toString();
}

// The hashes of a pass after `line` is stored; the second club's are those of NULL columns
// after a short-form line, which matters only where the line adds the pass.
StoredPass storedPass(ColumnHash& hash, const PassLine& line) {
    std::array<QString, kColumns> texts;
    for (int c = 0; c < line.columns; ++c)
        texts[size_t(c)] = storedText(line.values[size_t(c)]);
    return {hash(texts, 0, kShortPassColumns), hash(texts, kShortPassColumns, kColumns)};
}

// The character lengths of the text columns of PAESSE; 0 where the column is no text.
PassColumnLengths columnLengths(Tdm1& dm) {
    PassColumnLengths lengths{};
    QSqlQuery query = dm.Execute(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = 'PAESSE'"));
    while (query.next()) {
        const QString name = query.value(0).toString();
        for (int c = 0; c < kColumns; ++c)
            if (name == kColumnNames[size_t(c)] && !kNumeric[size_t(c)])
                lengths[size_t(c)] = query.value(1).toInt();
    }
    return lengths;
}

// Every stored pass, read once: one select of all rows costs less than one select per line.
// A whole association's passes take seconds, so the caller's windows run in between (line 0);
// nullopt when it cancels meanwhile.
std::optional<QHash<int, StoredPass>> readPasses(Tdm1& dm, ColumnHash& hash,
                                                 const PassDataProgress& progress) {
    QHash<int, StoredPass> passes;
    QSqlQuery count = dm.Execute(QStringLiteral("SELECT COUNT(*) FROM PAESSE"));
    if (count.next())
        passes.reserve(count.value(0).toInt());
    QSqlQuery query = dm.Execute(
        QStringLiteral("SELECT PASSNR, SCHUETZE, VEREIN_ID, VEREINSNR, KURZNAME, ZWEITVEREIN_ID, "
                       "ZWEITVEREINSNR, ZWEITKURZNAME FROM PAESSE"));
    std::array<QString, kColumns> texts;
    for (int row = 1; query.next(); ++row) {
        for (int c = 0; c < kColumns; ++c)
            texts[size_t(c)] = valueText(query, c + 1);
        passes.insert(query.value(0).toInt(), {hash(texts, 0, kShortPassColumns),
                                               hash(texts, kShortPassColumns, kColumns)});
        if (row % 1024 == 0) {
            if (progress.advanced)
                progress.advanced(0);
            if (progress.cancelled && progress.cancelled())
                return std::nullopt;
        }
    }
    return passes;
}

QString setList(int columns) {
    QStringList parts;
    for (int c = 0; c < columns; ++c)
        parts << kColumnNames[size_t(c)] + QStringLiteral(" = :") + kColumnNames[size_t(c)];
    return parts.join(QStringLiteral(", "));
}

QString insertSql(int columns) {
    QStringList names{column::PASSNR}, params{QStringLiteral(":PASSNR")};
    for (int c = 0; c < columns; ++c) {
        names << kColumnNames[size_t(c)];
        params << QLatin1Char(':') + kColumnNames[size_t(c)];
    }
    return QStringLiteral("INSERT INTO PAESSE (PASSID, %1) VALUES (GEN_ID(GEN_PAESSE_ID, 1), %2)")
        .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

// The lines of a file, read in blocks: each ends at LF (its CR goes with the trimming of the
// fields); text after the last LF is a line of its own. Memory holds one block and a line that
// runs beyond it, never the whole file.
class LineReader {
public:
    explicit LineReader(QFile& file) : file_(file), block_(kBlock, Qt::Uninitialized) {}

    // The next line, valid until the next call; false at the end, when the file cannot be read
    // on, holds a NUL byte or more than kMaxFileSize bytes (see the flags).
    bool next(QByteArrayView& line) {
        if (joined_) {
            spill_.clear();
            joined_ = false;
        }
        for (;;) {
            const char* begin = block_.constData() + start_;
            if (const void* lf = std::memchr(begin, '\n', size_t(end_ - start_))) {
                const qsizetype length = static_cast<const char*>(lf) - begin;
                start_ += length + 1;
                if (spill_.isEmpty()) {
                    line = QByteArrayView(begin, length);
                    return true;
                }
                spill_.append(begin, length);
                line = spill_;
                joined_ = true;
                return true;
            }
            spill_.append(begin, end_ - start_);
            start_ = end_;
            if (!fill()) {
                if (spill_.isEmpty() || failed())
                    return false;
                line = spill_;
                joined_ = true;
                return true;
            }
        }
    }

    // Starts again at the first line.
    bool rewind() {
        start_ = end_ = 0;
        total_ = 0;
        spill_.clear();
        joined_ = false;
        return file_.seek(0);
    }

    bool readError = false;
    bool nulByte = false;
    bool tooLarge = false;
    bool failed() const { return readError || nulByte || tooLarge; }

private:
    static constexpr qsizetype kBlock = 1 << 16;

    bool fill() {
        if (failed())
            return false;
        const qint64 read = file_.read(block_.data(), kBlock);
        if (read < 0)
            readError = true;
        start_ = 0;
        end_ = std::max<qint64>(read, 0);
        total_ += end_;
        // A pass file is single-byte text: NUL bytes mean UTF-16 or no text at all, whose every
        // line would be refused while the version moved on.
        if (std::memchr(block_.constData(), '\0', size_t(end_)))
            nulByte = true;
        if (total_ > kMaxFileSize)
            tooLarge = true;
        return end_ > 0 && !failed();
    }

    QFile& file_;
    QByteArray block_;
    qsizetype start_ = 0;  // of the next line in block_
    qsizetype end_ = 0;    // of what block_ holds
    qint64 total_ = 0;
    QByteArray spill_;     // a line that runs beyond its block
    bool joined_ = false;  // the last line returned was spill_
};

// The package number of DAT.n…: the second dot-separated part of the file name.
PassDataResult failed(PassDataResult result, const QString& path, const QString& reason) {
    result.outcome = PassDataResult::Outcome::Failed;
    result.aktualisierungen = result.neuanlagen = result.rejected = 0;
    result.rejectedLines.clear();
    result.error = QStringLiteral(
                       "Die Passdaten aus %1 wurden nicht übernommen:\r\n%2\r\n"
                       "Die Datenbank und die Datenversion sind unverändert, die Datei "
                       "bleibt erhalten.")
                       .arg(QFileInfo(path).fileName(), reason);
    return result;
}

}  // namespace

PassLine ReadPassLine(QByteArrayView bytes, const PassColumnLengths& lengths) {
    PassLine line;
    const FieldList fields = SplitFields(decodeCp1252(bytes), u';');
    if (fields.count != 5 && fields.count != 8)
        return line;
    if (const auto reason = readFields(fields, lengths, line)) {
        line.kind = PassLine::Kind::Rejected;
        line.reason = *reason;
    } else {
        line.kind = PassLine::Kind::Pass;
    }
    return line;
}

QString PassDataNotice(const PassDataResult& result) {
    QString text = QStringLiteral(
                       "Passdaten wurden aktualisiert.\r\nAktualisierungen=%1\r\n"
                       "Neuanlagen=%2")
                       .arg(result.aktualisierungen)
                       .arg(result.neuanlagen);
    if (result.rejected > 0) {
        text += QStringLiteral("\r\nNicht übernommene Zeilen=%1").arg(result.rejected);
        for (int i = 0; i < result.rejectedLines.size() && i < kReasonsShown; ++i)
            text += QStringLiteral("\r\n") + result.rejectedLines[i];
        if (result.rejected > kReasonsShown)
            text += QStringLiteral("\r\n…");
    }
    return text;
}

// What a line may hold and what happens when it does not:
// - neither 5 nor 8 fields (empty lines, more than 100 fields included): skipped silently, as the
//   format says;
// - a pass number that is no positive whole number, a club number or id that is no whole number,
//   a name longer than its column, a byte unassigned in cp1252, a character the database's
//   ISO 8859-1 columns cannot hold, a control character: the line is skipped, counted and named
//   in the closing notice. The club cannot correct the league office's file, and refusing the
//   whole file would stop every later package behind it; the other passes are sound.
// - an empty club number or id is stored as NULL (a long-form line without a second club);
// - anything the database refuses (a connection lost, a constraint) fails the whole file: one
//   transaction, rolled back, so the database, the data version and the file stay as they were
//   and the same file can be applied again.
std::optional<int> PassDataPackageNumber(const QString& fileName) {
    const QStringList parts = QFileInfo(fileName).fileName().split(QLatin1Char('.'));
    int number = 0;
    if (parts.size() < 2 || !TryStrToInt(parts[1], number) || number < 0 || number > 255)
        return std::nullopt;
    return number;
}

bool IsPassDataEntry(const QString& name, int package) {
    return !name.contains(QLatin1Char('/')) &&
           name.startsWith(QLatin1String("DAT."), Qt::CaseInsensitive) &&
           PassDataPackageNumber(name) == package;
}

PassDataResult ApplyPassData(Tdm1& dm, const QString& fileName, const PassDataProgress& progress) {
    PassDataResult result;
    const QString path =
        QFileInfo(fileName).isAbsolute() ? fileName : ProgramDir() + QLatin1Char('/') + fileName;
    const std::optional<int> package = PassDataPackageNumber(fileName);
    if (!package) {
        const QStringList parts = QFileInfo(fileName).fileName().split(QLatin1Char('.'));
        result.outcome = PassDataResult::Outcome::Failed;
        result.error = QStringLiteral(
                           "„%1“ ist kein gültiger Name einer Passdatendatei: „%2“ ist "
                           "keine Paketnummer von 0 bis 255 (erwartet wird DAT.n…).")
                           .arg(QFileInfo(fileName).fileName(), parts.value(1));
        return result;
    }
    result.package = *package;
    QFile file(path);
    if (!file.exists())
        return result;  // not in the package: nothing to do, nothing to say
    const QString tooLarge =
        QStringLiteral("Die Datei ist größer als %1 MB.").arg(kMaxFileSize >> 20);
    if (file.size() > kMaxFileSize)
        return failed(result, path, tooLarge);
    // Unbuffered: the reader's block is the only buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return failed(
            result, path,
            QStringLiteral("Die Datei kann nicht gelesen werden: %1").arg(file.errorString()));
    LineReader reader(file);
    const auto readProblem = [&]() -> QString {
        if (reader.readError)
            return QStringLiteral("Die Datei kann nicht gelesen werden: %1")
                .arg(file.errorString());
        if (reader.tooLarge)
            return tooLarge;
        if (reader.nulByte)
            return QStringLiteral(
                "Die Datei ist keine ANSI-Textdatei (sie enthält Nullbytes, etwa als UTF-16).");
        return {};
    };

    // Read once to count the lines (and to check the file before anything is stored), then
    // again line by line to apply them.
    QByteArrayView bytes;
    while (reader.next(bytes))
        ++result.lineCount;
    if (const QString problem = readProblem(); !problem.isEmpty())
        return failed(result, path, problem);
    if (!reader.rewind())
        return failed(
            result, path,
            QStringLiteral("Die Datei kann nicht gelesen werden: %1").arg(file.errorString()));
    const QString cancelled = QStringLiteral("Das Aktualisieren wurde abgebrochen.");
    try {
        if (progress.started)
            progress.started(result.lineCount);
        Transaction transaction(dm);
        const PassColumnLengths lengths = columnLengths(dm);
        ColumnHash hash;
        std::optional<QHash<int, StoredPass>> read = readPasses(dm, hash, progress);
        if (!read)
            return failed(result, path, cancelled);
        QHash<int, StoredPass>& passes = *read;
        PreparedStatement updateShort(dm,
                                      QStringLiteral("UPDATE PAESSE SET %1 WHERE PASSNR = :PASSNR")
                                          .arg(setList(kShortPassColumns)));
        PreparedStatement updateLong(
            dm,
            QStringLiteral("UPDATE PAESSE SET %1 WHERE PASSNR = :PASSNR").arg(setList(kColumns)));
        PreparedStatement insertShort(dm, insertSql(kShortPassColumns));
        PreparedStatement insertLong(dm, insertSql(kColumns));

        QVariantMap params;
        for (int i = 0; reader.next(bytes); ++i) {
            const PassLine line = ReadPassLine(bytes, lengths);
            if (line.kind == PassLine::Kind::Ignored) {
                ++result.ignoredLines;
            } else if (line.kind == PassLine::Kind::Rejected) {
                // The notice names only the first ones; a file of nothing but bad lines must
                // not fill the memory with reasons.
                if (++result.rejected <= kReasonsShown)
                    result.rejectedLines
                        << QStringLiteral("Zeile %1: %2").arg(i + 1).arg(line.reason);
            } else {
                params.clear();
                params.insert(column::PASSNR, line.passNr);
                for (int c = 0; c < line.columns; ++c)
                    params.insert(kColumnNames[size_t(c)], line.values[size_t(c)]);
                const bool longForm = line.columns == kColumns;
                auto found = passes.find(line.passNr);
                if (found == passes.end()) {
                    (longForm ? insertLong : insertShort).run(params);
                    passes.insert(line.passNr, storedPass(hash, line));
                    ++result.neuanlagen;
                } else if (found->club != hash(line.texts, 0, kShortPassColumns) ||
                           (longForm &&
                            found->secondClub != hash(line.texts, kShortPassColumns, kColumns))) {
                    (longForm ? updateLong : updateShort).run(params);
                    const StoredPass stored = storedPass(hash, line);
                    found->club = stored.club;
                    if (longForm)
                        found->secondClub = stored.secondClub;
                    ++result.aktualisierungen;
                }
            }
            if (progress.advanced)
                progress.advanced(i + 1);
            if (progress.cancelled && progress.cancelled())
                return failed(result, path, cancelled);
        }
        // The second reading failed (or found the file changed): nothing of it is stored.
        if (const QString problem = readProblem(); !problem.isEmpty())
            return failed(result, path, problem);
        result.newDatenVersion = (*package + 1) & 0xFF;
        dm.SetDatenVersion(result.newDatenVersion);
        transaction.commit();
    } catch (const DatabaseError& error) {
        return failed(result, path, error.message());
    }
    file.close();
    // The passes are stored and the version has moved on, so the next lookup asks for the next
    // package; a file that cannot be deleted only means the same file applies again unchanged.
    QFile::remove(path);
    result.outcome = PassDataResult::Outcome::Applied;
    ShowInfo(PassDataNotice(result));
    return result;
}

}  // namespace ovilar
