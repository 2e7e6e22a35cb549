#pragma once
// The desktop wallpaper through the running desktop's own setting (GNOME and its relatives,
// Cinnamon, MATE, KDE Plasma, Xfce), set with the desktop's tools run directly, never through a
// shell.
#include <QtCore/QString>

// Makes the picture File (an absolute path) the wallpaper. False with Error set when the desktop
// is not one of those, or its tool is missing or refused.
bool Desktop_SetWallpaper(const QString& File, QString& Error);
