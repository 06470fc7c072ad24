#pragma once

#include <QIcon>
#include <QStyle>

class QAction;
class QObject;

namespace ovilar {

// An icon of the desktop's freedesktop theme, or the style's own picture where the theme has none.
QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback);

// An action named as the code knows it, with its caption, image and (optional) hint.
QAction* MakeAction(QObject* parent, const QString& name, const QString& caption,
                    const QString& hint, const QIcon& image);

}  // namespace ovilar
