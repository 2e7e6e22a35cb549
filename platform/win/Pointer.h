#pragma once
// The pointer as the program asks the system about it: where it is now (kept by an application
// event filter from the latest mouse event, so worker threads and timers can read it without a
// window), a confinement rectangle it cannot leave, mouse capture, and rubber bands drawn by
// inverting the pixels of a shown picture (drawing them again erases them).
#include <QtCore/QPoint>
#include <QtCore/QRect>

#include <cstdint>
#include <vector>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/Types.h"

class QWidget;

// Installs the application's pointer filter once (idempotent; needs a QApplication).
void Pointer_InstallFilter();
// The pointer in screen pixels: the latest mouse event seen, clamped to the confinement.
// Thread-safe.
QPoint Pointer_GetCursorPos();
// Tests and synthetic input put the pointer somewhere without a window system.
void Pointer_SetCursorPos(QPoint ScreenPos);
// Confines the pointer to Rect (screen pixels, right and bottom inclusive); null frees it.
void Pointer_ClipCursor(const QRect* Rect);
bool Pointer_IsClipped();
QPoint Pointer_Clamp(QPoint ScreenPos);
// Every mouse event goes to Widget until ReleaseCapture.
void Pointer_SetCapture(QWidget* Widget);
void Pointer_ReleaseCapture();
QWidget* Pointer_Captured();

// Rubber bands on a shown picture: an inverting (pmNot) or XOR pen of Width pixels.
struct TRubberPen {
  TPenMode Mode = pmNot;
  TColor Color = clGray;
  int32_t Width = 1;
};
void RubberBand_Polygon(TCanvas& Canvas, const TRubberPen& Pen, const std::vector<TPoint>& Points);
void RubberBand_Frame(TCanvas& Canvas, const TRubberPen& Pen, TPoint A, TPoint B);
void RubberBand_Ellipse(TCanvas& Canvas, const TRubberPen& Pen, const TRect& Box);
