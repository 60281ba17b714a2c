// The program's pictures, drawn in code: the toolbar buttons, the program's icon and the splash
// picture. All but ApplicationPicture need a running QGuiApplication.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The toolbar picture of a command (16 x 15); a null icon for a command without one.
QIcon CommandIcon(int commandId);

// The program's icon, a handheld with a stroke on its screen, drawn at size x size pixels; also
// the desktop's icon of the program, written out for the install.
QImage ApplicationPicture(int size);

// The program's icon.
QIcon ApplicationIcon();

// The start-up splash picture; the splash window takes its size.
QPixmap SplashPicture();
