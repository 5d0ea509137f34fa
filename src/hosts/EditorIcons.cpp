/*
 * Draws the editor toolbar's five 16 by 16 icons in code. drawn() makes a transparent pixmap, runs
 * one paint function on it with antialiasing, and wraps the result as an icon. ImageList1 returns
 * them in the fixed order Load, Save, Add, Remove, Close.
 */
#include "EditorIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mlw
{

namespace
{

constexpr int Size = 16;

QIcon drawn(void (*paint)(QPainter&))
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter is ended before the pixmap is wrapped, so all drawing is finished first.
    paint(p);
    p.end();
    return QIcon(pixmap);
}

// An open folder with an arrow coming out of it.
void paintLoad(QPainter& p)
{
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xf0, 0xc8, 0x40));
    // The .5 offsets put 1-pixel outlines on pixel centres so they stay sharp under antialiasing.
    p.drawRect(QRectF(1.5, 5.5, 12, 9));
    p.drawRect(QRectF(1.5, 3.5, 5, 2));
    p.setPen(QPen(QColor(0x10, 0x60, 0x10), 2));
    p.drawLine(QPointF(10, 9), QPointF(10, 1.5));
    p.drawLine(QPointF(7, 4), QPointF(10, 1));
    p.drawLine(QPointF(13, 4), QPointF(10, 1));
}

// A diskette.
void paintSave(QPainter& p)
{
    p.setPen(QPen(QColor(0x10, 0x20, 0x60), 1));
    p.setBrush(QColor(0x30, 0x50, 0xb0));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(0xc0, 0xc0, 0xc0));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

void paintAdd(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x90, 0x20));
    // Two 3-pixel bars cross at the icon's centre to form a plus. Remove draws only the horizontal
    // bar, so the pair match.
    p.drawRect(QRectF(6.5, 2, 3, 12));
    p.drawRect(QRectF(2, 6.5, 12, 3));
}

void paintRemove(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc0, 0x20, 0x20));
    p.drawRect(QRectF(2, 6.5, 12, 3));
}

// A door with an arrow leaving it.
void paintClose(QPainter& p)
{
    p.setPen(QPen(QColor(0x50, 0x30, 0x10), 1));
    p.setBrush(QColor(0xa0, 0x70, 0x40));
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 2));
    // The shaft runs from the door's middle to the right edge. The two lines below meet it at (15,
    // 8) to form the head.
    p.drawLine(QPointF(7, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(12, 5), QPointF(15, 8));
    p.drawLine(QPointF(12, 11), QPointF(15, 8));
}

} // namespace

QList<QIcon> ImageList1()
{
    return {drawn(paintLoad), drawn(paintSave), drawn(paintAdd), drawn(paintRemove),
            drawn(paintClose)};
}

} // namespace mlw
