#include "Fakes.h"
#include "app/core/AppState.h"
#include "app/core/Hooks.h"
#include "server/AdServer.h"
#include "server/Replacement.h"

#include <QFile>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mlw;
using Sizes = QList<qsizetype>;

namespace
{

struct Reply {
    QByteArray bytes;
    int error = -1; // errno of the read that ended it; 0 for a clean end of stream
    bool connected = false;
    qint64 closedAfterMs = -1; // from connect to end of stream
};

// A blocking client on its own thread, while the test's event loop runs the server.
Reply fetchBlocking(quint16 port, const char* from, const QByteArray& request)
{
    Reply r;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const auto start = std::chrono::steady_clock::now();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return r;
    }
    r.connected = true;
    if (!request.isEmpty())
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            r.bytes.append(buf, n);
            continue;
        }
        r.error = n == 0 ? 0 : errno;
        break;
    }
    r.closedAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    ::close(fd);
    return r;
}

// Runs clients while the event loop turns; returns their replies.
QList<Reply> fetchMany(int count, const char* from = "127.0.0.1", const QByteArray& request = {})
{
    const quint16 port = adServerPort();
    std::vector<std::future<Reply>> futures;
    for (int i = 0; i < count; ++i)
        futures.push_back(std::async(std::launch::async, fetchBlocking, port, from, request));
    QList<Reply> replies;
    for (auto& f : futures) {
        QElapsedTimer t;
        t.start();
        while (f.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               t.elapsed() < 20000)
            QTest::qWait(5);
        replies.append(f.get());
    }
    return replies;
}

Reply fetch(const char* from = "127.0.0.1", const QByteArray& request = {})
{
    return fetchMany(1, from, request).first();
}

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

private:
    std::unique_ptr<test::TestEnvironment> m_env;
    QList<QByteArray> m_tips;
    Sizes m_sends;
};

void tst_Server::initTestCase()
{
    // Never port 80 here.
    setAdServerPort(0);
}

void tst_Server::init()
{
    m_env = std::make_unique<test::TestEnvironment>();
    m_tips.clear();
    m_sends.clear();
    hooks().trayModifyTip = [this](const QByteArray& tip) { m_tips.append(tip); };
    setAdServerSendObserver([this](qsizetype n) { m_sends.append(n); });
    AppState& s = appState();
    s.UseServer = 1;
    s.ServerMode = 1;
    s.BackgroundColor = 16777215;
    s.AdCount = 41;
    s.PopCount = 2;
    s.ImagePath = m_env->path("mlw_img.dat");
    StartAdServer();
    QVERIFY(adServerPort() != 0);
}

void tst_Server::cleanup()
{
    StopAdServer();
    QTRY_COMPARE(adServerConnections(), 0);
    setAdServerSendObserver(nullptr);
    m_env.reset();
}

void tst_Server::colorToHtml_data()
{
    QTest::addColumn<qint32>("colour");
    QTest::addColumn<QByteArray>("html");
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
    QTest::newRow("image 10000") << 1 << 10000 << Sizes{4096, 4096, 1808} << QByteArray();
    QTest::newRow("image 4097") << 1 << 4097 << Sizes{4096, 1} << QByteArray();
    QTest::newRow("image 8192") << 1 << 8192 << Sizes{4096, 4096} << QByteArray();
    QTest::newRow("image 100") << 1 << 100 << Sizes{100} << QByteArray();
    QTest::newRow("empty image") << 1 << 0 << Sizes{} << QByteArray();
    QTest::newRow("missing image") << 1 << -1 << Sizes{} << QByteArray();
    QTest::newRow("mode 0 is the image") << 0 << 5000 << Sizes{4096, 904} << QByteArray();
    QTest::newRow("mode 7 is the image") << 7 << 5000 << Sizes{4096, 904} << QByteArray();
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
    for (int i = 0; i < imageSize; ++i)
        image += char(i * 7 + i / 256);
    if (imageSize >= 0)
        m_env->writeFile("mlw_img.dat", image);

    const Reply r = fetch();
    QVERIFY(r.connected);
    QCOMPARE(r.error, 0);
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
    const Reply r = fetch("127.0.0.1", request);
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
    const QList<Reply> replies = fetchMany(60);
    for (const Reply& r : replies) {
        QCOMPARE(r.error, 0);
        QCOMPARE(r.bytes.size(), 10000);
        // Nobody waits for the others to end.
        QVERIFY2(r.closedAfterMs < 2000, QByteArray::number(r.closedAfterMs));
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
    auto f = std::async(std::launch::async, fetchBlocking, port, "127.0.0.1", QByteArray());
    QTRY_COMPARE(adServerConnections(), 1);
    StopAdServer();
    QCOMPARE(adServerPort(), quint16(0));
    QTRY_VERIFY(f.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
    const Reply r = f.get();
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
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    setAdServerPort(other.serverPort());
    StartAdServer();
    setAdServerPort(0);
    QCOMPARE(adServerPort(), quint16(0));
    QVERIFY(m_env->dialogs.messages.isEmpty());
}

void tst_Server::resumesAfterAcceptError()
{
    appState().ServerMode = 2;
    // Run out of descriptors, then free them: the waiting connections are answered.
    std::vector<int> hog;
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (;;) {
        const int fd = ::dup(0);
        if (fd < 0)
            break;
        hog.push_back(fd);
    }
    const quint16 port = adServerPort();
    const pid_t child = ::fork();
    if (child == 0) {
        for (int fd : hog)
            ::close(fd);
        int good = 0;
        for (int i = 0; i < 5; ++i) {
            const Reply r = fetchBlocking(port, "127.0.0.1", {});
            good += r.error == 0 && r.bytes == "<html><body bgcolor=#FFFFFF></html>\r\n";
        }
        ::_exit(good == 5 ? 0 : 1);
    }
    QTest::qWait(300);
    QCOMPARE(appState().AdCount, 41); // nothing could be accepted yet
    for (int fd : hog)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    int status = -1;
    bool reaped = false;
    QTRY_VERIFY_WITH_TIMEOUT(reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child),
                             20000);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(appState().AdCount, 46);
}

QTEST_MAIN(tst_Server)
#include "tst_server.moc"
