// Draws the programs' artwork into resources/: run once after a change, then commit the PNGs.
//
//   draw_icons <resources-dir> [contact-sheet.png]
//
// Implementation notes: every small picture is designed on a 16-unit grid and painted scaled, so
// a one-unit stroke on a half-unit coordinate is one sharp pixel at 16 px and two at 32 px.
// Shapes that would blur across two pixel rows at 16 px are placed on whole or half units on
// purpose; move them only after looking at the contact sheet at 4x.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

using Drawing = std::function<void(QPainter&, int size)>;

const QColor kScreen(0x1b, 0x2a, 0x38);
const QColor kScreenFrame(0x8a, 0x9b, 0xab);
const QColor kPulse(0x3e, 0xe0, 0x8f);
const QColor kOutline(0x4a, 0x55, 0x60);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kGreen(0x2f, 0xa8, 0x4f);
const QColor kRed(0xd6, 0x3a, 0x35);
const QColor kBlue(0x2d, 0x7d, 0xd2);
const QColor kGold(0xf2, 0xb7, 0x26);

// Round caps and joins make short strokes and polyline corners end softly instead of square.
QPen Stroke(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// One real pixel in grid units.
double Pixel(int size) { return 16.0 / size; }

// Every picture is drawn on the 16-unit grid, and the painter's scale maps that grid onto size
// pixels. size is passed on so a drawing can add detail or size its strokes in real pixels. Each
// call gets a new painter, so a render hint that a drawing turns off affects only its own image.
QImage Render(int size, const Drawing& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    draw(painter, size);
    painter.end();
    return image;
}

// A closed outline through the given points.
QPainterPath Outline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

// ---- the pulse motif --------------------------------------------------------------------------

// A flat line with one heartbeat spike starting at spikeX.
QPolygonF PulseLine(double left, double right, double baseY, double spikeX, double height) {
    // The spike rises 1.5 units after spikeX, dips 0.8 of its height below the base at 3.0, and is
    // back on the base at 4.0. With spikeX 5, height 3 and base 7.5, that gives (6.5, 4.5), (8,
    // 9.9) and (9, 7.5).
    QPolygonF line;
    line << QPointF(left, baseY) << QPointF(spikeX, baseY) << QPointF(spikeX + 1.5, baseY - height)
         << QPointF(spikeX + 3.0, baseY + height * 0.8) << QPointF(spikeX + 4.0, baseY)
         << QPointF(right, baseY);
    return line;
}

// A monitor with the pulse on its screen; spikeX moves the beat for the tray animation.
void DrawMonitor(QPainter& p, int size, double spikeX) {
    // px is one real pixel at every size: 1 unit at 16 px and 0.5 at 32 px. Insets of px/2 keep a
    // one-pixel border inside the shape it outlines.
    const double px = Pixel(size);
    // Stand.
    p.setPen(Qt::NoPen);
    p.setBrush(kScreenFrame.darker(130));
    p.drawRect(QRectF(6.5, 12.5, 3, 1.5));
    p.drawRoundedRect(QRectF(4, 14, 8, 1.5), 0.5, 0.5);
    // Case and screen.
    p.setPen(Stroke(kScreenFrame.darker(size >= 32 ? 150 : 190), px));
    p.setBrush(kScreenFrame);
    // The half-stroke inset puts the border's outer edge at 0.5 units from the left at any size:
    // at 16 px the line is centred on x = 1, and at 32 px on x = 0.75.
    p.drawRoundedRect(QRectF(0.5 + px / 2, 1.5 + px / 2, 15 - px, 11.5 - px), 1.5, 1.5);
    QLinearGradient glass(0, 2.5, 0, 11.5);
    glass.setColorAt(0, kScreen.lighter(140));
    glass.setColorAt(1, kScreen);
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRect(QRectF(2, 3, 12, 8.5));
    // Pulse, with a soft glow where there is room for it.
    p.setBrush(Qt::NoBrush);
    const QPolygonF pulse = PulseLine(2.5, 13.5, 7.5, spikeX, size >= 32 ? 3.5 : 3.0);
    // From 32 px a translucent copy goes under the line. Its width, 2.5 * px * 2, is always five
    // real pixels (2.5 units at 32 px), while the line on top is one unit wide.
    if (size >= 32) {
        QColor glow = kPulse;
        glow.setAlpha(70);
        p.setPen(Stroke(glow, 2.5 * px * 2));
        p.drawPolyline(pulse);
    }
    p.setPen(Stroke(kPulse, 1.0));
    p.drawPolyline(pulse);
}

// ---- module tiles -----------------------------------------------------------------------------

// The rounded tile every check module's icon stands on, shaded from top to bottom.
void DrawTile(QPainter& p, int size, const QColor& color) {
    const double px = Pixel(size);
    // The gradient spans the whole grid height, so the shading falls the same way at every size.
    QLinearGradient fill(0, 0, 0, 16);
    fill.setColorAt(0, color.lighter(125));
    fill.setColorAt(1, color.darker(115));
    p.setPen(Stroke(color.darker(150), px));
    p.setBrush(fill);
    // The px/2 inset puts the outline's outer edge exactly on the square's edge at any size.
    p.drawRoundedRect(QRectF(px / 2, px / 2, 16 - px, 16 - px), 3, 3);
}

const QColor kPingColor(0x17, 0x9c, 0x8a);
const QColor kPortColor(0x2d, 0x7d, 0xd2);
const QColor kHtmlColor(0x5a, 0x5c, 0xd6);
const QColor kFtpColor(0xdf, 0x8b, 0x22);
const QColor kSmtpColor(0xd0, 0x45, 0x45);
const QColor kPop3Color(0x3a, 0x9d, 0x5d);
const QColor kDefaultColor(0x6c, 0x7a, 0x89);

void DrawPing(QPainter& p, int size) {
    DrawTile(p, size, kPingColor);
    // An echo: a source and the arcs spreading from it.
    const QPointF centre(4, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(centre, 1.6, 1.6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kPaper, 1.4, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock,
    // so 0 to 90 * 16 is the quarter that opens up and to the right from the source at the tile's
    // lower left.
    for (double radius : {4.5, 8.0}) {
        p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 0,
                  90 * 16);
    }
    if (size >= 32) {
        QColor faint = kPaper;
        faint.setAlpha(110);
        p.setPen(QPen(faint, 1.0, Qt::SolidLine, Qt::RoundCap));
        // The faint third ring spans only 8° to 82°, a narrower sweep than the full quarter of the
        // inner rings.
        const double radius = 11.0;
        p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 8 * 16,
                  74 * 16);
    }
}

void DrawPort(QPainter& p, int size) {
    DrawTile(p, size, kPortColor);
    // A plug, prongs up, its cord leaving at the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    // The prongs run from y 2.5 to 6.5 and overlap the body, which starts at 5.5, so they join it
    // without a gap. They span x 5 to 6.5 and 9 to 10.5.
    p.drawRect(QRectF(5.5 - 0.5, 2.5, 1.5, 4));
    p.drawRect(QRectF(9.5 - 0.5, 2.5, 1.5, 4));
    p.drawRoundedRect(QRectF(3.5, 5.5, 9, 4.5), 1.2, 1.2);
    // This trapezoid narrows the body down to the neck where the flat-capped cord leaves it.
    p.drawPath(Outline({{5, 9.5}, {11, 9.5}, {9.5, 12}, {6.5, 12}}));
    p.setPen(QPen(kPaper, 1.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 15.2));
}

void DrawHtml(QPainter& p, int size) {
    DrawTile(p, size, kHtmlColor);
    // A globe: rim, one meridian and two parallels.
    const double px = Pixel(size);
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(kPaper, 1.0));
    p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
    // A narrower ellipse of the same height stands for the meridian.
    p.drawEllipse(QPointF(8, 8), 2.5, 5.5);
    p.drawLine(QPointF(3.2, 5.5), QPointF(12.8, 5.5));
    p.drawLine(QPointF(3.2, 10.5), QPointF(12.8, 10.5));
    if (size >= 32) {
        // At 32 px and up, px * 2 makes the added equator and central meridian two real pixels
        // wide.
        p.setPen(Stroke(kPaper, px * 2));
        p.drawLine(QPointF(2.6, 8), QPointF(13.4, 8));
        p.drawLine(QPointF(8, 2.6), QPointF(8, 13.4));
    }
}

