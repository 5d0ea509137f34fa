/*
 * Builds the block list editor window: a toolbar whose buttons are dispatched by position, and a
 * list view over a HostListModel that holds the rows in memory. Load appends rows read from a
 * chosen file, Add appends typed lines, Remove drops the selected row, and only Save passes the
 * rows to SaveBlockList. Right-clicking a selected row opens a context menu, either one handed in
 * through setContextMenu or one built on first use. The window keeps the app Busy from
 * construction until unload, which runs once from close or destruction and empties the model.
 */
#include "frmHosts.h"

#include "BlockList.h"
#include "EditorIcons.h"
#include "HostListModel.h"
#include "HostsEditor.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Services.h"
#include "core/TextLines.h"
#include "core/WindowLook.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>
#include <QTreeView>

namespace mlw
{

namespace
{

const QString Title = QString::fromLatin1(AppTitle);

// Window captions are the app title followed by a state suffix such as " -- Saving hosts...".
QString caption(const char* state)
{
    return Title + QLatin1String(state);
}

// Designed sizes: client 334 x 237, list at 8, 48 sized 313 x 177.
constexpr int ClientWidth = 334;
constexpr int ClientHeight = 237;
constexpr int ListLeft = 8;
constexpr int ListTop = 48;
// The margins keep the list at its designed 313 x 177 inside the 334 x 237 client: 21 pixels
// across and 60 down.
constexpr int ListWidthMargin = ClientWidth - 313;
constexpr int ListHeightMargin = ClientHeight - 177;

} // namespace

frmHosts::frmHosts(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(windowFont());

    tbEdit = new QToolBar(this);
    tbEdit->setObjectName(QStringLiteral("tbEdit"));
    tbEdit->setMovable(false);
    tbEdit->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbEdit->setIconSize(QSize(16, 16));
    const QList<QIcon> pictures = ImageList1();
    tbEdit->addAction(pictures[0], QStringLiteral("Load"));
    tbEdit->addAction(pictures[1], QStringLiteral("Save"));
    tbEdit->addSeparator();
    tbEdit->addAction(pictures[2], QStringLiteral("Add"));
    tbEdit->addAction(pictures[3], QStringLiteral("Remove"));
    tbEdit->addSeparator();
    tbEdit->addAction(pictures[4], QStringLiteral("Close"));
    // The toolbar spans the full client width at the top; the list starts below it at y 48.
    tbEdit->setGeometry(0, 0, ClientWidth, tbEdit->sizeHint().height());
    // Separators are actions too, so indexOf plus one gives Load 1, Save 2, Add 4, Remove 5 and
    // Close 7, the positions tbEdit_ButtonClick expects.
    connect(tbEdit, &QToolBar::actionTriggered, this,
            [this](QAction* a) { tbEdit_ButtonClick(int(tbEdit->actions().indexOf(a)) + 1); });

    m_model = new HostListModel(this);
    lstHosts = new QTreeView(this);
    lstHosts->setObjectName(QStringLiteral("lstHosts"));
    // Uniform rows and no per-row widgets keep a list of hundreds of thousands fast.
    lstHosts->setUniformRowHeights(true);
    lstHosts->setRootIsDecorated(false);
    lstHosts->setItemsExpandable(false);
    lstHosts->setAllColumnsShowFocus(true);
    lstHosts->setSelectionMode(QAbstractItemView::SingleSelection);
    lstHosts->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstHosts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstHosts->header()->setStretchLastSection(true);
    lstHosts->header()->setSectionsMovable(false);
    lstHosts->setModel(m_model);
    lstHosts->setGeometry(ListLeft, ListTop, ClientWidth - ListWidthMargin,
                          ClientHeight - ListHeightMargin);
    // The filter sees mouse releases on the viewport, where clicks over the rows land, and
    // forwards them to lstHosts_MouseUp.
    lstHosts->viewport()->installEventFilter(this);

    // Window load.
    appState().Busy = true;
}

frmHosts::~frmHosts()
{
    // With WA_DeleteOnClose a close is followed by destruction, so unload is called twice; the
    // flag makes the second call do nothing.
    unload();
}

void frmHosts::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Leaving Busy is the counterpart of setting it in the constructor.
    appState().Busy = false;
    m_model->clear();
}

void frmHosts::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

