/*
 * Tests the replacement ad server on ports the system picks. Loopback clients get the picture, a
 * colour page or the user's HTML according to ServerMode; each served connection counts an ad and
 * rebuilds the tray tip, while other peers get nothing. Blocking clients run on threads of their
 * own while QTest waits turn the event loop that runs the server, so both sides move at once. init
 * starts the server and routes its adCounted and sendCalled signals into m_tips and m_sends;
 * cleanup stops it and waits for its connections to end. Other tests cover stopping, accept
 * errors, huge and unread pictures, and the TLS port's alerts.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "core/TrayText.h"
#include "server/AdServer.h"
#include "server/Replacement.h"
#include "server/ReplacementServer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace mlw;
using Sizes = QList<qsizetype>;

namespace
{

// What one client saw; connected false with error -1 means the connect failed and nothing more was
// tried.
struct Reply {
    QByteArray bytes;
    int error = -1; // errno of the read that ended it; 0 for a clean end of stream
    bool connected = false;
    qint64 closedAfterMs = -1; // from connect to end of stream
};

// A blocking client on its own thread, while the test's event loop runs the server. It
// sends the pieces of its request a moment apart, then reads to the end of the stream.
Reply fetchOn(int fd, quint16 port, const QList<QByteArray>& request)
{
    Reply r;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A ten-second receive timeout bounds every recv, so a server that never closes ends the read
    // with an errno instead of hanging the test.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Timed from before connect, so closedAfterMs includes the connect itself.
    const auto start = std::chrono::steady_clock::now();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return r;
    }
    r.connected = true;
    // TCP_NODELAY together with the 1 ms pauses lets each piece leave on its own, so the server
    // can see the request split where the test chose.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // MSG_NOSIGNAL keeps a send to a peer that has already closed from raising SIGPIPE in the test
    // process.
    for (qsizetype i = 0; i < request.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::send(fd, request[i].constData(), size_t(request[i].size()), MSG_NOSIGNAL);
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            r.bytes.append(buf, n);
            continue;
        }
        // 0 marks a clean end of stream; a reset or the receive timeout leaves its errno.
        r.error = n == 0 ? 0 : errno;
        break;
    }
    r.closedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    ::close(fd);
    return r;
}

// A client socket bound to the address `from`.
int clientSocket(const char* from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    return fd;
}

Reply fetchBlocking(quint16 port, const char* from, const QByteArray& request)
{
    return fetchOn(clientSocket(from), port, {request});
}

// A client running on a thread of its own.
class Client
{
public:
    // The thread starts in the initializer list and uses m_reply and m_done; these are declared
    // before m_thread, so they already exist when it runs.
    Client(int fd, quint16 port, const QList<QByteArray>& request)
        : m_thread([this, fd, port, request] {
              m_reply = fetchOn(fd, port, request);
              // Set only after m_reply is written, so wait() can read m_reply after join.
              m_done = true;
          })
    {
    }
    // Joins when wait() was never called, because destroying a joinable std::thread calls
    // std::terminate.
    ~Client()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Turns the event loop until the client is done.
    Reply wait()
    {
        QElapsedTimer t;
        t.start();
        // qWait keeps the server's event loop turning; after 20 s it stops waiting, and join then
        // blocks until the client's own receive timeout ends it.
        while (!m_done && t.elapsed() < 20000)
            QTest::qWait(5);
        m_thread.join();
        return m_reply;
    }

private:
    Reply m_reply;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Runs clients while the event loop turns; returns their replies.
QList<Reply> fetchMany(int count, const char* from = "127.0.0.1",
                       const QList<QByteArray>& request = {}, quint16 port = adServerPort())
{
    // Every client is started before any is waited for, so the connections overlap; replies come
    // back in start order.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i)
        clients.push_back(std::make_unique<Client>(clientSocket(from), port, request));
    QList<Reply> replies;
    for (auto& c : clients)
        replies.append(c->wait());
    return replies;
}

// The default port is read at each call, so it follows the server's current port.
Reply fetch(const char* from = "127.0.0.1", const QList<QByteArray>& request = {},
            quint16 port = adServerPort())
{
    return fetchMany(1, from, request, port).first();
}

// The ClientHello that OpenSSL's client sends for `host`.
QByteArray clientHello(const char* host)
{
    // With memory BIOs no peer answers, so SSL_do_handshake stops after writing its first flight,
    // the ClientHello, into out.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    // A null host sends no server name, for the no host name row.
    SSL_set_tlsext_host_name(ssl, host);
    SSL_set_connect_state(ssl);
    SSL_do_handshake(ssl);
    char* bytes = nullptr;
    const long n = BIO_get_mem_data(out, &bytes);
    QByteArray hello(bytes, qsizetype(n));
    // SSL_free also frees both BIOs handed to SSL_set_bio; the bytes were copied into hello just
    // before.
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    // Clears the error left by the unfinished handshake, so it cannot show up in a later
    // ERR_peek_error.
    ERR_clear_error();
    return hello;
}

// The hello's handshake message laid out again in records of at most `size` bytes.
QList<QByteArray> inRecords(const QByteArray& hello, qsizetype size)
{
    // Drops the 5-byte record header; each new record reuses its first three bytes plus a
    // big-endian two-byte length, so a 255-byte message with size 100 becomes records of 105, 105
    // and 60 bytes.
    const QByteArray message = hello.mid(5);
    QList<QByteArray> records;
    for (qsizetype at = 0; at < message.size(); at += size) {
        const QByteArray part = message.mid(at, size);
        QByteArray record = hello.left(3);
        record += char(part.size() >> 8);
        record += char(part.size() & 0xFF);
        records.append(record + part);
    }
    return records;
}

QList<QByteArray> byteByByte(const QByteArray& bytes)
{
    QList<QByteArray> pieces;
    for (char ch : bytes)
        pieces.append(QByteArray(1, ch));
    return pieces;
}

// A fatal alert record with this description.
bool isFatalAlert(const QByteArray& bytes, int description)
{
    // Seven bytes: type 0x15, major version 3, length 2, then level 2 and the description; a
    // negative description accepts any description.
    return bytes.size() == 7 && bytes[0] == 0x15 && bytes[1] == 0x03 && bytes[3] == 0 &&
           bytes[4] == 2 && bytes[5] == 2 && (description < 0 || bytes[6] == char(description));
}

constexpr int UnrecognizedName = 112;
constexpr int HandshakeFailure = 40;
// isFatalAlert accepts every description for AnyAlert; for NoAlert, tlsHello expects an empty
// reply instead of calling it.
constexpr int AnyAlert = -1;
constexpr int NoAlert = -2;

} // namespace

class tst_Server : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void colorToHtml_data();
    void colorToHtml();
    void replies_data();
    void replies();
    void requestSentFirst();
    void otherPeerRefused();
    void concurrentConnections();
    void stopKeepsConnectionsInProgress();
    void listening();
    void resumesAfterAcceptError();
    void largePictureReadAsSent();
    void clientThatNeverReads();
    void tlsHello_data();
    void tlsHello();
    void tlsRealClient();
    void tlsCurl();

private:
    std::unique_ptr<test::TestEnvironment> m_env;
    // The tip the program shows at each counted advertisement.
    QList<QByteArray> m_tips;
    // Sizes passed to each send, as the server reports them through sendCalled.
    Sizes m_sends;
    // Holds this test's connections to the server, which outlives the test.
    std::unique_ptr<QObject> m_watch;
};

void tst_Server::initTestCase()
{
    // Never port 80 or 443 here.
    setAdServerPort(0);
    setAdServerTlsPort(0);
}

void tst_Server::init()
{
    // A fresh environment for each test holds the picture file and collects dialog messages.
    m_env = std::make_unique<test::TestEnvironment>();
    m_tips.clear();
    m_sends.clear();
    // The lambdas capture this while adServer() outlives the test object, so they are tied to
    // m_watch, and resetting it in cleanup disconnects them.
    m_watch = std::make_unique<QObject>();
    connect(&adServer(), &ReplacementServer::adCounted, m_watch.get(),
            [this] { m_tips.append(TrayText(TipBuilder::Server)); });
    connect(&adServer(), &ReplacementServer::sendCalled, m_watch.get(),
            [this](qsizetype n) { m_sends.append(n); });
    AppState& s = appState();
    s.UseServer = 1;
    s.ServerMode = 1;
    // 16777215 is 0xFFFFFF, white, which the colour page shows as #FFFFFF.
    s.BackgroundColor = 16777215;
    // With 41 ads and 2 popups beforehand, one served reply makes the tip read Ads blocked: 42.
    s.AdCount = 41;
    s.PopCount = 2;
    s.ImagePath = m_env->path("mlw_img.dat");
    StartAdServer();
    QVERIFY(adServerPort() != 0);
    QVERIFY(adServerTlsPort() != 0);
}

void tst_Server::cleanup()
{
    StopAdServer();
    // Waits until the accepted connections have ended before the environment and its picture file
    // are released.
    QTRY_COMPARE(adServerConnections(), 0);
    m_watch.reset();
    // Tests that shorten the deadline get 10 s back here.
    setAdServerDeadline(std::chrono::seconds(10));
    m_env.reset();
}

void tst_Server::colorToHtml_data()
{
    QTest::addColumn<qint32>("colour");
    QTest::addColumn<QByteArray>("html");
    // ColorToHtml writes the low byte first: 0x123456 gives 563412, so 255 is red and 0xFF0000 is
    // blue; the top byte, sign bit included, is dropped.
    QTest::newRow("red") << 255 << QByteArray("FF0000");
    QTest::newRow("blue") << 0xFF0000 << QByteArray("0000FF");
    QTest::newRow("green") << 0x00FF00 << QByteArray("00FF00");
    QTest::newRow("black") << 0 << QByteArray("000000");
    QTest::newRow("white") << 16777215 << QByteArray("FFFFFF");
    QTest::newRow("mixed") << 0x123456 << QByteArray("563412");
    QTest::newRow("high byte ignored") << 0x7F0A0B0C << QByteArray("0C0B0A");
    QTest::newRow("negative") << qint32(0xFF010203) << QByteArray("030201");
}

void tst_Server::colorToHtml()
{
    QFETCH(qint32, colour);
    QFETCH(QByteArray, html);
    QCOMPARE(ColorToHtml(colour), html);
}

void tst_Server::replies_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("imageSize"); // -1: no image file
    QTest::addColumn<Sizes>("sends");
    QTest::addColumn<QByteArray>("text"); // expected reply of modes 2 and 3
    // Picture replies go out in sends of at most 4096 bytes: 10000 is 4096 + 4096 + 1808.
    QTest::newRow("image 10000") << 1 << 10000 << Sizes{4096, 4096, 1808} << QByteArray();
    QTest::newRow("image 4097") << 1 << 4097 << Sizes{4096, 1} << QByteArray();
    QTest::newRow("image 8192") << 1 << 8192 << Sizes{4096, 4096} << QByteArray();
    QTest::newRow("image 100") << 1 << 100 << Sizes{100} << QByteArray();
    // 1220 sends of 4096 bytes plus 2880 make 5000000 bytes.
    Sizes large(1220, 4096); // past the size kept in memory
    large.append(2880);
    QTest::newRow("image 5000000, sent from the file") << 1 << 5000000 << large << QByteArray();
    // An empty or missing picture still gives a reply that is counted as an ad, with no send at
    // all.
    QTest::newRow("empty image") << 1 << 0 << Sizes{} << QByteArray();
    QTest::newRow("missing image") << 1 << -1 << Sizes{} << QByteArray();
    // Modes 0 and 7 serve the picture as mode 1 does.
    QTest::newRow("mode 0 is the image") << 0 << 5000 << Sizes{4096, 904} << QByteArray();
    QTest::newRow("mode 7 is the image") << 7 << 5000 << Sizes{4096, 904} << QByteArray();
    // The colour page and the user HTML each go out in one send of 37 and 31 bytes; the HTML gets
    // CRLF appended to its 29 bytes.
    QTest::newRow("colour page") << 2 << 5000 << Sizes{37}
                                 << QByteArray("<html><body bgcolor=#FFFFFF></html>\r\n");
    QTest::newRow("user html") << 3 << 5000 << Sizes{31}
                               << QByteArray("<p>one, two</p>\r\n<p>three</p>\r\n");
}

void tst_Server::replies()
{
    QFETCH(int, mode);
    QFETCH(int, imageSize);
    QFETCH(Sizes, sends);
    QFETCH(QByteArray, text);
    appState().ServerMode = qint16(mode);
    appState().ReplacementHtml = "<p>one, two</p>\r\n<p>three</p>";
    QByteArray image;
    // The bytes vary with position, so a reply with shifted or repeated blocks does not match.
    for (int i = 0; i < imageSize; ++i)
        image += char(i * 7 + i / 256);
    if (imageSize >= 0)
        m_env->writeFile("mlw_img.dat", image);

    const Reply r = fetch();
    QVERIFY(r.connected);
    QCOMPARE(r.error, 0);
    // Modes 2 and 3 reply with text and the others with the file's bytes.
    QCOMPARE(r.bytes, text.isEmpty() ? image : text);
    QCOMPARE(m_sends, sends);
    QCOMPARE(appState().AdCount, 42);
    QCOMPARE(m_tips,
             QList<QByteArray>{"Marlowen (enabled)\r\nAds blocked: 42\r\nPopUps blocked: 2"});
    // Closed a tenth of a second after the reply.
    QVERIFY2(r.closedAfterMs >= 95, QByteArray::number(r.closedAfterMs));
}

void tst_Server::requestSentFirst()
{
    // A request that arrives first is never read, yet the end is clean, not a reset.
    m_env->writeFile("mlw_img.dat", QByteArray(10000, 'i'));
    const QByteArray request = "GET /banner.gif HTTP/1.1\r\nHost: ads.example\r\n\r\n";
    const Reply r = fetch("127.0.0.1", {request});
    QCOMPARE(r.error, 0);
    QCOMPARE(r.bytes, QByteArray(10000, 'i'));
    QCOMPARE(appState().AdCount, 42);
}

void tst_Server::otherPeerRefused()
{
    m_env->writeFile("mlw_img.dat", QByteArray(100, 'i'));
    const Reply r = fetch("127.0.0.2");
    QVERIFY(r.connected);
    QCOMPARE(r.error, 0);
    QCOMPARE(r.bytes, QByteArray());
    QCOMPARE(appState().AdCount, 41);
    QVERIFY(m_tips.isEmpty());
    QVERIFY(m_sends.isEmpty());
}

void tst_Server::concurrentConnections()
{
    m_env->writeFile("mlw_img.dat", QByteArray(10000, 'i'));
    // Sixty clients at once each get the whole picture and are each counted, so the last tip shows
    // 41 + 60.
    const QList<Reply> replies = fetchMany(60);
    for (const Reply& r : replies) {
        QCOMPARE(r.error, 0);
        QCOMPARE(r.bytes.size(), 10000);
    }
    QCOMPARE(appState().AdCount, 41 + 60);
    QCOMPARE(m_tips.size(), 60);
    QCOMPARE(m_tips.last(),
             QByteArray("Marlowen (enabled)\r\nAds blocked: 101\r\nPopUps blocked: 2"));
}

void tst_Server::stopKeepsConnectionsInProgress()
{
    appState().ServerMode = 2;
    const quint16 port = adServerPort();
    Client client(clientSocket("127.0.0.1"), port, {});
    // Waits until the server holds the connection, so the stop comes while the connection is in
    // progress.
    QTRY_COMPARE(adServerConnections(), 1);
    StopAdServer();
    // Stopping closes the listener at once, yet the accepted client still gets its full page and
    // is counted.
    QCOMPARE(adServerPort(), quint16(0));
    const Reply r = client.wait();
    QCOMPARE(r.bytes, QByteArray("<html><body bgcolor=#FFFFFF></html>\r\n"));
    QCOMPARE(r.error, 0);
    QCOMPARE(appState().AdCount, 42);
    // Nobody listens any more.
    QVERIFY(!fetchBlocking(port, "127.0.0.1", {}).connected);
}

void tst_Server::listening()
{
    // Starting again changes nothing.
    const quint16 port = adServerPort();
    StartAdServer();
    QCOMPARE(adServerPort(), port);
    StopAdServer();
    // UseServer 0: no listening.
    appState().UseServer = 0;
    StartAdServer();
    QCOMPARE(adServerPort(), quint16(0));
    // A port that another program holds: nothing happens, nothing is reported.
    appState().UseServer = 1;
    // other takes a free port first, so the server's attempt to listen on that port fails.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    setAdServerPort(other.serverPort());
    StartAdServer();
    // The requested port goes back to 0 before the check and for the tests that follow.
    setAdServerPort(0);
    QCOMPARE(adServerPort(), quint16(0));
    QVERIFY(m_env->dialogs.messages.isEmpty());
}

void tst_Server::resumesAfterAcceptError()
{
    appState().ServerMode = 2;
    // The clients' sockets exist before the descriptors run out; the server then cannot
    // accept until they are freed, and answers the waiting connections after that.
    const quint16 port = adServerPort();
    // The client sockets are made before the limit is lowered; connecting them needs no further
    // descriptor.
    std::vector<int> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(clientSocket("127.0.0.1"));
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    // A soft limit of 256 keeps the loop below short; dup(0) repeats until the descriptor table is
    // full.
    low.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> hog;
    for (int fd; (fd = ::dup(0)) >= 0;)
        hog.push_back(fd);
    std::vector<std::unique_ptr<Client>> running;
    for (int fd : clients)
        running.push_back(std::make_unique<Client>(fd, port, QList<QByteArray>{}));
    const quint64 pauses = adServerAcceptPauses();
    // The server has hit an accept error and paused; no waiting client has been counted yet.
    QTRY_VERIFY(adServerAcceptPauses() > pauses);
    const qint32 countWhileOut = appState().AdCount;
    // Freeing the descriptors and restoring the limit lets the paused server accept all five
    // clients.
    for (int fd : hog)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    QCOMPARE(countWhileOut, 41);
    for (auto& c : running) {
        const Reply r = c->wait();
        QCOMPARE(r.error, 0);
        QCOMPARE(r.bytes, QByteArray("<html><body bgcolor=#FFFFFF></html>\r\n"));
    }
    // 41 + 5, one ad per client served after the pause.
    QCOMPARE(appState().AdCount, 46);
}

void tst_Server::largePictureReadAsSent()
{
    // A sparse picture far larger than memory: read block by block as the client takes
    // it, never whole.
    QFile image(m_env->path("mlw_img.dat"));
    QVERIFY(image.open(QIODevice::WriteOnly));
    // resize leaves a 40 GiB file with nothing written, which reads back as zeros.
    QVERIFY(image.resize(qint64(40) << 30));
    image.close();
    const int fd = clientSocket("127.0.0.1");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(adServerPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    QByteArray got;
    char buf[65536];
    // Each time QTRY polls, the lambda drains the socket without blocking, until 1 MiB has arrived
    // or 60 s have passed.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (ssize_t n;
                                      (n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                                     got.append(buf, n);
                                 return got.size() >= (1 << 20);
                             }()),
                             60000);
    ::close(fd);
    // Every byte is zero, as the unwritten file reads.
    QVERIFY(got.count('\0') == got.size());
    QCOMPARE(appState().AdCount, 42);
    // The connection ends when the client has gone.
    QTRY_COMPARE(adServerConnections(), 0);
}

void tst_Server::clientThatNeverReads()
{
    // A picture larger than the sockets hold: the reply cannot drain.
    m_env->writeFile("mlw_img.dat", QByteArray(8 << 20, 'i'));
    // A 300 ms deadline for the connection that never reads.
    setAdServerDeadline(std::chrono::milliseconds(300));
    const int idle = clientSocket("127.0.0.1");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(adServerPort());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(idle, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Counted when the reply is handed over, whether or not it is ever read.
    QTRY_COMPARE(appState().AdCount, 42);
    QCOMPARE(m_tips.size(), 1);
    // A client that reads is served in full meanwhile; the idle one is closed at its
    // deadline.
    setAdServerDeadline(std::chrono::seconds(10));
    // The reading client gets all 8 MiB while the idle one is still pending; connections then
    // reach 0 before the test closes idle, so the server closed that connection itself.
    const Reply r = fetch();
    QCOMPARE(r.error, 0);
    QCOMPARE(r.bytes.size(), 8 << 20);
    QCOMPARE(appState().AdCount, 43);
    QTRY_COMPARE(adServerConnections(), 0);
    ::close(idle);
}

void tst_Server::tlsHello_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("alert"); // description, AnyAlert, or NoAlert: nothing sent
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("deadlineMs");
    // The name is in mixed case; the server counts it under ads.example.com.
    const QByteArray hello = clientHello("Ads.Example.com");
    QTest::newRow("whole hello") << QList<QByteArray>{hello} << UnrecognizedName
                                 << QByteArray("ads.example.com") << 10000;
    QTest::newRow("a byte at a time")
        << byteByByte(hello) << UnrecognizedName << QByteArray("ads.example.com") << 10000;
    QTest::newRow("split across records")
        << inRecords(hello, 100) << UnrecognizedName << QByteArray("ads.example.com") << 10000;
    const QByteArray records = inRecords(hello, 100).join();
    // The first record from inRecords is 105 bytes, so cutting at 150 splits the body of the
    // second record.
    QTest::newRow("records cut mid-record")
        << QList<QByteArray>{records.left(150), records.mid(150)} << UnrecognizedName
        << QByteArray("ads.example.com") << 10000;
    // Without a server name the server answers with handshake_failure.
    QTest::newRow("no host name") << QList<QByteArray>{clientHello(nullptr)} << HandshakeFailure
                                  << QByteArray() << 10000;
    // Plain HTTP on the TLS port gets no bytes but a clean close.
    QTest::newRow("not TLS")
        << QList<QByteArray>{"GET /ad.gif HTTP/1.1\r\nHost: ads.example.com\r\n\r\n"} << NoAlert
        << QByteArray() << 10000;
    // A handshake record that says its message goes on for 1 MB.
    QByteArray huge = QByteArray::fromHex("16030140000100f000");
    huge += QByteArray(0x4000 - 4, 'x');
    QList<QByteArray> oversized{huge};
    // Three more full records of filler keep feeding the message the first record announced.
    for (int i = 0; i < 3; ++i)
        oversized.append(QByteArray::fromHex("1603014000") + QByteArray(0x4000, 'x'));
    QTest::newRow("oversized hello") << oversized << AnyAlert << QByteArray() << 10000;
    // Half a hello with a 300 ms deadline: the server gives up and sends handshake_failure.
    QTest::newRow("never finished") << QList<QByteArray>{hello.left(hello.size() / 2)}
                                    << HandshakeFailure << QByteArray() << 300;
}

void tst_Server::tlsHello()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, alert);
    QFETCH(QByteArray, host);
    QFETCH(int, deadlineMs);
    setAdServerDeadline(std::chrono::milliseconds(deadlineMs));
    // The host's count before the connection, so the check below sees exactly one more.
    const quint32 asked = host.isEmpty() ? 0 : adServerHostNameCount(host);
    const Reply r = fetch("127.0.0.1", pieces, adServerTlsPort());
    QVERIFY(r.connected);
    // Never a reset: the alert, then a clean end of the stream.
    QCOMPARE(r.error, 0);
    if (alert == NoAlert)
        QCOMPARE(r.bytes, QByteArray());
    else
        QVERIFY2(isFatalAlert(r.bytes, alert), r.bytes.toHex().constData());
    // Every row, the non-TLS one included, is counted as one ad with one tip.
    QCOMPARE(appState().AdCount, 42);
    QCOMPARE(m_tips,
             QList<QByteArray>{"Marlowen (enabled)\r\nAds blocked: 42\r\nPopUps blocked: 2"});
    if (!host.isEmpty())
        QCOMPARE(adServerHostNameCount(host), asked + 1);
    // The server ends the connection on its own before the test finishes.
    QTRY_COMPARE(adServerConnections(), 0);
}

void tst_Server::tlsRealClient()
{
    // OpenSSL's client as a browser uses it: it fails at once on the alert, and the
    // connection then ends cleanly. A second address is refused without a byte.
    const quint16 port = adServerTlsPort();
    struct Outcome {
        int sslError = 0;
        unsigned long reason = 0;
        ssize_t after = -1;
        int afterErrno = 0;
    } outcome;
    std::atomic<bool> done{false};
    std::thread client([&] {
        const int fd = clientSocket("127.0.0.1");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            SSL_set_tlsext_host_name(ssl, "pagead.example.net");
            const int result = SSL_connect(ssl);
            // The handshake ends on the received alert as SSL_ERROR_SSL; the reason is peeked
            // before the error queue is cleared.
            outcome.sslError = SSL_get_error(ssl, result);
            outcome.reason = ERR_GET_REASON(ERR_peek_error());
            ERR_clear_error();
            char byte;
            // One more recv after the failure: 0 means the server ended the stream cleanly and did
            // not reset it.
            outcome.after = ::recv(fd, &byte, 1, 0);
            outcome.afterErrno = errno;
            SSL_free(ssl);
            SSL_CTX_free(ctx);
        }
        ::close(fd);
        done = true;
    });
    // outcome is written only by the thread and read here after join, so it needs no atomic.
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    client.join();
    QCOMPARE(outcome.sslError, SSL_ERROR_SSL);
    QCOMPARE(outcome.reason, (unsigned long)SSL_R_TLSV1_UNRECOGNIZED_NAME);
    QCOMPARE(outcome.after, ssize_t(0));
    QCOMPARE(appState().AdCount, 42);
    QCOMPARE(adServerHostNameCount("pagead.example.net"), 1u);

    const Reply other = fetch("127.0.0.2", {clientHello("pagead.example.net")}, port);
    QVERIFY(other.connected);
    QCOMPARE(other.error, 0);
    QCOMPARE(other.bytes, QByteArray());
    QCOMPARE(appState().AdCount, 42);
    QCOMPARE(m_tips.size(), 1);
}

void tst_Server::tlsCurl()
{
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty())
        QSKIP("curl is not installed");
    const QString port = QString::number(adServerTlsPort());
    QProcess p;
    // --resolve maps the name to loopback, so curl sends ads.example.org as the server name.
    p.start(curl,
            {"--silent", "--show-error", "--resolve", "ads.example.org:" + port + ":127.0.0.1",
             "https://ads.example.org:" + port + "/banner.gif"});
    QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000);
    // 35: the TLS handshake failed, on the server's alert.
    QCOMPARE(p.exitCode(), 35);
    const QByteArray error = p.readAllStandardError();
    QVERIFY2(error.contains("unrecognized name"), error.constData());
    QCOMPARE(appState().AdCount, 42);
    // The one handshake counts once for ads.example.org.
    QCOMPARE(adServerHostNameCount("ads.example.org"), 1u);
}

QTEST_MAIN(tst_Server)
#include "tst_server.moc"
