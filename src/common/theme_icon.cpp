#include "theme_icon.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>

namespace ovilar {

QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QLatin1String(themeName),
                            QApplication::style()->standardIcon(fallback));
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
