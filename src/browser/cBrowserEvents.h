#pragma once

#include "IBrowser.h"
#include "cBrowser.h"
#include "cBrowsers.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

namespace mlw
{

// The watcher: keeps the shell's window list, one sink per window, and raises
// every browser event again with the browser it came from as first argument.
class cBrowserEvents : public QObject
{
    Q_OBJECT
public:
    // Connects to the shell window list and enumerates it at once.
    explicit cBrowserEvents(QObject* parent = nullptr);
    ~cBrowserEvents() override;

    // From the next EnumerateBrowsers on, `list` mirrors the watched windows.
    void AttachBrowsers(cBrowsers* list) { m_oBrowsers = list; }
    // Rebuilds all sinks (and the attached list) from the shell's window list.
    void EnumerateBrowsers();
    // Ends watching now: the sinks and the shell connection go. The attached
    // list keeps what it holds.
    void release();

    // The interface the sinks forward to.
    IBrowser* InterFace() { return m_interface.get(); }
    // The sink keys in the order the sinks were made.
    QStringList sinkKeys() const;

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

private:
    // IBrowser is implemented by an inner object: its operations share their
    // names with this class's events.
    class Callback;
    friend class Callback;

    void releaseSinks();
    BrowserPtr FindNewBrowser() const;
    bool SinkKeyExists(const QString& key) const { return m_sinkIndex.contains(key); }
    void WindowRegistered();
    void WindowRevoked();

    std::unique_ptr<IBrowser> m_interface;
    platform::IShellWindows* m_oShell = nullptr;
    QList<QMetaObject::Connection> m_shellConnections;
    std::vector<std::pair<QString, std::unique_ptr<cBrowser>>> m_colSinks;
    QHash<QString, cBrowser*> m_sinkIndex;
    cBrowsers* m_oBrowsers = nullptr;
    BrowserPtr m_oCurrent;
};

} // namespace mlw
