#include "ExportedMenu.h"

#include <QPointer>

namespace mlw
{

namespace
{

void copyState(const QAction* from, QAction* to)
{
    to->setText(from->text());
    to->setCheckable(from->isCheckable());
    to->setChecked(from->isChecked());
    to->setEnabled(from->isEnabled());
    to->setVisible(from->isVisible());
}

} // namespace

ExportedMenu::ExportedMenu(QMenu* source, Runner run, QWidget* parent)
    : QMenu(source->title(), parent), m_run(std::move(run))
{
    mirror(source, this);
}

QAction* ExportedMenu::sourceItem(const QAction* exported) const
{
    return m_sources.value(exported);
}

void ExportedMenu::mirror(QMenu* source, QMenu* target)
{
    const QList<QAction*> items = source->actions();
    for (QAction* item : items) {
        if (item->isSeparator()) {
            target->addSeparator();
            continue;
        }
        if (QMenu* sub = item->menu()) {
            QMenu* copy = target->addMenu(item->text());
            mirror(sub, copy);
            m_sources.insert(copy->menuAction(), item);
            continue;
        }
        QAction* copy = target->addAction(item->text());
        copyState(item, copy);
        m_sources.insert(copy, item);
        connect(item, &QAction::changed, copy, [item, copy] { copyState(item, copy); });
        connect(copy, &QAction::triggered, this, [this, item = QPointer<QAction>(item), copy] {
            // The desktop flipped the copy's mark; the command sets the marks.
            if (item)
                copyState(item, copy);
            // From the event loop, as a tray click comes: the desktop's request is
            // answered first, and a command may wait in a message box or end the program.
            QMetaObject::invokeMethod(
                this,
                [this, item] {
                    if (item && m_run)
                        m_run(item);
                },
                Qt::QueuedConnection);
        });
    }
}

} // namespace mlw
