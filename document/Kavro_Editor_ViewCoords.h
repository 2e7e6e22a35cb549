#pragma once
// The view state the main window keeps (zoom, scroll and centring offset) and the conversions
// between screen, picture and layer coordinates at the current zoom. The brush-stroke thread
// calls these too; they only read globals.
#include <cstdint>
#include <vector>

#include "platform/vcl/InclusiveRect.h"
#include "platform/vcl/Types.h"

class TBitmap;

// Screen pixels per picture pixel; 0 until a project becomes current.
extern float View_Zoom;
// The palettes' and dialogs' name for the main view's zoom.
inline float& G_ViewZoom = View_Zoom;
// Picture pixel at the left and top edge of the picture area.
extern int32_t View_ScrollX;
extern int32_t View_ScrollY;
// Screen offset of a picture shown centred.
extern int32_t View_OffsetX;
extern int32_t View_OffsetY;
// The part of the picture area that shows picture pixels, its size, and the number of picture
// columns and rows it shows; set by the main window's layout.
extern TInclusiveRect View_Rect;
extern int32_t View_RectWidth;
extern int32_t View_RectHeight;
extern int32_t View_VisibleWidth;
extern int32_t View_VisibleHeight;
// Largest zoom for the current picture, and the smallest the zoom slider offers.
extern float View_MaxZoom;
constexpr float View_MinZoom = 0.05f;
// The view of no picture, as a new process has it.
void View_Reset();

// The 0.499 maps a screen point to the picture pixel under it and a picture pixel to the screen
// point at its centre, at every zoom.
float View_ScreenToImageXF(float x);
float View_ScreenToImageYF(float y);
float View_ImageToScreenXF(float x);
float View_ImageToScreenYF(float y);
int32_t View_ScreenToImageX(int32_t x);
int32_t View_ScreenToImageY(int32_t y);
int32_t View_ImageToScreenX(int32_t x);
int32_t View_ImageToScreenY(int32_t y);
int32_t View_ScreenToLocalX(float Origin, int32_t x);
int32_t View_ScreenToLocalY(float Origin, int32_t y);
int32_t View_AddOffsetX(int32_t v);
int32_t View_AddOffsetY(int32_t v);
// Half a picture pixel on screen.
float View_HalfPixel();
int32_t View_HalfPixelRounded();
// For previews with a zoom of their own.
int32_t View_ZoomX(float Zoom, int32_t v);
int32_t View_ZoomY(float Zoom, int32_t v);
int32_t View_UnzoomX(float Zoom, int32_t v);
int32_t View_UnzoomY(float Zoom, int32_t v);
// Zoom slider: Round(100 z) up to 1, Round(10 z + 90) above, and back.
int32_t View_ZoomToSliderPos(float z);
float View_SliderPosToZoom(int32_t p);
// Picture to layer coordinates of image layer i of G_Output (the background: unchanged).
int32_t Layers_ImageToLayerX(int32_t v, int32_t i);
int32_t Layers_ImageToLayerY(int32_t v, int32_t i);
int32_t Layers_LayerToImageX(int32_t v, int32_t i);
int32_t Layers_LayerToImageY(int32_t v, int32_t i);

// For every pixel of Rect inside the 24-bit Screen, the Image pixel under it at the
// current zoom, when that lies inside Image. For zooms of 1 and above.
void View_RenderZoomedRect(const TInclusiveRect& Rect, TBitmap& Screen, const TBitmap& Image);
// As View_RenderZoomedRect, but the Image pixels whose Cells (column by column) moved by Offset
// cover show inverted: a selection being dragged, before its release moves it.
void View_RenderMovedCells(const TInclusiveRect& Rect, TBitmap& Screen, const TBitmap& Image,
                           const std::vector<std::vector<uint8_t>>& Cells, TPoint Offset);
// The part of Image the picture area shows, drawn into it on Screen at the current zoom and
// scroll (a whole repaint of the view's picture); Screen's pixels outside it stay as they are.
void View_RenderPicture(TBitmap& Screen, TBitmap& Image);
