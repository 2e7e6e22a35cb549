#pragma once
// Mouse and wheel input delivered straight to a widget, so that tests do not depend on the
// window system's pointer state.
#include <QtCore/QPoint>
#include <QtCore/QString>

class QWidget;

void SendMouse(QWidget* widget, int type, QPoint pos, int button = 1 /* Qt::LeftButton */);
void SendPress(QWidget* widget, QPoint pos, int button = 1);
void SendMove(QWidget* widget, QPoint pos, int button = 1);
void SendRelease(QWidget* widget, QPoint pos, int button = 1);
void SendClick(QWidget* widget, QPoint pos, int button = 1);
void SendWheel(QWidget* widget, QPoint pos, int delta);
// Grabs the widget to <temp>/kg-grabs/<name>.png (a smoke check of drawing); returns the path.
QString GrabToPng(QWidget* widget, const QString& name);
