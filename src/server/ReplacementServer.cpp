#include "ReplacementServer.h"

#include "HelloReader.h"
#include "core/AppState.h"

#include <QSocketNotifier>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace mlw
{

struct ReplacementServer::Connection {
    quint64 id = 0;
    int fd = -1;
    bool tls = false;
    // The reply: text or a small picture in memory, or a large picture sent from its
    // file by the kernel, one block at a time.
    QByteArray reply;
    std::shared_ptr<const ImageFile> file;
    qsizetype size = 0;
    qsizetype sent = 0;     // bytes handed to the socket
    qsizetype chunkEnd = 0; // end of the send call in progress
    bool picture = false;   // sent in blocks, a turn of the event loop between them
    bool failed = false;    // the peer is gone or the file unreadable: nothing more is sent
    bool handedOver = false;
    bool inTurns = false;
    // TLS: the hello being read, then what is read away until the peer closes.
    std::unique_ptr<HelloReader> hello;
    bool discarding = false;
    qsizetype discarded = 0;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
};

namespace
{

// Accepting more in one go would let a burst starve the timers.
constexpr int AcceptsPerEvent = 64;

bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Reads what the peer sent, at most `limit` bytes; the count read, -1 at the end of
// the stream or an error.
qsizetype readAway(int fd, qsizetype limit)
{
    char sink[4096];
    qsizetype total = 0;
    while (total < limit) {
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return -1;
    }
    return total;
}

// sendfile() to a peer that has gone raises SIGPIPE, which would end the program: it is
// held back on this thread for the call, and one that the call raised is taken away.
ssize_t sendFileQuietly(int socket, int file, off_t* offset, size_t count)
{
    sigset_t pipe, old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    const ssize_t n = ::sendfile(socket, file, offset, count);
    const int error = errno;
    if (n < 0 && error == EPIPE && !wasPending) {
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

void armAt(QTimer& timer, ReplacementServer::Clock::time_point at)
{
    const auto ms =
        std::chrono::ceil<std::chrono::milliseconds>(at - ReplacementServer::Clock::now()).count();
    timer.start(int(ms > 0 ? ms : 0));
}

} // namespace

ReplacementServer::ReplacementServer(QObject* parent) : QObject(parent)
{
    m_tls.tls = true;
    for (Listener* l : {&m_plain, &m_tls}) {
        l->retry.setSingleShot(true);
        connect(&l->retry, &QTimer::timeout, this, [l] {
            if (l->notifier)
                l->notifier->setEnabled(true);
        });
    }
    m_turnTimer.setSingleShot(true);
    connect(&m_turnTimer, &QTimer::timeout, this, &ReplacementServer::sendTurn);
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_closeTimer, &QTimer::timeout, this, &ReplacementServer::onCloseTimer);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &ReplacementServer::onDeadline);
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
    while (!m_connections.empty())
        finish(m_connections.begin()->second.get());
    delete m_closeNotifier;
    if (m_closeTimerFd >= 0)
        ::close(m_closeTimerFd);
}

void ReplacementServer::listen(quint16 port, quint16 tlsPort)
{
    listenOn(m_plain, port);
    listenOn(m_tls, tlsPort);
}

void ReplacementServer::listenOn(Listener& l, quint16 port)
{
    if (l.fd >= 0)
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
    l.fd = fd;
    l.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(l.notifier, &QSocketNotifier::activated, this, [this, &l] { onAcceptable(l); });
}

void ReplacementServer::stop()
{
    stopListener(m_plain);
    stopListener(m_tls);
}

void ReplacementServer::stopListener(Listener& l)
{
    l.retry.stop();
    delete l.notifier;
    l.notifier = nullptr;
    if (l.fd >= 0)
        ::close(l.fd);
    l.fd = -1;
}

quint16 ReplacementServer::portOf(const Listener& l)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (l.fd < 0 || ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len))
        return 0;
    return ntohs(addr.sin_port);
}

quint16 ReplacementServer::port() const
{
    return portOf(m_plain);
}

quint16 ReplacementServer::tlsPort() const
{
    return portOf(m_tls);
}

void ReplacementServer::onAcceptable(Listener& l)
{
    for (int i = 0; i < AcceptsPerEvent && l.fd >= 0; ++i) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd =
            ::accept4(l.fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (outOfResources(errno)) {
                // Try again shortly; the pending connections wait in the backlog.
                ++m_acceptPauses;
                l.notifier->setEnabled(false);
                l.retry.start(AcceptRetryDelay);
            }
            return;
        }
        // Only this machine's own browsers, and only from 127.0.0.1 exactly.
        if (peer.sin_family != AF_INET || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
            continue;
        }
        accepted(fd, l.tls);
    }
}

