#pragma once
// Lets the canvas drag engine sample the pointer where the last test event put it, so a drag does
// not depend on the 10 ms timer ticking between two events on a busy machine.
#include <QtCore/QPoint>
#include <QtCore/QTimer>

#include "mainwindow/CanvasTools.h"
#include "mainwindow/FormMain.h"
#include "support/ProcessUntil.h"

// True once a tick has sampled Client (canvas pixels), or when no drag engine runs.
inline bool WaitForDragTick(const TFormMain_Kavro& Form, QPoint Client) {
  return ProcessUntil([&] {
    return !Form.Timer_Display->isActive() || (Form.CanvasDrag && Form.CanvasDrag->PointerClient.X == Client.x() &&
                                               Form.CanvasDrag->PointerClient.Y == Client.y());
  });
}
