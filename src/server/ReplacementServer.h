#pragma once

#include "Replacement.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

class QSocketNotifier;

namespace mlw
{

class HelloReader;

// The local replacement server. Each accepted connection is a small record driven by
// the event loop, kept in a table by its request id. On the reply port the reply goes
// out at once (the picture in 4096-byte blocks, a few per turn, so other connections are
// served in between), is counted, and the connection is closed 0.1 s after the last
// byte was handed to the socket. On the TLS port the client's hello is read and
// answered with a fatal alert. A connection not done by its deadline is closed.
// Connections in progress outlive stop().
class ReplacementServer : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    explicit ReplacementServer(QObject* parent = nullptr);
    ~ReplacementServer() override;

    // Listens on all local addresses, on the reply port and the TLS port; a port that
    // is listened on already or that is taken is left as it is. Port 0 takes any free
    // port (see port()).
    void listen(quint16 port, quint16 tlsPort);
    void stop();
    bool isListening() const { return m_plain.fd >= 0 || m_tls.fd >= 0; }
    quint16 port() const;
    quint16 tlsPort() const;
    // Connections accepted and not closed yet.
    qsizetype openConnections() const { return qsizetype(m_connections.size()); }
    // How often accepting paused for want of descriptors.
    quint64 acceptPauses() const { return m_acceptPauses; }
    // The host names that TLS clients asked for, with how often (at most MaxHostNames).
    const std::unordered_map<std::string, quint32>& blockedHostNames() const { return m_hostNames; }

signals:
    // An advertisement was answered and AdCount counted it.
    void adCounted();
    // The size of each send call of a reply or an alert.
    void sendCalled(qsizetype bytes);

public:
    // Time from accepting a connection to closing it whatever it holds: a reply that
    // has not drained, a hello that has not ended.
    std::chrono::milliseconds deadline = std::chrono::seconds(10);

    static constexpr qsizetype BlockSize = 4096;
    // Blocks of one reply per turn of the event loop: each turn polls every socket, so
    // one block per turn would spend more on polling than on sending.
    static constexpr int BlocksPerTurn = 16;
    // Replies larger than this get a send buffer of this size.
    static constexpr qsizetype LargeReply = 64 * 1024;
    static constexpr int Backlog = 4096;
    static constexpr auto CloseDelay = std::chrono::milliseconds(100);
    static constexpr auto AcceptRetryDelay = std::chrono::milliseconds(100);
    // What is read away from a peer before closing, at most.
    static constexpr qsizetype MaxDiscard = 64 * 1024;
    static constexpr size_t MaxHostNames = 1000;

private:
    struct Connection;
    struct Listener {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QTimer retry;
        bool tls = false;
    };

    void listenOn(Listener& l, quint16 port);
    void stopListener(Listener& l);
    static quint16 portOf(const Listener& l);
    void onAcceptable(Listener& l);
    void accepted(int fd, bool tls);
    void counted();
    void startReply(Connection* c);
    void sendTurn();
    bool sendBytes(Connection* c, qsizetype length);
    bool pushBytes(Connection* c);
    void onWritable(Connection* c);
    void replyHandedOver(Connection* c);
    void onHelloReadable(Connection* c);
    void answerHello(Connection* c, const QByteArray& alert);
    void onDiscardReadable(Connection* c);
    void onCloseTimer();
    void armCloseTimer();
    void addDeadline(quint64 id, Clock::time_point at);
    void onDeadline();
    void armDeadline();
    void finish(Connection* c);
    Connection* find(quint64 id) const;

    Listener m_plain;
    Listener m_tls;
    QTimer m_turnTimer;
    // The 0.1 s closes run from a timerfd with an absolute deadline: a millisecond
    // timer, rounded up twice on its way to poll, closes a few ms late.
    int m_closeTimerFd = -1;
    QSocketNotifier* m_closeNotifier = nullptr;
    QTimer m_closeTimer; // where no timerfd can be had
    QTimer m_deadlineTimer;
    // Every open connection by request id.
    std::unordered_map<quint64, std::unique_ptr<Connection>> m_connections;
    quint64 m_nextId = 1;
    quint64 m_acceptPauses = 0;
    // Connections with picture blocks still to send, in turn order.
    std::deque<Connection*> m_turns;
    // Connections by close time and by deadline, in time order. Ids of connections
    // closed meanwhile are skipped.
    std::deque<std::pair<Clock::time_point, quint64>> m_closing;
    std::deque<std::pair<Clock::time_point, quint64>> m_deadlines;
    std::unordered_map<std::string, quint32> m_hostNames;
};

} // namespace mlw