void DrawArrow(QPainter& p, QPointF from, QPointF to, double head) {
    p.drawLine(from, to);
    // dir turns the barbs back toward from: for an upward arrow, with to above from, the barbs sit
    // head units below the tip. The barbs are offset only in x and y, which gives the right shape
    // for the vertical shafts drawn here.
    const double dir = to.y() < from.y() ? 1 : -1;
    QPolygonF tip;
    tip << QPointF(to.x() - head, to.y() + dir * head) << to
        << QPointF(to.x() + head, to.y() + dir * head);
    p.drawPolyline(tip);
}

void DrawFtp(QPainter& p, int size) {
    DrawTile(p, size, kFtpColor);
    // A folder with one arrow up and one arrow down on it.
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawPath(Outline({{2, 4}, {6, 4}, {7.5, 5.5}, {14, 5.5}, {14, 13}, {2, 13}}));
    const QColor ink = kFtpColor.darker(210);
    // The miter join keeps each arrow's tip pointed.
    p.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The up arrow is on the left and the down arrow on the right; each shaft is 4 units long,
    // with 1.5-unit barbs.
    DrawArrow(p, QPointF(5.5, 11.5), QPointF(5.5, 7.5), 1.5);
    DrawArrow(p, QPointF(10.5, 7.5), QPointF(10.5, 11.5), 1.5);
}

