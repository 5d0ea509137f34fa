#include "cBrowserEvents.h"

#include "core/Services.h"

namespace mlw
{

using platform::IShellWindows;

// Each event is raised with a copy of the current browser: a listener that runs
// the event loop may see other events change m_oCurrent meanwhile.
class cBrowserEvents::Callback final : public IBrowser
{
public:
    explicit Callback(cBrowserEvents& w) : w(w) {}

    void SetBrowserInst(const BrowserPtr& Browser) override { w.m_oCurrent = Browser; }
    void BeforeNavigate2(const QVariant& pDisp, QVariant& URL, QVariant& Flags,
                         QVariant& TargetFrameName, QVariant& PostData, QVariant& Headers,
                         bool& Cancel) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.BrowserNavigating(b, pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel);
    }
    void DocumentComplete(const QVariant& pDisp, QVariant& URL) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.DocumentComplete(b, pDisp, URL);
    }
    void DownLoadBegin() override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.DownLoadBegin(b);
    }
    void DownLoadComplete() override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.DownLoadComplete(b);
    }
    void FileDownload(bool& Cancel) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.FileDownload(b, Cancel);
    }
    void NavigateComplete2(const QVariant& pDisp, QVariant& URL) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.NavigateComplete(b, pDisp, URL);
    }
    void NavigateError(const QVariant& pDisp, QVariant& URL, QVariant& Frame, QVariant& StatusCode,
                       bool& Cancel) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.NavigateError(b, pDisp, URL, Frame, StatusCode, Cancel);
    }
    void NewWindow2(QVariant& ppDisp, bool& Cancel) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.NewWindow(b, ppDisp, Cancel);
    }
    void OnFullScreen(bool FullScreen) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.OnFullScreen(b, FullScreen);
    }
    void ProgressChange(qint32 Progress, qint32 ProgressMax) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.ProgressChange(b, Progress, ProgressMax);
    }
    void TitleChange(const QString& Text) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.TitleChange(b, Text);
    }
    void WindowClosing(bool IsChildWindow, bool& Cancel) override
    {
        const BrowserPtr b = w.m_oCurrent;
        emit w.WindowClosing(b, IsChildWindow, Cancel);
    }

private:
    cBrowserEvents& w;
};

cBrowserEvents::cBrowserEvents(QObject* parent)
    : QObject(parent), m_interface(std::make_unique<Callback>(*this))
{
    EnumerateBrowsers();
}

cBrowserEvents::~cBrowserEvents()
{
    release();
}

void cBrowserEvents::release()
{
    for (const auto& c : std::as_const(m_shellConnections))
        disconnect(c);
    m_shellConnections.clear();
    m_oShell = nullptr;
    releaseSinks();
}

void cBrowserEvents::releaseSinks()
{
    m_sinkIndex.clear();
    // Moved out first: the collection is whole again before any sink is destroyed.
    auto sinks = std::move(m_colSinks);
    m_colSinks.clear();
}

void cBrowserEvents::EnumerateBrowsers()
{
    releaseSinks();
    // The shell connection is kept across rebuilds: a rebuild runs from the shell's
    // own events, and the list it reads is the same service.
    if (m_oShell != services().shellWindows) {
        release();
        m_oShell = services().shellWindows;
        if (m_oShell) {
            m_shellConnections = {
                connect(m_oShell, &IShellWindows::WindowRegistered, this,
                        &cBrowserEvents::WindowRegistered),
                connect(m_oShell, &IShellWindows::WindowRevoked, this,
                        &cBrowserEvents::WindowRevoked),
            };
        }
    }
    if (m_oBrowsers)
        m_oBrowsers->Clear();
    const QList<BrowserPtr> items = m_oShell ? m_oShell->windows() : QList<BrowserPtr>();
    QHash<qint64, qint64> usedSuffixes;
    for (const BrowserPtr& item : items) {
        // A window that is gone or cannot tell its handle is left out.
        qint64 hwnd = 0;
        if (!item || !item->HWND(hwnd))
            continue;
        auto sink = std::make_unique<cBrowser>();
        sink->InterFace = m_interface.get();
        sink->setBrowser(item);
        // The search for a free suffix starts after the ones this handle already
        // took in this run, so many windows sharing a handle stay cheap.
        const QString prefix = QLatin1Char('_') + QString::number(hwnd) + QLatin1Char('_');
        qint64& taken = usedSuffixes[hwnd];
        QString key = prefix + (taken ? QString::number(taken) : QString());
        while (SinkKeyExists(key))
            key = prefix + QString::number(++taken);
        ++taken;
        m_sinkIndex.insert(key, sink.get());
        m_colSinks.emplace_back(key, std::move(sink));
        if (m_oBrowsers)
            m_oBrowsers->Add(item);
    }
}

QStringList cBrowserEvents::sinkKeys() const
{
    QStringList keys;
    for (const auto& [key, sink] : m_colSinks)
        keys.append(key);
    return keys;
}

BrowserPtr cBrowserEvents::FindNewBrowser() const
{
    if (!m_oShell)
        return {};
    const QList<BrowserPtr> items = m_oShell->windows();
    for (const BrowserPtr& item : items) {
        qint64 hwnd = 0;
        // Any window that cannot be read ends the search without a result.
        if (!item || !item->HWND(hwnd))
            return {};
        bool known = false;
        for (const auto& [key, sink] : m_colSinks) {
            qint64 watched = 0;
            if (!sink->Browser() || !sink->Browser()->HWND(watched))
                return {};
            if (watched == hwnd) {
                known = true;
                break;
            }
        }
        if (!known)
            return item;
    }
    return {};
}

void cBrowserEvents::WindowRegistered()
{
    const BrowserPtr found = FindNewBrowser();
    if (!found)
        return;
    EnumerateBrowsers();
    emit BrowserCreated(found);
}

void cBrowserEvents::WindowRevoked()
{
    EnumerateBrowsers();
    emit BrowserDestroyed();
}

} // namespace mlw
