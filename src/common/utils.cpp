/*
 * Holds helpers for splitting and padding text, reading and cutting numbers, checksums, size
 * texts, paths and files, and a little geometry for arrows. Both float readers bring their text
 * into the comma form and pass it to one parser. Cutting decimals works on the decimal text of a
 * number instead of its binary value, so that the result fits what a user reads. Number readers
 * answer bad input with 0, while listing a folder throws UtilError for an invalid start.
 */
#include "utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <numbers>

#include "common/cp1252.h"
#include "common/data_folder.h"
#include "common/platform.h"

namespace ovilar {

namespace {

// The byte a character stands for in a checksum: U+0000..U+00FF keep their value, so that bytes
// read from a serial line as Latin-1 count as received; other characters count as their cp1252
// byte ("€" as 0x80).
unsigned char ChecksumByte(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x100)
        return static_cast<unsigned char>(u);
    return static_cast<unsigned char>(encodeCp1252(QStringView(&c, 1)).at(0));
}

// Reads a decimal number written with "," as decimal separator (no thousands separators, an
// optional exponent, surrounding blanks allowed). Independent of the C locale, which Qt sets
// from the environment.
template <typename Number>
bool ParseGermanNumber(const QString& text, Number& value) {
    // The sign, the digits before the comma, those after it and the exponent are captured apart.
    // Digits must stand on at least one side of the comma: ",5" and "5," pass, "," does not.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?)([0-9]*)(?:,([0-9]*))?([eE][+-]?[0-9]+)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return false;
    // Rebuilt in the form from_chars reads: a point, no plus sign in front, a digit before the
    // point. "+,5e2" becomes "0.5e2", which is 50.
    QByteArray plain = m.captured(1) == QLatin1String("-") ? "-" : "";
    plain += m.capturedLength(2) ? m.captured(2).toLatin1() : QByteArray("0");
    if (m.capturedLength(3))
        plain += '.' + m.captured(3).toLatin1();
    plain += m.captured(4).toLatin1();
    Number parsed = 0;
    const auto [end, ec] = std::from_chars(plain.constData(), plain.constData() + plain.size(),
                                           parsed, std::chars_format::general);
    // Refuses values out of range too; `value` changes only on success.
    if (ec != std::errc() || end != plain.constData() + plain.size())
        return false;
    value = parsed;
    return true;
}

// The shortest decimal text of `x` with at most 15 significant digits, in plain (never
// exponent) notation, as sign, integer digits and fraction digits.
struct DecimalText {
    bool negative = false;
    QByteArray integer;
    QByteArray fraction;
};

// Formats with 15 significant digits and shifts the point by the exponent. 1234.5 gives
// 1.23450000000000e+03: digits 12345, exponent 3, so "1234" and "5"; 0.05 gives digit 5, exponent
// -2, so "0" and "05". `x` must be finite, since the text of an infinity has no exponent to find.
DecimalText ToDecimalText(long double x) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 14);
    (void)ec;  // 64 characters always hold 15 digits and an exponent
    const QByteArray text(buffer, int(end - buffer));
    DecimalText d;
    d.negative = text.startsWith('-');
    const int ePos = text.indexOf('e');
    QByteArray digits = text.mid(d.negative ? 1 : 0, ePos - (d.negative ? 1 : 0));
    digits.replace(".", "");
    const int exponent = text.mid(ePos + 1).toInt();
    // Trailing zeros go, so a whole number ends up with an empty fraction; the one digit of 0
    // stays.
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    if (exponent >= 0) {
        if (digits.size() <= exponent + 1) {
            d.integer = digits + QByteArray(exponent + 1 - digits.size(), '0');
        } else {
            d.integer = digits.left(exponent + 1);
            d.fraction = digits.mid(exponent + 1);
        }
    } else {
        d.integer = "0";
        d.fraction = QByteArray(-exponent - 1, '0') + digits;
    }
    return d;
}

