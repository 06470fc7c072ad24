#pragma once

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace ovilar {

// An icon of the desktop's freedesktop theme, or the style's own picture where the theme has none.
inline QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QLatin1String(themeName),
                            QApplication::style()->standardIcon(fallback));
}

// An action named as the code knows it, with its caption, image and (optional) hint.
inline QAction* MakeAction(QObject* parent, const QString& name, const QString& caption,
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
