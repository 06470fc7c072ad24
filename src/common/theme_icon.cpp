#include "theme_icon.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QToolBar>

#include <utility>

namespace ovilar {

namespace {

using IconKey = std::pair<QByteArray, int>;

QHash<IconKey, QIcon>& sharedIcons() {
    static QHash<IconKey, QIcon> icons;
    static const bool clearedWithTheApplication = [] {
        // The icons' pixmaps must go while the application still exists.
        qAddPostRoutine([] { icons.clear(); });
        return true;
    }();
    static_cast<void>(clearedWithTheApplication);
    return icons;
}

}  // namespace

QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback) {
    // Qt's pixmap cache keeps the scaled pictures of every icon that was ever drawn, until it is
    // full. Handing out the same icon each time a window is built keeps one set of them, however
    // many windows an evening opens.
    QIcon& icon = sharedIcons()[{QByteArray(themeName), int(fallback)}];
    if (icon.isNull())
        icon = QIcon::fromTheme(QLatin1String(themeName),
                                QApplication::style()->standardIcon(fallback));
    return icon;
}

QAction* MakeAction(QObject* parent, const QString& name, const QString& caption,
                    const QString& hint, const QIcon& image) {
    auto* action = new QAction(image, caption, parent);
    action->setObjectName(name);
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    return action;
}

QAction* AddToolAction(QToolBar* bar, const char* name, const QString& caption, const char* theme,
                       QStyle::StandardPixmap fallback) {
    QAction* action =
        MakeAction(bar, QLatin1String(name), caption, caption, ThemeIcon(theme, fallback));
    bar->addAction(action);
    return action;
}

}  // namespace ovilar
