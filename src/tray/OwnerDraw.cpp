/*
 * Lets a QMenu hand the sizing and painting of chosen items to a window procedure, in the
 * platform's owner-draw manner. makeOwnerDrawn stores item data per action and puts an
 * OwnerDrawStyle on the menu. When Qt asks that style for an item's size or picture, the style
 * finds the item through styledAction, which initStyleOption records just before, and sends
 * WM_MEASUREITEM or WM_DRAWITEM to the owner handle with a pointer to a filled struct in lParam.
 * The owner paints through the DeviceContext's painter, which bitBlt uses.
 */
#include "OwnerDraw.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace mlw
{

void bitBlt(DeviceContext& dc, int x, int y, int w, int h, const QImage& source, int sx, int sy)
{
    // Without a painter or with an empty image nothing is drawn.
    if (dc.painter() && !source.isNull())
        dc.painter()->drawImage(QPoint(x, y), source, QRect(sx, sy, w, h));
}

OwnerDrawMenu::OwnerDrawMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

void OwnerDrawMenu::setOwner(win::Hwnd owner)
{
    m_owner = owner;
}

bool OwnerDrawMenu::makeOwnerDrawn(int position, quintptr itemData)
{
    const QList<QAction*> items = actions();
    if (position < 0 || position >= items.size())
        return false;
    m_itemData.insert(items[position], itemData);
    if (!m_style) {
        // Parented to the menu, so the menu owns and deletes it.
        m_style = new OwnerDrawStyle;
        m_style->setParent(this);
        setStyle(m_style);
    } else {
        // The sizes are measured again on the next showing.
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(this, &change);
    }
    return true;
}

std::optional<quintptr> OwnerDrawMenu::itemData(const QAction* action) const
{
    const auto it = m_itemData.constFind(action);
    // Actions never passed to makeOwnerDrawn, and a null action, have no data and are left to the
    // base style.
    if (it == m_itemData.cend())
        return std::nullopt;
    return *it;
}

void OwnerDrawMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // QMenu builds an item's option right before asking the style for that item's size or
    // painting, so this records which action the next style call concerns.
    m_styled = action;
}

namespace
{

// The owner-drawn menu and the item data of the item an option describes.
struct OwnerDrawnItem {
    const OwnerDrawMenu* menu = nullptr;
    quintptr data = 0;
};

std::optional<OwnerDrawnItem> ownerDrawnItem(const QWidget* widget)
{
    const auto* menu = qobject_cast<const OwnerDrawMenu*>(widget);
    if (!menu)
        return std::nullopt;
    const auto data = menu->itemData(menu->styledAction());
    if (!data)
        return std::nullopt;
    return OwnerDrawnItem{menu, *data};
}

int positionOf(const OwnerDrawMenu* menu, const QAction* action)
{
    return int(menu->actions().indexOf(const_cast<QAction*>(action)));
}

} // namespace

OwnerDrawStyle::OwnerDrawStyle() = default;

int OwnerDrawStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const
{
    if (qobject_cast<const OwnerDrawMenu*>(widget)) {
        switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuPanelWidth:
            // These hold for the whole menu, plain items included: no margin or border around the
            // items.
            return 0;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize OwnerDrawStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                       const QSize& size, const QWidget* widget) const
{
    if (type == CT_Menu && qobject_cast<const OwnerDrawMenu*>(widget))
        return size;
    if (type == CT_MenuItem) {
        if (const auto item = ownerDrawnItem(widget)) {
            MeasureItemStruct mis;
            mis.itemID = quint32(positionOf(item->menu, item->menu->styledAction()));
            mis.itemData = item->data;
            win::sendMessage(item->menu->owner(), win::WM_MEASUREITEM, 0,
                             reinterpret_cast<qintptr>(&mis));
            // The owner's answer is used as it is; an owner that fills nothing leaves the item 0
            // by 0, as does an unknown owner handle, since sendMessage then calls no procedure.
            return QSize(int(mis.itemWidth), int(mis.itemHeight));
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void OwnerDrawStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const
{
    if (element == CE_MenuItem) {
        if (const auto item = ownerDrawnItem(widget)) {
            // The surface exists only for this send; the owner must not keep dis.hDC.
            DeviceContext dc(painter);
            DrawItemStruct dis;
            dis.itemID = quint32(positionOf(item->menu, item->menu->styledAction()));
            dis.itemAction = ODA_DRAWENTIRE;
            if (option->state & State_Selected)
                dis.itemState |= ODS_SELECTED;
            if (!(option->state & State_Enabled))
                dis.itemState |= ODS_GRAYED | ODS_DISABLED;
            dis.hDC = &dc;
            dis.rcItem = option->rect;
            dis.itemData = item->data;
            win::sendMessage(item->menu->owner(), win::WM_DRAWITEM, 0,
                             reinterpret_cast<qintptr>(&dis));
            // The base style paints nothing for this item, highlight included.
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void OwnerDrawStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const
{
    // No frame around the pictures.
    if (element == PE_FrameMenu && qobject_cast<const OwnerDrawMenu*>(widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace mlw
