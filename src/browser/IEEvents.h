#pragma once

#include "IBrowser.h"
#include "cBrowsers.h"

#include <QWidget>

class QLabel;

namespace mlw
{

class cBrowserEvents;

// The browser event control: watches every browser window while Enabled and
// raises the watcher's fourteen events again, by-reference arguments included.
class IEEvents : public QWidget
{
    Q_OBJECT
public:
    explicit IEEvents(QWidget* parent = nullptr);
    ~IEEvents() override;

    bool Enabled() const { return oBrowserEvents != nullptr; }
    void setEnabled(bool blnNewValue);
    // Starts watching afresh (also when it was off).
    void Refresh();
    // The watched browser objects; kept for the control's whole life.
    const cBrowsers& Browsers() const { return m_browsers; }
    // The watcher while watching, else null.
    const cBrowserEvents* watcher() const { return oBrowserEvents; }

signals:
    void BrowserNavigating(const mlw::BrowserPtr& Browser, const QVariant& pDisp, QVariant& URL,
                           QVariant& Flags, QVariant& TargetFrameName, QVariant& PostData,
                           QVariant& Headers, bool& Cancel);
    void DocumentComplete(const mlw::BrowserPtr& Browser, const QVariant& pDisp, QVariant& URL);
    void DownLoadBegin(const mlw::BrowserPtr& Browser);
    void DownLoadComplete(const mlw::BrowserPtr& Browser);
    void FileDownload(const mlw::BrowserPtr& Browser, bool& Cancel);
    void NavigateComplete(const mlw::BrowserPtr& Browser, const QVariant& pDisp, QVariant& URL);
    void NavigateError(const mlw::BrowserPtr& Browser, const QVariant& pDisp, QVariant& URL,
                       QVariant& Frame, QVariant& StatusCode, bool& Cancel);
    void NewWindow(const mlw::BrowserPtr& Browser, QVariant& ppDisp, bool& Cancel);
    void OnFullScreen(const mlw::BrowserPtr& Browser, bool FullScreen);
    void ProgressChange(const mlw::BrowserPtr& Browser, qint32 Progress, qint32 ProgressMax);
    void TitleChange(const mlw::BrowserPtr& Browser, const QString& Text);
    void WindowClosing(const mlw::BrowserPtr& Browser, bool IsChildWindow, bool& Cancel);
    void BrowserCreated(const mlw::BrowserPtr& Browser);
    void BrowserDestroyed();
    // Tells the container that a persistent property ("Enabled") changed.
    void PropertyChanged(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void startWatcher();
    void releaseWatcher();

    cBrowsers m_browsers;
    cBrowserEvents* oBrowserEvents = nullptr;
    QLabel* Label1 = nullptr;
};

} // namespace mlw
