#pragma once

#include "platform/ShellWindows.h"

namespace mlw
{

using platform::BrowserPtr;

// Through this a sink hands its browser's events to the watcher: first the
// browser the event belongs to, then the event with its arguments as received.
class IBrowser
{
public:
    virtual ~IBrowser() = default;
    virtual void SetBrowserInst(const BrowserPtr& Browser) = 0;
    virtual void BeforeNavigate2(const QVariant& pDisp, QVariant& URL, QVariant& Flags,
                                 QVariant& TargetFrameName, QVariant& PostData, QVariant& Headers,
                                 bool& Cancel) = 0;
    virtual void DocumentComplete(const QVariant& pDisp, QVariant& URL) = 0;
    virtual void DownLoadBegin() = 0;
    virtual void DownLoadComplete() = 0;
    virtual void FileDownload(bool& Cancel) = 0;
    virtual void NavigateComplete2(const QVariant& pDisp, QVariant& URL) = 0;
    virtual void NavigateError(const QVariant& pDisp, QVariant& URL, QVariant& Frame,
                               QVariant& StatusCode, bool& Cancel) = 0;
    virtual void NewWindow2(QVariant& ppDisp, bool& Cancel) = 0;
    virtual void OnFullScreen(bool FullScreen) = 0;
    virtual void ProgressChange(qint32 Progress, qint32 ProgressMax) = 0;
    virtual void TitleChange(const QString& Text) = 0;
    virtual void WindowClosing(bool IsChildWindow, bool& Cancel) = 0;
};

} // namespace mlw
