/*
 * Shows one colour, held as 0x00BBGGRR, as the frame's background and emits clicked() when a
 * left-button release lands inside the frame.
 */
#include "ColorBox.h"

#include <QMouseEvent>

namespace mlw
{

ColorBox::ColorBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    setColor(0);
}

void ColorBox::setColor(quint32 color)
{
    m_color = color & 0xFFFFFF;
    QPalette p = palette();
    // The low byte is red, so 0x0000FF gives QColor(255, 0, 0).
    p.setColor(QPalette::Window, QColor(int(m_color & 0xFF), int((m_color >> 8) & 0xFF),
                                        int((m_color >> 16) & 0xFF)));
    setPalette(p);
}

void ColorBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QFrame::mouseReleaseEvent(event);
}

} // namespace mlw
