/*
 * Tests "Update hosts..." end to end, with the real curl download reaching loopback servers.
 * initTestCase starts one http.server for the project's data folder, and it serves every test.
 * init builds a fresh fake environment, sets tight download limits, writes an old block list and
 * records each status the wait window shows together with the Busy flag at that moment. runUpdate
 * sets the server host, runs UpdateBlockList and checks the shared postconditions. The cases check
 * the saved bytes, the status sequence, the dialogs and the registry on success, on first run and
 * on each kind of failure.
 */
#include "Fakes.h"
#include "LocalServers.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "hosts/BlockList.h"
#include "online/BlockListUpdate.h"
#include "online/OnlineSettings.h"
#include "online/WaitWindow.h"
#include "online/frmUpdate.h"
#include "platform/UrlDownloadCurl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mlw;
using namespace mlw::test;

// "Update hosts..." with the real download against servers on loopback.
class tst_BlockListUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void successWithProtectionOff();
    void wholeUrlWins();
    void firstRunAsksForRestart();
    void realLfList();
    void failure_data();
    void failure();

private:
    // Runs the update against `host`, recording the status texts and the result.
    void runUpdate(const QByteArray& host);

    // Started once in initTestCase and kept for all tests; tests that need other content start
    // their own ServerProcess.
    ServerProcess m_http; // serves the project's data/ folder
    QByteArray m_served;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<platform::IUrlDownload> m_download;
    QStringList m_statuses;
    QList<bool> m_busyAtStatus;
    UpdateResult m_result = UpdateResult::Failed;
    // The status lambda captures this, so cleanup resets this object first, which disconnects the
    // lambda.
    std::unique_ptr<QObject> m_watch; // holds the connection to the wait window's signals
};

namespace
{
// The list in place before each update; each failure must leave it byte for byte.
const QByteArray OldList = "# old list\r\n\r\n\r\n127.0.0.1 old.example\r\n";
const QString ErrorText = QStringLiteral(
    "There was an error updating the hosts. Please ensure that your internet connection is up "
    "and running.");
} // namespace

void tst_BlockListUpdate::initTestCase()
{
    // Tells curl to bypass any proxy so it connects straight to the loopback servers.
    qputenv("no_proxy", "*");
    qputenv("NO_PROXY", "*");
    const QString data = QStringLiteral(MLW_SOURCE_DIR "/data");
    QFile served(data + QStringLiteral("/mlw_data/hosts.dat"));
    QVERIFY(served.open(QIODevice::ReadOnly));
    m_served = served.readAll();
    // Checks that the served file is the expected default list before any test compares against
    // it.
    QVERIFY(m_served.startsWith("# AdAway default\r\n"));
    QVERIFY(m_http.startHttpServer(data));
}

void tst_BlockListUpdate::init()
{
    m_env = std::make_unique<TestEnvironment>();
    platform::DownloadLimits limits;
    // A 1 s connect limit, a 1.5 s total limit and a 1,048,576-byte cap, which the "silent" and
    // "stream:2000000" failure rows depend on: 2,000,000 bytes is over the cap.
    limits.connectTimeoutMs = 1000;
    limits.totalTimeoutMs = 1500;
    limits.maxBytes = 1 << 20;
    m_download = platform::makeUrlDownload(limits);
    // The service holds a raw pointer; m_download owns the download object and is replaced at each
    // init.
    services().download = m_download.get();

    // The settings key exists from the first start on.
    m_env->registry.make("Software\\Marlowen");
    appState().BlockListPath = m_env->path(QStringLiteral("mlw_hosts.dat"));
    m_env->writeFile(QStringLiteral("mlw_hosts.dat"), OldList);

    m_statuses.clear();
    m_busyAtStatus.clear();
    m_result = UpdateResult::Failed;
    m_watch = std::make_unique<QObject>();
    // Busy is read as each status is shown, so the tests can require it to be true during the
    // whole update.
    connect(&waitSignals(), &WaitSignals::statusShown, m_watch.get(), [this](const QString& text) {
        m_statuses << text;
        m_busyAtStatus << appState().Busy;
    });
}

