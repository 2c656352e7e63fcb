// The icons of the frame window's commands (toolbar and menus): the desktop
// theme's icon when the theme has one, else a drawing made here with
// QPainter at exactly the size it is shown at, the first time it is shown.
// No image file is decoded, so the start-up does not read and scale the
// style's bitmaps at several sizes nor load the image-format plugins.
#pragma once

#include <QIcon>
#include <QString>

enum class TToolIcon { New, Open, Save, Export, Preferences, Undo, Redo };

// The theme's icon name of a command ("document-new", ...).
QString ToolIconName(TToolIcon which);
// The theme icon of that name when there is one, else the drawn icon.
QIcon ToolIcon(TToolIcon which);
// The drawn icon alone (no theme lookup).
QIcon DrawnToolIcon(TToolIcon which);
