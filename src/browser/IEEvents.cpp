/*
 * Implements the browser event control. While enabled, it owns one cBrowserEvents watcher,
 * re-emits each of the watcher's signals as its own, and gives the watcher the control's browser
 * list to fill. Enabling creates a watcher only when none exists, disabling releases it, and
 * Refresh does both in turn. The control's size is held to that of its caption label.
 */
#include "IEEvents.h"

#include "cBrowserEvents.h"

#include <QFont>
#include <QLabel>

namespace mlw
{

IEEvents::IEEvents(QWidget* parent) : QWidget(parent)
{
    Label1 = new QLabel(QStringLiteral("IE Event Control"), this);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    Label1->setFont(font);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->adjustSize();
    resize(Label1->size());
}

IEEvents::~IEEvents()
{
    // The watcher goes before the list it fills.
    delete oBrowserEvents;
    oBrowserEvents = nullptr;
}

void IEEvents::setEnabled(bool blnNewValue)
{
    if (!blnNewValue) {
        releaseWatcher();
    } else if (!oBrowserEvents) {
        // Emptied first, so the new watcher's enumeration leaves no stale browsers in the list.
        m_browsers.Clear();
        startWatcher();
    }
    emit PropertyChanged(QStringLiteral("Enabled"));
}

void IEEvents::Refresh()
{
    releaseWatcher();
    startWatcher();
}

void IEEvents::startWatcher()
{
    auto* w = new cBrowserEvents(this);
    oBrowserEvents = w;
    connect(w, &cBrowserEvents::BrowserNavigating, this, &IEEvents::BrowserNavigating);
    connect(w, &cBrowserEvents::DocumentComplete, this, &IEEvents::DocumentComplete);
    connect(w, &cBrowserEvents::DownLoadBegin, this, &IEEvents::DownLoadBegin);
    connect(w, &cBrowserEvents::DownLoadComplete, this, &IEEvents::DownLoadComplete);
    connect(w, &cBrowserEvents::FileDownload, this, &IEEvents::FileDownload);
    connect(w, &cBrowserEvents::NavigateComplete, this, &IEEvents::NavigateComplete);
    connect(w, &cBrowserEvents::NavigateError, this, &IEEvents::NavigateError);
    connect(w, &cBrowserEvents::NewWindow, this, &IEEvents::NewWindow);
    connect(w, &cBrowserEvents::OnFullScreen, this, &IEEvents::OnFullScreen);
    connect(w, &cBrowserEvents::ProgressChange, this, &IEEvents::ProgressChange);
    connect(w, &cBrowserEvents::TitleChange, this, &IEEvents::TitleChange);
    connect(w, &cBrowserEvents::WindowClosing, this, &IEEvents::WindowClosing);
    connect(w, &cBrowserEvents::BrowserCreated, this, &IEEvents::BrowserCreated);
    connect(w, &cBrowserEvents::BrowserDestroyed, this, &IEEvents::BrowserDestroyed);
    // Attached before enumerating, so this enumeration fills the control's list.
    w->AttachBrowsers(&m_browsers);
    w->EnumerateBrowsers();
}

void IEEvents::releaseWatcher()
{
    if (!oBrowserEvents)
        return;
    cBrowserEvents* w = oBrowserEvents;
    oBrowserEvents = nullptr;
    // Disconnecting first stops any further event from reaching the control's signals.
    disconnect(w, nullptr, this, nullptr);
    // Watching ends now; the object itself may be raising the event that got us here.
    w->release();
    // deleteLater defers destruction to the event loop, after the current event has returned.
    w->deleteLater();
}

void IEEvents::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Any other size set from outside is undone, so the control stays exactly its caption's size.
    if (Label1 && size() != Label1->size())
        resize(Label1->size());
}

} // namespace mlw
