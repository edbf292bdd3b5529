/*
 * Draws every picture the program uses with QPainter instead of loading it: eight numbered toolbar
 * pictures, a program icon in several sizes, and the splash background. DrawPicture lays each
 * toolbar picture out in a 16 by 16 unit space, and ToolbarPicture scales that space to 16 and 32
 * pixel pixmaps. DrawRadio and DrawArrow are shared building blocks. DrawRadio sizes everything
 * from the rectangle it is given, so the same radio serves the toolbar, the icon and the splash. A
 * number outside 1 to 8 draws nothing and leaves a transparent picture.
 */
#include "kit/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace qtx {

namespace {

const QColor kInk(0x20, 0x2a, 0x44);
const QColor kBlue(0x2f, 0x6f, 0xd0);
const QColor kGreen(0x2e, 0x9e, 0x4f);
const QColor kOrange(0xe0, 0x8a, 0x1e);
const QColor kPaper(0xfb, 0xfb, 0xf7);

// A radio body with a display and a stubby antenna, inside `r`.
void DrawRadio(QPainter &p, const QRectF &r, const QColor &body)
{
    const qreal w = r.width();
    const qreal h = r.height();
    // The body takes 64% of the width and 66% of the height, starting 30% down. For a 16 by 16
    // rectangle at the origin it is (2.88, 4.8, 10.24, 10.56), ending at 15.36 inside the
    // rectangle.
    QRectF box(r.left() + w * 0.18, r.top() + h * 0.30, w * 0.64, h * 0.66);
    // The outline width follows the rectangle but never drops below one pixel: 16 wide gives 0.67,
    // raised to 1, and 120 wide gives 5.
    p.setPen(QPen(kInk, qMax<qreal>(1.0, w / 24)));
    p.setBrush(body);
    p.drawRoundedRect(box, w * 0.06, w * 0.06);
    // The antenna rises from the body's top edge near its right side to 4% below the top of `r`.
    p.drawLine(QPointF(box.right() - w * 0.12, box.top()), QPointF(box.right() - w * 0.05, r.top() + h * 0.04));
    p.setBrush(QColor(0xc8, 0xf0, 0xc8));
    p.drawRect(QRectF(box.left() + w * 0.08, box.top() + h * 0.10, box.width() - w * 0.16, h * 0.16));
    p.setBrush(kInk);
    // Three knobs sit at a quarter, half and three quarters of the body's width.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(box.left() + box.width() * (0.25 + 0.25 * i), box.bottom() - h * 0.16), w * 0.04,
                      w * 0.04);
}

void DrawArrow(QPainter &p, QPointF from, QPointF to, const QColor &color)
{
    p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // `d` is the unit direction of the shaft and `n` its perpendicular. The head's tip lies 1.5
    // beyond `to` and its base 3.5 behind, 7 wide. From (0.5, 9.5) to (5.5, 9.5) this gives a tip
    // at (7, 9.5) and base corners at (2, 13) and (2, 6).
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    QPainterPath head;
    head.moveTo(to + d * 1.5);
    head.lineTo(to - d * 3.5 + n * 3.5);
    head.lineTo(to - d * 3.5 - n * 3.5);
    head.closeSubpath();
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawPath(head);
}

