// A single-threaded epoll load client: keeps C connections in flight against a TCP
// server, optionally sends a request, reads every reply to the end of the stream, checks
// its size, and reports connections per second and latency percentiles.
//
// loadclient --port P [--conns C] [--seconds S] [--request] [--tls] [--idle I] [--expect N]
//   --tls        the request is a real TLS ClientHello (OpenSSL's, for ads.example)
//   --idle I     I more connections that never read; at the end they are checked for
//                being closed by the server
//   --expect N   every reply must be N bytes; -1 takes the size of the first reply
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Per-connection state, kept in a table indexed by the socket's descriptor. An fd of -1 marks a
// free slot, so events still reported for a closed descriptor are skipped. start is taken when the
// socket opens, so latency covers the connect, the request and the whole reply; bytes adds up
// every recv; requested keeps the payload from being sent twice.
struct Conn {
    int fd = -1;
    Clock::time_point start;
    long bytes = 0;
    bool requested = false;
};

const char Request[] = "GET /ad/banner.gif HTTP/1.0\r\nHost: ads.example\r\n\r\n";

// Produces the bytes a TLS client sends first. The handshake runs against memory BIOs: it writes
// the ClientHello, with the server name, into the output BIO and then stops, because the input BIO
// holds no server reply. The bytes are copied into the string before the SSL object, which owns
// both BIOs, is freed.
std::string clientHello()
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), out);
    SSL_set_tlsext_host_name(ssl, "ads.example");
    SSL_set_connect_state(ssl);
    SSL_do_handshake(ssl);
    char* bytes = nullptr;
    const long n = BIO_get_mem_data(out, &bytes);
    std::string hello(bytes, size_t(n));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return hello;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0, conns = 1;
    double seconds = 3;
    bool request = false;
    long expect = -1;
    int idle = 0;
    std::string payload = Request;
    // A flag that needs a value is ignored when it comes last, and unknown arguments are ignored
    // too.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (a == "--conns" && i + 1 < argc)
            conns = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--request")
            request = true;
        else if (a == "--tls")
            request = true, payload = clientHello();
        else if (a == "--idle" && i + 1 < argc)
            idle = std::atoi(argv[++i]);
        else if (a == "--expect" && i + 1 < argc)
            expect = std::atol(argv[++i]);
    }
    if (port <= 0) {
        std::fprintf(stderr, "usage: loadclient --port P [--conns C] [--seconds S] "
                             "[--request] [--expect N]\n");
        return 2;
    }
    // Raises the descriptor limit to its hard maximum, since every measured connection and every
    // idler takes one descriptor.
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    const int ep = epoll_create1(EPOLL_CLOEXEC);
    // Sized by the raised limit, and the kernel only hands out descriptors below that limit, so
    // every fd is a valid index.
    std::vector<Conn> table(size_t(rl.rlim_cur));
    std::vector<uint32_t> latencyUs;
    latencyUs.reserve(1 << 20);
    long done = 0, errors = 0, resets = 0, wrong = 0, connectErrors = 0;
    int inFlight = 0;
    bool stopping = false;

    // Opens one non-blocking connection. EINPROGRESS is the normal result; completion shows up
    // later as EPOLLOUT when a request is to be sent, or as readable data. Only connections that
    // reach epoll are counted in inFlight.
    auto open = [&]() -> bool {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        Conn& c = table[size_t(fd)];
        c = Conn{fd, Clock::now(), 0, false};
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
            errno != EINPROGRESS) {
            ++connectErrors;
            close(fd);
            return false;
        }
        epoll_event ev{};
        ev.events = EPOLLIN | (request ? EPOLLOUT : 0u) | EPOLLRDHUP;
        ev.data.fd = fd;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
        ++inFlight;
        return true;
    };
    // Records a connection's outcome and frees its slot. With --expect -1 the first successful
    // reply fixes the expected size, for example 43 bytes, and every later reply of another size
    // counts as wrong. Failed connections add no latency sample.
    auto finish = [&](Conn& c, bool failed, bool reset) {
        if (failed) {
            ++errors;
            resets += reset;
        } else {
            if (expect < 0)
                expect = c.bytes;
            if (c.bytes != expect)
                ++wrong;
            latencyUs.push_back(uint32_t(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.start)
                    .count()));
            ++done;
        }
        close(c.fd); // closes our side after the server's end: never a reset
        c.fd = -1;
        --inFlight;
    };

    // Idle connections are opened before timing starts and never enter epoll, so the loop never
    // touches them; they are examined only at the end.
    std::vector<int> idlers;
    for (int i = 0; i < idle; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
            errno != EINPROGRESS) {
            ++connectErrors;
            close(fd);
            continue;
        }
        idlers.push_back(fd);
    }

    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    for (int i = 0; i < conns; ++i)
        open();
    std::vector<epoll_event> events(1024);
    char buf[65536];
    // Runs until every measured connection has finished. After the deadline no replacements are
    // opened, so inFlight drains to zero. The one-second timeout lets the deadline be noticed even
    // when no events arrive.
    while (inFlight > 0) {
        const int n = epoll_wait(ep, events.data(), int(events.size()), 1000);
        if (n < 0 && errno == EINTR)
            continue;
        if (!stopping && Clock::now() >= end)
            stopping = true;
        for (int i = 0; i < n; ++i) {
            Conn& c = table[size_t(events[i].data.fd)];
            if (c.fd < 0)
                continue;
            // The first EPOLLOUT means the connect has completed. The payload is sent once, and
            // EPOLLOUT is then dropped so that a writable socket does not keep waking the loop.
            if ((events[i].events & EPOLLOUT) && !c.requested) {
                c.requested = true;
                send(c.fd, payload.data(), payload.size(), MSG_NOSIGNAL);
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLRDHUP;
                ev.data.fd = c.fd;
                epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
            }
            if (!(events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
                continue;
            // Drains the socket until it would block. r == 0 is the server's end of stream, which
            // completes the connection; EAGAIN or EINTR leaves the connection for its next event.
            for (;;) {
                const ssize_t r = recv(c.fd, buf, sizeof buf, 0);
                if (r > 0) {
                    c.bytes += r;
                    continue;
                }
                if (r == 0) {
                    finish(c, false, false);
                    if (!stopping)
                        open();
                } else if (errno != EAGAIN && errno != EINTR) {
                    finish(c, true, errno == ECONNRESET);
                    if (!stopping)
                        open();
                }
                break;
            }
        }
        // Gives up only when a whole second passes with no events more than 20 seconds after the
        // deadline. Connections still open are then reported as stuck.
        if (n == 0 && stopping && Clock::now() > end + std::chrono::seconds(20))
            break; // the server stopped answering
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    // Each idle connection: closed by the server (its reply then the end of the stream
    // are waiting), reset, or still open.
    long idleClosed = 0, idleReset = 0, idleOpen = 0;
    // Non-blocking reads tell the outcomes apart: data followed by end of stream counts as closed,
    // ECONNRESET as reset, and would-block or any other error as still open.
    for (int fd : idlers) {
        for (;;) {
            const ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (r > 0)
                continue;
            if (r == 0)
                ++idleClosed;
            else if (errno == ECONNRESET)
                ++idleReset;
            else
                ++idleOpen;
            break;
        }
        close(fd);
    }
    std::sort(latencyUs.begin(), latencyUs.end());
    // Nearest rank on the sorted samples: with 1000 samples, p = 0.99 gives index 989, and p = 1.0
    // gives the maximum. Microseconds are divided by 1e3 to give milliseconds.
    auto pct = [&](double p) {
        return latencyUs.empty() ? 0.0 : latencyUs[size_t(p * double(latencyUs.size() - 1))] / 1e3;
    };
    // bytes reports the expected reply size, and stuck the connections left in flight.
    std::printf("conns=%d done=%ld rate=%.0f/s errors=%ld resets=%ld wrong=%ld connect_errors=%ld "
                "stuck=%d bytes=%ld p50=%.1fms p90=%.1fms p99=%.1fms max=%.1fms idle=%d "
                "idle_closed=%ld idle_reset=%ld idle_open=%ld\n",
                conns, done, double(done) / elapsed, errors, resets, wrong, connectErrors, inFlight,
                expect, pct(0.5), pct(0.9), pct(0.99), pct(1.0), int(idlers.size()), idleClosed,
                idleReset, idleOpen);
    // Exits non-zero when any connection failed, any reply had the wrong size, or any connection
    // was stuck; the idle results do not affect the exit code.
    return errors || wrong || inFlight ? 1 : 0;
}
