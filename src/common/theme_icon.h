#pragma once

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace ovilar {

// An icon of the desktop's freedesktop theme, or the style's own picture where the theme has none.
inline QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(QLatin1String(themeName),
                            QApplication::style()->standardIcon(fallback));
}

}  // namespace ovilar
