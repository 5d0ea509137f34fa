#pragma once

#include <QMenu>
#include <functional>

namespace mlw
{

// The tray menu for desktops that draw tray menus themselves: plain items with the
// captions, separators, submenus, check marks and enabled state of `source`, kept
// in step with it. Choosing an item hands the source's item to `run` from the event
// loop; `run` runs its command, and the marks stay as the command leaves them.
class ExportedMenu : public QMenu
{
    Q_OBJECT
public:
    using Runner = std::function<void(QAction* sourceItem)>;
    ExportedMenu(QMenu* source, Runner run, QWidget* parent);

    // The source's item that an exported item stands for.
    QAction* sourceItem(const QAction* exported) const;

private:
    void mirror(QMenu* source, QMenu* target);

    Runner m_run;
    QHash<const QAction*, QAction*> m_sources;
};

} // namespace mlw
