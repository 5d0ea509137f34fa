/*
 * Builds the contribute window, a fixed-size dialog with a site field and a hosts box, and keeps
 * at most one of it in the guarded pointer g_window. ShowContributeWindow creates it or raises the
 * open one; Send checks both fields and passes them to SendContribution. The window holds the app
 * Busy from construction until unload, which runs once from close or destruction and clears
 * g_window.
 */
#include "frmContribute.h"

#include "core/AppState.h"
#include "core/Dialogs.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace mlw
{

namespace
{
// A QPointer, so it turns null by itself once the window is deleted.
QPointer<frmContribute> g_window;
} // namespace

frmContribute::frmContribute(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(250, 242);

    lblInfo = new QLabel(
        QStringLiteral(
            "This information will be sent and added to the hosts list after evaluation."),
        this);
    lblInfo->setWordWrap(true);
    lblInfo->setGeometry(8, 6, 234, 46);
    lblSite = new QLabel(QStringLiteral("Website you found the host(s):"), this);
    lblSite->setGeometry(8, 54, 234, 16);
    txtSite = new QLineEdit(this);
    txtSite->setGeometry(8, 72, 234, 22);
    lblHosts = new QLabel(QStringLiteral("List the host(s) here:"), this);
    lblHosts->setGeometry(8, 100, 234, 16);
    txtHosts = new QPlainTextEdit(this);
    txtHosts->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to Send, as in the other text boxes; hosts need no tabs.
    txtHosts->setTabChangesFocus(true);
    txtHosts->setGeometry(8, 118, 234, 84);
    cmdSend = new QPushButton(QStringLiteral("Send"), this);
    cmdSend->setGeometry(167, 210, 75, 26);
    connect(cmdSend, &QPushButton::clicked, this, &frmContribute::cmdSend_Click);

    // Load: caption and Busy.
    setWindowTitle(QStringLiteral("%1 -- Contribute").arg(QLatin1String(AppTitle)));
    appState().Busy = true;
    // Centres the window on the primary screen's available area; without a screen it stays where
    // it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

frmContribute::~frmContribute()
{
    // WA_DeleteOnClose follows a close with destruction; m_unloaded keeps the second call from
    // acting.
    unload();
}

void frmContribute::closeEvent(QCloseEvent* event)
{
    unload();
    QWidget::closeEvent(event);
}

void frmContribute::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    appState().Busy = false;
    // Only the window held in g_window clears it.
    if (g_window == this)
        g_window = nullptr;
}

void frmContribute::cmdSend_Click()
{
    // Only an empty field is refused; a field of blanks passes.
    if (txtSite->text().isEmpty()) {
        showMessage(
            QStringLiteral("You must enter the website that you found this advertisement (host)."),
            MsgIcon::Information);
        return;
    }
    if (txtHosts->toPlainText().isEmpty()) {
        showMessage(QStringLiteral("You must add atleast one host."), MsgIcon::Information);
        return;
    }
    // SendContribution closes this window before it sets Busy again.
    SendContribution(txtSite->text(), txtHosts->toPlainText());
}

void ShowContributeWindow()
{
    if (!g_window)
        g_window = new frmContribute;
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
}

frmContribute* contributeWindow()
{
    return g_window.data();
}

void unloadContributeWindow()
{
    if (g_window)
        g_window->close();
}

} // namespace mlw