// Wildcards as file masks know them: "*" any run, "?" one character, compared without case.
bool MatchesMask(QStringView name, QStringView mask) {
    // On a mismatch the search goes back to the last "*" and lets it take one character more. For
    // "aab" and "*ab" the "*" first takes nothing, "b" then fails against the second "a", and the
    // retry from there matches.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() &&
                   (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// "x.*" also matches "x", so that "*.*" lists every file, with or without extension.
bool MatchesFileMask(const QString& name, const QString& mask) {
    if (MatchesMask(name, mask))
        return true;
    return mask.endsWith(QLatin1String(".*")) && MatchesMask(name, QStringView(mask).chopped(2));
}

void AppendOrFail(QStringList& list, const QString& entry) {
    try {
        list.append(entry);
    } catch (const std::bad_alloc&) {
        throw UtilError(QStringLiteral("Auswahlliste ist voll"));
    }
}

// Adds this folder's matches before those of its subfolders. With `namesOnly` the folder is lost,
// so equal names from different folders appear repeatedly.
bool WalkFolder(const QString& folder, const QString& mask, QStringList& list, bool recurse,
                bool namesOnly) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    bool found = false;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (files.hasNext()) {
        files.next();
        const QString name = files.fileName();
        if (!MatchesFileMask(name, mask))
            continue;
        AppendOrFail(list, namesOnly ? name : prefix + name);
        found = true;
    }
    if (recurse) {
        // Linked folders are not followed: a link to a parent would never end.
        QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                                         QDir::System | QDir::NoSymLinks);
        while (folders.hasNext()) {
            folders.next();
            if (WalkFolder(prefix + folders.fileName(), mask, list, recurse, namesOnly))
                found = true;
        }
    }
    return found;
}

qsizetype LastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(long double v) {
    return static_cast<int>(std::nearbyint(v));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

QString FieldList::field(int i) const {
    return i >= 1 && i <= count ? values[static_cast<size_t>(i - 1)] : QString();
}

// Cuts at every separator, also at one between quotes. An empty text has one empty field, and a
// separator at the end adds an empty one; fields past kSlots are dropped and `count` stops there.
FieldList SplitFields(const QString& text, QChar separator) {
    FieldList list;
    int fields = 0;
    auto store = [&](QStringView raw) {
        ++fields;
        if (fields > FieldList::kSlots)
            return;
        // Blanks and control characters go first, so that the quotes stand at the ends; blanks
        // inside the quotes stay.
        qsizetype begin = 0, end = raw.size();
        while (begin < end && raw[begin].unicode() <= 32)
            ++begin;
        while (end > begin && raw[end - 1].unicode() <= 32)
            --end;
        if (begin < end && raw[begin] == u'"')
            ++begin;
        // The length test keeps a lone quote, already taken by the step before, from being taken
        // twice.
        if (begin < end && raw[end - 1] == u'"')
            --end;
        list.values[static_cast<size_t>(fields - 1)] = raw.mid(begin, end - begin).toString();
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == separator) {
            store(QStringView(text).mid(start, i - start));
            start = i + 1;
        }
    }
    store(QStringView(text).mid(start));
    list.count = std::min(fields, FieldList::kSlots);
    return list;
}

QString ReplaceChar(const QString& text, QChar from, QChar to) {
    if (from == to)
        return text;
    QString result = text;
    if (to.unicode() == 0)
        result.remove(from);
    else
        result.replace(from, to);
    return result;
}

// A positive `n` fills on the right, a negative one on the left: 5 turns "ab" into "ab" and three
// fill characters, -5 puts them in front. Longer text loses its end in both cases.
QString PadString(int n, const QString& text, QChar fill) {
    if (n == 0) {
        ShowMessage(QStringLiteral("Länge 0 ist nicht zulässig"));
        return text;
    }
    // Widened first, because the smallest int has no positive counterpart in int.
    const qint64 width = n < 0 ? -qint64(n) : qint64(n);
    if (text.size() >= width)
        return text.left(qsizetype(width));
    return n < 0 ? text.rightJustified(qsizetype(width), fill)
                 : text.leftJustified(qsizetype(width), fill);
}

QString SafeIntToStr(int value) {
    return QString::number(value);
}

