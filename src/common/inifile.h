#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ovilar {

// An INI file handled the way the Windows profile functions do it, so that files edited by hand
// or by older tools keep working and stay readable for them:
// - the file is read once, as cp1252 (a file that starts with a UTF-8 byte order mark and is
//   valid UTF-8 throughout is read as UTF-8 and stays UTF-8 when written);
// - sections and keys are found without regard to case, the first occurrence wins; keys and
//   values are trimmed, and one pair of enclosing quotes ('...' or "...") is removed from a value;
// - writing changes only the line of the written key (or inserts one) and keeps every other
//   line byte for byte, comments and order included; new lines are "Key=Value" with CR LF;
// - save() replaces the file atomically and creates it, never its folder.
// A file that cannot be read, is too large or holds binary data (UTF-16 among it) reads as empty
// and is never written over; the user is told once per run, as when a file cannot be written.
// Nothing here throws.
class IniFile {
public:
    explicit IniFile(const QString& path);

    const QString& path() const { return m_path; }
    // False when the file exists but could not be read as an INI file; save() then refuses to
    // replace it.
    bool isReadable() const { return m_readable; }

    bool contains(const QString& section, const QString& key) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    // Section names in file order (first spelling of each), keys of one section likewise.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Changes the value in memory. False (and nothing changed) for names or values that cannot
    // be stored on one INI line: an empty key, line breaks, "=" in a key, "]" in a section.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // Writes the whole file atomically. False when it could not be written.
    [[nodiscard]] bool save();

    // One read-modify-write of a single key.
    [[nodiscard]] static bool writeValue(const QString& path, const QString& section,
                                         const QString& key, const QString& value);

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        QByteArray raw;  // the bytes as read, line break included
        Kind kind = Kind::Other;
        QString name;   // section name or key, trimmed
        QString value;  // entry value, trimmed and unquoted
    };

    void load();
    void tellOnce(const QString& text) const;
    Line parse(QByteArray raw) const;
    QByteArray encode(const QString& text) const;
    // Index of the first header line of the section, or -1.
    qsizetype findSection(const QString& section) const;
    // Index of the first entry line of the key within the section starting at `header`, or -1.
    qsizetype findEntry(qsizetype header, const QString& key) const;
    qsizetype sectionEnd(qsizetype header) const;

    QString m_path;
    bool m_readable = true;
    bool m_utf8 = false;
    QByteArray m_bom;
    QList<Line> m_lines;
};

}  // namespace ovilar
