// Draws the program's icons as PNG files at build time: plain shapes in the palette of the
// style sheets, no text (so the pictures do not depend on the fonts of the build machine).
//   lam_icon_painter <output folder>

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// The palette has to stay above kIcons: badge(kAccent, 2) copies its colour while that table is
// being initialised, and objects of one source file are initialised from top to bottom.
const QColor kInk(80, 80, 80);
const QColor kAccent(20, 128, 255);
const QColor kGreen(0, 160, 60);
const QColor kRed(220, 40, 40);
const QColor kOrange(240, 96, 0);
const QColor kPaper(240, 240, 240);

using Draw = std::function<void(QPainter&)>;

// Round caps carry a stroke half its width past its end points, so coordinates near the border
// need that room: a line of width 4 that ends at x 44 reaches x 46.
QPen pen(const QColor& colour, qreal width = 4.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The points are joined in order and the path stays open. A closed outline has to name its first
// point again at the end, as the triangle of "pick_face" does.
void line(QPainter& p, const QColor& c, std::initializer_list<QPointF> points, qreal width = 4.0)
{
    p.setPen(pen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(QVector<QPointF>(points)));
}

// Without a pen the shape ends exactly at its coordinates. drawPolygon joins the last point to the
// first by itself, so the first is not repeated here.
void fill(QPainter& p, const QColor& c, std::initializer_list<QPointF> points)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF(QVector<QPointF>(points)));
}

// The edge is 3 wide and centred on the rectangle, so it reaches 1.5 outwards and covers 1.5 of
// the face: QRectF(4, 4, 40, 40) paints from 2.5 to 45.5. A transparent face leaves what was
// painted before in view.
void box(QPainter& p, const QColor& edge, const QColor& face, const QRectF& r, qreal radius = 3.0)
{
    p.setPen(pen(edge, 3.0));
    p.setBrush(face);
    p.drawRoundedRect(r, radius, radius);
}

// An arc of a circle around centre with an arrow head at its end, angles in degrees
// counter-clockwise from three o'clock.
void arcArrow(QPainter& p, const QColor& c, QPointF centre, qreal radius, qreal from, qreal span)
{
    // drawArc wants the square around the circle, not its centre and radius.
    const QRectF r(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.setPen(pen(c));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: a span of 290 degrees is passed as 4640.
    p.drawArc(r, int(from * 16), int(span * 16));
    const qreal end = qDegreesToRadians(from + span);
    // The sine is subtracted because y grows downwards while the angles run counter-clockwise. For
    // "restart", 100 + 290 = 390 degrees is the same as 30, which puts the end at about (37,
    // 16.5).
    const QPointF tip(centre.x() + radius * qCos(end), centre.y() - radius * qSin(end));
    // Tangent in the direction of travel.
    const qreal sign = span > 0 ? 1.0 : -1.0;
    // At 0 degrees this gives (0, -1), straight up, for a positive span and (0, 1) for a negative
    // one, so the head points the way the arc was drawn.
    const QPointF along(-qSin(end) * sign, -qCos(end) * sign);
    const QPointF across(along.y(), -along.x());
    // The base of the head lies across the end of the arc and its point runs 8 further along the
    // tangent. An arc therefore has to stop short of the place where its arrow should end.
    fill(p, c, {tip + along * 8, tip + across * 7, tip - across * 7});
}

// The head reaches 6 past `to` and starts 6 before it, so callers pass a target 6 short of the
// wanted tip. From (24, 4) to (24, 32) the tip is at y 38. The two points must differ, because the
// direction is divided by their distance.
void arrow(QPainter& p, const QColor& c, QPointF from, QPointF to)
{
    line(p, c, {from, to});
    QPointF d = to - from;
    const qreal length = std::sqrt(d.x() * d.x() + d.y() * d.y());
    // From here d has length 1, which keeps the head the same size for short and long arrows.
    d /= length;
    const QPointF across(d.y(), -d.x());
    fill(p, c, {to + d * 6, to - d * 6 + across * 7, to - d * 6 - across * 7});
}

// Drawn without a pen, so the radius is the full extent; rings need their own pen and ellipse.
void disc(QPainter& p, const QColor& c, QPointF centre, qreal radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(centre, radius, radius);
}

// "i" and "!" marks drawn as a bar and a dot.
void barAndDot(QPainter& p, const QColor& c, qreal cx, qreal barTop, qreal barBottom, qreal dotY, qreal width)
{
    // The dot's place decides the sign: above the bar it reads as "i", below it as "!". The bar's
    // round caps add half the width at both ends. In "information" the bar from 21 to 35 with
    // width 5 covers 18.5 to 37.5, while the dot at 13 has radius 3 and ends at 16, which leaves a
    // gap of 2.5.
    line(p, c, {QPointF(cx, barTop), QPointF(cx, barBottom)}, width);
    disc(p, c, QPointF(cx, dotY), width * 0.6);
}

// The strokes run from corner to corner of r, and their round caps stick out by half the width, so
// r has to be smaller than the space the mark may take.
void cross(QPainter& p, const QColor& c, const QRectF& r, qreal width)
{
    line(p, c, {r.topLeft(), r.bottomRight()}, width);
    line(p, c, {r.topRight(), r.bottomLeft()}, width);
}

// A star of `points` tips at radius outer with notches at radius inner, the first tip at angle
// `first` degrees (clockwise from three o'clock, as y grows downwards).
void star(QPainter& p, const QColor& c, QPointF centre, int points, qreal outer, qreal inner, qreal first)
{
    QPolygonF shape;
    for (int i = 0; i < 2 * points; ++i) {
        // Tips and notches alternate, so neighbouring corners are 180 / points degrees apart: 36
        // degrees for five points, with the tips 72 degrees apart.
        const qreal a = qDegreesToRadians(first + i * 180.0 / points);
        // Even corners are tips, so the star begins with a tip at angle `first`; -90 puts that tip
        // straight up.
        const qreal r = i % 2 ? inner : outer;
        shape << centre + QPointF(r * qCos(a), r * qSin(a));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(shape);
}

// o is the top left corner of the front face, not of the whole picture. The depth runs up and to
// the right by 0.45 of the side, so the cube takes 1.45 s in both directions: at (8, 16) with side
// 24 it covers x 8 to 42.8 and y 5.2 to 40, plus half the pen. The faces are opaque and hide what
// was painted before.
void cube(QPainter& p, const QColor& c, QPointF o, qreal s)
{
    p.setPen(pen(c, 2.5));
    p.setBrush(kPaper);
    const QPointF dx(s, 0), dy(0, s), dz(s * 0.45, -s * 0.45);
    p.drawPolygon(QPolygonF({o, o + dx, o + dx + dy, o + dy}));
    p.drawPolygon(QPolygonF({o, o + dz, o + dz + dx, o + dx}));
    p.drawPolygon(QPolygonF({o + dx, o + dx + dz, o + dx + dz + dy, o + dx + dy}));
}

// The notices' library badges: a tile in one colour with a row of marks. Our own pictures, not
// the projects' logos.
Draw badge(const QColor& colour, int marks)
{
    // Captured by value, since the drawing runs long after badge has returned.
    return [colour, marks](QPainter& p) {
        // The size comes from the picture being painted, so one drawing serves tiles of different
        // widths.
        const qreal w = p.device()->width(), h = p.device()->height();
        box(p, colour.darker(130), colour, QRectF(2, 2, w - 4, h - 4), 8);
        // One more gap than marks spreads them evenly: width 64 with 2 marks gives a step of 56 /
        // 3, about 18.7, and centres near x 22.7 and 41.3.
        const qreal step = (w - 8) / (marks + 1);
        for (int i = 1; i <= marks; ++i)
            disc(p, Qt::white, QPointF(4 + step * i, h / 2), h / 8);
    };
}

// The start-up picture: a dark field with a build platform on which `layers` layers of a part
// have been laid (0 to 10).
Draw splash(int layers)
{
    return [layers](QPainter& p) {
        const qreal w = p.device()->width(), h = p.device()->height();
        QLinearGradient ground(0, 0, 0, h);
        ground.setColorAt(0, QColor(16, 32, 64));
        ground.setColorAt(1, QColor(8, 64, 128));
        p.fillRect(QRectF(0, 0, w, h), ground);
        // The gradient follows the picture's size, but the platform, the layers and the beam have
        // fixed coordinates, laid out for 720 x 360.
        fill(p, QColor(120, 130, 150), {{40, 300}, {300, 300}, {280, 320}, {60, 320}});
        for (int i = 0; i < layers; ++i) {
            // A layer is 10 high with a pitch of 14, which leaves 4 of the ground between layers,
            // and each one is 6 narrower on both sides than the one below. The first spans x 70 to
            // 270 at y 288, the tenth x 124 to 216 at y 162, both centred on x 170 like the
            // platform.
            const qreal y = 288 - i * 14, inset = 70 + i * 6;
            fill(p, i % 2 ? kAccent : QColor(90, 170, 255), {{inset, y}, {340 - inset, y}, {330 - inset, y + 10}, {inset + 10, y + 10}});
        }
        // The beam's lower end rises with the stack, from y 150 without layers to y 90 with ten,
        // whose top is at 162. The literal 150.0 matters: a braced QPointF refuses an int that is
        // computed at run time, so such coordinates are made floating point here or written as
        // QPointF(...).
        line(p, kOrange, {{170, 20}, {170.0, 150.0 - layers * 6}}, 4);
    };
}

// A standard camera direction: a cube with the seen face filled.
Draw viewCube(int face)
{
    return [face](QPainter& p) {
        cube(p, kInk, {12, 20}, 20);
        // These repeat the corner and edges of the cube drawn above: a side of 20 gives a depth of
        // 20 * 0.45 = 9. Changing one without the other moves the highlight off the cube.
        const QPointF o(12, 20), dx(20, 0), dy(0, 20), dz(9, -9);
        switch (face) {
        case 0: fill(p, kAccent, {o, o + dx, o + dx + dy, o + dy}); break;          // front
        case 1: fill(p, kAccent, {o, o + dz, o + dz + dx, o + dx}); break;          // top
        // Bottom, left and back are turned away in this drawing, so a thick line along one of
        // their visible edges stands for the face.
        case 2: line(p, kAccent, {o + dy, o + dx + dy}, 5); break;                  // bottom
        case 3: fill(p, kAccent, {o + dx, o + dx + dz, o + dx + dz + dy, o + dx + dy}); break; // right
        case 4: line(p, kAccent, {o, o + dy}, 5); break;                            // left
        case 5: line(p, kAccent, {o + dz, o + dz + dx}, 5); break;                  // back
        // "view_iso" passes 6 and lands here: the cube stays plain because no single face is
        // meant.
        default: break;
        }
    };
}

// A sheet of paper with a folded corner, the ground of every file-kind icon.
void page(QPainter& p)
{
    // The page covers x 8 to 41 and y 3 to 45, and the fold takes the top right corner down to y
    // 13. Contents go on top afterwards; the icons that use it start theirs at y 20 or a little
    // above.
    p.setPen(pen(kInk, 2.5));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(31, 3), QPointF(41, 13), QPointF(41, 45), QPointF(8, 45)}));
    fill(p, QColor(200, 200, 200), {{31, 3}, {31, 13}, {41, 13}});
}