void ReplacementServer::accepted(int fd, bool tls)
{
    auto owned = std::make_unique<Connection>();
    Connection* c = owned.get();
    c->id = m_nextId++;
    c->fd = fd;
    c->tls = tls;
    m_connections.emplace(c->id, std::move(owned));
    addDeadline(c->id, Clock::now() + deadline);
    if (!tls) {
        startReply(c);
        return;
    }
    // An advertisement blocked, like one on the reply port; its hello is read next.
    counted();
    c->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(c->readable, &QSocketNotifier::activated, this, [this, c] {
        if (c->discarding)
            onDiscardReadable(c);
        else
            onHelloReadable(c);
    });
}

void ReplacementServer::counted()
{
    AppState& s = appState();
    if (s.AdCount < std::numeric_limits<qint32>::max())
        ++s.AdCount;
    emit adCounted();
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
    default: {
        c->picture = true;
        Picture picture;
        if (readImage(appState().ImagePath, picture)) {
            c->reply = picture.bytes;
            c->file = picture.file;
        }
        break;
    }
    }
    c->size = c->file ? qsizetype(c->file->size) : c->reply.size();
    if (c->size > LargeReply) {
        // The peer is on this machine: a small send buffer costs no speed, and a client
        // that never reads then holds little of the kernel's memory and none of its time.
        const int bytes = int(LargeReply);
        ::setsockopt(c->fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }
    // The reply is handed over: counted now, whether or not the peer ever reads it.
    const qsizetype size = c->size;
    if (size == 0) {
        replyHandedOver(c);
    } else if (c->picture && size >= BlockSize) {
        // Full blocks wait for a turn, so other connections are served in between.
        c->inTurns = true;
        m_turns.push_back(c);
        if (!m_turnTimer.isActive())
            m_turnTimer.start(0);
    } else if (sendBytes(c, size)) {
        replyHandedOver(c);
    }
    counted();
}

void ReplacementServer::sendTurn()
{
    // Only the connections waiting now; those queued again wait for the next turn.
    for (size_t n = m_turns.size(); n > 0 && !m_turns.empty(); --n) {
        Connection* c = m_turns.front();
        m_turns.pop_front();
        c->inTurns = false;
        bool full = false;
        for (int i = 0; i < BlocksPerTurn && !full && !c->failed && c->size - c->sent >= BlockSize;
             ++i)
            full = !sendBytes(c, BlockSize);
        if (full)
            continue; // the rest of the block goes when the socket takes it
        const qsizetype left = c->size - c->sent;
        if (!c->failed && left > 0 && left < BlockSize && !sendBytes(c, left))
            continue;
        if (c->failed || c->sent == c->size) {
            replyHandedOver(c);
        } else {
            c->inTurns = true;
            m_turns.push_back(c);
        }
    }
    if (!m_turns.empty())
        m_turnTimer.start(0);
}

// True when the send call is over (all taken, or the peer is gone); false when the
// socket is full and the rest waits for it to drain.
bool ReplacementServer::sendBytes(Connection* c, qsizetype length)
{
    emit sendCalled(length);
    c->chunkEnd = c->sent + length;
    if (pushBytes(c))
        return true;
    if (!c->writable) {
        c->writable = new QSocketNotifier(c->fd, QSocketNotifier::Write, this);
        connect(c->writable, &QSocketNotifier::activated, this, [this, c] { onWritable(c); });
    }
    c->writable->setEnabled(true);
    return false;
}

// Sends the rest of the send call in progress; false while the socket is full.
bool ReplacementServer::pushBytes(Connection* c)
{
    while (c->sent < c->chunkEnd) {
        ssize_t n;
        if (c->file) {
            // From the file straight to the socket; a file that cannot be read, or that
            // ends early, ends the reply.
            off_t offset = off_t(c->sent);
            n = sendFileQuietly(c->fd, c->file->fd, &offset, size_t(c->chunkEnd - c->sent));
            if (n == 0) {
                n = -1;
                errno = EIO;
            }
        } else {
            n = ::send(c->fd, c->reply.constData() + c->sent, size_t(c->chunkEnd - c->sent),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (n > 0) {
            c->sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        c->failed = true;
        break;
    }
    return true;
}

void ReplacementServer::onWritable(Connection* c)
{
    if (!pushBytes(c))
        return;
    c->writable->setEnabled(false);
    const qsizetype left = c->size - c->sent;
    if (c->failed || left == 0) {
        replyHandedOver(c);
    } else if (c->picture && left >= BlockSize) {
        c->inTurns = true;
        m_turns.push_back(c);
        if (!m_turnTimer.isActive())
            m_turnTimer.start(0);
    } else if (sendBytes(c, left)) {
        replyHandedOver(c);
    }
}

void ReplacementServer::replyHandedOver(Connection* c)
{
    c->handedOver = true;
    const bool wasEmpty = m_closing.empty();
    m_closing.emplace_back(Clock::now() + CloseDelay, c->id);
    if (wasEmpty)
        armCloseTimer();
}

void ReplacementServer::onHelloReadable(Connection* c)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            finish(c); // the client has gone before its hello ended
            return;
        }
        if (!c->hello) {
            if (buf[0] != 0x16) {
                // Not a TLS handshake record: no alert, only a clean end.
                answerHello(c, {});
                return;
            }
            c->hello = std::make_unique<HelloReader>();
        }
        if (c->hello->feed(buf, n) == HelloReader::State::Answered) {
            const QByteArray name = c->hello->serverName();
            if (!name.isEmpty()) {
                const std::string key = name.toStdString();
                auto it = m_hostNames.find(key);
                if (it != m_hostNames.end()) {
                    if (it->second < std::numeric_limits<quint32>::max())
                        ++it->second;
                } else if (m_hostNames.size() < MaxHostNames) {
                    m_hostNames.emplace(key, 1);
                }
            }
            answerHello(c, c->hello->alert());
            return;
        }
    }
}

