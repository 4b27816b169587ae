/*
 * Draws the toolbar pictures, the program icon and the paper-clip icon with painter paths on a
 * 24-unit grid scaled to each pixel size. A toolbar picture is the drawer that kDrawers holds at
 * the ToolbarPicture's value, given two round-capped pens: stroke and accent, in the colours
 * kIconColours holds for the icon set. Paint makes the transparent pixmap and scales its painter,
 * so every drawer works in grid units whatever the size. The icons add one pixmap per size, and
 * QIcon picks among them.
 */
#include "ui/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace juv {

namespace {

// Drawn on a 24-unit grid, scaled to the picture's size.
constexpr qreal kGrid = 24.0;

// One icon set's pair of colour names, parsed by QColor: stroke draws a picture's body, accent the
// parts the drawer sets apart.
struct IconColours {
    const char* stroke;
    const char* accent;
};

// Index = icon set: 0 the plain look, 2 dark looks, 4 the cyan ones, 7 ruby; the others light looks.
constexpr std::array<IconColours, kIconSetCount> kIconColours{{
    {"#3c3c3c", "#1e6fd9"},
    {"#0a246a", "#d8a21b"},
    {"#f2f2f2", "#ffb347"},
    {"#2f4f6f", "#2e9bd6"},
    {"#35d6e6", "#b8f4fa"},
    {"#0078d7", "#004e8c"},
    {"#3b3f99", "#8e5bc8"},
    {"#e0245e", "#f7a1ba"},
}};

// The first point only starts the path; each later one is joined to the one before by a straight
// line, and the path is left open. An empty list gives an empty path, and a closed outline must
// repeat its first point, as DrawPencil's does.
QPainterPath Polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    return path;
}

// A bent arrow: a tail curving up from the bottom into a shaft that ends in a head; mirrored for the
// reply pictures.
QPainterPath ArrowTail(qreal fromX, qreal toX) {
    // The curve starts at (fromX, 19) and ends level at (toX, 9.5). Its first control point lies
    // straight above the start, so it leaves vertically. For fromX 4 and toX 18.5 the second
    // control point's x is 4 + 14.5 × 0.35 = 9.075. When toX is less than fromX, the same curve
    // runs leftwards.
    QPainterPath path(QPointF(fromX, 19));
    path.cubicTo(QPointF(fromX, 12), QPointF(fromX + (toX - fromX) * 0.35, 9.5), QPointF(toX, 9.5));
    return path;
}

// The tip is at (tipX, 9.5), with both arms 5 units behind it at y 4.5 and 14.5. A direction of 1
// points right and -1 points left. For example, tipX 19 with direction 1 puts the arms at x 14.
QPainterPath ArrowHead(qreal tipX, qreal direction) {
    return Polyline({{tipX - 5 * direction, 4.5}, {tipX, 9.5}, {tipX - 5 * direction, 14.5}});
}

