#pragma once

#include "ShellWindowsBus.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

namespace mlw::platform
{

// One open browser window, living in another process. Its twelve events are
// raised on the UI thread; arguments passed by reference go back to the browser
// when the last listener returns (a listener that sets Cancel cancels the action).
class IWebBrowser2 : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The window handle; false when it can no longer be read (window gone).
    virtual bool HWND(qint64& hwnd) const = 0;
    // The OLECMDF flags of a command; false when the browser gave no answer.
    virtual bool QueryStatusWB(qint32 cmdID, quint32& flags) = 0;

signals:
    void BeforeNavigate2(const QVariant& pDisp, QVariant& URL, QVariant& Flags,
                         QVariant& TargetFrameName, QVariant& PostData, QVariant& Headers,
                         bool& Cancel);
    void DocumentComplete(const QVariant& pDisp, QVariant& URL);
    void DownloadBegin();
    void DownloadComplete();
    void FileDownload(bool& Cancel);
    void NavigateComplete2(const QVariant& pDisp, QVariant& URL);
    void NavigateError(const QVariant& pDisp, QVariant& URL, QVariant& Frame, QVariant& StatusCode,
                       bool& Cancel);
    void NewWindow2(QVariant& ppDisp, bool& Cancel);
    void OnFullScreen(bool FullScreen);
    void ProgressChange(qint32 Progress, qint32 ProgressMax);
    void TitleChange(const QString& Text);
    void WindowClosing(bool IsChildWindow, bool& Cancel);
};

using BrowserPtr = std::shared_ptr<IWebBrowser2>;

// The desktop's list of open browser windows.
class IShellWindows : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The windows in the order they were registered. An entry may be null: a
    // window that can no longer be reached.
    virtual QList<BrowserPtr> windows() const = 0;

signals:
    void WindowRegistered(qint32 lCookie);
    void WindowRevoked(qint32 lCookie);
};

} // namespace mlw::platform
