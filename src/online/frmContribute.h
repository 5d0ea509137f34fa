#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mlw
{

// The window in which the user reports ad hosts that the block list misses.
// While it is open the tray ignores clicks (Busy).
class frmContribute : public QWidget
{
    Q_OBJECT
public:
    explicit frmContribute(QWidget* parent = nullptr);
    ~frmContribute() override;

    QLabel* lblInfo = nullptr;
    QLabel* lblSite = nullptr;
    QLineEdit* txtSite = nullptr;
    QLabel* lblHosts = nullptr;
    QPlainTextEdit* txtHosts = nullptr;
    QPushButton* cmdSend = nullptr;

    void cmdSend_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void unload();
    bool m_unloaded = false;
};

// "Contribute host...": loads the window, or shows the one already open.
void ShowContributeWindow();
frmContribute* contributeWindow(); // null when not loaded
void unloadContributeWindow();

// Mails the site and the hosts to the maintainers, showing the progress in the
// wait window. Returns at once; the dialogue runs on the event loop.
void SendContribution(const QString& site, const QString& hosts);

// The message as mailed: the Subject line, an empty line and the body.
QByteArray contributionMessage(const QByteArray& site, const QByteArray& hosts);

} // namespace mlw
