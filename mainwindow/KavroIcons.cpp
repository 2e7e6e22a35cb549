/*
 * Paints the icons of the program's commands from vector strokes, so that no image files are read
 * here. A table maps a command's name to a function that draws its glyph on a grid of 24 by 24
 * units, and it is built when the first icon is asked for. The icon function looks the name up,
 * runs the drawing at two pixel sizes, puts a pale rim beneath it and collects both pictures in
 * one icon. Every run gets a new painter, so a pen or brush left set by one drawing can't reach
 * the next.
 */
#include "mainwindow/KavroIcons.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>

#include <cmath>

#include <functional>
#include <map>

namespace {

using Glyph = std::function<void(QPainter&)>;
// These are plain colour values that need no application object, so they can stand at namespace
// scope, where a pixmap could not.
const QColor Ink(40, 48, 64);
const QColor Accent(32, 110, 200);
const QColor Warm(220, 120, 20);

void Pen(QPainter& p, QColor c, qreal w = 1.6) { p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); }

// The table is a local static: the first call fills it, later calls return the same map, and the
// reference stays valid while the program runs. Keys compare by case, and the names mix
// speedbutton_, Speedbutton_ and SpeedButton_, so a new entry must match its command's spelling
// exactly.
const std::map<QString, Glyph>& Glyphs() {
  static const std::map<QString, Glyph> glyphs = [] {
    std::map<QString, Glyph> g;
    // Shared shapes such as this one are locals of the building function and are gone once it
    // returns. The glyphs that use them therefore capture them by copy; a capture by reference
    // would dangle when the icon is drawn.
    auto page = [](QPainter& p) {
      Pen(p, Ink);
      p.setBrush(Qt::white);
      QPainterPath path;
      path.moveTo(5, 2); path.lineTo(14, 2); path.lineTo(19, 7); path.lineTo(19, 22); path.lineTo(5, 22); path.closeSubpath();
      p.drawPath(path);
    };
    // The page goes first because it sets its own pen and brush; the plus then needs the accent
    // pen set again after it.
    g[QStringLiteral("MenuItem_File_New_Blank")] = [page](QPainter& p) { page(p); Pen(p, Accent, 2); p.drawLine(12, 10, 12, 18); p.drawLine(8, 14, 16, 14); };
    g[QStringLiteral("MenuItem_File_OpenFile")] = [](QPainter& p) {
      Pen(p, Ink); p.setBrush(QColor(240, 200, 90));
      p.drawRect(2, 6, 19, 14); p.setBrush(QColor(250, 220, 120));
      QPolygonF lid; lid << QPointF(5, 10) << QPointF(23, 10) << QPointF(20, 20) << QPointF(2, 20); p.drawPolygon(lid);
    };
    g[QStringLiteral("MenuItem_File_Browse")] = [](QPainter& p) {
      Pen(p, Ink); p.setBrush(Qt::white);
      // The remainder picks the column and the quotient the row, so i = 3 lands at (13, 13), the
      // cell that is painted over in the accent colour next.
      for (int i = 0; i < 4; ++i) p.drawRect(3 + (i % 2) * 10, 3 + (i / 2) * 10, 8, 8);
      p.setBrush(Accent); p.drawRect(13, 13, 8, 8);
    };
    // Only the body colour tells the two save commands apart, so it is the one thing passed in.
    auto disk = [](QPainter& p, QColor c) {
      Pen(p, Ink); p.setBrush(c); p.drawRoundedRect(3, 3, 18, 18, 2, 2);
      p.setBrush(Qt::white); p.drawRect(7, 3, 10, 7); p.setBrush(QColor(60, 60, 70)); p.drawRect(7, 14, 10, 7);
    };
    g[QStringLiteral("MenuItem_File_QuickSave")] = [disk](QPainter& p) { disk(p, Accent); };
    g[QStringLiteral("MenuItem_File_SaveFile")] = [disk](QPainter& p) { disk(p, QColor(70, 150, 90)); };
    g[QStringLiteral("MenuItem_File_Print")] = [](QPainter& p) {
      Pen(p, Ink); p.setBrush(Qt::white); p.drawRect(7, 2, 10, 8); p.setBrush(QColor(150, 155, 165)); p.drawRoundedRect(2, 9, 20, 9, 2, 2);
      p.setBrush(Qt::white); p.drawRect(7, 15, 10, 7);
    };
    g[QStringLiteral("Copia1")] = [](QPainter& p) { Pen(p, Ink); p.setBrush(Qt::white); p.drawRect(3, 3, 12, 14); p.drawRect(9, 8, 12, 14); };
    g[QStringLiteral("Taglia1")] = [](QPainter& p) {
      Pen(p, Ink, 1.8); p.drawLine(6, 3, 15, 16); p.drawLine(18, 3, 9, 16); p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(7, 19), 3, 3); p.drawEllipse(QPointF(17, 19), 3, 3);
    };
    g[QStringLiteral("Pasteasnewlayer1")] = [](QPainter& p) {
      Pen(p, Ink); p.setBrush(QColor(200, 160, 100)); p.drawRoundedRect(3, 4, 16, 18, 2, 2);
      p.setBrush(Qt::white); p.drawRect(9, 9, 12, 13); p.setBrush(QColor(120, 120, 130)); p.drawRect(8, 2, 6, 4);
    };
    // Both directions share this drawing; left selects the arc's start, its sense of turning and
    // the side the arrow head sits on.
    auto rotate = [](QPainter& p, bool left) {
      Pen(p, Accent, 2.2); p.setBrush(Qt::NoBrush);
      // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. Left
      // runs from 30 to 300 degrees and right from 150 back to -120, which mirrors the gap from
      // the lower right to the lower left.
      p.drawArc(QRectF(4, 5, 16, 16), left ? 30 * 16 : 150 * 16, left ? 270 * 16 : -270 * 16);
      // The head sits by the arc's start. For left, 30 degrees on a circle of radius 8 about (12,
      // 13) is near (19, 9), close to the tip at (18, 7).
      Pen(p, Accent, 2); const QPointF tip = left ? QPointF(18, 7) : QPointF(6, 7);
      p.drawLine(tip, tip + QPointF(left ? -5 : 5, 0)); p.drawLine(tip, tip + QPointF(0, 5));
    };
    g[QStringLiteral("RotateLeft1")] = [rotate](QPainter& p) { rotate(p, true); };
    g[QStringLiteral("RotateRight1")] = [rotate](QPainter& p) { rotate(p, false); };
    auto crop = [](QPainter& p) { Pen(p, Ink, 2); p.drawLine(6, 2, 6, 18); p.drawLine(6, 18, 22, 18); p.drawLine(2, 6, 18, 6); p.drawLine(18, 6, 18, 22); };
    // Two commands show the same crop marks; a change to the shared shape alters both.
    g[QStringLiteral("CropBackground1")] = crop;
    g[QStringLiteral("speedbutton_CropMode")] = crop;
    g[QStringLiteral("MenuItem_AutoContrast")] = [](QPainter& p) {
      // The pie starts at twelve o'clock and turns 180 degrees counter-clockwise, so the dark half
      // is the left one.
      Pen(p, Ink); p.setBrush(Qt::white); p.drawEllipse(3, 3, 18, 18); p.setBrush(Ink); p.drawPie(3, 3, 18, 18, 90 * 16, 180 * 16);
    };
    g[QStringLiteral("MenuItem_AutoWhiteBalance")] = [](QPainter& p) {
      // Text takes its colour from the pen, not the brush, so the warm pen is set only after the
      // frame has been drawn in ink.
      Pen(p, Ink); p.setBrush(QColor(255, 250, 235)); p.drawRect(3, 3, 18, 18); Pen(p, Warm, 2); p.drawText(QRect(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("W"));
    };
    g[QStringLiteral("ToolButton_QuickfixWiz")] = [](QPainter& p) {
      // A small panel of three sliders.
      Pen(p, Ink); p.setBrush(Qt::white); p.drawRoundedRect(3, 2, 18, 20, 2, 2);
      for (int i = 0; i < 3; ++i) {
        Pen(p, Ink, 1.2); p.drawLine(6, 7 + i * 5, 18, 7 + i * 5);
        // The remainder scatters the knobs: for i = 0, 1, 2 they stand at x = 8, 13 and 9, on the
        // lines at y = 7, 12 and 17.
        Pen(p, Accent); p.setBrush(Accent); p.drawEllipse(QPointF(8 + ((i * 5) % 9), 7 + i * 5), 1.8, 1.8);
      }
    };
    g[QStringLiteral("MenuItem_GammaLevels")] = [](QPainter& p) {
      // The polygon closes itself from (22, 21) back to (2, 21), which gives the peaks their flat
      // base.
      Pen(p, Ink); p.setBrush(QColor(90, 90, 100)); QPolygonF h; h << QPointF(2, 21) << QPointF(6, 12) << QPointF(10, 15) << QPointF(14, 6) << QPointF(18, 13) << QPointF(22, 21); p.drawPolygon(h);
    };
    g[QStringLiteral("MenuItem_Curves")] = [](QPainter& p) {
      // The brush is turned off before the curve is drawn; drawPath would otherwise fill the area
      // between the open curve and its chord with white.
      Pen(p, Ink, 1); p.setBrush(Qt::white); p.drawRect(2, 2, 20, 20); Pen(p, Accent, 2); QPainterPath c; c.moveTo(3, 21); c.cubicTo(10, 20, 12, 4, 21, 3); p.setBrush(Qt::NoBrush); p.drawPath(c);
    };
    g[QStringLiteral("MenuItem_Filter_4002")] = [](QPainter& p) {
      // Seven stops step the hue by 60 degrees. The remainder brings the last one, 360, back to 0,
      // so the ends of the gradient match and no seam shows.
      QConicalGradient cg(12, 12, 0); for (int i = 0; i <= 6; ++i) cg.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 200, 240));
      p.setPen(QPen(Ink, 1)); p.setBrush(cg); p.drawEllipse(2, 2, 20, 20);
    };
    // Tools.
    g[QStringLiteral("speedbutton_none")] = [](QPainter& p) {
      Pen(p, Ink, 1.2); p.setBrush(Qt::white); QPolygonF a; a << QPointF(6, 3) << QPointF(6, 20) << QPointF(10, 16) << QPointF(13, 22) << QPointF(15, 21) << QPointF(12, 15) << QPointF(18, 15); p.drawPolygon(a);
    };
    g[QStringLiteral("speedbutton_movelayer")] = [](QPainter& p) {
      Pen(p, Ink, 1.8); p.drawLine(12, 2, 12, 22); p.drawLine(2, 12, 22, 12);
      p.drawLine(12, 2, 9, 5); p.drawLine(12, 2, 15, 5); p.drawLine(12, 22, 9, 19); p.drawLine(12, 22, 15, 19);
      p.drawLine(2, 12, 5, 9); p.drawLine(2, 12, 5, 15); p.drawLine(22, 12, 19, 9); p.drawLine(22, 12, 19, 15);
    };
    g[QStringLiteral("speedbutton_EraseLayer")] = [](QPainter& p) {
      Pen(p, Ink); p.setBrush(QColor(240, 150, 170)); QPolygonF e; e << QPointF(3, 15) << QPointF(12, 6) << QPointF(20, 14) << QPointF(12, 22) << QPointF(8, 22); p.drawPolygon(e);
    };
    g[QStringLiteral("speedbutton_MoveSelection")] = [](QPainter& p) {
      // Pen gives solid lines only, so dashed selection outlines build their own QPen. The arrow
      // needs Pen again, or it would be dashed too.
      p.setPen(QPen(Ink, 1.4, Qt::DashLine)); p.setBrush(Qt::NoBrush); p.drawRect(3, 3, 12, 12); Pen(p, Accent, 2); p.drawLine(12, 12, 21, 21); p.drawLine(21, 21, 21, 16); p.drawLine(21, 21, 16, 21);
    };
    g[QStringLiteral("SpeedButton_GeomSelections")] = [](QPainter& p) { p.setPen(QPen(Ink, 1.5, Qt::DashLine)); p.setBrush(Qt::NoBrush); p.drawRect(3, 5, 18, 14); };
    g[QStringLiteral("Speedbutton_SelectbyLasso")] = [](QPainter& p) {
      // The control points at x = -2 and x = 24 lie off the grid but only pull the curve, which
      // itself stays inside.
      p.setPen(QPen(Ink, 1.5, Qt::DashLine)); p.setBrush(Qt::NoBrush); QPainterPath l; l.moveTo(6, 18); l.cubicTo(-2, 8, 10, 0, 18, 5); l.cubicTo(24, 9, 18, 18, 10, 16); p.drawPath(l);
    };
    g[QStringLiteral("Speedbutton_SelectbyPolygon")] = [](QPainter& p) {
      p.setPen(QPen(Ink, 1.5, Qt::DashLine)); p.setBrush(Qt::NoBrush); QPolygonF l; l << QPointF(3, 18) << QPointF(7, 4) << QPointF(20, 8) << QPointF(15, 14) << QPointF(21, 21); p.drawPolygon(l);
    };
    g[QStringLiteral("speedbutton_SelectbyColor")] = [](QPainter& p) {
      // Hues 0, 120 and 240 give red, green and blue. The boxes are 7 wide but 6 apart, so each
      // later one covers the edge of the one before, and the middle one sits 4 units lower.
      p.setPen(QPen(Ink, 1)); for (int i = 0; i < 3; ++i) { p.setBrush(QColor::fromHsv(i * 120, 200, 230)); p.drawRect(3 + i * 6, 6 + (i % 2) * 4, 7, 10); }
    };
    g[QStringLiteral("speedbutton_SelectbyMagicWand")] = [](QPainter& p) {
      Pen(p, Ink, 2.4); p.drawLine(4, 20, 15, 9); Pen(p, Warm, 1.6); p.drawLine(18, 2, 18, 8); p.drawLine(15, 5, 21, 5); p.drawLine(20, 11, 22, 13); p.drawLine(13, 3, 11, 1);
    };
    g[QStringLiteral("speedbutton_SelectbyPainting")] = [](QPainter& p) {
      p.setPen(QPen(Ink, 1.4, Qt::DashLine)); p.setBrush(Qt::NoBrush); p.drawEllipse(3, 3, 18, 18); Pen(p, Accent, 3); p.drawLine(8, 16, 16, 8);
    };
    g[QStringLiteral("speedbutton_pickColor")] = [](QPainter& p) {
      Pen(p, Ink, 1.4); p.setBrush(QColor(200, 220, 240)); QPolygonF d; d << QPointF(3, 21) << QPointF(4, 17) << QPointF(14, 7) << QPointF(17, 10) << QPointF(7, 20); p.drawPolygon(d);
      p.setBrush(Ink); p.drawEllipse(QPointF(18, 6), 3.5, 3.5);
    };
    g[QStringLiteral("speedbutton_Text")] = [](QPainter& p) {
      // Where this face is not installed, Qt's font matching puts another in its place. The size
      // is set in pixels so that it counts in grid units and scales with the strokes; a point size
      // would depend on the device's resolution.
      QFont f(QStringLiteral("DejaVu Serif")); f.setPixelSize(20); f.setBold(true); p.setFont(f); p.setPen(Ink); p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
    };
    g[QStringLiteral("speedbutton_pencil")] = [](QPainter& p) {
      Pen(p, Ink, 1.2); p.setBrush(QColor(250, 200, 60)); QPolygonF b; b << QPointF(4, 20) << QPointF(5, 15) << QPointF(17, 3) << QPointF(21, 7) << QPointF(9, 19); p.drawPolygon(b);
      // The point is painted over the body and shares its corner at (4, 20), so it has to come
      // second.
      p.setBrush(Ink); QPolygonF t; t << QPointF(4, 20) << QPointF(5, 16.5) << QPointF(7.5, 19); p.drawPolygon(t);
    };
    g[QStringLiteral("speedbutton_Line")] = [](QPainter& p) { Pen(p, Ink, 2.2); p.drawLine(4, 20, 20, 4); };
    g[QStringLiteral("Speedbutton_Arrow")] = [](QPainter& p) { Pen(p, Ink, 2.2); p.drawLine(4, 20, 19, 5); p.drawLine(19, 5, 12, 6); p.drawLine(19, 5, 18, 12); };
    g[QStringLiteral("speedbutton_Ellipse")] = [](QPainter& p) { Pen(p, Ink, 2); p.setBrush(Qt::NoBrush); p.drawEllipse(3, 5, 18, 14); };
    g[QStringLiteral("speedbutton_Rect")] = [](QPainter& p) { Pen(p, Ink, 2); p.setBrush(Qt::NoBrush); p.drawRect(3, 5, 18, 14); };
    g[QStringLiteral("SpeedButton_RoundRect")] = [](QPainter& p) { Pen(p, Ink, 2); p.setBrush(Qt::NoBrush); p.drawRoundedRect(3, 5, 18, 14, 5, 5); };
    g[QStringLiteral("speedbutton_RegularPolygon")] = [](QPainter& p) {
      // Six corners lie 60 degrees apart at radius 9 around the centre (12, 12). The first is at
      // (21, 12), which leaves the top and bottom edges level.
      Pen(p, Ink, 2); p.setBrush(Qt::NoBrush); QPolygonF h; for (int i = 0; i < 6; ++i) h << QPointF(12 + 9 * std::cos(i * M_PI / 3), 12 + 9 * std::sin(i * M_PI / 3)); p.drawPolygon(h);
    };
    g[QStringLiteral("speedbutton_Bezier")] = [](QPainter& p) {
      Pen(p, Ink, 2); p.setBrush(Qt::NoBrush); QPainterPath c; c.moveTo(3, 19); c.cubicTo(6, 2, 18, 22, 21, 5); p.drawPath(c);
      // The thin lines show the curve's handles: they start at its two ends and stop 2 units short
      // of its control points (6, 2) and (18, 22).
      Pen(p, Accent, 1); p.drawLine(3, 19, 6, 4); p.drawLine(21, 5, 18, 20);
    };
    g[QStringLiteral("speedbutton_Replace")] = [](QPainter& p) {
      Pen(p, Ink, 1.2); p.setBrush(QColor(60, 120, 220)); p.drawRect(3, 3, 9, 9); p.setBrush(Accent); p.drawRect(12, 12, 9, 9);
      Pen(p, Ink, 1.6); p.drawLine(14, 5, 19, 5); p.drawLine(19, 5, 19, 9); p.drawLine(10, 19, 5, 19); p.drawLine(5, 19, 5, 15);
    };
    g[QStringLiteral("speedbutton_Fill")] = [](QPainter& p) {
      Pen(p, Ink, 1.4); p.setBrush(QColor(220, 225, 235)); QPolygonF b; b << QPointF(4, 11) << QPointF(11, 4) << QPointF(19, 12) << QPointF(12, 19); p.drawPolygon(b);
      p.setBrush(Accent); p.setPen(Qt::NoPen); p.drawEllipse(QPointF(20, 18), 2.5, 3.5);
    };
    g[QStringLiteral("speedbutton_Paint")] = [](QPainter& p) {
      Pen(p, QColor(120, 80, 40), 2.6); p.drawLine(20, 3, 11, 12); p.setPen(Qt::NoPen); p.setBrush(Accent);
      QPainterPath tip; tip.moveTo(11, 11); tip.cubicTo(6, 10, 3, 16, 3, 21); tip.cubicTo(8, 21, 14, 18, 13, 13); p.drawPath(tip);
    };
    g[QStringLiteral("speedbutton_HistoryBrush")] = [](QPainter& p) {
      Pen(p, Ink, 1.6); p.setBrush(Qt::white); p.drawEllipse(3, 3, 18, 18); p.drawLine(12, 12, 12, 6); p.drawLine(12, 12, 16, 14);
    };
    g[QStringLiteral("speedbutton_Clone")] = [](QPainter& p) {
      Pen(p, Ink, 1.4); p.setBrush(QColor(180, 140, 100)); p.drawRect(9, 3, 6, 9); p.setBrush(QColor(120, 90, 60)); p.drawRoundedRect(4, 12, 16, 5, 2, 2); p.setBrush(Accent); p.drawRect(5, 18, 14, 3);
    };
    g[QStringLiteral("speedbutton_ObjectStamp")] = [](QPainter& p) {
      // Ten points 36 degrees apart alternate between radius 9 and 4, which makes five tips. Sine
      // for x and minus cosine for y put the first tip straight up, at (12, 3).
      Pen(p, Ink, 1.2); p.setBrush(QColor(250, 210, 80)); QPolygonF s; for (int i = 0; i < 10; ++i) { const double r = i % 2 ? 4 : 9; s << QPointF(12 + r * std::sin(i * M_PI / 5), 12 - r * std::cos(i * M_PI / 5)); } p.drawPolygon(s);
    };
    g[QStringLiteral("speedbutton_Deform")] = [](QPainter& p) {
      // Angle and radius grow together into a spiral of short segments. The last step, i = 39,
      // reaches radius 9.75 after about 2.8 turns, so it stays on the grid.
      Pen(p, Accent, 1.8); p.setBrush(Qt::NoBrush); QPainterPath s; s.moveTo(12, 12); for (int i = 1; i < 40; ++i) { const double a = i * 0.45, r = i * 0.25; s.lineTo(12 + r * std::cos(a), 12 + r * std::sin(a)); } p.drawPath(s);
    };
    // Picture bar.
    auto undo = [](QPainter& p, bool redo) {
      Pen(p, Accent, 2.2); p.setBrush(Qt::NoBrush); QPainterPath a;
      // Redo is undo mirrored about x = 12: each x becomes 24 - x, as 20 becomes 4 and 5 becomes
      // 19. Change both branches together, along with the tip below.
      if (!redo) { a.moveTo(20, 18); a.cubicTo(20, 8, 12, 6, 5, 10); } else { a.moveTo(4, 18); a.cubicTo(4, 8, 12, 6, 19, 10); }
      p.drawPath(a); const QPointF tip = redo ? QPointF(19, 10) : QPointF(5, 10);
      p.drawLine(tip, tip + QPointF(redo ? -5 : 5, -4)); p.drawLine(tip, tip + QPointF(redo ? -3 : 3, 5));
    };
    g[QStringLiteral("ToolButton_Undo")] = [undo](QPainter& p) { undo(p, false); };
    g[QStringLiteral("ToolButton_Redo")] = [undo](QPainter& p) { undo(p, true); };
    g[QStringLiteral("Undo2")] = [undo](QPainter& p) { undo(p, false); };
    g[QStringLiteral("Redo2")] = [undo](QPainter& p) { undo(p, true); };
    // The frame sets no brush because a new painter starts without one. It is drawn before the
    // arrow, since undo replaces the dashed pen.
    g[QStringLiteral("ToolButton_UndoSelection")] = [undo](QPainter& p) { p.setPen(QPen(Ink, 1, Qt::DashLine)); p.drawRect(2, 2, 20, 20); undo(p, false); };
    g[QStringLiteral("ToolButton_RedoSelection")] = [undo](QPainter& p) { p.setPen(QPen(Ink, 1, Qt::DashLine)); p.drawRect(2, 2, 20, 20); undo(p, true); };
    g[QStringLiteral("ToolButton_DisableSelection")] = [](QPainter& p) { p.setPen(QPen(Ink, 1.4, Qt::DashLine)); p.drawRect(3, 3, 18, 18); Pen(p, QColor(200, 40, 40), 2); p.drawLine(5, 19, 19, 5); };
    // The white circle is laid over the tinted square, so the tint is left only outside it.
    g[QStringLiteral("ToolButton_InvertSelection")] = [](QPainter& p) { p.setPen(QPen(Ink, 1.4, Qt::DashLine)); p.setBrush(QColor(160, 180, 210)); p.drawRect(3, 3, 18, 18); p.setBrush(Qt::white); p.drawEllipse(7, 7, 10, 10); };
    g[QStringLiteral("ToolButton_ShowLayer_Img")] = [](QPainter& p) { Pen(p, Ink, 1.2); p.setBrush(QColor(120, 170, 230)); p.drawRect(6, 3, 15, 11); p.setBrush(QColor(250, 200, 90)); p.drawRect(3, 9, 15, 11); };
    g[QStringLiteral("ToolButton_ShowLayer_Text")] = [](QPainter& p) { Pen(p, Ink, 1.2); p.setBrush(Qt::white); p.drawRect(3, 3, 18, 18); QFont f; f.setPixelSize(13); f.setBold(true); p.setFont(f); p.drawText(QRect(3, 3, 18, 18), Qt::AlignCenter, QStringLiteral("A")); };
    g[QStringLiteral("ToolButton_Zoom1_1")] = [](QPainter& p) { QFont f; f.setPixelSize(11); f.setBold(true); p.setFont(f); Pen(p, Ink, 1.2); p.setBrush(Qt::NoBrush); p.drawRect(2, 4, 20, 16); p.drawText(QRect(2, 4, 20, 16), Qt::AlignCenter, QStringLiteral("1:1")); };
    g[QStringLiteral("ToolButton_ZoomFit")] = [](QPainter& p) { Pen(p, Ink, 1.6); p.setBrush(Qt::NoBrush); p.drawRect(3, 3, 18, 18); Pen(p, Accent, 1.8); p.drawLine(7, 7, 17, 17); p.drawLine(17, 7, 7, 17); };
    // The lines fall at 3, 9, 15 and 21 in both directions, so the outer ones close the grid.
    g[QStringLiteral("ToolButton_ShowGrid")] = [](QPainter& p) { Pen(p, Ink, 1); for (int i = 0; i < 4; ++i) { p.drawLine(3 + i * 6, 3, 3 + i * 6, 21); p.drawLine(3, 3 + i * 6, 21, 3 + i * 6); } };
    g[QStringLiteral("ToolButton_ShowGuides")] = [](QPainter& p) { Pen(p, Accent, 1.4); p.drawLine(8, 2, 8, 22); p.drawLine(2, 15, 22, 15); };
    // The negative span turns the arc clockwise from three o'clock through the bottom. It ends
    // level with the centre of its box, at (18, 13) and (6, 13), where the two straight legs carry
    // on up to y = 6.
    g[QStringLiteral("ToolButton_Snap")] = [](QPainter& p) { Pen(p, Ink, 1); for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) p.drawPoint(5 + i * 7, 5 + j * 7); Pen(p, QColor(200, 40, 40), 2.2); p.setBrush(Qt::NoBrush); p.drawArc(6, 6, 12, 14, 0, -180 * 16); p.drawLine(6, 13, 6, 6); p.drawLine(18, 13, 18, 6); };
    g[QStringLiteral("ToolButton_ViewClean")] = [](QPainter& p) { Pen(p, Ink, 1.4); p.setBrush(Qt::white); QPainterPath e; e.moveTo(2, 12); e.quadTo(12, 2, 22, 12); e.quadTo(12, 22, 2, 12); p.drawPath(e); p.setBrush(Ink); p.drawEllipse(QPointF(12, 12), 3, 3); };
    g[QStringLiteral("Start1")] = [](QPainter& p) { p.setPen(Qt::NoPen); p.setBrush(QColor(40, 150, 60)); QPolygonF t; t << QPointF(6, 4) << QPointF(20, 12) << QPointF(6, 20); p.drawPolygon(t); };
    // The bar uses the brush already set, and having no outline keeps the gap between it and the
    // triangle at 2 units.
    g[QStringLiteral("Startfromto1")] = [](QPainter& p) { p.setPen(Qt::NoPen); p.setBrush(QColor(40, 150, 60)); QPolygonF t; t << QPointF(8, 4) << QPointF(20, 12) << QPointF(8, 20); p.drawPolygon(t); p.drawRect(3, 4, 3, 16); };
    g[QStringLiteral("Stop1")] = [](QPainter& p) { p.setPen(Qt::NoPen); p.setBrush(QColor(200, 40, 40)); p.drawRect(5, 5, 14, 14); };
    return g;
  }();
  return glyphs;
}

}  // namespace