// One output picture. The name becomes the file name, so it has to be unique: a second entry of
// the same name would overwrite the first. draw works in pixels of the width and height given
// here.
struct Icon {
    const char* name;
    int width;
    int height;
    Draw draw;
};

// Tree branch pieces: the line runs through the middle of the 20 x 20 cell.
void branch(QPainter& p, bool down, bool right)
{
    // The strokes run to the borders of the cell so that cells set next to each other join into
    // one line. With down false the vertical stops in the middle, which ends the branch at this
    // row.
    p.setPen(QPen(QColor(128, 128, 128), 1.0));
    p.drawLine(QPointF(10, 0), QPointF(10, down ? 20 : 10));
    if (right)
        p.drawLine(QPointF(10, 10), QPointF(20, 10));
}

// Several icons spell out the same colour as QColor(160, 205, 255), so a change here does not
// reach them.
const QColor kLight(160, 205, 255);

void dashed(QPainter& p, const QColor& c, QPointF from, QPointF to, qreal width = 2.5)
{
    QPen d = pen(c, width);
    d.setStyle(Qt::DashLine);
    // Round caps, which pen() sets, would lengthen the dashes at both ends and eat up the gaps.
    d.setCapStyle(Qt::FlatCap);
    p.setPen(d);
    p.drawLine(from, to);
}

// A part seen from the side: a light block with an accent edge.
void block(QPainter& p, const QRectF& r, const QColor& edge = kAccent)
{
    // The accent edge gets the fixed light blue; for other colours the face is a lighter shade of
    // the edge itself.
    box(p, edge, edge == kAccent ? kLight : edge.lighter(160), r, 2);
}

// The build platform along the bottom.
void plate(QPainter& p)
{
    // The top surface lies at y 40, so whatever stands on the platform should end there.
    fill(p, kInk, {{4, 40}, {44, 40}, {40, 46}, {8, 46}});
}

// Parts held above the platform; the support picture goes in between.
void supported(QPainter& p)
{
    // With its edge the part ends at y 17.5 and the platform starts at 40. Supports therefore run
    // from y 18 to 40, and those drawn after this call lie on top of both.
    block(p, QRectF(8, 4, 32, 12));
    plate(p);
}

void eye(QPainter& p, const QColor& c)
{
    QPainterPath lid(QPointF(4, 24));
    // A quadratic curve gets halfway to its control point: with the control at y 4 the upper lid
    // peaks at y 14, and the lower one reaches 34. The pupil of radius 7 spans 17 to 31 and fits
    // between them.
    lid.quadTo(QPointF(24, 4), QPointF(44, 24));
    lid.quadTo(QPointF(24, 44), QPointF(4, 24));
    p.setPen(pen(c, 3));
    p.setBrush(Qt::white);
    p.drawPath(lid);
    disc(p, c, {24, 24}, 7);
}

// The two page buttons of the main window: 2 is the shown page (accent), 1 the other (grey).
Draw layoutPage(bool shown)
{
    return [shown](QPainter& p) {
        const QColor c = shown ? kAccent : QColor(150, 150, 150);
        // The geometry does not depend on `shown`; the two states differ in colour alone, so the
        // button does not jump when the page changes.
        fill(p, shown ? kInk : QColor(180, 180, 180), {{4, 36}, {44, 36}, {40, 44}, {8, 44}});
        box(p, c, c.lighter(150), QRectF(8, 16, 12, 18), 2);
        box(p, c, c.lighter(150), QRectF(24, 8, 14, 26), 2);
    };
}

Draw slicePage(bool shown)
{
    return [shown](QPainter& p) {
        const QColor c = shown ? kAccent : QColor(150, 150, 150);
        // Slabs are 5 high with a pitch of 7. The top one, for i = 4, starts at y 10, which is
        // where the beam ends.
        for (int i = 0; i < 5; ++i)
            fill(p, i % 2 ? c : c.lighter(150), {QPointF(6, 38 - i * 7), QPointF(42, 38 - i * 7), QPointF(38, 43 - i * 7), QPointF(10, 43 - i * 7)});
        line(p, shown ? kOrange : QColor(120, 120, 120), {{24, 2}, {24, 10}}, 3);
    };
}

// Arrows of the order lists and of the nudge buttons.
Draw pointing(QPointF from, QPointF to)
{
    // The points are copied into the lambda. As arrow adds 6 beyond the target, "arrow_up" aims at
    // y 12 to reach 6, and "arrow_down" aims at 36 to reach 42.
    return [from, to](QPainter& p) { arrow(p, kAccent, from, to); };
}

// Mesh kinds by their type numbers: 0 an open sheet, 1 a thin shell, 3 a lattice, 7 a solid.
Draw meshKind(int kind)
{
    return [kind](QPainter& p) {
        const QRectF r(8, 8, 32, 32);
        switch (kind) {
        // The outline lists its first corner twice, because line leaves its path open.
        case 0: fill(p, kLight, {{6, 34}, {30, 42}, {42, 14}, {18, 6}}); line(p, kAccent, {{6, 34}, {30, 42}, {42, 14}, {18, 6}, {6, 34}}, 2); break;
        // The second frame lies 6 inside the first on all sides, so the pair reads as a wall with
        // a hollow inside.
        case 1: box(p, kAccent, Qt::white, r, 3); box(p, kLight, Qt::white, r.adjusted(6, 6, -6, -6), 1); break;
        case 3:
            box(p, kAccent, Qt::white, r, 3);
            // Three lines each way, at 16, 24 and 32, divide the 32 wide square into 4 x 4 cells.
            for (int i = 1; i < 4; ++i) {
                line(p, kAccent, {QPointF(8 + i * 8, 8), QPointF(8 + i * 8, 40)}, 1.5);
                line(p, kAccent, {QPointF(8, 8 + i * 8), QPointF(40, 8 + i * 8)}, 1.5);
            }
            break;
        // Kind 7 has no case of its own and is drawn here, as would be any other number.
        default: box(p, kAccent, kAccent, r, 3); break;
        }
    };
}

