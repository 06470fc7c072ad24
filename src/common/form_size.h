#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace ovilar {

// A window's position, size and maximized state as FORM.INI keeps them.
struct Placement {
    QRect rect;
    bool maximized = false;
};

// The section of a window's placement: "frScheibe-<user>-<computer>".
QString PlacementSection(const QString& key, const QString& user, const QString& computer);
// The login name and the host name that name the section on this computer.
QString PlacementSection(const QString& key);

// The placement stored in `iniFile`, section `section`, starting from `current` (values that are
// missing or no numbers keep the current ones), kept on the desktop of `screens` (their available
// geometries, the primary screen first, as QGuiApplication::screens() lists them). A rectangle
// that lies wholly on the screens stays where it is, whichever screens these are; any other is
// brought onto the screen it overlaps most, the primary one when it overlaps none: shifted back
// from the edges it reaches past and cut to the screen when larger. Maximized covers that
// screen.
Placement LoadPlacement(const QString& iniFile, const QString& section, const Placement& current,
                        const QList<QRect>& screens);
// Writes Left, Top, Right, Bottom and Maximized; false when the file could not be written.
[[nodiscard]] bool SavePlacement(const QString& iniFile, const QString& section, const Placement& placement);

// Keeps one window's placement in FORM.INI of the data folder: loaded when the window is shown,
// saved once a move or resize has come to rest and when it closes (TFormSize).
class FormSize {
public:
    FormSize(QWidget& window, QString key);

    void LoadPlacementNow();
    void SavePlacementNow();
    QString file() const;
    QString section() const { return section_; }

private:
    QWidget& window_;
    QString section_;
};

}  // namespace ovilar
