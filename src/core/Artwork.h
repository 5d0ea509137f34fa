#pragma once

#include <QIcon>
#include <QPixmap>

namespace mlw
{

// The program's pictures, drawn by code: the emblem (a shield with a "blocked" sign)
// and the logo (the emblem with the name beside it).
QPixmap emblemPixmap(int size = 64);
QIcon appIcon();
// 300 x 170, as the About window shows it.
QPixmap logoPixmap();

} // namespace mlw