// main walks this table once, and the order of the entries has no effect on the files. An entry
// paints on a fresh transparent picture with its own painter, so pens and brushes do not carry
// over to the next one. Within an entry the order counts, since later shapes cover earlier ones.
const Icon kIcons[] = {
    {"apply", 48, 48, [](QPainter& p) { line(p, kGreen, {{8, 25}, {19, 36}, {40, 12}}, 6); }},
    {"file_open", 48, 48,
     [](QPainter& p) {
         fill(p, QColor(230, 180, 60), {{4, 12}, {18, 12}, {22, 16}, {40, 16}, {40, 38}, {4, 38}});
         // The front flap shares the bottom edge with the back and is painted second, so it hides
         // the back's lower part and leaves the tab showing.
         fill(p, QColor(250, 210, 100), {{10, 22}, {46, 22}, {40, 38}, {4, 38}});
     }},
    {"file_save", 48, 48,
     [](QPainter& p) {
         box(p, kAccent, kAccent, QRectF(6, 6, 36, 36), 3);
         p.fillRect(QRectF(13, 8, 20, 11), kPaper);
         p.fillRect(QRectF(12, 27, 24, 13), kPaper);
     }},
    {"restart", 48, 48, [](QPainter& p) { arcArrow(p, kGreen, {24, 24}, 15, 100, 290); }},
    {"export", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{22, 10}, {8, 10}, {8, 40}, {38, 40}, {38, 28}});
         arrow(p, kAccent, {18, 30}, {40, 8});
     }},
    {"import", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{26, 10}, {40, 10}, {40, 40}, {10, 40}, {10, 28}});
         arrow(p, kAccent, {42, 6}, {20, 28});
     }},
    {"refresh", 48, 48,
     [](QPainter& p) {
         // The arcs are half a turn apart and cover 20 to 170 and 200 to 350 degrees. The 30
         // degrees left between them are about 7.9 units at radius 15, just the room that a head
         // of length 8 needs.
         arcArrow(p, kAccent, {24, 24}, 15, 20, 150);
         arcArrow(p, kAccent, {24, 24}, 15, 200, 150);
     }},
    {"plus", 48, 48,
     [](QPainter& p) {
         line(p, kGreen, {{24, 8}, {24, 40}}, 7);
         line(p, kGreen, {{8, 24}, {40, 24}}, 7);
     }},
    {"edit", 48, 48,
     [](QPainter& p) {
         // Body and point share the edge from (8, 30) to (18, 40), so they meet without a gap.
         fill(p, kOrange, {{30, 8}, {40, 18}, {18, 40}, {8, 30}});
         fill(p, kInk, {{8, 30}, {18, 40}, {5, 43}});
     }},
    {"minus", 48, 48, [](QPainter& p) { line(p, kRed, {{8, 24}, {40, 24}}, 7); }},
    {"clear", 48, 48,
     [](QPainter& p) {
         box(p, kInk, kPaper, QRectF(8, 8, 32, 32), 4);
         cross(p, kRed, QRectF(16, 16, 16, 16), 4);
     }},
    {"close", 48, 48, [](QPainter& p) { cross(p, kRed, QRectF(11, 11, 26, 26), 6); }},
    {"pick", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kAccent, 3));
         p.setBrush(Qt::NoBrush);
         // The ring spans 11 to 37. The four ticks run from 4 to 16 and from 32 to 44, crossing
         // the ring but leaving the middle free for the dot.
         p.drawEllipse(QPointF(24, 24), 13, 13);
         line(p, kAccent, {{24, 4}, {24, 16}}, 3);
         line(p, kAccent, {{24, 32}, {24, 44}}, 3);
         line(p, kAccent, {{4, 24}, {16, 24}}, 3);
         line(p, kAccent, {{32, 24}, {44, 24}}, 3);
         disc(p, kRed, {24, 24}, 3);
     }},
    {"set", 48, 48,
     [](QPainter& p) {
         // Eight teeth 45 degrees apart. They start at radius 12, inside the hub of radius 14 that
         // is painted next, so their round inner ends disappear under it. The centre hole is a
         // painted disc, not a transparent one.
         for (int i = 0; i < 8; ++i) {
             const qreal a = qDegreesToRadians(i * 45.0);
             const QPointF d(qCos(a), qSin(a));
             line(p, kInk, {QPointF(24, 24) + d * 12, QPointF(24, 24) + d * 19}, 7);
         }
         disc(p, kInk, {24, 24}, 14);
         disc(p, kPaper, {24, 24}, 6);
     }},
    {"update", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kGreen, 3));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(24, 24), 19, 19);
         arrow(p, kGreen, {24, 36}, {24, 14});
     }},
    {"information", 48, 48,
     [](QPainter& p) {
         disc(p, kAccent, {24, 24}, 20);
         barAndDot(p, Qt::white, 24, 21, 35, 13, 5);
     }},
    {"copy", 48, 48,
     [](QPainter& p) {
         box(p, kInk, kPaper, QRectF(6, 6, 24, 28));
         // Painted second, so the accent sheet lies over the grey one, which still shows at the
         // left and the top.
         box(p, kAccent, Qt::white, QRectF(18, 16, 24, 28));
     }},
    {"paste", 48, 48,
     [](QPainter& p) {
         box(p, kInk, QColor(230, 180, 60), QRectF(8, 8, 30, 36));
         box(p, kInk, kPaper, QRectF(16, 4, 14, 8), 2);
         box(p, kAccent, Qt::white, QRectF(20, 20, 22, 24));
     }},
    {"load", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{6, 30}, {6, 42}, {42, 42}, {42, 30}});
         arrow(p, kAccent, {24, 4}, {24, 32});
     }},
    {"redo", 48, 48, [](QPainter& p) { arcArrow(p, kAccent, {24, 28}, 14, 180, -160); }},
    {"3d_rotate", 48, 48,
     [](QPainter& p) {
         cube(p, kInk, {14, 22}, 16);
         // A negative span runs clockwise: from 200 degrees over the top to -20, ending on the
         // right at about (42.8, 30.8).
         arcArrow(p, kAccent, {24, 24}, 20, 200, -220);
     }},
    {"3d_scale", 48, 48,
     [](QPainter& p) {
         cube(p, kInk, {8, 26}, 12);
         // The arrow starts at (20, 26), the top right corner of the front face (8 + 12, 26), and
         // follows the direction of growth.
         arrow(p, kAccent, {20, 26}, {40, 8});
     }},
    {"3d_move", 48, 48,
     [](QPainter& p) {
         // The targets are 6 from the border, so the tips, which reach 6 further, touch it exactly
         // at 0 and 48.
         arrow(p, kAccent, {24, 24}, {24, 6});
         arrow(p, kAccent, {24, 24}, {24, 42});
         arrow(p, kAccent, {24, 24}, {6, 24});
         arrow(p, kAccent, {24, 24}, {42, 24});
     }},
    // File kinds: parts (a solid), slice stacks, layouts, projects, other documents.
    {"file_3d", 48, 48,
     [](QPainter& p) {
         page(p);
         cube(p, kAccent, {14, 26}, 13);
     }},
    {"file_slc", 48, 48,
     [](QPainter& p) {
         page(p);
         // Four layers 6 apart; the topmost one is orange to mark the layer in work.
         for (int i = 0; i < 4; ++i)
             line(p, i == 0 ? kOrange : kAccent, {QPointF(14, 20 + i * 6), QPointF(35, 20 + i * 6)}, 3.5);
     }},
    {"file_lyf", 48, 48,
     [](QPainter& p) {
         page(p);
         fill(p, kInk, {{12, 36}, {37, 36}, {34, 40}, {15, 40}});
         // Both parts end at y 35, as 24 + 11 and 28 + 7, one unit above the platform at 36.
         p.fillRect(QRectF(15, 24, 8, 11), kAccent);
         p.fillRect(QRectF(26, 28, 8, 7), kOrange);
     }},
    {"file_pjf", 48, 48,
     [](QPainter& p) {
         page(p);
         box(p, kAccent, QColor(160, 205, 255), QRectF(17, 26, 16, 12), 2);
         box(p, kAccent, QColor(90, 170, 255), QRectF(14, 21, 16, 12), 2);
     }},
    {"file_doc", 48, 48,
     [](QPainter& p) {
         page(p);
         // The last line stops at x 26 instead of 35, like the end of a paragraph.
         for (int i = 0; i < 4; ++i)
             line(p, kInk, {QPointF(14, 20 + i * 6), QPointF(i == 3 ? 26 : 35, 20 + i * 6)}, 2.5);
     }},
    {"msg_info", 64, 64,
     [](QPainter& p) {
         disc(p, kAccent, {32, 32}, 28);
         barAndDot(p, Qt::white, 32, 28, 48, 17, 7);
     }},
    {"msg_warn", 64, 64,
     [](QPainter& p) {
         // The stroke has the fill's colour: it shows no edge but rounds the corners and makes the
         // triangle 3 larger all round, so the base at y 55 reaches 58.
         p.setPen(pen(kOrange, 6));
         p.setBrush(kOrange);
         p.drawPolygon(QPolygonF({QPointF(32, 6), QPointF(59, 55), QPointF(5, 55)}));
         barAndDot(p, Qt::white, 32, 22, 38, 47, 6);
     }},
    {"msg_err", 64, 64,
     [](QPainter& p) {
         disc(p, kRed, {32, 32}, 28);
         cross(p, Qt::white, QRectF(20, 20, 24, 24), 7);
     }},
    {"msg_ok", 64, 64,
     [](QPainter& p) {
         disc(p, kGreen, {32, 32}, 28);
         line(p, Qt::white, {{18, 33}, {28, 43}, {46, 22}}, 7);
     }},
    // Placing a face against (opposite) or along (same) the reference: a plate and an arrow.
    {"place_oppsite", 48, 48,
     [](QPainter& p) {
         fill(p, kInk, {{6, 40}, {42, 40}, {42, 44}, {6, 44}});
         arrow(p, kAccent, {24, 8}, {24, 32});
     }},
    {"place_same", 48, 48,
     [](QPainter& p) {
         fill(p, kInk, {{6, 40}, {42, 40}, {42, 44}, {6, 44}});
         arrow(p, kAccent, {24, 34}, {24, 10});
     }},
    // Two overlapping circles with the kept region filled.
    {"bool_union", 48, 48,
     [](QPainter& p) {
         // Both discs have one colour and no outline, so they merge into a single shape without a
         // seam.
         disc(p, kAccent, {18, 24}, 13);
         disc(p, kAccent, {30, 24}, 13);
     }},
    {"bool_intersect", 48, 48,
     [](QPainter& p) {
         QPainterPath a;
         a.addEllipse(QPointF(18, 24), 13, 13);
         QPainterPath b;
         b.addEllipse(QPointF(30, 24), 13, 13);
         p.setPen(pen(kInk, 2));
         p.setBrush(Qt::NoBrush);
         p.drawPath(a);
         p.drawPath(b);
         // The common region is computed as a path and painted last, over the inner parts of the
         // two outlines.
         p.fillPath(a.intersected(b), kAccent);
     }},
    {"bool_differ", 48, 48,
     [](QPainter& p) {
         QPainterPath a;
         a.addEllipse(QPointF(18, 24), 13, 13);
         QPainterPath b;
         b.addEllipse(QPointF(30, 24), 13, 13);
         p.fillPath(a.subtracted(b), kAccent);
         // The second circle is outlined after the fill, to show the shape that was taken away;
         // the first one needs no outline, being the fill itself.
         p.setPen(pen(kInk, 2));
         p.setBrush(Qt::NoBrush);
         p.drawPath(b);
     }},
    // A part on columns.
    {"support", 48, 48,
     [](QPainter& p) {
         box(p, kAccent, QColor(160, 205, 255), QRectF(8, 6, 32, 14), 2);
         // Columns at x 12, 24 and 36. The 12.0 keeps the computed coordinate floating point,
         // which the braced points require.
         for (int i = 0; i < 3; ++i)
             line(p, kOrange, {{12.0 + i * 12, 22}, {12.0 + i * 12, 42}}, 3);
     }},
    // What a click picks: a point, an edge, one triangle, a flat region, a curved region; and
    // the circle picks: three points, a cylinder, a sphere.
    {"pick_point1", 48, 48,
     [](QPainter& p) {
         fill(p, QColor(200, 200, 200), {{6, 36}, {30, 42}, {42, 14}, {18, 8}});
         disc(p, kOrange, {24, 25}, 6);
     }},
    {"part_rib", 48, 48,
     [](QPainter& p) {
         fill(p, QColor(200, 200, 200), {{6, 36}, {30, 42}, {42, 14}, {18, 8}});
         // Runs along the sheet's lower edge, so its two points have to match the first two
         // corners of the polygon above.
         line(p, kOrange, {{6, 36}, {30, 42}}, 5);
     }},
    {"pick_face", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{6, 38}, {42, 38}, {24, 8}, {6, 38}}, 2.5);
         // The fill is smaller than the outline, which leaves a clear gap between the triangle's
         // edge and the picked face.
         fill(p, kAccent, {{12, 35}, {36, 35}, {24, 14}});
     }},
    {"pick_plane", 48, 48,
     [](QPainter& p) {
         fill(p, kAccent, {{6, 34}, {30, 42}, {42, 14}, {18, 6}});
         // The two diagonals join opposite corners and cut the region into triangles, to show that
         // a flat region can be made of several.
         line(p, Qt::white, {{18, 6}, {30, 42}}, 1.5);
         line(p, Qt::white, {{6, 34}, {42, 14}}, 1.5);
     }},
    {"pick_curve", 48, 48,
     [](QPainter& p) {
         QPainterPath sheet(QPointF(6, 30));
         sheet.cubicTo(QPointF(16, 10), QPointF(30, 10), QPointF(42, 22));
         sheet.lineTo(QPointF(42, 36));
         // The lower edge is the upper one moved down by 14 and walked backwards: (42, 22) becomes
         // (42, 36) and (6, 30) becomes (6, 44). That keeps the sheet equally thick in the
         // vertical.
         sheet.cubicTo(QPointF(30, 24), QPointF(16, 24), QPointF(6, 44));
         sheet.closeSubpath();
         p.fillPath(sheet, kAccent);
     }},
    {"pick_point3", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kInk, 2));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(24, 24), 17, 17);
         // The points sit on the ring of radius 17, 120 degrees apart: one at the top, the others
         // at 24 - 17 * 0.866 = 9.3 and 24 + 14.7 = 38.7, with y 24 + 8.5 = 32.5.
         disc(p, kOrange, {24, 7}, 4.5);
         disc(p, kOrange, {9.3, 32.5}, 4.5);
         disc(p, kOrange, {38.7, 32.5}, 4.5);
     }},
    {"pick_cylnd", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kInk, 2.5));
         p.setBrush(QColor(160, 205, 255));
         p.drawRect(QRectF(10, 10, 28, 28));
         p.setBrush(kAccent);
         // The ellipse is centred on the rectangle's top edge at y 10 and covers that straight
         // line.
         p.drawEllipse(QRectF(10, 4, 28, 12));
         p.setBrush(Qt::NoBrush);
         // Starts at 180 degrees and turns another 180, in sixteenths, which gives the lower half
         // of the ellipse. Its ends meet the sides of the body at y 38.
         p.drawArc(QRectF(10, 32, 28, 12), 180 * 16, 180 * 16);
     }},
    {"pick_ball", 48, 48,
     [](QPainter& p) {
         // The gradient starts at (18, 18), up and left of the ball's centre, which makes the
         // light seem to come from there.
         QRadialGradient shade(QPointF(18, 18), 22);
         shade.setColorAt(0, QColor(200, 225, 255));
         shade.setColorAt(1, kAccent);
         p.setPen(pen(kInk, 2));
         p.setBrush(shade);
         p.drawEllipse(QPointF(24, 24), 18, 18);
     }},
    // A part cut by a plane with the kept side filled: below (negative) or above (positive).
    {"clip_nega", 48, 48,
     [](QPainter& p) {
         box(p, kInk, Qt::transparent, QRectF(10, 8, 28, 32), 2);
         // The filled part starts at 26 because the cut at 24 is 3 wide and reaches 25.5.
         // "clip_posi" mirrors this about the cut and fills 10 to 22.
         p.fillRect(QRectF(12, 26, 24, 12), kAccent);
         line(p, kOrange, {{4, 24}, {44, 24}}, 3);
     }},
    {"clip_posi", 48, 48,
     [](QPainter& p) {
         box(p, kInk, Qt::transparent, QRectF(10, 8, 28, 32), 2);
         p.fillRect(QRectF(12, 10, 24, 12), kAccent);
         line(p, kOrange, {{4, 24}, {44, 24}}, 3);
     }},
    // The other side of a plane: two opposite arrows across it.
    {"dir_inv", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{24, 4}, {24, 44}}, 3);
         arrow(p, kAccent, {20, 16}, {6, 16});
         arrow(p, kAccent, {28, 32}, {42, 32});
     }},
    // Pieces that are not connected: three separate blocks.
    {"topology", 48, 48,
     [](QPainter& p) {
         box(p, kAccent, QColor(160, 205, 255), QRectF(4, 6, 16, 16), 2);
         box(p, kAccent, QColor(160, 205, 255), QRectF(28, 6, 16, 16), 2);
         box(p, kOrange, QColor(255, 200, 160), QRectF(16, 28, 16, 16), 2);
     }},
    // Shapes of the create panel: a solid in the accent colour on its outline.
    {"cube_3d", 64, 64,
     [](QPainter& p) {
         // Front, top and right side are separate fills with shared corners and three shades of
         // blue. cube() is not used here, as it draws outlined faces in the paper colour.
         fill(p, QColor(160, 205, 255), {{12, 22}, {42, 22}, {42, 54}, {12, 54}});
         fill(p, kAccent, {{12, 22}, {24, 10}, {54, 10}, {42, 22}});
         fill(p, QColor(20, 90, 200), {{42, 22}, {54, 10}, {54, 42}, {42, 54}});
     }},
    {"cylinder_3d", 64, 64,
     [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(160, 205, 255));
         // Without a pen the body and the lower ellipse, centred near the body's bottom edge, join
         // into one shape with no line between them. The top ellipse is centred on the body's
         // upper edge at y 14.
         p.drawRect(QRectF(14, 14, 36, 38));
         p.drawEllipse(QRectF(14, 44, 36, 14));
         p.setBrush(kAccent);
         p.drawEllipse(QRectF(14, 7, 36, 14));
     }},
    {"cone_3d", 64, 64,
     [](QPainter& p) {
         fill(p, QColor(160, 205, 255), {{32, 6}, {52, 50}, {12, 50}});
         p.setPen(Qt::NoPen);
         p.setBrush(kAccent);
         // Centred at y 50 and 40 wide, exactly on the triangle's base from x 12 to 52, so its
         // outer ends meet the slanted sides.
         p.drawEllipse(QRectF(12, 44, 40, 12));
     }},
    {"ball_3d", 64, 64,
     [](QPainter& p) {
         QRadialGradient shade(QPointF(24, 24), 30);
         shade.setColorAt(0, QColor(200, 225, 255));
         shade.setColorAt(1, kAccent);
         p.setPen(Qt::NoPen);
         p.setBrush(shade);
         p.drawEllipse(QPointF(32, 32), 26, 26);
     }},
    {"cross_3d", 64, 64,
     [](QPainter& p) {
         fill(p, kAccent, {{26, 6}, {38, 6}, {38, 58}, {26, 58}});
         fill(p, QColor(20, 90, 200), {{6, 26}, {58, 26}, {58, 38}, {6, 38}});
     }},
    {"face_3d", 64, 64, [](QPainter& p) { fill(p, QColor(160, 205, 255), {{6, 44}, {22, 20}, {58, 20}, {42, 44}}); }},
    {"disk_3d", 64, 64,
     [](QPainter& p) {
         QPainterPath ring;
         // Two ellipses in one path: the default odd-even rule leaves out the area inside both, so
         // the hole is truly transparent rather than painted.
         ring.addEllipse(QPointF(32, 32), 26, 26);
         ring.addEllipse(QPointF(32, 32), 12, 12);
         p.fillPath(ring, kAccent);
     }},
    {"torus_3d", 64, 64,
     [](QPainter& p) {
         QPainterPath ring;
         ring.addEllipse(QPointF(32, 32), 28, 18);
         // The hole lies 2 higher than the outer ellipse, which makes the near side of the ring
         // look thicker.
         ring.addEllipse(QPointF(32, 30), 14, 6);
         p.fillPath(ring, kAccent);
     }},
    {"star_3d", 64, 64,
     [](QPainter& p) {
         // The centre is below the middle of the picture because a five-tipped star is not as tall
         // below as above: the top tip is at 34 - 27 = 7, the lower ones at 34 + 21.8 = 55.8.
         star(p, kAccent, {32, 34}, 5, 27, 11, -90);
     }},
    {"prism_3d", 64, 64,
     [](QPainter& p) {
         fill(p, QColor(160, 205, 255), {{20, 12}, {44, 12}, {56, 52}, {8, 52}});
         fill(p, kAccent, {{20, 12}, {44, 12}, {40, 18}, {24, 18}});
     }},
    {"text_3d", 64, 64,
     [](QPainter& p) {
         // The letter is a polygon of eight corners, so no font is involved.
         fill(p, kAccent, {{10, 8}, {54, 8}, {54, 18}, {37, 18}, {37, 56}, {27, 56}, {27, 18}, {10, 18}});
     }},
    {"digit_3d", 64, 64,
     [](QPainter& p) {
         // A display eight: two square loops of bars.
         p.setPen(pen(kAccent, 7));
         p.setBrush(Qt::NoBrush);
         // This loop ends at y 30, where the next one begins, so the two share their middle bar.
         p.drawRect(QRectF(18, 8, 28, 22));
         p.drawRect(QRectF(18, 30, 28, 24));
     }},
    {"grid_2d", 64, 64,
     [](QPainter& p) {
         for (int i = 0; i < 3; ++i)
             for (int j = 0; j < 3; ++j) {
                 // Crosses are centred at 12, 32 and 52 in both directions. Arms of 7 with caps of
                 // 1.5 leave 3 free between neighbours.
                 const qreal x = 12 + i * 20, y = 12 + j * 20;
                 line(p, kAccent, {{x - 7, y}, {x + 7, y}}, 3);
                 line(p, kAccent, {{x, y - 7}, {x, y + 7}}, 3);
             }
     }},
    {"tree1", 20, 20, [](QPainter& p) { branch(p, true, true); }},
    {"tree2", 20, 20, [](QPainter& p) { branch(p, true, false); }},
    {"tree3", 20, 20, [](QPainter& p) { branch(p, false, true); }},
    // The program: layers of a print, built up on a platform under a laser beam.
    {"laminora", 128, 128,
     [](QPainter& p) {
         disc(p, QColor(220, 220, 220), {64, 64}, 62);
         fill(p, kInk, {{14, 104}, {114, 104}, {104, 114}, {24, 114}});
         // The loop below runs to 4 and indexes this array, so the two have to change together.
         const QColor layers[] = {QColor(20, 90, 200), kAccent, QColor(90, 170, 255), QColor(160, 205, 255)};
         for (int i = 0; i < 4; ++i) {
             // The lowest layer covers y 92 to 102, just above the platform at 104; the fourth
             // starts at y 50, where the spot at the end of the beam touches it.
             const qreal y = 92 - i * 14, inset = 22 + i * 6;
             fill(p, layers[i], {{inset, y}, {128 - inset, y}, {128 - inset - 6, y + 10}, {inset + 6, y + 10}});
         }
         line(p, kOrange, {{64, 8}, {64, 46}}, 4);
         disc(p, kOrange, {64, 48}, 5);
     }},
    // Axis letters, fold marks of collapsible sections, and parts set out on a platform.
    {"X", 48, 48,
     [](QPainter& p) {
         line(p, kRed, {{10, 10}, {38, 38}}, 6);
         line(p, kRed, {{38, 10}, {10, 38}}, 6);
     }},
    {"Y", 48, 48,
     [](QPainter& p) {
         line(p, kGreen, {{10, 10}, {24, 24}, {38, 10}}, 6);
         line(p, kGreen, {{24, 24}, {24, 40}}, 6);
     }},
    {"Z", 48, 48, [](QPainter& p) { line(p, kAccent, {{10, 10}, {38, 10}, {10, 38}, {38, 38}}, 6); }},
    {"tri_down", 16, 16, [](QPainter& p) { fill(p, kInk, {{3, 5}, {13, 5}, {8, 12}}); }},
    {"tri_right", 16, 16, [](QPainter& p) { fill(p, kInk, {{5, 3}, {12, 8}, {5, 13}}); }},
    {"part_group", 48, 48,
     [](QPainter& p) {
         fill(p, kInk, {{4, 36}, {44, 36}, {40, 44}, {8, 44}});
         // The three boxes have different heights but the same foot at y 34: 18 + 16, 10 + 24 and
         // 22 + 12.
         box(p, kAccent, kAccent, QRectF(8, 18, 12, 16), 2);
         box(p, kOrange, kOrange, QRectF(23, 10, 8, 24), 2);
         box(p, kGreen, kGreen, QRectF(33, 22, 9, 12), 2);
     }},
    {"boost_logo", 96, 48, badge(QColor(60, 90, 160), 3)},
    {"cgal_logo", 48, 48, badge(QColor(0, 140, 120), 1)},
    {"eigen_logo", 96, 48, badge(QColor(120, 60, 150), 3)},
    {"clipper_logo", 64, 48, badge(QColor(200, 120, 0), 2)},
    {"freeimage_logo", 96, 48, badge(QColor(40, 150, 200), 3)},
    {"freetype_logo", 120, 48, badge(QColor(180, 40, 60), 4)},
    {"gmp_logo", 72, 48, badge(QColor(90, 130, 40), 2)},
    {"mpfr_logo", 72, 48, badge(QColor(30, 110, 90), 2)},
    {"qt_logo", 64, 48, badge(QColor(60, 170, 80), 2)},
    {"sqlite_logo", 96, 48, badge(QColor(20, 80, 140), 3)},
    {"offset_logo", 64, 48, badge(kAccent, 2)},
    // Start-up picture, its ten steps and the main window's logo.
    {"splash", 720, 360, splash(0)},
    {"splash0", 720, 360, splash(1)},
    {"splash1", 720, 360, splash(2)},
    {"splash2", 720, 360, splash(3)},
    {"splash3", 720, 360, splash(4)},
    {"splash4", 720, 360, splash(5)},
    {"splash5", 720, 360, splash(6)},
    {"splash6", 720, 360, splash(7)},
    {"splash7", 720, 360, splash(8)},
    {"splash8", 720, 360, splash(9)},
    {"splash9", 720, 360, splash(10)},
    {"logo", 144, 48,
     [](QPainter& p) {
         fill(p, kAccent, {{6, 42}, {26, 6}, {46, 42}});
         // The top rises by 8 as the height grows by 8, so the bars keep their foot at y 42, the
         // base line of the triangle.
         for (int i = 0; i < 4; ++i)
             p.fillRect(QRectF(56 + i * 21, 34 - i * 8, 16, 8 + i * 8), i == 3 ? kOrange : kInk);
     }},
    {"undo", 48, 48, [](QPainter& p) { arcArrow(p, kAccent, {24, 28}, 14, 0, 160); }},
    {"view_front", 48, 48, viewCube(0)},
    {"view_top", 48, 48, viewCube(1)},
    {"view_bottom", 48, 48, viewCube(2)},
    {"view_right", 48, 48, viewCube(3)},
    {"view_left", 48, 48, viewCube(4)},
    {"view_back", 48, 48, viewCube(5)},
    {"view_iso", 48, 48, viewCube(6)},
    {"view_fit", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{6, 16}, {6, 6}, {16, 6}});
         line(p, kInk, {{32, 6}, {42, 6}, {42, 16}});
         line(p, kInk, {{42, 32}, {42, 42}, {32, 42}});
         line(p, kInk, {{16, 42}, {6, 42}, {6, 32}});
         box(p, kAccent, kAccent, QRectF(16, 16, 16, 16), 2);
     }},
    {"view_cw90", 48, 48, [](QPainter& p) { arcArrow(p, kAccent, {24, 24}, 16, 90, -270); }},
    {"view_ccw90", 48, 48, [](QPainter& p) { arcArrow(p, kAccent, {24, 24}, 16, 90, 270); }},
    {"timer", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kInk, 3));
         p.setBrush(Qt::white);
         p.drawEllipse(QPointF(24, 26), 18, 18);
         line(p, kAccent, {{24, 26}, {24, 14}}, 3);
         line(p, kAccent, {{24, 26}, {33, 30}}, 3);
         line(p, kInk, {{20, 4}, {28, 4}}, 4);
     }},
    {"part_measure", 48, 48,
     [](QPainter& p) {
         box(p, kInk, QColor(250, 220, 120), QRectF(4, 18, 40, 14), 2);
         // Seven ticks 5.5 apart, from x 8 to 41, with long and short ones in turn: down to y 26
         // for even i and 23 for odd.
         for (int i = 0; i < 7; ++i)
             line(p, kInk, {{8.0 + i * 5.5, 18}, {8.0 + i * 5.5, i % 2 ? 23.0 : 26.0}}, 1.5);
     }},
    // The maker: a wide mark of three rising bars beside a triangle.
    {"brenvik", 160, 64,
     [](QPainter& p) {
         fill(p, kAccent, {{8, 56}, {40, 8}, {72, 56}});
         for (int i = 0; i < 3; ++i) {
             // Heights 18, 32 and 46; subtracting h from 56 puts the bars on the base line of the
             // triangle.
             const qreal h = 18 + i * 14;
             p.fillRect(QRectF(84 + i * 24, 56 - h, 16, h), i == 2 ? kOrange : kInk);
         }
     }},
    // The tool-menu strip and the function pages: what each command does to the parts.
    {"part_pack", 48, 48,
     [](QPainter& p) {
         box(p, kInk, Qt::transparent, QRectF(4, 4, 40, 40), 2);
         block(p, QRectF(8, 8, 18, 14));
         block(p, QRectF(28, 8, 12, 22), kOrange);
         block(p, QRectF(8, 24, 10, 16), kGreen);
         block(p, QRectF(20, 32, 20, 8));
     }},
    {"part_nest", 48, 48,
     [](QPainter& p) {
         box(p, kInk, Qt::transparent, QRectF(4, 4, 40, 40), 2);
         p.setPen(pen(kAccent, 3));
         p.setBrush(kLight);
         // An L-shaped part whose notch begins at x 20 and y 18. The block that follows starts at
         // (24, 22), so it sits in the notch without touching.
         p.drawPolygon(QPolygonF({QPointF(8, 8), QPointF(40, 8), QPointF(40, 18), QPointF(20, 18), QPointF(20, 40), QPointF(8, 40)}));
         block(p, QRectF(24, 22, 16, 18), kOrange);
     }},
    {"part_rect", 48, 48,
     [](QPainter& p) {
         for (int i = 0; i < 3; ++i)
             for (int j = 0; j < 3; ++j)
                 block(p, QRectF(5 + i * 14, 5 + j * 14, 10, 10));
     }},
    {"part_place", 48, 48,
     [](QPainter& p) {
         // The blocks start at one x of 8, whose edge reaches 6.5, so the dashed guide at x 6
         // marks the side they are lined up on.
         dashed(p, kOrange, {6, 4}, {6, 44}, 3);
         block(p, QRectF(8, 6, 22, 10));
         block(p, QRectF(8, 19, 32, 10));
         block(p, QRectF(8, 32, 14, 10));
     }},
    {"part_minz", 48, 48,
     [](QPainter& p) {
         plate(p);
         // The block is drawn around the origin so that it turns about its own centre, placed at
         // (20, 22). Without the restore the arrow would be shifted and turned as well. The
         // platform is painted before and stays level.
         p.save();
         p.translate(20, 22);
         p.rotate(-30);
         block(p, QRectF(-8, -12, 16, 24));
         p.restore();
         arcArrow(p, kOrange, {22, 24}, 18, 60, -80);
     }},
    {"part_scaffold", 48, 48,
     [](QPainter& p) {
         plate(p);
         p.setPen(pen(kAccent, 7));
         p.setBrush(Qt::NoBrush);
         // Half a turn from 0 degrees gives the upper half of the ellipse, an arch whose ends lie
         // at y 19.
         p.drawArc(QRectF(6, 4, 36, 30), 0, 180 * 16);
         for (int i = 0; i < 4; ++i)
             line(p, kOrange, {QPointF(9 + i * 10, 22), QPointF(9 + i * 10, 39)}, 2.5);
     }},
    {"part_array", 48, 48,
     [](QPainter& p) {
         // A cube at i + j == 0 is the original in the accent colour; the other three are its
         // copies.
         for (int i = 0; i < 2; ++i)
             for (int j = 0; j < 2; ++j)
                 cube(p, i + j == 0 ? kAccent : kInk, QPointF(4 + i * 22, 18 + j * 22), 13);
     }},
    {"part_create", 48, 48,
     [](QPainter& p) {
         cube(p, kAccent, {6, 20}, 22);
         line(p, kGreen, {{36, 26}, {36, 46}}, 5);
         line(p, kGreen, {{26, 36}, {46, 36}}, 5);
     }},
    {"part_repair", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{10, 40}, {28, 22}}, 7);
         disc(p, kInk, {32, 16}, 11);
         // Clear mode removes what is already painted, whatever colour the brush has, and so cuts
         // the jaw out of the head down to transparency. SourceOver has to come back before the
         // next disc, which would otherwise punch a hole too.
         p.setCompositionMode(QPainter::CompositionMode_Clear);
         fill(p, Qt::black, {{34, 2}, {46, 14}, {37, 19}, {29, 11}});
         p.setCompositionMode(QPainter::CompositionMode_SourceOver);
         disc(p, kGreen, {10, 40}, 4);
     }},
    {"part_label", 48, 48,
     [](QPainter& p) {
         block(p, QRectF(4, 12, 40, 28));
         for (int i = 0; i < 3; ++i)
             p.fillRect(QRectF(10 + i * 10, 18, 7, 16), kOrange);
     }},
    {"part_bool", 48, 48,
     [](QPainter& p) {
         box(p, kAccent, kAccent, QRectF(6, 6, 24, 24), 2);
         box(p, kInk, Qt::transparent, QRectF(18, 18, 24, 24), 2);
     }},
    {"part_hole", 48, 48,
     [](QPainter& p) {
         block(p, QRectF(4, 22, 40, 22));
         p.setPen(pen(kInk, 2));
         p.setBrush(Qt::white);
         p.drawEllipse(QRectF(16, 26, 16, 8));
         // The tip ends at y 24, just above the opening that starts at 26.
         arrow(p, kOrange, {24, 2}, {24, 18});
     }},
    {"part_exfoliate", 48, 48,
     [](QPainter& p) {
         block(p, QRectF(12, 12, 24, 32));
         p.setPen(pen(kOrange, 3));
         p.setBrush(Qt::NoBrush);
         QPainterPath skin(QPointF(6, 44));
         // The skin runs 6 to the left of the block and 6 above it, then bends away at the top
         // right as if it were being peeled off.
         skin.lineTo(QPointF(6, 6));
         skin.lineTo(QPointF(30, 6));
         skin.quadTo(QPointF(44, 4), QPointF(42, 16));
         p.drawPath(skin);
     }},
    {"mirror", 48, 48,
     [](QPainter& p) {
         fill(p, kAccent, {{20, 8}, {20, 40}, {4, 40}});
         dashed(p, kInk, {24, 2}, {24, 46});
         // The mirror image about x 24: 20 becomes 28 and 4 becomes 44. It is outlined instead of
         // filled to tell the copy from the original.
         line(p, kAccent, {{28, 8}, {28, 40}, {44, 40}, {28, 8}}, 2.5);
     }},
    {"part_extract", 48, 48,
     [](QPainter& p) {
         cube(p, kInk, {4, 22}, 20);
         fill(p, kOrange, {{30, 8}, {44, 8}, {44, 22}, {30, 22}});
         arrow(p, kOrange, {18, 30}, {28, 22});
     }},
    {"param_array", 48, 48,
     [](QPainter& p) {
         // The opacity grows along the diagonal from 90 to 90 + 4 * 40 = 250, which stays below
         // the limit of 255. A larger grid would need a smaller step.
         for (int i = 0; i < 3; ++i)
             for (int j = 0; j < 3; ++j)
                 p.fillRect(QRectF(5 + i * 14, 5 + j * 14, 11, 11), QColor(20, 128, 255, 90 + (i + j) * 40));
     }},
    {"part_spilt", 48, 48,
     [](QPainter& p) {
         block(p, QRectF(4, 10, 16, 30));
         block(p, QRectF(28, 10, 16, 30));
         dashed(p, kOrange, {24, 4}, {24, 46}, 3);
     }},
    {"part_merge", 48, 48,
     [](QPainter& p) {
         block(p, QRectF(16, 14, 16, 20), kGreen);
         // The tips, 6 past the targets, arrive at x 16 and 32, exactly the left and right sides
         // of the block.
         arrow(p, kAccent, {2, 24}, {10, 24});
         arrow(p, kAccent, {46, 24}, {38, 24});
     }},
    {"part_sect", 48, 48,
     [](QPainter& p) {
         box(p, kInk, Qt::transparent, QRectF(8, 6, 32, 36), 2);
         // The upper edge follows the cut drawn next: that line passes x 10 at about y 29.7 and x
         // 38 at about 18.3, hence the corners at 30 and 18.
         fill(p, kLight, {{10, 40}, {38, 40}, {38, 18}, {10, 30}});
         line(p, kOrange, {{2, 33}, {46, 15}}, 3);
     }},
    {"part_stretch", 48, 48,
     [](QPainter& p) {
         block(p, QRectF(14, 14, 20, 20));
         arrow(p, kOrange, {14, 24}, {4, 24});
         arrow(p, kOrange, {34, 24}, {44, 24});
     }},
    {"part_modify", 48, 48,
     [](QPainter& p) {
         line(p, kInk, {{6, 40}, {40, 40}, {20, 12}, {6, 40}}, 2.5);
         // The dashed lines run from two corners of the solid triangle to the new position at (40,
         // 12), showing the shape after the move.
         dashed(p, kAccent, {40, 40}, {40, 12}, 2);
         dashed(p, kAccent, {20, 12}, {40, 12}, 2);
         disc(p, kOrange, {40, 12}, 4.5);
         arrow(p, kOrange, {40, 38}, {40, 20});
     }},
    {"part_simplify", 48, 48,
     [](QPainter& p) {
         box(p, kAccent, kLight, QRectF(6, 6, 36, 36), 3);
         box(p, kLight.darker(120), Qt::white, QRectF(14, 14, 20, 20), 1);
     }},
    {"edit_shoe", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kAccent, 2.5));
         p.setBrush(kLight);
         p.drawPolygon(QPolygonF({QPointF(6, 14), QPointF(18, 14), QPointF(22, 24), QPointF(42, 30), QPointF(42, 38), QPointF(6, 38)}));
         for (int i = 0; i < 4; ++i)
             disc(p, Qt::white, QPointF(12 + i * 8, 32), 2.5);
     }},
    {"xray", 48, 48,
     [](QPainter& p) {
         cube(p, kInk, {8, 20}, 22);
         // The three hidden edges meet in the far lower corner. For a cube at (8, 20) with side 22
         // the depth is 9.9, which puts that corner at about (18, 32); the ends follow from the
         // same numbers.
         dashed(p, kAccent, {8, 42}, {18, 32}, 2);
         dashed(p, kAccent, {18, 32}, {40, 32}, 2);
         dashed(p, kAccent, {18, 32}, {18, 10}, 2);
     }},
    {"part_count", 48, 48,
     [](QPainter& p) {
         for (int i = 0; i < 3; ++i)
             disc(p, kAccent, QPointF(9, 9 + i * 15), 5);
         // Four strokes with a fifth drawn across them, as in a tally.
         for (int i = 0; i < 4; ++i)
             line(p, kInk, {QPointF(22 + i * 6, 12), QPointF(22 + i * 6, 38)}, 3);
         line(p, kOrange, {{18, 34}, {44, 16}}, 3);
     }},
    {"part_weight", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kInk, 4));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(24, 11), 6, 6);
         fill(p, kInk, {{12, 18}, {36, 18}, {44, 44}, {4, 44}});
     }},
    {"part_collide", 48, 48,
     [](QPainter& p) {
         block(p, QRectF(4, 14, 22, 22));
         block(p, QRectF(22, 8, 22, 22), kGreen);
         // Painted last, over the strip from x 22 to 26 in which the two blocks overlap.
         star(p, kRed, {24, 24}, 6, 10, 4, 0);
     }},
    {"3d_tool", 48, 48,
     [](QPainter& p) {
         box(p, kInk, kOrange, QRectF(4, 18, 40, 24), 3);
         box(p, kInk, Qt::transparent, QRectF(16, 10, 16, 8), 2);
         line(p, kInk, {{4, 28}, {44, 28}}, 2);
     }},
    // Supports under a part: a truss, a tree, a grid, and the external stage.
    {"truss_suprt", 48, 48,
     [](QPainter& p) {
         supported(p);
         // The zigzag swings between y 40 and 18, the space that supported() leaves between
         // platform and part.
         line(p, kOrange, {{10, 40}, {16, 18}, {22, 40}, {28, 18}, {34, 40}, {40, 18}}, 2.5);
     }},
    {"tree_suprt", 48, 48,
     [](QPainter& p) {
         supported(p);
         line(p, kOrange, {{24, 40}, {24, 28}}, 4);
         // Both side branches and the middle one start at (24, 28), the end of the trunk, and
         // reach up to the part at y 18.
         line(p, kOrange, {{12, 18}, {24, 28}, {36, 18}}, 2.5);
         line(p, kOrange, {{24, 28}, {24, 18}}, 2.5);
     }},
    {"grid_suprt", 48, 48,
     [](QPainter& p) {
         supported(p);
         for (int i = 0; i < 4; ++i)
             line(p, kOrange, {QPointF(11 + i * 9, 18), QPointF(11 + i * 9, 40)}, 2);
         for (int i = 0; i < 3; ++i)
             line(p, kOrange, {QPointF(10, 22 + i * 7), QPointF(38, 22 + i * 7)}, 2);
     }},
    {"e_stage", 48, 48,
     [](QPainter& p) {
         plate(p);
         line(p, kOrange, {{12, 40}, {12, 28}}, 3);
         line(p, kOrange, {{36, 40}, {36, 28}}, 3);
         fill(p, kInk, {{6, 24}, {42, 24}, {42, 28}, {6, 28}});
         block(p, QRectF(12, 8, 24, 14));
     }},
    // Menu commands of the main window.
    {"contact_us", 48, 48,
     [](QPainter& p) {
         box(p, kAccent, Qt::white, QRectF(4, 10, 40, 28), 2);
         line(p, kAccent, {{6, 12}, {24, 27}, {42, 12}}, 3);
     }},
    {"user_manual", 48, 48,
     [](QPainter& p) {
         p.setPen(pen(kAccent, 3));
         p.setBrush(Qt::white);
         p.drawPolygon(QPolygonF({QPointF(24, 12), QPointF(4, 8), QPointF(4, 38), QPointF(24, 42)}));
         p.drawPolygon(QPolygonF({QPointF(24, 12), QPointF(44, 8), QPointF(44, 38), QPointF(24, 42)}));
         for (int i = 0; i < 3; ++i) {
             // The text lines fall by 2 over 10 towards the spine, the same slope as the pages,
             // which fall from 8 to 12 over 20.
             line(p, kInk, {QPointF(9, 17 + i * 7), QPointF(19, 19 + i * 7)}, 1.5);
             line(p, kInk, {QPointF(29, 19 + i * 7), QPointF(39, 17 + i * 7)}, 1.5);
         }
     }},
    {"open_source", 48, 48,
     [](QPainter& p) {
         line(p, kGreen, {{14, 10}, {14, 38}}, 4);
         p.setPen(pen(kGreen, 4));
         p.setBrush(Qt::NoBrush);
         QPainterPath fork(QPointF(34, 12));
         fork.cubicTo(QPointF(34, 26), QPointF(14, 22), QPointF(14, 34));
         p.drawPath(fork);
         // The discs come last so that they cover the ends of the lines.
         disc(p, kGreen, {14, 8}, 5);
         disc(p, kGreen, {14, 40}, 5);
         disc(p, kGreen, {34, 10}, 5);
     }},
    {"setting", 48, 48,
     [](QPainter& p) {
         for (int i = 0; i < 3; ++i) {
             line(p, kInk, {QPointF(6, 10 + i * 14), QPointF(42, 10 + i * 14)}, 3);
             // The knobs land at x 14, 30 and 26, so the sliders show different settings.
             disc(p, kAccent, QPointF(i == 1 ? 30 : 14 + i * 6, 10 + i * 14), 5);
         }
     }},
    {"xyz", 48, 48,
     [](QPainter& p) {
         // The axes have the colours of the "X", "Y" and "Z" icons: red, green and the accent
         // blue.
         arrow(p, kRed, {14, 34}, {42, 34});
         arrow(p, kGreen, {14, 34}, {14, 6});
         arrow(p, kAccent, {14, 34}, {4, 44});
     }},
    {"path_jump", 48, 48,
     [](QPainter& p) {
         // The pen is made by hand because dashed() draws straight lines only. The arc ends at
         // half the height of its square, y 26, where the two discs are placed.
         p.setPen(QPen(kOrange, 2.5, Qt::DashLine, Qt::FlatCap));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(8, 10, 32, 32), 0, 180 * 16);
         disc(p, kAccent, {8, 26}, 5);
         disc(p, kAccent, {40, 26}, 5);
     }},
    {"path_mark", 48, 48,
     [](QPainter& p) {
         line(p, kAccent, {{4, 38}, {16, 14}, {30, 30}, {44, 8}}, 3);
         // Repeats the corners of the polyline above; a point moved in one list has to move in the
         // other.
         for (const QPointF& c : {QPointF(4, 38), QPointF(16, 14), QPointF(30, 30), QPointF(44, 8)})
             disc(p, kOrange, c, 4);
     }},
    // Layers and slice data.
    {"param_slice", 48, 48,
     [](QPainter& p) {
         // Slabs 6 high with a pitch of 8. The top one starts at y 14, just below the end of the
         // beam at 12.
         for (int i = 0; i < 4; ++i)
             fill(p, i % 2 ? kAccent : kLight, {QPointF(6, 38 - i * 8), QPointF(42, 38 - i * 8), QPointF(38, 44 - i * 8), QPointF(10, 44 - i * 8)});
         line(p, kOrange, {{24, 2}, {24, 12}}, 3);
     }},
    {"slice_thick", 48, 48,
     [](QPainter& p) {
         fill(p, kAccent, {{4, 8}, {30, 8}, {30, 14}, {4, 14}});
         fill(p, kAccent, {{4, 34}, {30, 34}, {30, 40}, {4, 40}});
         arrow(p, kOrange, {38, 24}, {38, 6});
         arrow(p, kOrange, {38, 24}, {38, 42});
     }},
    {"rebuild_3d", 48, 48,
     [](QPainter& p) {
         for (int i = 0; i < 3; ++i)
             line(p, kAccent, {QPointF(2, 38 - i * 8), QPointF(16, 38 - i * 8)}, 3);
         arrow(p, kOrange, {18, 26}, {26, 26});
         cube(p, kAccent, {28, 24}, 12);
     }},
    {"review", 48, 48,
     [](QPainter& p) {
         for (int i = 0; i < 3; ++i)
             line(p, kLight, {QPointF(4, 10 + i * 8), QPointF(30, 10 + i * 8)}, 4);
         p.setPen(pen(kInk, 4));
         p.setBrush(Qt::NoBrush);
         // The ring has no fill, so the layers behind it stay visible through the glass.
         p.drawEllipse(QPointF(24, 22), 11, 11);
         // The handle begins where the ring crosses its lower right diagonal: 24 + 11 * 0.707 is
         // about 32, and 22 + 7.8 about 30.
         line(p, kInk, {{32, 30}, {43, 41}}, 6);
     }},
    {"param_view", 48, 48,
     [](QPainter& p) {
         box(p, kInk, Qt::white, QRectF(6, 4, 36, 40), 3);
         for (int i = 0; i < 4; ++i) {
             p.fillRect(QRectF(11, 10 + i * 8, 5, 5), kAccent);
             // The squares are 5 high, so 10 + 2.5 = 12.5 puts the line level with their middle.
             line(p, kInk, {QPointF(20, 12.5 + i * 8), QPointF(36, 12.5 + i * 8)}, 2);
         }
     }},
    {"param_device", 48, 48,
     [](QPainter& p) {
         box(p, kInk, kPaper, QRectF(4, 4, 40, 40), 3);
         line(p, kOrange, {{24, 8}, {24, 26}}, 3);
         fill(p, kAccent, {{14, 28}, {34, 28}, {34, 32}, {14, 32}});
         fill(p, kInk, {{10, 36}, {38, 36}, {38, 40}, {10, 40}});
     }},
    {"param_dlp", 48, 48,
     [](QPainter& p) {
         // The light is partly transparent and painted first, so the projector and the platform
         // stay sharp where they meet it.
         fill(p, QColor(20, 128, 255, 90), {{20, 12}, {28, 12}, {44, 40}, {4, 40}});
         box(p, kInk, kInk, QRectF(14, 4, 20, 8), 2);
         fill(p, kInk, {{4, 40}, {44, 40}, {44, 44}, {4, 44}});
     }},
    {"material", 48, 48,
     [](QPainter& p) {
         const QColor grains[] = {QColor(150, 150, 150), QColor(190, 190, 190), kInk};
         // k keeps counting across the rows, so the three greys go on in turn instead of starting
         // afresh in each row. Row r holds r + 1 grains and starts 5 further left than the one
         // above; with radius 5 and a pitch of 10 neighbours just touch.
         int k = 0;
         for (int row = 0; row < 4; ++row)
             for (int i = 0; i <= row; ++i)
                 disc(p, grains[k++ % 3], QPointF(24 - row * 5 + i * 10, 10 + row * 10), 5);
     }},
    // Kinds of tree rows: parts in 3D and in layers, groups, and the mesh kinds.
    {"part_3d", 48, 48, [](QPainter& p) { cube(p, kAccent, {8, 16}, 24); }},
    {"part_2d", 48, 48,
     [](QPainter& p) {
         for (int i = 0; i < 3; ++i)
             fill(p, i == 2 ? kAccent : kLight, {QPointF(4, 36 - i * 10), QPointF(32, 36 - i * 10), QPointF(44, 28 - i * 10), QPointF(16, 28 - i * 10)});
     }},
    {"part_asm", 48, 48,
     [](QPainter& p) {
         cube(p, kInk, {4, 24}, 18);
         // Painted second, so it covers part of the grey cube and seems to stand in front of it.
         cube(p, kAccent, {20, 18}, 18);
     }},
    {"part_piece", 48, 48, meshKind(0)},
    {"part_shell", 48, 48, meshKind(1)},
    {"part_hyper", 48, 48, meshKind(3)},
    {"part_solid", 48, 48, meshKind(7)},
    {"part_crown", 48, 48,
     [](QPainter& p) {
         QPainterPath tooth(QPointF(8, 14));
         tooth.cubicTo(QPointF(8, 2), QPointF(20, 6), QPointF(24, 8));
         tooth.cubicTo(QPointF(28, 6), QPointF(40, 2), QPointF(40, 14));
         tooth.cubicTo(QPointF(40, 24), QPointF(36, 30), QPointF(34, 44));
         tooth.lineTo(QPointF(28, 44));
         tooth.lineTo(QPointF(24, 30));
         tooth.lineTo(QPointF(20, 44));
         tooth.lineTo(QPointF(14, 44));
         // The path returns to its first point, which closes the outline. The right half mirrors
         // the left about x 24, so a change on one side needs its counterpart on the other.
         tooth.cubicTo(QPointF(12, 30), QPointF(8, 24), QPointF(8, 14));
         p.setPen(pen(kAccent, 2.5));
         p.setBrush(Qt::white);
         p.drawPath(tooth);
     }},
    {"eye_show", 48, 48, [](QPainter& p) { eye(p, kAccent); }},
    {"eye_hide", 48, 48,
     [](QPainter& p) {
         eye(p, QColor(160, 160, 160));
         line(p, kRed, {{8, 40}, {40, 8}}, 4);
     }},
    {"text", 48, 48,
     [](QPainter& p) {
         box(p, kInk, Qt::white, QRectF(4, 14, 40, 20), 2);
         line(p, kAccent, {{28, 8}, {28, 40}}, 3);
         line(p, kAccent, {{23, 8}, {33, 8}}, 3);
         line(p, kAccent, {{23, 40}, {33, 40}}, 3);
         line(p, kInk, {{9, 24}, {22, 24}}, 3);
     }},
    {"all", 48, 48,
     [](QPainter& p) {
         // Four single lines instead of one rectangle: the dash pattern starts anew on each side,
         // so every side begins with a full dash at its corner.
         dashed(p, kInk, {4, 4}, {44, 4}, 2);
         dashed(p, kInk, {44, 4}, {44, 44}, 2);
         dashed(p, kInk, {44, 44}, {4, 44}, 2);
         dashed(p, kInk, {4, 44}, {4, 4}, 2);
         for (int i = 0; i < 2; ++i)
             for (int j = 0; j < 2; ++j)
                 block(p, QRectF(10 + i * 16, 10 + j * 16, 12, 12));
     }},
    {"arrow_up", 48, 48, pointing({24, 42}, {24, 12})},
    {"arrow_down", 48, 48, pointing({24, 6}, {24, 36})},
    {"arrow_left", 48, 48, pointing({42, 24}, {12, 24})},
    {"arrow_right", 48, 48, pointing({6, 24}, {36, 24})},
    // Playing the layers: step back, step on, play, pause.
    {"prev", 48, 48,
     [](QPainter& p) {
         // "next" is this picture mirrored about x 24: 36 becomes 12, 14 becomes 34 and 10 becomes
         // 38.
         fill(p, kAccent, {{36, 8}, {36, 40}, {14, 24}});
         line(p, kAccent, {{10, 8}, {10, 40}}, 5);
     }},
    {"next", 48, 48,
     [](QPainter& p) {
         fill(p, kAccent, {{12, 8}, {12, 40}, {34, 24}});
         line(p, kAccent, {{38, 8}, {38, 40}}, 5);
     }},
    {"play", 48, 48, [](QPainter& p) { fill(p, kGreen, {{12, 6}, {12, 42}, {40, 24}}); }},
    {"pause", 48, 48,
     [](QPainter& p) {
         p.fillRect(QRectF(12, 8, 9, 32), kOrange);
         p.fillRect(QRectF(27, 8, 9, 32), kOrange);
     }},
    {"ctrl_layout1", 48, 48, layoutPage(false)},
    {"ctrl_layout2", 48, 48, layoutPage(true)},
    {"ctrl_slice1", 48, 48, slicePage(false)},
    {"ctrl_slice2", 48, 48, slicePage(true)},
};

} // namespace

// Paints the icons one by one and stops at the first failure. No QGuiApplication is made: drawing
// shapes on a QImage works without one, whereas text would need it.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        // 2 stands for a wrong call and 1 for a folder or file that cannot be made, so a build
        // step can tell them apart.
        return 2;
    }
    // argv holds the text in the system's encoding; a plain Latin-1 conversion would spoil other
    // letters in the folder name.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parent folders too and succeeds when the folder is already there, so
    // the program can be run again.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Icon& icon : kIcons) {
        // The format has an alpha channel, which the transparent ground and the erased jaw of
        // "part_repair" need.
        QImage image(icon.width, icon.height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before painting.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the picture is saved, so that painting is
            // complete by then.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            icon.draw(p);
        }
        const QString path = QDir(folder).filePath(QString::fromLatin1(icon.name) + QStringLiteral(".png"));
        // An existing file of that name is replaced. After a failure the icons written so far stay
        // in the folder, and the exit code reports the incomplete set.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
