/*
 * Paints the program's pictures with QPainter. drawEmblem builds a shield path filled with a
 * diagonal gradient and adds a white ring crossed by a bar, all scaled from the box width.
 * emblemPixmap and appIcon render it onto transparent squares, and logoPixmap puts it on a rounded
 * card beside the title and tagline.
 */
#include "Artwork.h"

#include "AppState.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace mlw
{

namespace
{

const QColor Deep(11, 94, 120);
const QColor Bright(22, 163, 184);
const QColor Ink(30, 41, 59);

// The emblem inside `box` (a square).
void drawEmblem(QPainter& p, const QRectF& box)
{
    // Every coordinate is a fraction of the width, so the box height is ignored: a non-square box
    // still gets a shield sized by its width.
    const qreal w = box.width();
    const qreal x = box.left();
    const qreal y = box.top();

    QPainterPath shield;
    shield.moveTo(x + w * 0.5, y + w * 0.04);
    // Four cubic segments run from the top centre to the right shoulder, down to the bottom point,
    // up to the left shoulder and back, mirrored about x + w/2.
    shield.cubicTo(x + w * 0.68, y + w * 0.13, x + w * 0.82, y + w * 0.15, x + w * 0.92,
                   y + w * 0.15);
    shield.cubicTo(x + w * 0.92, y + w * 0.55, x + w * 0.78, y + w * 0.82, x + w * 0.5,
                   y + w * 0.96);
    shield.cubicTo(x + w * 0.22, y + w * 0.82, x + w * 0.08, y + w * 0.55, x + w * 0.08,
                   y + w * 0.15);
    shield.cubicTo(x + w * 0.18, y + w * 0.15, x + w * 0.32, y + w * 0.13, x + w * 0.5,
                   y + w * 0.04);
    shield.closeSubpath();

    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, Bright);
    fill.setColorAt(1, Deep);
    // The outline grows with size but never falls below 1 pixel: at w 16 it is 1, at w 128 it is
    // 3.2.
    p.setPen(QPen(Deep.darker(130), qMax<qreal>(1, w / 40)));
    p.setBrush(fill);
    p.drawPath(shield);

    // The "blocked" sign: a ring with a bar across it.
    const QPointF centre(x + w * 0.5, y + w * 0.48);
    const qreal r = w * 0.22;
    // The sign's stroke is at least 1.5 pixels; at w 64 it is 4.8.
    QPen sign(Qt::white, qMax<qreal>(1.5, w * 0.075), Qt::SolidLine, Qt::RoundCap);
    p.setPen(sign);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    // 0.7071 is about 1/√2, so the bar's ends sit on the ring at 45 degrees, top left to bottom
    // right.
    const qreal d = r * 0.7071;
    p.drawLine(QPointF(centre.x() - d, centre.y() - d), QPointF(centre.x() + d, centre.y() + d));
}

} // namespace

QPixmap emblemPixmap(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawEmblem(p, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon appIcon()
{
    QIcon icon;
    // Each size is a separate pixmap, so QIcon can pick the closest one instead of scaling a
    // single image.
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(emblemPixmap(size));
    return icon;
}

QPixmap logoPixmap()
{
    QPixmap pixmap(300, 170);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient card(0, 0, 0, 170);
    card.setColorAt(0, QColor(244, 250, 252));
    card.setColorAt(1, QColor(214, 236, 242));
    p.setPen(QPen(QColor(180, 210, 220), 1));
    p.setBrush(card);
    // The half-pixel offset puts the 1-pixel border on pixel centres inside the 300 x 170 card.
    p.drawRoundedRect(QRectF(0.5, 0.5, 299, 169), 10, 10);

    // A 100-pixel emblem centred vertically: (170 - 100) / 2 = 35.
    drawEmblem(p, QRectF(14, 35, 100, 100));

    QFont name(QStringLiteral("Liberation Sans"));
    name.setPixelSize(35);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Ink);
    p.drawText(QRectF(122, 50, 174, 46), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(AppTitle));

    QFont tag(QStringLiteral("Liberation Sans"));
    tag.setPixelSize(13);
    p.setFont(tag);
    p.setPen(Deep);
    p.drawText(QRectF(124, 96, 172, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("ad and pop-up blocker"));
    return pixmap;
}

} // namespace mlw