void DrawDelete(QPainter& p, const QPen& stroke, const QPen& accent) {
    p.setPen(accent);
    p.drawPath(Polyline({{3.5, 6}, {20.5, 6}}));
    p.drawPath(Polyline({{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}));
    p.setPen(stroke);
    p.drawPath(Polyline({{5.5, 6}, {7, 20.5}, {17, 20.5}, {18.5, 6}}));
    p.drawPath(Polyline({{10, 10}, {10, 17}}));
    p.drawPath(Polyline({{14, 10}, {14, 17}}));
}

// A 15-unit circle centred on (12, 12), drawn from 60° through 290°, which leaves a 70° gap.
// arcMoveTo puts the path's start on the circle; without it, arcTo would first draw a line from
// the origin.
void DrawRefresh(QPainter& p, const QPen& stroke, const QPen& accent) {
    const QRectF circle(4.5, 4.5, 15, 15);
    QPainterPath arc;
    arc.arcMoveTo(circle, 60);
    arc.arcTo(circle, 60, 290);
    p.setPen(stroke);
    p.drawPath(arc);
    p.setPen(accent);
    p.drawPath(Polyline({{14.5, 3}, {16.5, 6}, {13, 7.8}}));
}

// The tail ends at 18.5, half a unit short of the head's tip at 19, so the shaft meets the head's
// point.
void DrawForward(QPainter& p, const QPen& stroke, const QPen& accent) {
    p.setPen(stroke);
    p.drawPath(ArrowTail(4, 18.5));
    p.setPen(accent);
    p.drawPath(ArrowHead(19, 1));
}

// Three lines in stroke only; this drawer never uses the accent pen.
void DrawMenu(QPainter& p, const QPen& stroke, const QPen&) {
    p.setPen(stroke);
    for (const qreal y : {6.0, 12.0, 18.0}) p.drawPath(Polyline({{4, y}, {20, y}}));
}

void DrawPencil(QPainter& p, const QPen& stroke, const QPen& accent) {
    p.setPen(stroke);
    p.drawPath(Polyline({{4, 20}, {5.5, 15.5}, {15.5, 5.5}, {18.5, 8.5}, {8.5, 18.5}, {4, 20}}));
    p.setPen(accent);
    p.drawPath(Polyline({{13, 8}, {16, 11}}));
    p.drawPath(Polyline({{5.5, 15.5}, {8.5, 18.5}}));
}

// The mirror of DrawForward: the tail runs leftwards from 20 to 5.5, and the head at 5 points
// left.
void DrawReply(QPainter& p, const QPen& stroke, const QPen& accent) {
    p.setPen(stroke);
    p.drawPath(ArrowTail(20, 5.5));
    p.setPen(accent);
    p.drawPath(ArrowHead(5, -1));
}

// As DrawReply, with the tail ending at 9.5 under a stroke head at 9, and a second head in accent
// 5 units further left.
void DrawReplyAll(QPainter& p, const QPen& stroke, const QPen& accent) {
    p.setPen(stroke);
    p.drawPath(ArrowTail(21, 9.5));
    p.drawPath(ArrowHead(9, -1));
    p.setPen(accent);
    p.drawPath(ArrowHead(4, -1));
}

using Drawer = void (*)(QPainter&, const QPen&, const QPen&);

// In the order of ToolbarPicture.
constexpr std::array<Drawer, 7> kDrawers{DrawDelete, DrawRefresh, DrawForward, DrawMenu,
                                         DrawPencil, DrawReply,   DrawReplyAll};

// Round caps and joins keep the open ends and corners of these polylines from looking square.
QPen Pen(const QColor& colour, qreal width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A pixmap of the size, transparent, with a painter on the 24-unit grid.
template <class Draw>
QPixmap Paint(int size, Draw draw) {
    QPixmap pixmap(size, size);
    // The pixmap starts with undefined contents, so it is filled first; the corners the drawing
    // leaves untouched stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps grid units to pixels: at size 56 the factor is 56 / 24 ≈ 2.33, so grid point 24 lands
    // on pixel 56 and a 1.8-unit pen is about 4.2 pixels wide.
    painter.scale(size / kGrid, size / kGrid);
    draw(painter);
    return pixmap;
}

}  // namespace

QPixmap DrawToolbarPicture(ToolbarPicture picture, int iconSet, int size) {
    // at() throws std::out_of_range for an iconSet outside the table, and likewise for a picture
    // outside kDrawers.
    const IconColours& colours = kIconColours.at(static_cast<size_t>(iconSet));
    return Paint(size, [&](QPainter& painter) {
        kDrawers.at(static_cast<size_t>(picture))(painter, Pen(QColor(colours.stroke), 1.8),
                                                  Pen(QColor(colours.accent), 1.8));
    });
}

ImageList DrawImageList(ToolbarPicture picture) {
    ImageList list;
    for (int set = 0; set < kIconSetCount; ++set)
        list[static_cast<size_t>(set)] = DrawToolbarPicture(picture, set, kToolbarPictureSize);
    return list;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        icon.addPixmap(Paint(size, [](QPainter& p) {
            QLinearGradient blue(0, 0, 0, kGrid);
            blue.setColorAt(0, QColor("#2f80ed"));
            blue.setColorAt(1, QColor("#0b3c8c"));
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
            p.setBrush(Qt::NoBrush);
            p.setPen(Pen(Qt::white, 1.6));
            p.drawRect(QRectF(4.5, 7, 15, 10.5));
            p.drawPath(Polyline({{4.5, 7}, {12, 13}, {19.5, 7}}));
            p.setPen(Pen(QColor("#ffc83d"), 1.4));
            p.setBrush(QColor("#ffc83d"));
            p.drawRect(QRectF(14.5, 16, 6, 4.5));
            p.setBrush(Qt::NoBrush);
            // Angles here are in sixteenths of a degree, so 180 * 16 is a half circle running from
            // 3 o'clock over the top to 9 o'clock.
            p.drawArc(QRectF(15.5, 13, 4, 5), 0, 180 * 16);
        }));
    }
    return icon;
}

QIcon PaperClipIcon(const QColor& colour) {
    QIcon icon;
    for (const int size : {16, 32}) {
        icon.addPixmap(Paint(size, [&](QPainter& p) {
            // Two nested loops of one wire, open at the inner end.
            QPainterPath clip(QPointF(17, 7));
            clip.lineTo(17, 16);
            // A negative sweep runs clockwise. Each arcTo joins on from the current point, so the
            // wire is one path.
            clip.arcTo(QRectF(7, 11, 10, 10), 0, -180);
            clip.lineTo(7, 6.5);
            clip.arcTo(QRectF(7, 2, 7, 7), 180, -180);
            clip.lineTo(14, 15.5);
            clip.arcTo(QRectF(10, 13.5, 4, 4), 0, -180);
            clip.lineTo(10, 8);
            p.setPen(Pen(colour, 1.7));
            p.drawPath(clip);
        }));
    }
    return icon;
}

}  // namespace juv