// An envelope in the given rectangle, its flap drawn in ink.
void DrawEnvelope(QPainter& p, const QRectF& box, const QColor& ink, double inkWidth) {
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(box);
    p.setPen(QPen(ink, inkWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The flap runs from 0.6 units inside the top corners to just below the centre. For the box
    // (2.5, 4, 11, 8) that is (3.1, 4.6), (8, 8.5) and (12.9, 4.6).
    QPolygonF flap;
    flap << box.topLeft() + QPointF(0.6, 0.6) << QPointF(box.center().x(), box.center().y() + 0.5)
         << box.topRight() + QPointF(-0.6, 0.6);
    p.drawPolyline(flap);
}

void DrawSmtp(QPainter& p, int size) {
    DrawTile(p, size, kSmtpColor);
    DrawEnvelope(p, QRectF(2.5, 4, 11, 8), kSmtpColor.darker(170), 1.0);
}

void DrawPop3(QPainter& p, int size) {
    DrawTile(p, size, kPop3Color);
    // An in-tray with a letter dropping into it.
    const QColor ink = kPop3Color.darker(150);
    DrawEnvelope(p, QRectF(4, 2, 8, 5.5), ink, size >= 32 ? 0.75 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    // The points at y 11 between x 6.5 and 9.5 cut a notch into the tray's top edge under the
    // letter.
    p.drawPath(
        Outline({{2, 9}, {5.5, 9}, {6.5, 11}, {9.5, 11}, {10.5, 9}, {14, 9}, {14, 14}, {2, 14}}));
}

void DrawGear(QPainter& p, const QPointF& centre, double outer, double inner, double hole,
              const QColor& color, const QColor& holeColor) {
    QPainterPath gear;
    const int teeth = 8;
    // Each of the 16 steps covers π/8 (22.5°), and radii alternate between outer and inner. Both
    // points of a step lie on the same radius, so tooth tops and gaps are flat chords, and the
    // joins between steps form the radial flanks.
    for (int i = 0; i < teeth * 2; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        // Step 0 spans -11.25° to 11.25° at the outer radius, and step 1 spans 11.25° to 33.75° at
        // the inner radius.
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const QPointF p0 = centre + QPointF(std::cos(a0), std::sin(a0)) * radius;
        const QPointF p1 = centre + QPointF(std::cos(a1), std::sin(a1)) * radius;
        if (i == 0) {
            gear.moveTo(p0);
        } else {
            gear.lineTo(p0);
        }
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(gear);
    // The hole is painted in holeColor; DrawModuleDefault passes the tile's own colour, so the
    // hole reads as a hole through the gear.
    p.setBrush(holeColor);
    p.drawEllipse(centre, hole, hole);
}

void DrawModuleDefault(QPainter& p, int size) {
    DrawTile(p, size, kDefaultColor);
    DrawGear(p, QPointF(8, 8), 6, 4.5, 2, kPaper, kDefaultColor);
}

// A program window that is not there: a dashed frame and a question mark.
void DrawModuleMissing(QPainter& p, int size) {
    const double px = Pixel(size);
    const QColor grey(0x80, 0x88, 0x90);
    // A dashed pen two real pixels wide, inset by px, keeps the frame's outer edge at 1 unit from
    // the left and 2 from the top.
    p.setPen(QPen(grey, px * 2, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(QColor(0xf2, 0xf4, 0xf6, 220));
    p.drawRoundedRect(QRectF(1 + px, 2 + px, 14 - 2 * px, 12 - 2 * px), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    // A solid band 2 units tall across the top of the frame stands for a title bar.
    p.drawRect(QRectF(1 + px, 2 + px, 14 - 2 * px, 2));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The size is in grid units because the painter is scaled: 9 units is 9 px at 16 and 18 px at
    // 32.
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(grey.darker(140));
    p.drawText(QRectF(1, 4.2, 14, 10), Qt::AlignCenter, QStringLiteral("?"));
}

// A round badge filling the square, lit from the top left.
void DrawDisc(QPainter& p, int size, const QColor& color) {
    const double px = Pixel(size);
    QRadialGradient fill(QPointF(6.5, 5.5), 9.5);
    fill.setColorAt(0, color.lighter(135));
    fill.setColorAt(1, color.darker(110));
    p.setPen(Stroke(color.darker(160), px));
    p.setBrush(fill);
    // A radius of 7.5 - px/2 puts the stroke's outer edge 0.5 units inside the square at any size.
    p.drawEllipse(QPointF(8, 8), 7.5 - px / 2, 7.5 - px / 2);
}

void DrawFailure(QPainter& p, int size) {
    DrawDisc(p, size, kRed);
    p.setPen(QPen(kPaper, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
}

// A sheet of paper with a folded corner.
void DrawPage(QPainter& p, int size, const QRectF& box) {
    const double px = Pixel(size);
    // The fold is 35% of the width: for the 9-unit pages below, that is 3.15 units.
    const double fold = box.width() * 0.35;
    QPainterPath page;
    page.moveTo(box.topLeft());
    page.lineTo(box.right() - fold, box.top());
    page.lineTo(box.right(), box.top() + fold);
    page.lineTo(box.bottomRight());
    page.lineTo(box.bottomLeft());
    page.closeSubpath();
    p.setPen(Stroke(kOutline, px));
    p.setBrush(kPaper);
    p.drawPath(page);
    QPolygonF corner;
    corner << QPointF(box.right() - fold, box.top())
           << QPointF(box.right() - fold, box.top() + fold)
           << QPointF(box.right(), box.top() + fold);
    p.setBrush(QColor(0xdd, 0xe2, 0xe8));
    p.drawPolygon(corner);
    if (size >= 32) {
        p.setPen(Stroke(QColor(0xb0, 0xb8, 0xc2), px));
        // Text lines start 1.5 units below the fold and stop 1 unit above the bottom. For the box
        // (2.5, 0.5, 9, 13) they fall at 5.15, 6.65, 8.15, 9.65 and 11.15, five lines in all.
        for (double y = box.top() + fold + 1.5; y < box.bottom() - 1; y += 1.5) {
            p.drawLine(QPointF(box.left() + 1.5, y), QPointF(box.right() - 1.5, y));
        }
    }
}

// A badge with a white rim, so it reads over the page under it.
void DrawPlus(QPainter& p, const QPointF& centre, double arm, double width) {
    // A white pen 1.5 units wider goes first and the green one on top, which leaves a 0.75-unit
    // rim on each side.
    p.setPen(QPen(kPaper, width + 1.5, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
    p.setPen(QPen(kGreen, width, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

void DrawCross(QPainter& p, const QPointF& centre, double arm, double width) {
    // The same rim technique as DrawPlus: the white pass with 1.5 extra width first, then the red
    // pass with none.
    for (const auto& [color, extra] : {std::pair{kPaper, 1.5}, std::pair{kRed, 0.0}}) {
        p.setPen(QPen(color, width + extra, Qt::SolidLine, Qt::SquareCap));
        p.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        p.drawLine(centre + QPointF(arm, -arm), centre + QPointF(-arm, arm));
    }
}

void DrawNewTask(QPainter& p, int size) {
    // The page sits up and to the left so the badge at (12, 12) covers its lower right corner.
    DrawPage(p, size, QRectF(2.5, 0.5, 9, 13));
    DrawPlus(p, QPointF(12, 12), 3, 2);
}

void DrawEditTask(QPainter& p, int size) {
    DrawPage(p, size, QRectF(2.5, 0.5, 9, 13));
    // A pencil across the page.
    p.setPen(QPen(kOutline, 4.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(6.2, 13.8), QPointF(14.2, 5.8));
    p.setPen(QPen(kGold, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(7.2, 12.8), QPointF(14, 6));
    QPolygonF tip;
    // A wooden tip at the lower left end; the dark dot on it is the lead.
    tip << QPointF(4.3, 15.7) << QPointF(5.2, 12.1) << QPointF(7.9, 14.8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xc9, 0x9b));
    p.drawPolygon(tip);
    p.setBrush(kOutline);
    p.drawEllipse(QPointF(4.8, 15.2), 0.8, 0.8);
}

void DrawDeleteTask(QPainter& p, int size) {
    DrawPage(p, size, QRectF(2.5, 0.5, 9, 13));
    DrawCross(p, QPointF(12, 12), 2.5, 2);
}

void FillSquare(QPainter& p, const QRectF& box) {
    p.setPen(Stroke(kBlue.darker(140), 1.0));
    p.setBrush(kBlue.lighter(150));
    p.drawRect(box);
}

void DrawLargeIcons(QPainter& p, int) {
    for (double x : {1.5, 9.5}) {
        for (double y : {1.5, 9.5}) {
            // Four 5-unit squares with a 3-unit gap, one at each corner of a 2 × 2 layout.
            FillSquare(p, QRectF(x, y, 5, 5));
        }
    }
}

void DrawSmallIcons(QPainter& p, int) {
    // With antialiasing off and integer rectangles, every edge falls on a whole grid unit, which
    // is a whole pixel at 16 px, the size the toolbar strip draws these at.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int x : {0, 8}) {
        for (int y : {1, 6, 11}) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRect(QRect(x, y, 3, 3));
            p.setBrush(kOutline);
            p.drawRect(QRect(x + 4, y + 1, 3, 1));
        }
    }
}

void DrawList(QPainter& p, int) {
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y : {1, 5, 9, 13}) {
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRect(1, y, 2, 2));
        p.setBrush(kOutline);
        p.drawRect(QRect(5, y, 10, 2));
    }
}

void DrawDetails(QPainter& p, int) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(QRect(1, 1, 14, 14));
    p.setBrush(kBlue);
    p.drawRect(QRect(1, 1, 14, 3));
    p.setBrush(kOutline);
    for (int y : {6, 9, 12}) {
        p.drawRect(QRect(3, y, 3, 1));
        p.drawRect(QRect(8, y, 5, 1));
    }
    // A pen of width 0 is Qt's cosmetic pen: one device pixel wide whatever the scale.
    p.setPen(QPen(kOutline, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(1, 1, 14, 14));
    // The vertical line divides the first column from the rest.
    p.drawLine(6 + 0, 4, 6 + 0, 15);
}

void DrawStart(QPainter& p, int size) {
    const double px = Pixel(size);
    QLinearGradient fill(0, 1, 0, 15);
    fill.setColorAt(0, kGreen.lighter(140));
    fill.setColorAt(1, kGreen);
    p.setPen(Stroke(kGreen.darker(150), px));
    p.setBrush(fill);
    QPolygonF play;
    play << QPointF(3.5, 1.5) << QPointF(14, 8) << QPointF(3.5, 14.5);
    p.drawPolygon(play);
}

void DrawStop(QPainter& p, int size) {
    const double px = Pixel(size);
    QLinearGradient fill(0, 2, 0, 14);
    fill.setColorAt(0, kRed.lighter(140));
    fill.setColorAt(1, kRed);
    p.setPen(Stroke(kRed.darker(150), px));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
}

void DrawBell(QPainter& p, int size, const QColor& color) {
    const double px = Pixel(size);
    QPainterPath bell;
    // The outline is symmetric about x = 8, flaring out to the rim at y 12.5.
    bell.moveTo(2, 12.5);
    bell.cubicTo(4, 11, 3.5, 9, 4, 6.5);
    bell.cubicTo(4.5, 3.5, 6, 2.5, 8, 2.5);
    bell.cubicTo(10, 2.5, 11.5, 3.5, 12, 6.5);
    bell.cubicTo(12.5, 9, 12, 11, 14, 12.5);
    bell.closeSubpath();
    QLinearGradient fill(0, 2, 0, 13);
    fill.setColorAt(0, color.lighter(130));
    fill.setColorAt(1, color.darker(105));
    p.setPen(Stroke(color.darker(170), px));
    p.setBrush(color.darker(170));
    // The clapper and the top knob are drawn before the body, so the body covers the parts of them
    // that overlap it.
    p.drawEllipse(QPointF(8, 13.5), 1.6, 1.6);
    p.drawEllipse(QPointF(8, 1.8), 1.0, 1.0);
    p.setBrush(fill);
    p.drawPath(bell);
}

void DrawAlarmOn(QPainter& p, int size) { DrawBell(p, size, kGold); }

void DrawAlarmOff(QPainter& p, int size) {
    DrawBell(p, size, QColor(0xa8, 0xb0, 0xb8));
    // A wide white slash under a narrower red one, the same rim technique as DrawPlus.
    p.setPen(QPen(kPaper, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 2), QPointF(14, 14));
    p.setPen(QPen(kRed, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 2), QPointF(14, 14));
}

void DrawAbout(QPainter& p, int size) {
    DrawDisc(p, size, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    // The stem, the serif at its top left and the base bar form a lower-case "i" with the dot
    // above it.
    p.drawRect(QRectF(7, 6.5, 2, 6));
    p.drawRect(QRectF(6, 6.5, 1, 1));
    p.drawRect(QRectF(6, 11.5, 4, 1));
    p.drawEllipse(QPointF(8, 4.2), 1.15, 1.15);
}

// Two arrows chasing each other round a circle.
void DrawRunning(QPainter& p, int size) {
    const QColor color = kBlue;
    // The ring has radius 5 and is centred on (8, 8); the arrowhead positions below use the same
    // centre and radius.
    const QRectF ring(3, 3, 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::FlatCap));
    // Two 130° arcs leave 50° gaps between them, and each ends at 150° or 330°, where its head is
    // placed.
    p.drawArc(ring, 20 * 16, 130 * 16);
    p.drawArc(ring, 200 * 16, 130 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (double angle : {150.0, 330.0}) {
        const double a = angle * M_PI / 180;
        // The sine term is subtracted because screen y grows downward while the angles grow
        // counter-clockwise.
        const QPointF at(8 + 5 * std::cos(a), 8 - 5 * std::sin(a));
        // Tangent in the direction of travel (counter-clockwise on screen).
        const QPointF forward(-std::sin(a), -std::cos(a));
        const QPointF out(std::cos(a), -std::sin(a));
        QPolygonF head;
        // The apex lies 2.8 units ahead along the tangent, and the base spans 2.6 units to each
        // side across the ring.
        head << at + forward * 2.8 << at + out * 2.6 << at - out * 2.6;
        p.drawPolygon(head);
    }
    Q_UNUSED(size);
}

// ---- files ------------------------------------------------------------------------------------

struct Output {
    QString path;  // below the resources folder
    QImage image;
};

QImage Strip(const std::vector<Drawing>& drawings) {
    // Each drawing gets a 16 px cell from left to right, so its index is its position in the
    // strip: the twelve toolbar pictures make a 192 × 16 image.
    QImage strip(16 * static_cast<int>(drawings.size()), 16, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (size_t i = 0; i < drawings.size(); ++i) {
        painter.drawImage(static_cast<int>(i) * 16, 0, Render(16, drawings[i]));
    }
    return strip;
}

QImage AboutBanner() {
    // The banner is drawn at its pixel size without the 16-unit grid; only the monitor is rendered
    // through Render.
    const int width = 360;
    const int height = 90;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(0x12, 0x1d, 0x29));
    sky.setColorAt(1, QColor(0x23, 0x3a, 0x50));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(0, 0, width, height);
    // The pulse runs from the monitor under the name and beats past its end.
    QPolygonF line;
    const double base = 62;
    // The line starts right of the monitor and stays flat to x 290, then rises 34 px, falls to 18
    // px below the base and settles by x 326.
    line << QPointF(96, base) << QPointF(290, base) << QPointF(300, base - 34)
         << QPointF(312, base + 18) << QPointF(320, base - 8) << QPointF(326, base)
         << QPointF(width, base);
    QColor glow = kPulse;
    glow.setAlpha(60);
    p.setBrush(Qt::NoBrush);
    // The translucent 7 px stroke under the 2.2 px line gives it the same glow the monitor's pulse
    // has.
    p.setPen(Stroke(glow, 7));
    p.drawPolyline(line);
    p.setPen(Stroke(kPulse, 2.2));
    p.drawPolyline(line);
    // The monitor is rendered at 64 px and placed at (18, 13), so it ends at x 82, left of where
    // the line starts at 96.
    p.drawImage(18, 13, Render(64, [](QPainter& q, int s) { DrawMonitor(q, s, 5.0); }));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(38);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(font);
    p.setPen(QColor(0xf4, 0xf7, 0xfa));
    p.drawText(QRectF(98, 8, 250, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvane"));
    return image;
}

std::vector<Output> AllArtwork() {
    std::vector<Output> out;
    // Returns a drawing with the beat at spikeX, so the same monitor serves the program icon and
    // the tray frames.
    auto monitor = [](double spikeX) {
        return [spikeX](QPainter& p, int size) { DrawMonitor(p, size, spikeX); };
    };
    out.push_back({"console/app.png", Render(32, monitor(5.0))});
    out.push_back({"console/app-16.png", Render(16, monitor(5.0))});
    out.push_back({"console/app-48.png", Render(48, monitor(5.0))});
    // Three 16 px tray frames move the beat from 2.5 to 5.5 to 8.5 across the screen. At 8.5 the
    // spike still ends at 12.5, inside the line's right end at 13.5.
    out.push_back({"console/tray-1.png", Render(16, monitor(2.5))});
    out.push_back({"console/tray-2.png", Render(16, monitor(5.5))});
    out.push_back({"console/tray-3.png", Render(16, monitor(8.5))});
    out.push_back(
        {"console/toolbar.png",
         Strip({DrawNewTask, DrawEditTask, DrawDeleteTask, DrawLargeIcons, DrawSmallIcons, DrawList,
                DrawDetails, DrawStart, DrawStop, DrawAlarmOn, DrawAlarmOff, DrawAbout})});
    out.push_back({"console/new-task.png", Render(32, DrawNewTask)});
    out.push_back({"console/running.png", Render(32, DrawRunning)});
    out.push_back({"console/module-default.png", Render(32, DrawModuleDefault)});
    out.push_back({"console/module-missing.png", Render(32, DrawModuleMissing)});
    out.push_back({"console/failure.png", Render(32, DrawFailure)});
    out.push_back({"console/about.png", AboutBanner()});
    const std::vector<std::pair<QString, Drawing>> modules = {
        {"kvping", DrawPing}, {"kvport", DrawPort}, {"kvhtml", DrawHtml},
        {"kvftp", DrawFtp},   {"kvsmtp", DrawSmtp}, {"kvpop3", DrawPop3},
    };
    // Each module gets a 32 px and a 16 px file named after it.
    for (const auto& [name, draw] : modules) {
        out.push_back({"modules/" + name + "-32.png", Render(32, draw)});
        out.push_back({"modules/" + name + "-16.png", Render(16, draw)});
    }
    return out;
}

// The small pictures at 1x and 4x on light and dark ground, to judge them at their real size.
QImage ContactSheet(const std::vector<Output>& outputs) {
    const int scale = 4;
    const int gap = 8;
    int width = 0;
    int height = gap;
    std::vector<const Output*> shown;
    for (const Output& o : outputs) {
        // Only pictures up to 48 px tall go on the sheet, which leaves out the 90 px banner and
        // keeps the 16 px toolbar strip.
        if (o.image.height() > 48) {
            continue;  // the banner is judged on its own
        }
        shown.push_back(&o);
        // Each half holds the picture at 1x and at 4x with gaps: for a 16 px icon, w is 16 * 5 +
        // 24 = 104, so the sheet is 2 * 104 + 8 = 216 wide, and its row is 16 * 4 + 8 = 72 tall.
        width = std::max(width, 2 * (o.image.width() * (scale + 1) + 3 * gap) + gap);
        height += o.image.height() * scale + gap;
    }
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xf0, 0xf0, 0xf0));
    QPainter p(&sheet);
    int y = gap;
    for (const Output* o : shown) {
        const QImage& image = o->image;
        const int w = image.width() * (scale + 1) + 3 * gap;
        // The dark ground starts at w + gap, behind the second column, which begins at gap + w +
        // gap (120 for a 16 px icon).
        p.fillRect(w + gap, y - gap / 2, w + gap, image.height() * scale + gap,
                   QColor(0x30, 0x34, 0x38));
        for (int column = 0; column < 2; ++column) {
            const int x = gap + column * (w + gap);
            p.drawImage(x, y, image);
            p.drawImage(
                QRect(x + image.width() + gap, y, image.width() * scale, image.height() * scale),
                image);
        }
        y += image.height() * scale + gap;
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_icons <resources-dir> [contact-sheet.png]\n");
        return 2;
    }
    // Drawing text with fonts needs a QGuiApplication, so it must exist before AllArtwork runs.
    QGuiApplication app(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const std::vector<Output> outputs = AllArtwork();
    for (const Output& o : outputs) {
        const QString path = root.filePath(o.path);
        // Creates the subfolder named in the output's path, such as console or modules, if it is
        // not there yet.
        QDir().mkpath(QFileInfo(path).path());
        // The first file that cannot be saved ends the run with status 1; files saved before it
        // stay written.
        if (!o.image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    // The contact sheet is drawn and saved only when a second argument names it.
    if (argc > 2 && !ContactSheet(outputs).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
