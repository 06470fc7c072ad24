#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

#include <memory>

#include "machines/reader_core.h"
#include "machines/serial_link.h"

namespace ovilar {

class TfrDisagRM;

// The three reader kinds and the machine type each stores with its shots.
enum class MachineKind { SAM4000, RikaSag1, DisagRM };
std::uint8_t MaschinentypOf(MachineKind kind);

// A serial port as the readers use it (8N1, no flow control, DTR off). A line that ends while
// open (the device gone, a hang-up that reads as end of file, any read or write failure) is
// closed and reported once, instead of flooding the event loop with errors.
class SerialPortLink : public QObject, public SerialLink {
    Q_OBJECT

public:
    explicit SerialPortLink(PortSettings port, QObject* parent = nullptr);
    ~SerialPortLink() override;

    bool isOpen() const override { return port_.isOpen(); }
    bool open() override;
    void close() override;
    int baudRate() const override { return baud_; }
    void setBaudRate(int baud) override { baud_ = baud; }
    void write(const QByteArray& bytes) override;
    QString errorString() const override { return port_.errorString(); }

signals:
    void received(const QByteArray& bytes);
    // Every chunk in either direction, for the status lights and the line monitor.
    void traffic(bool transmitted, const QByteArray& bytes);
    void lost();

private:
    void errorOccurred(QSerialPort::SerialPortError error);

    QSerialPort port_;
    PortSettings settings_;
    int baud_ = 9600;
    bool closing_ = false;  // errors of a close under way end nothing more
};

// A reader at work: its protocol core on a serial port, with one timer for the core's timed
// steps. Owned by whoever started it; the window or the line monitor.
class MachineReader : public QObject {
    Q_OBJECT

public:
    // `settingsFile` is the program settings file (the RIKA SAG1 reader keeps its baud rate
    // there), `disagConfigFile` the DISAG RM configuration sets.
    MachineReader(MachineKind kind, const PortSettings& port, const QString& settingsFile,
                  const QString& disagConfigFile, QObject* parent = nullptr,
                  const Clock& clock = SystemClock());
    ~MachineReader() override;

    MachineKind kind() const { return kind_; }
    ReaderCore& core() { return *core_; }
    // The DISAG RM reader's commands; nullptr for the other kinds.
    TfrDisagRM* disagRM();
    SerialPortLink& link() { return link_; }

    // Stops the reader and, while the event loop keeps running, waits until its port is
    // closed (the polling readers close half a second after their closing byte).
    void StopAndWait();

private:
    MachineKind kind_;
    QString settingsFile_;
    SerialPortLink link_;
    std::unique_ptr<ReaderCore> core_;
    std::unique_ptr<TimelineTimer> timer_;
};

}  // namespace ovilar
