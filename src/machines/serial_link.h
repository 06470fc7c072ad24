#pragma once

#include <QByteArray>
#include <QString>

namespace ovilar {

// Which serial port a reader opens: the port number of the settings (ComPort) and a device path
// (ComDevice, for /dev/ttyUSB0 or a pseudo-terminal) that wins when it is set.
struct PortSettings {
    int comPort = 1;
    QString device;

    // The device the port is opened as: the path when set, else the system's name of the port
    // number (COMn on Windows, /dev/ttyS<n-1> elsewhere).
    QString deviceName() const;
    // How the messages name the port: the number, or the path when one is set.
    QString displayName() const;
};

// Section and keys of the program settings file that name the port.
inline constexpr const char* kMachineSection = "Ringlesemaschine";
inline constexpr const char* kComDeviceKey = "ComDevice";
// The port of the settings file `settingsFile`, with `comPort` as the number.
PortSettings ReadPortSettings(const QString& settingsFile, int comPort);

// What a protocol core needs of its serial line. Every port has 8 data bits, no parity, one
// stop bit, no flow control and DTR off; the baud rate is the core's.
class SerialLink {
public:
    virtual ~SerialLink() = default;

    virtual bool isOpen() const = 0;
    // Opens the configured port at the current baud rate; false when it cannot be opened.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual int baudRate() const = 0;
    // Takes effect at the next open().
    virtual void setBaudRate(int baud) = 0;
    // Writes nothing while the port is closed.
    virtual void write(const QByteArray& bytes) = 0;
    // Why the last open() failed, in the serial layer's words.
    virtual QString errorString() const = 0;
};

}  // namespace ovilar