void frmHosts::resizeEvent(QResizeEvent*)
{
    // The designed margins around the list; a minimised window's sizes are ignored.
    const int w = width() - ListWidthMargin;
    const int h = height() - ListHeightMargin;
    // Guards against a zero or negative size: a window smaller than the margins would otherwise
    // give the list a negative size.
    if (w > 0 && h > 0)
        lstHosts->resize(w, h);
}

bool frmHosts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstHosts->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        lstHosts_MouseUp(mouse->button(), mouse->globalPosition().toPoint());
    }
    // The release is only observed, never consumed: the view still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void frmHosts::setContextMenu(QMenu* menu, QAction* removeItem)
{
    // Drops the link to an earlier remove item so that it no longer removes rows here; m_menu and
    // m_removeItem are guarded pointers that turn null if their objects are deleted, which makes
    // lstHosts_MouseUp build a menu of its own.
    disconnect(m_removeConnection);
    m_menu = menu;
    m_removeItem = removeItem;
    if (removeItem)
        m_removeConnection =
            connect(removeItem, &QAction::triggered, this, &frmHosts::menuERemove_Click);
}

void frmHosts::setCountCaption()
{
    // The count is the model's rowCount at the time of the call, so it is refreshed after each
    // load, save and removal.
    setWindowTitle(Title + QStringLiteral(" -- Hosts (%1)").arg(m_model->rowCount()));
}

void frmHosts::tbEdit_ButtonClick(int position)
{
    switch (position) {
    case 1:
        loadHostList();
        break;
    case 2:
        saveHosts();
        break;
    case 4:
        addHost();
        break;
    case 5:
        removeSelected();
        break;
    // Every other position closes the window, Close at 7 among them.
    default:
        close();
        break;
    }
}

void frmHosts::loadHostList()
{
    QString folder;
    // Without a directories service the dialog opens with no start folder.
    if (services().directories)
        folder = QString::fromLocal8Bit(services().directories->programDirectory());
    const QString file = dialogs().openFile(caption(" -- Load host list"),
                                            QStringLiteral("Text Files|*.txt|"), folder);
    // An empty name means the dialog was cancelled; the rows stay as they are.
    if (file.isEmpty())
        return;
    setWindowTitle(caption(" -- Loading host file..."));
    // The read rows are added after the existing ones, not in their place.
    m_model->appendRows(ReadHostListFile(file));
    setCountCaption();
}

void frmHosts::saveHosts()
{
    // The window is disabled while the save runs, so no button can be used meanwhile.
    setEnabled(false);
    setWindowTitle(caption(" -- Saving hosts..."));
    // A nonzero result from SaveBlockList counts as failure.
    if (SaveBlockList(m_model->rows()) != 0)
        showMessage(QStringLiteral("Could not save the hosts file."), MsgIcon::Error);
    setEnabled(true);
    setCountCaption();
    // The signal goes out whether or not the save succeeded.
    emit editorSignals().blockListSaved();
}

void frmHosts::addHost()
{
    const QString host =
        dialogs().inputBox(QStringLiteral("Enter the host you wish to add."), Title, QString());
    // A row never holds a line break: pasted lines become a row each.
    QList<QByteArray> rows = splitLines(host.toLocal8Bit(), LineEnds::CrLfCrOrLf);
    // Blank lines and an empty or cancelled input give empty pieces, which add no rows; "a", LF,
    // LF, "b" thus adds two rows.
    rows.removeIf([](const QByteArray& row) { return row.isEmpty(); });
    m_model->appendRows(rows);
}

int frmHosts::selectedRow() const
{
    const QModelIndexList selected = lstHosts->selectionModel()->selectedRows();
    // Single selection leaves at most one selected row; -1 stands for none.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void frmHosts::removeSelected()
{
    m_model->removeRowAt(selectedRow());
    setCountCaption();
}

void frmHosts::menuERemove_Click()
{
    removeSelected();
}

void frmHosts::lstHosts_MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    if (button != Qt::RightButton)
        return;
    const int row = selectedRow();
    // Only a selected row gets a menu, since its item names that row.
    if (row < 0)
        return;
    if (!m_menu) {
        // The menu built here is a child of the window and is reused for later clicks.
        auto* menu = new QMenu(this);
        setContextMenu(menu, menu->addAction(QStringLiteral("Remove")));
    }
    // The item names the host, as in "Remove example.com...".
    m_removeItem->setText(QStringLiteral("Remove ") +
                          QString::fromLocal8Bit(m_model->rows().at(row)) + QStringLiteral("..."));
    dialogs().popupMenu(m_menu, globalPos);
}

} // namespace mlw
