#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace ovilar {

// The lines of the send protocol: one event of the mail dialogue per line, cleared at the start
// of every transmission. The protocol window shows them; the logic only appends.
class SendProtocol : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QStringList& lines() const { return lines_; }
    void append(const QString& line);
    void clear();
    // Writes the lines in cp1252 with CR LF after each; false when the file cannot be written.
    bool save(const QString& fileName) const;

signals:
    void lineAppended(const QString& line);
    void cleared();

private:
    QStringList lines_;
};

}  // namespace ovilar
