#pragma once

#include "IBrowser.h"

#include <QObject>

namespace mlw
{

// The sink of one browser window: forwards each of its events to InterFace,
// preceded by SetBrowserInst with this sink's browser.
class cBrowser : public QObject
{
    Q_OBJECT
public:
    // The watcher to forward to. Not owned: the watcher owns its sinks.
    IBrowser* InterFace = nullptr;

    const BrowserPtr& Browser() const { return m_browser; }
    // Connects the sink to the browser's events (and ends any earlier connection).
    void setBrowser(const BrowserPtr& browser);

private:
    template <typename Signal, typename Method> void forward(Signal signal, Method method);

    BrowserPtr m_browser;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace mlw
