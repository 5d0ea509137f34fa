#include "ReplacementServer.h"

#include "Replacement.h"
#include "app/core/AppState.h"
#include "app/core/Hooks.h"
#include "app/core/TrayText.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace mlw
{

struct ReplacementServer::Connection {
    int fd = -1;
    QByteArray reply;
    qsizetype sent = 0;     // bytes handed to the socket
    qsizetype chunkEnd = 0; // end of the send call in progress
    bool picture = false;   // sent in blocks, a turn of the event loop between them
    bool failed = false;    // the peer is gone: nothing more is sent
    QSocketNotifier* writable = nullptr;
    Connection* prev = nullptr; // every open connection, for the destructor
    Connection* next = nullptr;
};

namespace
{

// Accepting more in one go would let a burst starve the timers.
constexpr int AcceptsPerEvent = 64;

bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

ReplacementServer::ReplacementServer(QObject* parent) : QObject(parent)
{
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        if (m_acceptNotifier)
            m_acceptNotifier->setEnabled(true);
    });
    m_turnTimer.setSingleShot(true);
    connect(&m_turnTimer, &QTimer::timeout, this, &ReplacementServer::sendTurn);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_closeTimer, &QTimer::timeout, this, &ReplacementServer::onCloseTimer);
    m_closeTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_closeTimerFd >= 0) {
        m_closeNotifier = new QSocketNotifier(m_closeTimerFd, QSocketNotifier::Read, this);
        connect(m_closeNotifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(m_closeTimerFd, &expirations, sizeof expirations) > 0)
                onCloseTimer();
        });
    }
}

ReplacementServer::~ReplacementServer()
{
    stop();
    while (m_first)
        finish(m_first);
    delete m_closeNotifier;
    if (m_closeTimerFd >= 0)
        ::close(m_closeTimerFd);
}

void ReplacementServer::listen(quint16 port)
{
    if (m_listenFd >= 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, Backlog) != 0) {
        ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &ReplacementServer::onAcceptable);
}

void ReplacementServer::stop()
{
    m_acceptRetry.stop();
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

quint16 ReplacementServer::port() const
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (m_listenFd < 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len))
        return 0;
    return ntohs(addr.sin_port);
}

void ReplacementServer::onAcceptable()
{
    for (int i = 0; i < AcceptsPerEvent && m_listenFd >= 0; ++i) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (outOfResources(errno)) {
                // Try again shortly; the pending connections wait in the backlog.
                m_acceptNotifier->setEnabled(false);
                m_acceptRetry.start(AcceptRetryDelay);
            }
            return;
        }
        // Only this machine's own browsers, and only from 127.0.0.1 exactly.
        if (peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
            continue;
        }
        acceptOne(fd);
    }
}

void ReplacementServer::acceptOne(int fd)
{
    auto* c = new Connection;
    c->fd = fd;
    c->next = m_first;
    if (m_first)
        m_first->prev = c;
    m_first = c;
    ++m_open;
    startReply(c);
}

void ReplacementServer::startReply(Connection* c)
{
    switch (appState().ServerMode) {
    case 2:
        c->reply = colorPageReply();
        break;
    case 3:
        c->reply = htmlReply();
        break;
    default:
        c->picture = true;
        if (!readImage(appState().ImagePath, c->reply))
            c->reply.clear();
        break;
    }
    const qsizetype size = c->reply.size();
    if (size == 0) {
        replyHandedOver(c);
        return;
    }
    if (c->picture && size >= BlockSize) {
        // Full blocks wait for a turn, so other connections are served in between.
        m_turns.push_back(c);
        if (!m_turnTimer.isActive())
            m_turnTimer.start(0);
        return;
    }
    if (sendBytes(c, size))
        replyHandedOver(c);
}

