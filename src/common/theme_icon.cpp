#include "theme_icon.h"

#include <QAction>
#include <QApplication>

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

}  // namespace ovilar
