#pragma once

#include "WindowMessages.h"

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <optional>

class QPainter;

namespace mlw
{

constexpr quint32 ODT_MENU = 1;
constexpr quint32 ODA_DRAWENTIRE = 1;
constexpr quint32 ODA_SELECT = 2;
constexpr quint32 ODS_SELECTED = 0x0001;
constexpr quint32 ODS_GRAYED = 0x0002;
constexpr quint32 ODS_DISABLED = 0x0004;
constexpr quint32 ODS_CHECKED = 0x0008;

// What a WM_MEASUREITEM asks (lParam points to it).
struct MeasureItemStruct {
    quint32 CtlType = ODT_MENU;
    quint32 CtlID = 0;
    quint32 itemID = 0;
    quint32 itemWidth = 0;
    quint32 itemHeight = 0;
    quintptr itemData = 0;
};

// A drawing surface: the painter of the menu being painted.
class DeviceContext
{
public:
    explicit DeviceContext(QPainter* painter) : m_painter(painter) {}
    QPainter* painter() const { return m_painter; }

private:
    QPainter* m_painter;
};

// Copies w x h pixels of `source` from (sx, sy) to (x, y) of the surface.
void bitBlt(DeviceContext& dc, int x, int y, int w, int h, const QImage& source, int sx, int sy);

// What a WM_DRAWITEM asks (lParam points to it).
struct DrawItemStruct {
    quint32 CtlType = ODT_MENU;
    quint32 CtlID = 0;
    quint32 itemID = 0;
    quint32 itemAction = ODA_DRAWENTIRE;
    quint32 itemState = 0;
    win::Hwnd hwndItem = 0;
    DeviceContext* hDC = nullptr;
    QRect rcItem;
    quintptr itemData = 0;
};

// A menu whose items can be owner-drawn: their size and their painting are asked of
// the owner window's procedure (WM_MEASUREITEM, WM_DRAWITEM) with the item data.
class OwnerDrawMenu : public QMenu
{
    Q_OBJECT
public:
    OwnerDrawMenu(const QString& title, QWidget* parent);
    // The owner that measures and draws the items.
    void setOwner(win::Hwnd owner);
    win::Hwnd owner() const { return m_owner; }
    // Turns the item at `position` into an owner-drawn one with `itemData`; it keeps
    // its action and its submenu. False when there is no such position.
    bool makeOwnerDrawn(int position, quintptr itemData);
    std::optional<quintptr> itemData(const QAction* action) const;
    // The action whose style option was built last: the one the style is working on.
    const QAction* styledAction() const { return m_styled; }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    win::Hwnd m_owner = 0;
    QHash<const QAction*, quintptr> m_itemData;
    mutable const QAction* m_styled = nullptr;
    QPointer<QStyle> m_style;
};

// Routes the size and the painting of owner-drawn items to the owner window, and
// adds no frame, margin or icon column around them.
class OwnerDrawStyle : public QProxyStyle
{
    Q_OBJECT
public:
    OwnerDrawStyle();
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

} // namespace mlw
