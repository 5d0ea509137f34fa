/*
 * Draws the tray menu's twenty pictures once. For each row it draws a normal picture: a strip
 * slice, a caption and, where set, an arrow on paper colour. Rows with a caption also get a
 * highlighted picture, with a grey strip, tint and frame. The normal strips are consecutive slices
 * of one gradient banner as tall as all the rows together, so the stacked menu shows one unbroken
 * banner. Separator rows have no caption; their highlighted numbers 12 and 16 are copies of the
 * normal pictures 2 and 6. Row heights come from pictureSize.
 */
#include "MenuPictures.h"

#include "core/Artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace mlw
{

namespace
{

constexpr int PictureWidth = 130;
// Captions, arrows and frames stay within this width; the remaining 12 pixels are plain fill.
constexpr int VisibleWidth = 118; // what the menu shows of a row
constexpr int StripWidth = 20;
constexpr int CaptionLeft = StripWidth + 5;

// Rows of the menu, top to bottom: normal picture, highlighted picture, caption.
struct Row {
    int normal;
    int highlighted;
    const char* caption;
    bool arrow;
};
// Normal numbers run 1 to 10, and highlighted ones are the normal number plus 10. Separator rows
// (2 and 6) repeat their own number and get no highlighted picture in the loop.
constexpr Row Rows[10] = {
    {1, 11, "Protection", true},
    {2, 2, nullptr, false},
    {3, 13, "Contribute host...", false},
    {4, 14, "Update hosts...", false},
    {5, 15, "Edit hosts...", false},
    {6, 6, nullptr, false},
    {7, 17, "Restore", false},
    {8, 18, "Settings...", false},
    {9, 19, "About...", false},
    {10, 20, "Exit", false},
};

const QColor Paper(0xF6, 0xF5, 0xF0);
const QColor Tint(0xDC, 0xE8, 0xF7);
const QColor PlainStrip(0xB8, 0xB8, 0xB8);

QFont captionFont()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

// The banner that the strips of the normal pictures form, stacked: one picture as
// tall as the whole menu, cut into slices.
QImage banner(int height)
{
    QImage img(StripWidth, height, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0.0, QColor(0x10, 0x3A, 0x6E));
    g.setColorAt(1.0, QColor(0x1E, 0x7F, 0x8C));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // After translating to the bottom and rotating by -90 degrees, x runs upward. The text box
    // starts 6 pixels above the bottom edge and is height-12 long.
    p.translate(0, height);
    p.rotate(-90);
    // Reads bottom to top, near the bottom of the menu.
    p.drawText(QRect(6, 0, height - 12, StripWidth), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Marlowen"));
    return img;
}

void drawArrow(QPainter& p, int height)
{
    // With VisibleWidth 118 the triangle's base is at x=108 and its tip at x=112, 8 pixels tall
    // around the row's middle.
    const int x = VisibleWidth - 10;
    const int mid = height / 2;
    QPainterPath path;
    path.moveTo(x, mid - 4);
    path.lineTo(x + 4, mid);
    path.lineTo(x, mid + 4);
    path.closeSubpath();
    p.fillPath(path, Qt::black);
}

void drawCaption(QPainter& p, const char* caption, int height)
{
    p.setFont(captionFont());
    p.setPen(Qt::black);
    // The caption box spans x=25 to 116 (91 pixels wide), inside the visible width.
    p.drawText(QRect(CaptionLeft, 0, VisibleWidth - CaptionLeft - 2, height),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(caption));
}

QImage normalPicture(const Row& row, const QImage& strip, int height)
{
    QImage img(PictureWidth, height, QImage::Format_RGB32);
    img.fill(Paper);
    QPainter p(&img);
    p.drawImage(0, 0, strip);
    // Separator rows show only the strip slice on paper colour.
    if (row.caption) {
        drawCaption(p, row.caption, height);
        if (row.arrow)
            drawArrow(p, height);
    }
    return img;
}

QImage highlightedPicture(const Row& row, int height)
{
    // Called only for rows with a caption.
    QImage img(PictureWidth, height, QImage::Format_RGB32);
    img.fill(Tint);
    QPainter p(&img);
    p.fillRect(0, 0, StripWidth, height, PlainStrip);
    drawCaption(p, row.caption, height);
    if (row.arrow)
        drawArrow(p, height);
    p.setPen(Qt::black);
    // The frame covers x=0 to 117, the visible part of the row, leaving the hidden columns
    // unframed.
    p.drawRect(0, 0, VisibleWidth - 1, height - 1);
    return img;
}

} // namespace

QSize MenuPictures::pictureSize(int number)
{
    // Examples: 1 and 11 are 16 tall, 2 and 12 are 14, 6 and 16 are 25, and the other numbers from
    // 1 to 20 are 15. Any number outside 1 to 20 gives a null size.
    switch (number) {
    case 1:
    case 11:
        return {PictureWidth, 16};
    case 2:
    case 12:
        return {PictureWidth, 14};
    case 6:
    case 16:
        return {PictureWidth, 25};
    default:
        return number >= 1 && number <= 20 ? QSize(PictureWidth, 15) : QSize();
    }
}

MenuPictures::MenuPictures()
{
    int total = 0;
    for (const Row& row : Rows)
        total += pictureSize(row.normal).height();
    const QImage band = banner(total);
    int top = 0;
    for (const Row& row : Rows) {
        const int h = pictureSize(row.normal).height();
        // The slice starts at `top`, the total height of the rows above, so the slices tile the
        // banner without gaps.
        m_pictures[size_t(row.normal)] = normalPicture(row, band.copy(0, top, StripWidth, h), h);
        if (row.caption)
            m_pictures[size_t(row.highlighted)] = highlightedPicture(row, h);
        top += h;
    }
    // Copies of the separators, as the window holds them.
    m_pictures[12] = m_pictures[2].copy();
    m_pictures[16] = m_pictures[6].copy();
}

const QImage& MenuPictures::picture(int number) const
{
    static const QImage none;
    // Slot 0 is never drawn. Out-of-range numbers get a shared static null image.
    return number >= 1 && number <= 20 ? m_pictures[size_t(number)] : none;
}

QImage MenuPictures::programIcon()
{
    // The program's emblem, in 256 colours as the icon format of the program has it.
    return emblemPixmap(64)
        .toImage()
        .convertToFormat(QImage::Format_Indexed8)
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace mlw
