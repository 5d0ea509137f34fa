#pragma once

#include <QFrame>

namespace mlw
{

// A small picture area that shows one colour and reports clicks.
class ColorBox : public QFrame
{
    Q_OBJECT
public:
    explicit ColorBox(QWidget* parent = nullptr);
    // 0x00BBGGRR
    quint32 color() const { return m_color; }
    void setColor(quint32 color);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    quint32 m_color = 0;
};

} // namespace mlw
