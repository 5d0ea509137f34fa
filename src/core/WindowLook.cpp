/*
 * Gives the program's small windows one look: a shared font, one caption form, a fixed-size
 * centred dialog frame, and labels placed at absolute pixel rectangles. A form calls
 * makeFixedDialog on itself first, then adds fixedLabel and fixedPicture children at set
 * positions.
 */
#include "WindowLook.h"

#include "AppState.h"
#include "Artwork.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace mlw
{

QFont windowFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(8.25);
    return font;
}

void centreOnScreen(QWidget& window)
{
    // With no primary screen, the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        // Centres the whole frame, title bar included, not only the client area.
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

QString windowCaption(const char* state)
{
    return QString::fromLatin1(AppTitle) + QStringLiteral(" -- ") + QLatin1String(state);
}

void makeFixedDialog(QWidget& window, QSize size, Qt::WindowFlags kind, bool closeBox)
{
    // CustomizeWindowHint with only the title hint, plus close when asked, leaves out the minimise
    // and maximise buttons.
    Qt::WindowFlags flags = kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox)
        flags |= Qt::WindowCloseButtonHint;
    window.setWindowFlags(flags);
    // Closing destroys the widget, so any stored plain pointer to it dangles unless it is guarded.
    window.setAttribute(Qt::WA_DeleteOnClose);
    window.setWindowIcon(appIcon());
    window.setFixedSize(size);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size,
                                               screen->availableGeometry()));
}

QLabel* fixedLabel(QWidget* parent, const QRect& geometry, const QString& text)
{
    // The label is a Qt child of parent and is deleted with it.
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setFont(windowFont());
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLabel* fixedPicture(QWidget* parent, const QRect& geometry, const QPixmap& pixmap)
{
    auto* l = new QLabel(parent);
    l->setGeometry(geometry);
    l->setPixmap(pixmap);
    return l;
}

} // namespace mlw
