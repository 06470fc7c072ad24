#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include "cp1252.h"
#include "interaction.h"
#include "utils.h"

namespace ovilar {

namespace {

// Far beyond any settings file; a bigger one is not ours and is not loaded into memory.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kCrLf("\r\n");

// The profile functions trim blanks and tabs only; other white space belongs to the text.
QString trimBlanks(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(s[begin])) {
        ++begin;
    }
    while (end > begin && blank(s[end - 1])) {
        --end;
    }
    return s.mid(begin, end - begin);
}

QString unquote(const QString& s) {
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) {
        return s.mid(1, s.size() - 2);
    }
    return s;
}

bool hasLineBreakOrNul(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(0));
}

bool endsWithLineBreak(const QByteArray& raw) {
    return raw.endsWith('\n') || raw.endsWith('\r');
}

QByteArray withoutLineBreak(const QByteArray& raw) {
    qsizetype n = raw.size();
    while (n > 0 && (raw[n - 1] == '\n' || raw[n - 1] == '\r')) {
        --n;
    }
    return raw.left(n);
}

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace

IniFile::IniFile(const QString& path) : m_path(path) {
    load();
}

void IniFile::load() {
    QFile file(m_path);
    if (!file.exists()) {
        return;
    }
    // A file that is not one we can make sense of is left as it is: the program works with
    // the defaults, and a write would wipe what the user or another tool keeps there.
    const auto refuse = [this](const QString& why) {
        m_readable = false;
        tellOnce(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2.\r\nDas Programm "
                                "arbeitet mit den Voreinstellungen und verändert die Datei nicht.")
                     .arg(QDir::toNativeSeparators(m_path), why));
    };
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(QStringLiteral("sie lässt sich nicht öffnen"));
        return;
    }
    if (file.size() > kMaxFileSize) {
        refuse(QStringLiteral("sie ist zu groß"));
        return;
    }
    QByteArray bytes = file.readAll();
    // Binary data (or UTF-16) is not an INI file we can make sense of.
    if (bytes.contains('\0')) {
        refuse(QStringLiteral("sie ist keine Textdatei"));
        return;
    }
    if (bytes.startsWith(kUtf8Bom)) {
        // Repeated marks are all marks: one left in front of the first line would make that
        // line no section header now, but one after the first write had dropped the others.
        while (bytes.startsWith(kUtf8Bom))
            bytes.remove(0, kUtf8Bom.size());
        m_utf8 = isValidUtf8(bytes);
        // Written back only in front of UTF-8: kept before cp1252 text, it would have the file
        // read as UTF-8 once a write removed the last bytes that are not UTF-8.
        if (m_utf8)
            m_bom = kUtf8Bom;
    }
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        if (end < bytes.size()) {
            const bool crlf =
                bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            end += crlf ? 2 : 1;
        }
        m_lines.append(parse(bytes.mid(start, end - start)));
        start = end;
    }
}

IniFile::Line IniFile::parse(QByteArray raw) const {
    Line line;
    const QByteArray content = withoutLineBreak(raw);
    line.raw = std::move(raw);
    const QString text = trimBlanks(m_utf8 ? QString::fromUtf8(content) : decodeCp1252(content));
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        line.kind = Kind::Section;
        line.name = trimBlanks(text.mid(1, close < 0 ? -1 : close - 1));
        return line;
    }
    if (text.startsWith(u';')) {
        return line;
    }
    const qsizetype eq = text.indexOf(u'=');
    if (eq > 0) {
        const QString key = trimBlanks(text.left(eq));
        if (!key.isEmpty()) {
            line.kind = Kind::Entry;
            line.name = key;
            line.value = unquote(trimBlanks(text.mid(eq + 1)));
        }
    }
    return line;
}

QByteArray IniFile::encode(const QString& text) const {
    return m_utf8 ? text.toUtf8() : encodeCp1252(text);
}

qsizetype IniFile::findSection(const QString& section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Kind::Section && line.name.compare(section, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section) {
        ++i;
    }
    return i;
}

qsizetype IniFile::findEntry(qsizetype header, const QString& key) const {
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Kind::Entry && line.name.compare(key, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    return value(section, key).has_value();
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const qsizetype header = findSection(trimBlanks(section));
    if (header < 0) {
        return std::nullopt;
    }
    const qsizetype entry = findEntry(header, trimBlanks(key));
    if (entry < 0) {
        return std::nullopt;
    }
    return m_lines[entry].value;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    return value(section, key).value_or(defaultValue);
}

QStringList IniFile::sections() const {
    QStringList result;
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Section && !result.contains(line.name, Qt::CaseInsensitive)) {
            result.append(line.name);
        }
    }
    return result;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList result;
    const qsizetype header = findSection(trimBlanks(section));
    if (header < 0) {
        return result;
    }
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Kind::Entry && !result.contains(line.name, Qt::CaseInsensitive)) {
            result.append(line.name);
        }
    }
    return result;
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    // Anything that would read back as another line kind or another key is refused.
    if (sectionName.isEmpty() || sectionName.contains(u']') || hasLineBreakOrNul(sectionName) ||
        keyName.isEmpty() || keyName.contains(u'=') || keyName.startsWith(u'[') ||
        keyName.startsWith(u';') || hasLineBreakOrNul(keyName) || hasLineBreakOrNul(value)) {
        return false;
    }
    const QByteArray entryRaw = encode(keyName + u'=' + value) + kCrLf;

    // The line before an insertion point must end with a line break.
    auto terminateLine = [this](qsizetype index) {
        if (index >= 0 && !endsWithLineBreak(m_lines[index].raw)) {
            m_lines[index].raw += kCrLf;
        }
    };

    const qsizetype header = findSection(sectionName);
    if (header < 0) {
        if (!m_lines.isEmpty()) {
            terminateLine(m_lines.size() - 1);
            if (!withoutLineBreak(m_lines.back().raw).trimmed().isEmpty()) {
                m_lines.append(parse(kCrLf));
            }
        }
        m_lines.append(parse(encode(u'[' + sectionName + u']') + kCrLf));
        m_lines.append(parse(entryRaw));
        return true;
    }
    const qsizetype entry = findEntry(header, keyName);
    if (entry >= 0) {
        m_lines[entry] = parse(entryRaw);
        return true;
    }
    // After the section's last non-blank line, so blank separator lines stay below it.
    qsizetype last = header;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (!withoutLineBreak(m_lines[i].raw).trimmed().isEmpty()) {
            last = i;
        }
    }
    terminateLine(last);
    m_lines.insert(last + 1, parse(entryRaw));
    return true;
}

bool IniFile::save() {
    if (!m_readable) {
        return false;  // said when it was read
    }
    QByteArray bytes = m_bom;
    for (const Line& line : m_lines) {
        bytes += line.raw;
    }
    const bool written = WriteWholeFile(m_path, bytes).isEmpty();
    if (!written) {
        tellOnce(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.\r\nEinstellungen "
                                "dieser Sitzung werden nicht gespeichert.")
                     .arg(QDir::toNativeSeparators(m_path)));
    }
    return written;
}

void IniFile::tellOnce(const QString& text) const {
    // Once per file and run: settings are written often, the message is the same each time.
    static QSet<QString> told;
    if (told.contains(text))
        return;
    told.insert(text);
    ShowInfo(text);
}

bool IniFile::writeValue(const QString& path, const QString& section, const QString& key,
                         const QString& value) {
    IniFile file(path);
    return file.setValue(section, key, value) && file.save();
}

}  // namespace ovilar
