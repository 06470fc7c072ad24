/*
 * Turns the port settings into the names used for opening and for messages, and reads the device
 * path from the settings file.
 */
#include "serial_link.h"

#include "db/settings.h"

namespace ovilar {

QString PortSettings::deviceName() const {
    if (!device.isEmpty())
        return device;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comPort);
#else
    return QStringLiteral("/dev/ttyS%1").arg(comPort - 1);
#endif
}

QString PortSettings::displayName() const {
    return device.isEmpty() ? QString::number(comPort) : device;
}

PortSettings ReadPortSettings(const QString& settingsFile, int comPort) {
    // A ComDevice of blanks alone trims to empty, so the port number applies.
    return {comPort, SettingsStore(settingsFile)
                         .readString(QString::fromLatin1(kMachineSection),
                                     QString::fromLatin1(kComDeviceKey))
                         .trimmed()};
}

}  // namespace ovilar
