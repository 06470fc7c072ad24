#include "form_size.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>

#include <algorithm>

#include "common/inifile.h"
#include "common/utils.h"

namespace ovilar {

namespace {

int readInt(const IniFile& ini, const QString& section, const char* key, int fallback) {
    bool ok = false;
    const int value = ini.readString(section, QLatin1String(key)).toInt(&ok);
    return ok ? value : fallback;
}

// The screen `rect` overlaps most; the first (primary) one when it overlaps none.
QRect homeScreen(const QRect& rect, const QList<QRect>& screens) {
    QRect home = screens.front();
    qint64 largest = 0;
    for (const QRect& screen : screens) {
        const QRect overlap = screen.intersected(rect);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > largest) {
            largest = area;
            home = screen;
        }
    }
    return home;
}

bool liesOnScreens(const QRect& rect, const QList<QRect>& screens) {
    QRegion desktop;
    for (const QRect& screen : screens)
        desktop += screen;
    return desktop.intersected(rect) == QRegion(rect);
}

}  // namespace

QString PlacementSection(const QString& key, const QString& user, const QString& computer) {
    return key + QLatin1Char('-') + user + QLatin1Char('-') + computer;
}

QString PlacementSection(const QString& key) {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME", qEnvironmentVariable("USERNAME"));
    return PlacementSection(key, user, QSysInfo::machineHostName());
}

Placement LoadPlacement(const QString& iniFile, const QString& section, const Placement& current,
                        const QList<QRect>& screens) {
    const IniFile ini(iniFile);
    const int left = readInt(ini, section, "Left", current.rect.left());
    const int top = readInt(ini, section, "Top", current.rect.top());
    const int right = readInt(ini, section, "Right", current.rect.left() + current.rect.width());
    const int bottom = readInt(ini, section, "Bottom", current.rect.top() + current.rect.height());
    Placement placement;
    const QString maximized = ini.readString(section, QStringLiteral("Maximized"));
    placement.maximized = maximized.isEmpty() ? current.maximized : maximized.startsWith(u'1');
    // Nonsense (a right edge left of the left one) keeps the current size.
    const int width = right > left ? right - left : current.rect.width();
    const int height = bottom > top ? bottom - top : current.rect.height();
    const QRect stored(left, top, width, height);
    const QRect home = homeScreen(stored, screens);
    if (placement.maximized) {
        placement.rect = home;
        return placement;
    }
    if (liesOnScreens(stored, screens)) {
        placement.rect = stored;
        return placement;
    }
    // A window larger than its screen is cut to it, so that no part lies off the screen.
    QRect rect(left, top, std::min(width, home.width()), std::min(height, home.height()));
    if (rect.left() + rect.width() > home.left() + home.width())
        rect.moveLeft(home.left() + home.width() - rect.width());
    if (rect.top() + rect.height() > home.top() + home.height())
        rect.moveTop(home.top() + home.height() - rect.height());
    rect.moveLeft(std::max(rect.left(), home.left()));
    rect.moveTop(std::max(rect.top(), home.top()));
    placement.rect = rect;
    return placement;
}

bool SavePlacement(const QString& iniFile, const QString& section, const Placement& placement) {
    IniFile ini(iniFile);
    const QRect& r = placement.rect;
    return ini.setValue(section, QStringLiteral("Left"), QString::number(r.left())) &&
           ini.setValue(section, QStringLiteral("Top"), QString::number(r.top())) &&
           ini.setValue(section, QStringLiteral("Right"), QString::number(r.left() + r.width())) &&
           ini.setValue(section, QStringLiteral("Bottom"), QString::number(r.top() + r.height())) &&
           ini.setValue(section, QStringLiteral("Maximized"),
                        placement.maximized ? QStringLiteral("1") : QStringLiteral("0")) &&
           ini.save();
}

FormSize::FormSize(QWidget& window, QString key)
    : window_(window), section_(PlacementSection(key)) {}

QString FormSize::file() const {
    // Beside the other settings: the data folder stands for the program's folder, which is the
    // current folder of a program started from its shortcut.
    return ProgramDir() + QStringLiteral("/FORM.INI");
}

void FormSize::LoadPlacementNow() {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    if (screens.isEmpty())
        screens.append(window_.geometry());
    const Placement placement =
        LoadPlacement(file(), section_, {window_.geometry(), window_.isMaximized()}, screens);
    if (placement.maximized) {
        // Maximized on the screen it was left on; the size to return to stays.
        QRect normal = window_.geometry();
        normal.moveCenter(placement.rect.center());
        window_.setGeometry(normal);
        window_.showMaximized();
        return;
    }
    window_.setGeometry(placement.rect);
}

void FormSize::SavePlacementNow() {
    // A maximized window keeps the rectangle it returns to.
    const QRect rect = window_.isMaximized() ? window_.normalGeometry() : window_.geometry();
    // A file that cannot be written has said so once; the window goes on where it is.
    static_cast<void>(SavePlacement(file(), section_, {rect, window_.isMaximized()}));
}

}  // namespace ovilar
