#include "ProtectedHosts.h"

#include "HostsWriter.h"
#include "LoopbackOnly.h"
#include "MachineLines.h"
#include "core/AppState.h"
#include "core/TextLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

namespace mlw
{

namespace
{

// Handles the pending events between two lines. Asking the event loop costs a system
// call, more than copying a line, so it is asked at most once a millisecond: no event
// waits longer than that.
class EventPump
{
public:
    EventPump() { m_clock.start(); }
    void betweenLines()
    {
        if (m_first || m_clock.nsecsElapsed() >= 1000000) {
            QCoreApplication::processEvents();
            m_clock.restart();
            m_first = false;
        }
    }

private:
    QElapsedTimer m_clock;
    bool m_first = true;
};

} // namespace

bool WriteProtectedHosts()
{
    const AppState& s = appState();
    QByteArray content;
    QFile list(s.BlockListPath);
    if (list.open(QIODevice::ReadOnly)) {
        content.reserve(list.size() + list.size() / 16 + 64);
        LineReader reader(list);
        QByteArray line;
        EventPump pump;
        for (;;) {
            pump.betweenLines();
            if (!reader.readLine(line))
                break;
            appendLoopbackOnly(content, line);
            content += CrLf;
        }
    }
    content += CrLf;
    content += "127.0.0.1 localhost";
    content += CrLf;
    // Read the paths only now: an event handler may have changed them meanwhile.
    content += MachineTrailer(content);
    return replaceFileContent(appState().HostsPath, content);
}

} // namespace mlw