void ReplacementServer::sendTurn()
{
    // Only the connections waiting now; those queued again wait for the next turn.
    for (size_t n = m_turns.size(); n > 0 && !m_turns.empty(); --n) {
        Connection* c = m_turns.front();
        m_turns.pop_front();
        if (!sendBytes(c, BlockSize))
            continue; // the rest of the block goes when the socket takes it
        const qsizetype left = c->reply.size() - c->sent;
        if (!c->failed && left > 0 && left < BlockSize && !sendBytes(c, left))
            continue;
        if (c->failed || c->sent == c->reply.size())
            replyHandedOver(c);
        else
            m_turns.push_back(c);
    }
    if (!m_turns.empty())
        m_turnTimer.start(0);
}

// True when the send call is over (all taken, or the peer is gone); false when the
// socket is full and the rest waits for it to drain.
bool ReplacementServer::sendBytes(Connection* c, qsizetype length)
{
    if (sendObserver)
        sendObserver(length);
    c->chunkEnd = c->sent + length;
    for (;;) {
        const ssize_t n = ::send(c->fd, c->reply.constData() + c->sent,
                                 size_t(c->chunkEnd - c->sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->sent += n;
            if (c->sent == c->chunkEnd)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        c->failed = true;
        return true;
    }
    if (!c->writable) {
        c->writable = new QSocketNotifier(c->fd, QSocketNotifier::Write, this);
        connect(c->writable, &QSocketNotifier::activated, this, [this, c] { onWritable(c); });
    }
    c->writable->setEnabled(true);
    return false;
}

void ReplacementServer::onWritable(Connection* c)
{
    for (;;) {
        const ssize_t n = ::send(c->fd, c->reply.constData() + c->sent,
                                 size_t(c->chunkEnd - c->sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->sent += n;
            if (c->sent == c->chunkEnd)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        c->failed = true;
        break;
    }
    c->writable->setEnabled(false);
    const qsizetype left = c->reply.size() - c->sent;
    if (c->failed || left == 0) {
        replyHandedOver(c);
    } else if (c->picture && left >= BlockSize) {
        m_turns.push_back(c);
        if (!m_turnTimer.isActive())
            m_turnTimer.start(0);
    } else if (sendBytes(c, left)) {
        replyHandedOver(c);
    }
}

void ReplacementServer::replyHandedOver(Connection* c)
{
    AppState& s = appState();
    if (s.AdCount < std::numeric_limits<qint32>::max())
        ++s.AdCount;
    const bool wasEmpty = m_closing.empty();
    m_closing.emplace_back(Clock::now() + CloseDelay, c);
    if (wasEmpty)
        armCloseTimer();
    callTrayModifyTip(TrayText(TipBuilder::Server));
}

void ReplacementServer::armCloseTimer()
{
    if (m_closing.empty())
        return;
    const Clock::time_point deadline = m_closing.front().first;
    if (m_closeTimerFd >= 0) {
        // steady_clock counts CLOCK_MONOTONIC here.
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch())
                .count();
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(ns / 1000000000);
        spec.it_value.tv_nsec = long(ns % 1000000000);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1; // zero would disarm it
        if (::timerfd_settime(m_closeTimerFd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0)
            return;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    m_closeTimer.start(int(ms > 0 ? ms : 0));
}

void ReplacementServer::onCloseTimer()
{
    const auto now = Clock::now();
    while (!m_closing.empty() && m_closing.front().first <= now) {
        Connection* c = m_closing.front().second;
        m_closing.pop_front();
        finish(c);
    }
    armCloseTimer();
}

void ReplacementServer::finish(Connection* c)
{
    // Unread request bytes would turn the close into a reset that can cost the peer
    // the end of the reply: read them away, then end our side after the reply.
    char sink[4096];
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = ::recv(c->fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
    }
    ::shutdown(c->fd, SHUT_WR);
    delete c->writable;
    ::close(c->fd);
    if (c->prev)
        c->prev->next = c->next;
    else
        m_first = c->next;
    if (c->next)
        c->next->prev = c->prev;
    delete c;
    --m_open;
}

} // namespace mlw
