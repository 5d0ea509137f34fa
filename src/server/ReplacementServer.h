#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace mlw
{

// The local replacement server. Each accepted connection is a small record driven by
// the event loop: the reply goes out at once (the picture one 4096-byte block per turn,
// so other connections are served in between), is counted, and the connection is
// closed 0.1 s later. Connections in progress outlive stop().
class ReplacementServer : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    explicit ReplacementServer(QObject* parent = nullptr);
    ~ReplacementServer() override;

    // Listens on all local addresses; does nothing when listening already or the port is
    // taken. Port 0 takes any free port (see port()).
    void listen(quint16 port);
    void stop();
    bool isListening() const { return m_listenFd >= 0; }
    quint16 port() const;
    // Connections accepted and not closed yet.
    qsizetype openConnections() const { return m_open; }

    // Sees the size of every send call of a reply.
    std::function<void(qsizetype)> sendObserver;

    static constexpr qsizetype BlockSize = 4096;
    static constexpr int Backlog = 4096;
    static constexpr auto CloseDelay = std::chrono::milliseconds(100);
    static constexpr auto AcceptRetryDelay = std::chrono::milliseconds(100);

private:
    struct Connection;

    void onAcceptable();
    void acceptOne(int fd);
    void startReply(Connection* c);
    void sendTurn();
    bool sendBytes(Connection* c, qsizetype length);
    void onWritable(Connection* c);
    void replyHandedOver(Connection* c);
    void onCloseTimer();
    void armCloseTimer();
    void finish(Connection* c);

    int m_listenFd = -1;
    QSocketNotifier* m_acceptNotifier = nullptr;
    QTimer m_acceptRetry;
    QTimer m_turnTimer;
    // The 0.1 s closes run from a timerfd with an absolute deadline: a millisecond
    // timer, rounded up twice on its way to poll, closes a few ms late.
    int m_closeTimerFd = -1;
    QSocketNotifier* m_closeNotifier = nullptr;
    QTimer m_closeTimer; // where no timerfd can be had
    // Connections with picture blocks still to send, in turn order.
    std::deque<Connection*> m_turns;
    // Replied connections by close time; the delay is the same for all, so this is in
    // deadline order.
    std::deque<std::pair<Clock::time_point, Connection*>> m_closing;
    Connection* m_first = nullptr; // every open connection
    qsizetype m_open = 0;
};

} // namespace mlw
