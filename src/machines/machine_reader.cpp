#include "machine_reader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopedValueRollback>

#include "db/settings.h"
#include "machines/disag_rm.h"
#include "machines/polling_readers.h"

namespace ovilar {

namespace {

// The RIKA SAG1 reader's port keeps its baud rate in the settings of its form.
const QString kRikaSection = QStringLiteral("TfrRikaSag1");
const QString kRikaBaudKey = QStringLiteral("cpComPort.Baud");

}  // namespace

std::uint8_t MaschinentypOf(MachineKind kind) {
    switch (kind) {
        case MachineKind::SAM4000:
            return maschinentyp::SAM4000;
        case MachineKind::RikaSag1:
            return maschinentyp::RikaSag1;
        case MachineKind::DisagRM:
            return maschinentyp::DisagRM;
    }
    return 0;
}

SerialPortLink::SerialPortLink(PortSettings port, QObject* parent)
    : QObject(parent), settings_(std::move(port)) {
    connect(&port_, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = port_.readAll();
        if (bytes.isEmpty())
            return;
        emit traffic(false, bytes);
        emit received(bytes);
    });
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPortLink::errorOccurred);
}

SerialPortLink::~SerialPortLink() {
    close();
}

bool SerialPortLink::open() {
    port_.setPortName(settings_.deviceName());
    port_.setBaudRate(baud_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite))
        return false;
    // Ports without modem lines (pseudo-terminals, some adapters) refuse this; that is harmless.
    port_.setDataTerminalReady(false);
    port_.clearError();
    return true;
}

void SerialPortLink::close() {
    if (!port_.isOpen())
        return;
    const QScopedValueRollback closing(closing_, true);
    // The machine must get the last bytes (a log-off, a closing byte) before the port goes.
    if (port_.bytesToWrite() > 0)
        port_.waitForBytesWritten(250);
    port_.close();
}

void SerialPortLink::write(const QByteArray& bytes) {
    if (!port_.isOpen() || bytes.isEmpty())
        return;
    port_.write(bytes);
    port_.flush();
    emit traffic(true, bytes);
}

void SerialPortLink::errorOccurred(QSerialPort::SerialPortError error) {
    // A hung-up terminal reads as end of file, which the serial layer reports as a read error,
    // again and again while the port stays open.
    const bool lineEnded = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                           error == QSerialPort::WriteError || error == QSerialPort::UnknownError;
    if (!lineEnded || !port_.isOpen() || closing_)
        return;
    {
        const QScopedValueRollback closing(closing_, true);
        port_.close();
    }
    emit lost();
}

// ---------------------------------------------------------------------------------------------

MachineReader::MachineReader(MachineKind kind, const PortSettings& port,
                             const QString& settingsFile, const QString& disagConfigFile,
                             QObject* parent, const Clock& clock)
    : QObject(parent), kind_(kind), settingsFile_(settingsFile), link_(port) {
    switch (kind) {
        case MachineKind::SAM4000:
            core_ = std::make_unique<TfrSAM4000>(link_, clock, port);
            break;
        case MachineKind::RikaSag1:
            core_ = std::make_unique<TfrRikaSag1>(
                link_, clock, port,
                SettingsStore(settingsFile)
                    .readInt(kRikaSection, kRikaBaudKey, TfrRikaSag1::kDefaultBaud));
            break;
        case MachineKind::DisagRM:
            core_ = std::make_unique<TfrDisagRM>(link_, clock, port, disagConfigFile);
            break;
    }
    core_->sender = this;
    timer_ = std::make_unique<TimelineTimer>(core_->timeline());
    // Queued, so that the port's readyRead has returned before a handler waits for the user:
    // the serial layer emits no readyRead while one is still running, and would gather the
    // bytes arriving meanwhile without limit instead of handing them over. The loss takes the
    // same way, so it comes after the bytes read before it.
    connect(
        &link_, &SerialPortLink::received, this,
        [this](const QByteArray& bytes) { core_->received(bytes); }, Qt::QueuedConnection);
    connect(
        &link_, &SerialPortLink::lost, this, [this] { core_->portLost(); }, Qt::QueuedConnection);
}

MachineReader::~MachineReader() {
    // The form's settings are kept when it goes (the line monitor has no settings file).
    if (kind_ == MachineKind::RikaSag1 && !settingsFile_.isEmpty())
        static_cast<void>(  // a failure has been told by the file
            SettingsStore(settingsFile_).writeInt(kRikaSection, kRikaBaudKey, link_.baudRate()));
}

TfrDisagRM* MachineReader::disagRM() {
    return kind_ == MachineKind::DisagRM ? static_cast<TfrDisagRM*>(core_.get()) : nullptr;
}

void MachineReader::StopAndWait() {
    core_->Stop();
    if (!core_->isStopping())
        return;
    // The close is a timed step of the core: its timer is one of the events that end the wait.
    while (core_->isStopping())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace ovilar
