#pragma once

#include <QIcon>
#include <QStyle>

class QAction;
class QObject;
class QToolBar;

namespace ovilar {

// An icon of the desktop's freedesktop theme, or the style's own picture where the theme has none.
QIcon ThemeIcon(const char* themeName, QStyle::StandardPixmap fallback);

// An action named as the code knows it, with its caption, image and (optional) hint.
QAction* MakeAction(QObject* parent, const QString& name, const QString& caption,
                    const QString& hint, const QIcon& image);

// A toolbar button: the action, its caption as its hint, and the theme image (or the style's).
QAction* AddToolAction(QToolBar* bar, const char* name, const QString& caption, const char* theme,
                       QStyle::StandardPixmap fallback);

}  // namespace ovilar
