#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace ovilar {

// A pseudo-terminal pair in raw mode: a reader opens path() like a serial port, and the owner
// of this object talks to it as the machine would. The far side is held open as well, so the
// pair survives the reader closing and opening its port again.
class PseudoTerminal : public QObject {
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject* parent = nullptr);
    ~PseudoTerminal() override;

    bool isOpen() const { return master_ >= 0; }
    // The device a reader opens, such as /dev/pts/3; empty when no pair could be made.
    const QString& path() const { return path_; }
    const QString& errorString() const { return error_; }
    // Writes all bytes (waiting while the terminal's buffer is full); false on an error.
    bool write(const QByteArray& bytes);

signals:
    void received(const QByteArray& bytes);

private:
    void readAvailable();

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    QString error_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ovilar
