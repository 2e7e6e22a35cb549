#pragma once
// The desktop portal (org.freedesktop.portal.Desktop on the session bus): how a program on a
// Wayland desktop reads the screen or a colour from it, with the desktop's consent. Each call
// waits for the portal's answer with the event loop running, so windows keep painting while the
// desktop asks the user.
#include <QtCore/QString>

class QColor;
class QImage;

// The whole screen as the portal hands it over. False with a message on refusal or failure.
bool Portal_Screenshot(QImage& Picture, QString& Error);
// A colour the user picks anywhere on the desktop. False when cancelled or failed (Error empty
// when the user cancelled).
bool Portal_PickColor(QColor& Color, QString& Error);
// The session runs on Wayland, where only the portal may read the screen.
bool Portal_Needed();