// Nothing is kept between calls: the icon is painted anew each time. The result is built from
// pixmaps, so the GUI application object must exist first.
QIcon KavroIcon(const QString& CommandName) {
  const auto& glyphs = Glyphs();
  const auto it = glyphs.find(CommandName);
  // An unknown name is no error; the caller gets a null icon, which isNull() reports.
  if (it == glyphs.end()) return {};
  QIcon icon;
  // With the double size at hand, Qt need not enlarge the small picture for large buttons or dense
  // screens. A size below 24 must not be added as things stand, because the rim width would round
  // down to 0 and the rim loops would never advance.
  for (int size : {24, 48}) {
    QImage glyph(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it has to be cleared before anything is painted
    // on it.
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    // Glyphs keep their 24 unit coordinates at either size; the scale is 1 for 24 pixels and 2 for
    // 48.
    p.scale(size / 24.0, size / 24.0);
    it->second(p);
    // Painting has to be finished before the image is used as a source below, while p is still in
    // scope.
    p.end();
    // A light rim around the glyph: its dark ink shows on a dark desktop too, and on a light one
    // the rim goes unseen.
    QImage pm(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter r(&pm);
    // One grid unit at either size: 1 pixel at 24 and 2 pixels at 48.
    const int rim = size / 24;
    // The steps are -rim, 0 and rim in both directions. Without the middle position that makes
    // eight shifted copies, whose union is the glyph grown by the rim.
    for (int dy = -rim; dy <= rim; dy += rim)
      for (int dx = -rim; dx <= rim; dx += rim)
        if (dx || dy) r.drawImage(dx, dy, glyph);
    // SourceIn keeps the fill only in proportion to the alpha already there. This turns the
    // coloured copies into one white shape: an opaque pixel ends with alpha 150, and an empty one
    // stays empty.
    r.setCompositionMode(QPainter::CompositionMode_SourceIn);
    r.fillRect(pm.rect(), QColor(255, 255, 255, 150));
    // Back to normal blending for the glyph itself; under SourceIn it would replace the rim
    // instead of lying on top of it.
    r.setCompositionMode(QPainter::CompositionMode_SourceOver);
    r.drawImage(0, 0, glyph);
    // The painter is closed before the image is turned into a pixmap, so that the finished picture
    // is what gets copied.
    r.end();
    icon.addPixmap(QPixmap::fromImage(pm));
  }
  return icon;
}
