#pragma once

#include <QImage>
#include <array>

namespace mlw
{

// The pictures of the tray menu, Picture1 to Picture20, drawn once. Each is copied
// from at its own size. The menu shows the first 118 pixels of each row, so the
// artwork keeps everything that matters inside that width.
class MenuPictures
{
public:
    MenuPictures();
    // Picture `number` (1 to 20); a null image for any other number.
    const QImage& picture(int number) const;
    static QSize pictureSize(int number);

    // The program's icon: one 64 x 64 image of 256 colours.
    static QImage programIcon();

private:
    std::array<QImage, 21> m_pictures;
};

} // namespace mlw