// Sends the alert, ends our side and reads away what still comes until the peer
// closes too: closing with unread bytes would be a reset.
void ReplacementServer::answerHello(Connection* c, const QByteArray& alert)
{
    c->hello.reset();
    if (!alert.isEmpty()) {
        emit sendCalled(alert.size());
        // A few bytes on a socket that has sent nothing yet: they always fit.
        if (::send(c->fd, alert.constData(), size_t(alert.size()), MSG_NOSIGNAL | MSG_DONTWAIT) <
            0) {
            finish(c);
            return;
        }
    }
    ::shutdown(c->fd, SHUT_WR);
    c->discarding = true;
    onDiscardReadable(c);
}

void ReplacementServer::onDiscardReadable(Connection* c)
{
    const qsizetype n = readAway(c->fd, MaxDiscard - c->discarded);
    if (n < 0) {
        finish(c);
        return;
    }
    c->discarded += n;
    if (c->discarded >= MaxDiscard)
        finish(c);
}

void ReplacementServer::armCloseTimer()
{
    if (m_closing.empty())
        return;
    const Clock::time_point at = m_closing.front().first;
    if (m_closeTimerFd >= 0) {
        // steady_clock counts CLOCK_MONOTONIC here.
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        itimerspec spec{};
        spec.it_value.tv_sec = time_t(ns / 1000000000);
        spec.it_value.tv_nsec = long(ns % 1000000000);
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1; // zero would disarm it
        if (::timerfd_settime(m_closeTimerFd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0)
            return;
    }
    armAt(m_closeTimer, at);
}

void ReplacementServer::onCloseTimer()
{
    const auto now = Clock::now();
    while (!m_closing.empty() && m_closing.front().first <= now) {
        Connection* c = find(m_closing.front().second);
        m_closing.pop_front();
        if (c)
            finish(c);
    }
    armCloseTimer();
}

void ReplacementServer::addDeadline(quint64 id, Clock::time_point at)
{
    // In time order; the delay is the same for all unless it was changed meanwhile.
    auto it = m_deadlines.end();
    while (it != m_deadlines.begin() && std::prev(it)->first > at)
        --it;
    const bool first = it == m_deadlines.begin();
    m_deadlines.emplace(it, at, id);
    if (first)
        armDeadline();
}

void ReplacementServer::armDeadline()
{
    if (!m_deadlines.empty())
        armAt(m_deadlineTimer, m_deadlines.front().first);
}

void ReplacementServer::onDeadline()
{
    const auto now = Clock::now();
    while (!m_deadlines.empty() && m_deadlines.front().first <= now) {
        Connection* c = find(m_deadlines.front().second);
        m_deadlines.pop_front();
        if (!c || c->handedOver)
            continue; // closed, or closing on its own 0.1 s later
        if (c->tls && !c->discarding) {
            // A hello that never ended: refused like any other, then a while to close.
            const quint64 id = c->id;
            answerHello(c, HelloReader::handshakeFailure());
            if (find(id))
                addDeadline(id, now + deadline);
        } else {
            finish(c); // a reply not drained in time, or a peer that never closes
        }
    }
    armDeadline();
}

ReplacementServer::Connection* ReplacementServer::find(quint64 id) const
{
    const auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

void ReplacementServer::finish(Connection* c)
{
    // Unread request bytes would turn the close into a reset that can cost the peer
    // the end of the reply: read them away, then end our side after the reply.
    readAway(c->fd, MaxDiscard);
    ::shutdown(c->fd, SHUT_WR);
    delete c->writable;
    delete c->readable;
    ::close(c->fd);
    if (c->inTurns)
        m_turns.erase(std::find(m_turns.begin(), m_turns.end(), c));
    m_connections.erase(c->id);
}

} // namespace mlw
