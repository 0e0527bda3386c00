#include "controls/ArrowGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace {

constexpr int kSize = 16;

// One right-pointing arrow head with its shaft, in a 16 by 16 box, shifted
// sideways by dx so that two of them make the double arrow.
QPainterPath rightArrow(qreal dx)
{
    QPainterPath p;
    p.moveTo(dx + 3, 6);
    p.lineTo(dx + 7, 6);
    p.lineTo(dx + 7, 3);
    p.lineTo(dx + 12, 8);
    p.lineTo(dx + 7, 13);
    p.lineTo(dx + 7, 10);
    p.lineTo(dx + 3, 10);
    p.closeSubpath();
    return p;
}

// A double arrow is two heads without shafts, so that both stay readable at
// 16 pixels.
QPainterPath rightHead(qreal dx)
{
    QPainterPath p;
    p.moveTo(dx + 2, 3);
    p.lineTo(dx + 7, 8);
    p.lineTo(dx + 2, 13);
    p.closeSubpath();
    return p;
}

QPainterPath shapeFor(ArrowGlyph glyph)
{
    const bool isDouble = glyph == ArrowGlyph::DoubleRight || glyph == ArrowGlyph::DoubleLeft;
    QPainterPath right = isDouble ? rightHead(1.5).united(rightHead(6.5)) : rightArrow(0.5);

    // Every other arrow is the right one turned about the box's centre.
    qreal degrees = 0;
    switch (glyph) {
    case ArrowGlyph::Right:
    case ArrowGlyph::DoubleRight: degrees = 0; break;
    case ArrowGlyph::Left:
    case ArrowGlyph::DoubleLeft: degrees = 180; break;
    case ArrowGlyph::Up: degrees = 270; break;
    case ArrowGlyph::Down: degrees = 90; break;
    }
    QTransform turn;
    turn.translate(kSize / 2.0, kSize / 2.0).rotate(degrees).translate(-kSize / 2.0, -kSize / 2.0);
    return turn.map(right);
}

QPixmap paint(const QPainterPath &shape, bool enabled, qreal ratio)
{
    QPixmap pixmap(QSize(kSize, kSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (enabled) {
        painter.setPen(QPen(QColor(128, 0, 0), 1));
        painter.setBrush(QColor(255, 0, 0));
    } else {
        painter.setPen(QPen(QColor(128, 128, 128), 1));
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(shape);
    return pixmap;
}

} // namespace

QIcon ArrowIcon(ArrowGlyph glyph)
{
    const QPainterPath shape = shapeFor(glyph);
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap red = paint(shape, true, ratio);
        icon.addPixmap(red, QIcon::Normal);
        icon.addPixmap(red, QIcon::Active);
        icon.addPixmap(paint(shape, false, ratio), QIcon::Disabled);
    }
    return icon;
}
