#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class QToolBar;
class QTreeView;

namespace mlw
{

class HostListModel;

// The block list editor. Its rows are the working copy of the block list; only Save
// writes them to the file.
class frmHosts : public QWidget
{
    Q_OBJECT
public:
    explicit frmHosts(QWidget* parent = nullptr);
    ~frmHosts() override;

    QToolBar* tbEdit = nullptr;
    QTreeView* lstHosts = nullptr;
    HostListModel* rows() const { return m_model; }

    // The right-click menu and its remove item (the menu window's menuMain2 and
    // menuERemove); without one the editor shows a menu of its own.
    void setContextMenu(QMenu* menu, QAction* removeItem);
    QMenu* contextMenu() const { return m_menu; }
    QAction* removeItem() const { return m_removeItem; }

    // "Marlowen -- Hosts (<rows>)"
    void setCountCaption();
    // A toolbar button by its position: 1 Load, 2 Save, 4 Add, 5 Remove, 7 Close.
    void tbEdit_ButtonClick(int position);
    void lstHosts_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void menuERemove_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadHostList();
    void saveHosts();
    void addHost();
    void removeSelected();
    int selectedRow() const;
    void unload();

    HostListModel* m_model = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_removeItem;
    QMetaObject::Connection m_removeConnection;
    bool m_unloaded = false;
};

} // namespace mlw