void tst_BlockListUpdate::cleanup()
{
    // Disconnects first so teardown records no status, then resets the online settings, then drops
    // the environment.
    m_watch.reset();
    resetOnlineSettings();
    m_env.reset();
}

void tst_BlockListUpdate::runUpdate(const QByteArray& host)
{
    onlineSettings().updateServerHost = host;
    // With the URL cleared, blockListUrl is built from the host alone.
    onlineSettings().updateUrl.clear(); // whatever the build set
    m_result = UpdateBlockList();
    QVERIFY(!appState().Busy);
    QVERIFY(!updateWindowLoaded());
    QCOMPARE(m_env->download.urls.size(), 0); // the real download was used
}

void tst_BlockListUpdate::successWithProtectionOff()
{
    runUpdate("127.0.0.1:" + QByteArray::number(m_http.port()));
    QCOMPARE(blockListUrl(),
             "http://127.0.0.1:" + QByteArray::number(m_http.port()) + "/mlw_data/hosts.dat");
    QCOMPARE(m_env->readFile(QStringLiteral("mlw_hosts.dat")), m_served);
    QCOMPARE(m_statuses, QStringList({QStringLiteral("Locating update server..."),
                                      QStringLiteral("Saving hosts...")}));
    QCOMPARE(m_busyAtStatus, QList<bool>({true, true}));
    QCOMPARE(m_result, UpdateResult::Updated);
    QVERIFY(m_env->dialogs.messages.isEmpty());
    // Without FirstRun, a successful update stores no Enabled value.
    QVERIFY(!m_env->registry.hasValue("Software\\Marlowen", "Enabled"));
}

// A build that names the whole URL (a list served elsewhere, under another path)
// fetches from there; the host setting is then not used.
void tst_BlockListUpdate::wholeUrlWins()
{
    // Port 9 is never contacted, since the whole URL below takes precedence over the host.
    onlineSettings().updateServerHost = "127.0.0.1:9";
    onlineSettings().updateUrl =
        "http://127.0.0.1:" + QByteArray::number(m_http.port()) + "/mlw_img.dat";
    QCOMPARE(blockListUrl(), onlineSettings().updateUrl);
    UpdateBlockList();
    QFile image(QStringLiteral(MLW_SOURCE_DIR "/data/mlw_img.dat"));
    QVERIFY(image.open(QIODevice::ReadOnly));
    QCOMPARE(m_env->readFile(QStringLiteral("mlw_hosts.dat")), image.readAll());
    QVERIFY(m_env->dialogs.messages.isEmpty());
}

void tst_BlockListUpdate::firstRunAsksForRestart()
{
    // FirstRun turns a successful update into RestartNeeded, with a message and a stored Enabled
    // value.
    appState().FirstRun = true;
    runUpdate("127.0.0.1:" + QByteArray::number(m_http.port()));
    QCOMPARE(m_env->readFile(QStringLiteral("mlw_hosts.dat")), m_served);
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    const auto& message = m_env->dialogs.messages.first();
    QCOMPARE(message.text,
             QStringLiteral("Marlowen needs to be restarted for certain features to take effect."
                            "\r\nThis restart will only happen once, if you update your hosts "
                            "file in the future, Marlowen will NOT require a restart."));
    QCOMPARE(message.icon, MsgIcon::Information);
    QCOMPARE(message.title, QStringLiteral("Marlowen"));
    // Enabled is stored before the caller ends the program.
    QCOMPARE(m_result, UpdateResult::RestartNeeded);
    QCOMPARE(m_env->registry.stringValue("Software\\Marlowen", "Enabled"), QByteArray("True"));
    // Reads the raw value back through the registry calls to check it is stored as a string type,
    // then that no handle, the update's included, is left open.
    std::uint32_t type = 0;
    QByteArray data;
    platform::Hkey key = 0;
    QCOMPARE(m_env->registry.openKey(platform::HKEY_CURRENT_USER, "Software\\Marlowen",
                                     platform::access::KeyRead, &key),
             platform::status::Success);
    std::uint32_t size = 0;
    QCOMPARE(m_env->registry.queryValue(key, "Enabled", &type, &data, 64, &size),
             platform::status::Success);
    m_env->registry.closeKey(key);
    QCOMPARE(type, platform::regtype::Sz);
    QCOMPARE(m_env->registry.openHandles(), 0);
}