// All coordinates are in a 16 by 16 unit space. The caller scales the painter to the pixmap's
// size.
void DrawPicture(QPainter &p, int number)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.2));
    switch (number) {
    case 1: {  // open: a folder with its flap raised
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        p.drawRect(QRectF(1.5, 4.5, 12, 9));
        p.drawRect(QRectF(1.5, 3, 5, 1.5));
        QPolygonF flap{{3.5, 7.5}, {15, 7.5}, {13, 13.5}, {1.5, 13.5}};
        p.setBrush(QColor(0xf8, 0xd8, 0x80));
        p.drawPolygon(flap);
        break;
    }
    case 2: {  // save: a diskette
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(QColor(0xd8, 0xd8, 0xd8));
        p.drawRect(QRectF(3.5, 9, 9, 5.5));
        p.setBrush(kInk);
        p.drawRect(QRectF(9, 2.5, 2, 3));
        break;
    }
    case 3: {  // print: a printer with a sheet coming out
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(0x9a, 0xa4, 0xb4));
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 10, 7, 4.5));
        p.setBrush(kGreen);
        // The pen is dropped after the body so the green lamp has no outline.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12.5, 8), 0.9, 0.9);
        break;
    }
    case 4: {  // channel data: a table of rows with a channel number column
        p.setBrush(kPaper);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 1.5, 13, 3));
        for (int row = 0; row < 3; ++row)
            p.drawLine(QPointF(1.5, 7.5 + 2.5 * row), QPointF(14.5, 7.5 + 2.5 * row));
        p.drawLine(QPointF(5, 4.5), QPointF(5, 14.5));
        break;
    }
    case 5: {  // system data: three sliders
        p.setBrush(kPaper);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        const qreal knobs[3] = {5, 10, 7};
        for (int i = 0; i < 3; ++i) {
            const qreal y = 4.5 + 3.5 * i;
            p.setPen(QPen(kInk, 1.2));
            p.drawLine(QPointF(3.5, y), QPointF(12.5, y));
            p.setBrush(kOrange);
            p.drawRect(QRectF(knobs[i] - 1.2, y - 1.5, 2.4, 3));
        }
        break;
    }
    case 6: {  // send to the radio: an arrow into it
        // The radio is shifted 4 units right so the arrow can enter from the free strip on the
        // left. Case 7 mirrors this, with the radio at the left and the arrow leaving on the
        // right.
        DrawRadio(p, QRectF(4, 0, 12, 16), QColor(0x70, 0x7a, 0x8c));
        DrawArrow(p, QPointF(0.5, 9.5), QPointF(5.5, 9.5), kGreen);
        break;
    }
    case 7: {  // read from the radio: an arrow out of it
        DrawRadio(p, QRectF(0, 0, 12, 16), QColor(0x70, 0x7a, 0x8c));
        DrawArrow(p, QPointF(10.5, 9.5), QPointF(14.5, 9.5), kBlue);
        break;
    }
    case 8: {  // help: a question mark in a circle
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        // The font is derived from the painter's own font, so only the size and weight are set.
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    // Any other number draws nothing, so the icon stays fully transparent.
    default:
        break;
    }
}

}  // namespace

QIcon ToolbarPicture(int number)
{
    QIcon icon;
    // Scale 1 and 2 give 16 and 32 pixel pixmaps from the same drawing. The painter is ended
    // before the pixmap is added, so its drawing is complete.
    for (int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        // The pixmap's content starts uninitialised, so it is cleared first.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.scale(scale, scale);
        DrawPicture(p, number);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Here no scaling is needed, because DrawRadio takes its proportions from the full square of
    // each size.
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        DrawRadio(p, QRectF(0, 0, size, size), kBlue);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap SplashPicture()
{
    QPixmap pixmap(360, 225);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 225);
    sky.setColorAt(0, QColor(0x1b, 0x2f, 0x5e));
    sky.setColorAt(1, QColor(0x4f, 0x86, 0xc6));
    p.fillRect(pixmap.rect(), sky);

    // Radio waves spreading from the antenna tip.
    const QPointF tip(118, 44);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 4; ++i) {
        // Each wave is fainter and wider: alpha 122, 94, 66, 38 and radius 16, 32, 48, 64.
        QColor c(0xff, 0xff, 0xff, 150 - 28 * i);
        p.setPen(QPen(c, 3));
        const qreal r = 16.0 * i;
        // Angles are in sixteenths of a degree: each arc starts at 20 degrees and spans 140, so it
        // opens above the tip.
        p.drawArc(QRectF(tip.x() - r, tip.y() - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
    }
    // With this rectangle the antenna ends at (122.4, 42.8), close to the centre of the waves.
    DrawRadio(p, QRectF(30, 36, 120, 170), QColor(0x3a, 0x44, 0x58));

    // A band of panel light behind the product name.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xff, 0xff, 36));
    p.drawRoundedRect(QRectF(220, 18, 132, 70), 8, 8);
    p.setPen(QPen(QColor(0xff, 0xff, 0xff, 90), 1));
    p.drawLine(QPointF(232, 190), QPointF(340, 190));
    p.end();
    return pixmap;
}

}  // namespace qtx
