#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QPixmap;
class QWidget;

namespace mlw
{

// The font of the program's windows: Arial 8.25 point as designed, which is the
// metric-compatible Liberation Sans on Linux.
QFont windowFont();

// Places a window in the middle of the primary screen.
void centreOnScreen(QWidget& window);

// "Marlowen -- <state>", the caption of the program's small windows.
QString windowCaption(const char* state);

// A fixed dialog border without minimise and maximise buttons, a client area of
// `size`, centred on the screen; deleted when closed.
void makeFixedDialog(QWidget& window, QSize size, Qt::WindowFlags kind, bool closeBox);

// A label at a fixed place in the window's font, its text at the top left.
QLabel* fixedLabel(QWidget* parent, const QRect& geometry, const QString& text = {});
QLabel* fixedPicture(QWidget* parent, const QRect& geometry, const QPixmap& pixmap);

} // namespace mlw