void tst_BlockListUpdate::realLfList()
{
    // The published list as a server sends it, LF line ends: every host reaches the editor.
    QFile sample(qEnvironmentVariable("MLW_TEST_DATA") + "/ad-hosts-sample.txt");
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray published = sample.readAll();
    QVERIFY(published.contains("\n127.0.0.1 analytics.163.com\n"));
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("mlw_data"));
    QFile served(root.filePath("mlw_data/hosts.dat"));
    QVERIFY(served.open(QIODevice::WriteOnly));
    served.write(published);
    served.close();
    // Started locally because this list must be served from its own temporary root.
    ServerProcess http;
    QVERIFY(http.startHttpServer(root.path()));
    runUpdate("127.0.0.1:" + QByteArray::number(http.port()));
    QCOMPARE(m_env->readFile(QStringLiteral("mlw_hosts.dat")), published);
    const QList<QByteArray> entries = ReadBlockList();
    // Counts taken from the sample file: all 6540 hosts are read, from the first entry to the
    // last.
    QCOMPARE(entries.size(), 6540);
    QCOMPARE(entries.first(), QByteArray("analytics.163.com"));
    QCOMPARE(entries.last(), QByteArray("log-collector.svctr.zynga.com"));
}

void tst_BlockListUpdate::failure_data()
{
    QTest::addColumn<QString>("server"); // http_peer.py mode, "missing": 404, "none": refused
    QTest::newRow("404") << "missing";
    QTest::newRow("connection refused") << "none";
    // Relies on the 1.5 s total limit set in init.
    QTest::newRow("server never answers") << "silent";
    // 2,000,000 bytes against the 1,048,576-byte cap set in init.
    QTest::newRow("body over the cap") << "stream:2000000";
}

void tst_BlockListUpdate::failure()
{
    QFETCH(QString, server);
    QTemporaryDir empty;
    ServerProcess peer;
    quint16 port = 0;
    if (server == QLatin1String("missing")) {
        // http.server on an empty folder answers 404 for the list's path.
        QVERIFY(peer.startHttpServer(empty.path()));
        port = peer.port();
    } else if (server == QLatin1String("none")) {
        // A port nothing listens on, so the connection is refused.
        port = unusedPort();
    } else {
        QVERIFY(peer.startHttpPeer(server));
        port = peer.port();
    }
    // FirstRun is set so the checks below show a failed update neither asks for a restart nor
    // stores Enabled.
    appState().FirstRun = true;

    runUpdate("127.0.0.1:" + QByteArray::number(port));

    QCOMPARE(m_env->readFile(QStringLiteral("mlw_hosts.dat")), OldList);
    QCOMPARE(m_statuses, QStringList({QStringLiteral("Locating update server..."),
                                      QStringLiteral("Error updating hosts...")}));
    QCOMPARE(m_busyAtStatus, QList<bool>({true, true}));
    QCOMPARE(m_env->dialogs.messages.size(), 1);
    QCOMPARE(m_env->dialogs.messages.first().text, ErrorText);
    QCOMPARE(m_env->dialogs.messages.first().icon, MsgIcon::Error);
    // Protection, the stored state and the program are left alone.
    QCOMPARE(m_result, UpdateResult::Failed);
    QVERIFY(!m_env->registry.hasValue("Software\\Marlowen", "Enabled"));
    // Only the old list is in the program folder, so no partial or temporary download file is left
    // behind.
    QCOMPARE(QDir(m_env->programDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("mlw_hosts.dat")});
}

QTEST_MAIN(tst_BlockListUpdate)
#include "tst_blocklistupdate.moc"
