#pragma once

#include <QFont>

namespace mlw
{

// The font of the program's windows: Arial 8.25 point as designed, which is the
// metric-compatible Liberation Sans on Linux.
inline QFont windowFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace mlw