bool TryStrToInt(const QString& text, int& value) {
    bool ok = false;
    // Blanks around the number are allowed; text beyond the int range fails, and `value` then
    // stays as it was.
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

int SafeStrToInt(const QString& text) {
    int value = 0;
    return TryStrToInt(text, value) ? value : 0;
}

// Takes a point or a comma as the decimal separator. Text with both, such as "1,234.5", ends up
// with two commas, fails the pattern and gives 0.
long double ReadMachineFloat(const QString& text) {
    if (text.isEmpty() || text == QLatin1String(" "))
        return 0;
    QString german = text;
    german.replace(QLatin1Char('.'), QLatin1Char(','));
    long double value = 0;
    return ParseGermanNumber(german, value) ? value : 0;
}

double ReadUserFloat(const QString& text) {
    if (text.isEmpty() || text == QLatin1String(" "))
        return 0;
    QString german = text;
    // A point stands for the comma only if no comma is there: "1.5" gives 1.5, but "1.234,5" keeps
    // its point and gives 0. Blanks inside are dropped, so "1 234,5" gives 1234.5.
    if (!german.contains(QLatin1Char(',')) && german.contains(QLatin1Char('.')))
        german.replace(QLatin1Char('.'), QLatin1Char(','));
    german.remove(QLatin1Char(' '));
    double value = 0;
    return ParseGermanNumber(german, value) ? value : 0.0;
}

// Cuts the decimal text, itself rounded to 15 digits: 2.999 with `n` 2 gives 2.99. Cutting the
// binary value would turn 1.15, stored slightly below that, into 1.14. With `n` 0 or less all
// decimals go.
long double TruncDecimals(int n, long double x) {
    if (!std::isfinite(x))
        return x;
    const DecimalText d = ToDecimalText(x);
    if (d.fraction.isEmpty())
        return x;  // the text has no decimals to cut
    QByteArray cut = (d.negative ? "-" : "") + d.integer;
    if (n > 0)
        cut += '.' + d.fraction.left(n);
    long double value = 0;
    std::from_chars(cut.constData(), cut.constData() + cut.size(), value);
    return value == 0 ? 0.0L : value;  // no "-0" for values cut to nothing
}

namespace {
unsigned HexDigit(unsigned code) {
    if (code >= '0' && code <= '9')
        return code - '0';
    if (code >= 'A' && code <= 'F')
        return code - 'A' + 10;
    if (code >= 'a' && code <= 'f')
        return code - 'a' + 10;
    return 0;  // not a hex digit: counts as 0
}

QString TwoHexDigits(unsigned value) {
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

// Rounds to six decimals, so 0.1 + 0.2, stored as 0.30000000000000004, becomes 0.3 again.
double RemoveBinaryNoise(double sum) {
    return std::round(sum * 1e6) / 1e6;
}

// Pads on the left: 3.5 with width 8 and 2 decimals gives four blanks and "3.50", or "3,50" for a
// German locale. A longer text is not cut.
QString FormatFixed(double value, int width, int decimals, const QLocale& locale) {
    // QString::number formats independently of the C locale; only the separator is the user's.
    QString text = QString::number(value, 'f', decimals).rightJustified(width);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

// Each digit multiplies the value so far by 16: "1F" gives 1 * 16 + 15 = 31, and "FFFFFFFF" gives
// -1. Empty text and more than eight digits give 0.
int HexToInt(const QString& text) {
    if (text.isEmpty() || text.size() > 8)
        return 0;
    quint32 value = 0;
    for (const QChar c : text)
        value = value * 16 + HexDigit(c.unicode());
    return static_cast<int>(value);  // eight digits wrap like a 32-bit integer
}

int HexToInt(const QByteArray& bytes) {
    return HexToInt(QString::fromLatin1(bytes));
}
int HexToInt(const char* text) {
    return HexToInt(QString::fromUtf8(text));
}

// The XOR runs over one byte per character: "AB" gives 0x41 ^ 0x42 = 0x03, written "03".
QString XorChecksumHex(const QString& text) {
    unsigned x = 0;
    for (const QChar c : text)
        x ^= ChecksumByte(c);
    return TwoHexDigits(x);
}

QString XorChecksumHex(const QByteArray& bytes) {
    unsigned x = 0;
    for (const char b : bytes)
        x ^= static_cast<unsigned char>(b);
    return TwoHexDigits(x);
}

// Decoded as UTF-8 first: an "ü" counts as the single byte 0xFC here, whereas the QByteArray
// overload takes its two UTF-8 bytes one by one.
QString XorChecksumHex(const char* text) {
    return XorChecksumHex(QString::fromUtf8(text));
}

QString FormatByteSize(qint64 bytes) {
    // Exact integer arithmetic, rounded to two decimals half away from zero as the
    // "###,###.##" pattern does; a megabyte is 1048575 bytes as users know it.
    const bool megabytes = bytes >= 1048575;
    const quint64 divisor = megabytes ? 1048575 : 1024;
    const bool negative = bytes < 0;
    // Negated as unsigned, where even the smallest qint64 does not overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(bytes) : quint64(bytes);
    // Quotient and remainder are scaled apart so that no large size overflows. For 1536 bytes: 1 *
    // 100 + (512 * 200 + 1024) / 2048 = 150 hundredths, shown as "1,5 KB".
    const quint64 hundredths =
        magnitude / divisor * 100 + (magnitude % divisor * 200 + divisor) / (2 * divisor);

    // Below 1 the integer digit is left out: 100 bytes are 10 hundredths, shown as ",1 KB".
    QString digits = hundredths >= 100 ? QString::number(hundredths / 100) : QString();
    for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
        digits.insert(pos, QLatin1Char('.'));
    const unsigned cents = unsigned(hundredths % 100);
    if (cents % 10 != 0)
        digits += QStringLiteral(",%1").arg(cents, 2, 10, QLatin1Char('0'));
    else if (cents != 0)
        digits += QLatin1Char(',') + QString::number(cents / 10);
    if (negative && hundredths != 0)
        digits.prepend(QLatin1Char('-'));
    return digits + (megabytes ? QLatin1String(" MB") : QLatin1String(" KB"));
}

// ---------------------------------------------------------------------------------------------

QString ProgramDir() {
    const QString decided = DecidedDataFolder();
    if (!decided.isEmpty())
        return decided;
    // Tests and tools that did not set the folder up point at one with $OVILAR_HOME.
    const QString home = qEnvironmentVariable("OVILAR_HOME");
    return QDir::cleanPath(
        QDir(home.isEmpty() ? QCoreApplication::applicationDirPath() : home).absolutePath());
}

QString IncludeBackslash(const QString& path) {
    // Paths here are not always local: the database server path names a folder on the server,
    // whose system decides the separator. So a path that already uses "/" gets "/", any other
    // (a Windows server path such as "srv:C:\Daten") gets "\".
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'));
    // The last separator in the path decides; a path with neither gets "\", as -1 is not greater
    // than -1.
    return path + (slash > backslash ? QLatin1Char('/') : QLatin1Char('\\'));
}

QString FileNameWithoutExt(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < LastSeparator(fileName))
        return fileName;
    return fileName.left(fileName.indexOf(fileName.mid(dot)));
}

QString UniqueFileName(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return fileName;
    const qsizetype split = LastSeparator(fileName) + 1;
    const QString folder = fileName.left(split);
    const QString name = fileName.mid(split);
    const QString base = FileNameWithoutExt(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // An existing "a.txt" leads to "a(1).txt", then "a(2).txt", until a name is free; no file is
    // created here.
    for (int k = 1;; ++k) {
        const QString candidate = folder + base + QStringLiteral("(%1)").arg(k) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// Returns an empty string on success, else a German sentence. QSaveFile writes to a temporary file
// and renames it only at the commit, so a failure before that leaves an existing file as it was.
QString WriteWholeFile(const QString& fileName, const QByteArray& bytes) {
    const QString shown = QDir::toNativeSeparators(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2")
            .arg(shown, file.errorString());
    // A full disk shows only when the buffer goes to the disk: flush before the commit, which
    // would otherwise rename a short file into place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read before cancelWriting(), which sets an error of its own.
        const QString reason = file.errorString();
        file.cancelWriting();  // the temporary file goes with `file`
        return QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(shown, reason);
    }
    if (!file.commit())
        return QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2")
            .arg(shown, file.errorString());
    if (QFileInfo(fileName).size() != bytes.size())
        return QStringLiteral("Die Datei %1 wurde nicht vollständig geschrieben.").arg(shown);
    return QString();
}

// -1 stands for a missing file or a folder, so that 0 remains an empty file.
qint64 GetFileSize64(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

QDateTime GetFileDate(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0));
    return file.fileTime(QFileDevice::FileModificationTime);
}

bool ListFiles(const QString& startFolder, const QString& mask, QStringList& list, bool recurse,
               bool namesOnly) {
    // Set up before the check, so the destructor restores the cursor on a throw as well.
    const BusyCursorScope busy;
    if (startFolder.isEmpty() || !QFileInfo(startFolder).isDir())
        throw UtilError(QStringLiteral("Ungültiges Startverzeichnis"));
    // Entries are added to what `list` holds already; the result tells only whether this call
    // found any.
    return WalkFolder(startFolder, mask, list, recurse, namesOnly);
}

bool AppendLogLine(const QString& fileName, const QString& text, const QDateTime& now) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line =
        encodeCp1252(FormatDateTime(now) + QLatin1Char(' ') + text + QLatin1String("\r\n"));
    const bool written = file.write(line) == line.size();
    const bool flushed = file.flush();  // close() would forget a failed write-back
    file.close();
    return written && flushed && file.error() == QFileDevice::NoError;
}

// ---------------------------------------------------------------------------------------------

int MedianOfIntegers(QList<int> values) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    if (values.size() % 2 != 0)
        return values[mid];
    // An even count gives the mean of the two middle values, cut toward zero: {1, 2} gives 1. The
    // sum is taken in 64 bits because two ints can exceed int.
    return static_cast<int>((qint64(values[mid - 1]) + values[mid]) / 2);
}

// Gives the direction from the first point to the second in degrees, from 0 to below 360,
// counter-clockwise with y growing downward: from (0, 0), (10, 0) gives 0, (0, -10) gives 90 and
// (0, 10) gives 270. Two equal points give 180.
long double AngleOfPoints(long double x1, long double y1, long double x2, long double y2) {
    // Adding +0 turns a difference of -0 into +0, which atan2 would otherwise read as -pi.
    const long double dy = (y1 - y2) + 0.0L;
    const long double dx = (x1 - x2) + 0.0L;
    const long double angle =
        360.0L - 180.0L * (1.0L + std::atan2(dy, dx) / std::numbers::pi_v<long double>);
    return angle >= 360.0L ? angle - 360.0L : angle;
}

// The tip lies `length` away from `p` in direction `a`, which counts as in AngleOfPoints; `w` is
// the opening angle in degrees, and the two sides at the tip are 2 * `length` long. For `p` (0,
// 0), `a` 0, `w` 60 and `length` 10 the points are (10, 0), (-7, 10) and (-7, -10).
QPolygon ArrowHeadPolygon(QPoint p, double a, double w, double length) {
    constexpr long double kRadian = std::numbers::pi_v<long double> / 180.0L;
    const long double l = length;
    const long double tipAngle = (a + 90.0L) * kRadian;
    const long double back = a + 270.0L;
    const QPoint tip(p.x() + RoundHalfEven(l * std::sin(tipAngle)),
                     p.y() + RoundHalfEven(l * std::cos(tipAngle)));
    auto corner = [&](long double degrees) {
        const long double r = degrees * kRadian;
        return QPoint(tip.x() + RoundHalfEven(2 * l * std::sin(r)),
                      tip.y() + RoundHalfEven(2 * l * std::cos(r)));
    };
    return QPolygon({tip, corner(back + w / 2), corner(back - w / 2)});
}

void DrawArrowHead(QPainter& painter, QPoint p, const QColor& color, double a, double w,
                   double length) {
    // The brush stays set on the painter; the outline takes whatever pen it has.
    painter.setBrush(QBrush(color, Qt::SolidPattern));
    painter.drawPolygon(ArrowHeadPolygon(p, a, w, length));
}

// ---------------------------------------------------------------------------------------------

Interaction::Answer InputNumber(const QString& title, const QString& prompt, int& value) {
    return interaction().inputNumber(title, prompt, value);
}

}  // namespace ovilar
