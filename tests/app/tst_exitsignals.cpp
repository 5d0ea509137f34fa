#include "app/ExitSignals.h"

#include <QProcess>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

using namespace mlw;

namespace
{

// The neutral form keeps the machine's own lines of the backup below the marker.
const QByteArray Neutral = "# Marlowen\r\n127.0.0.1 localhost\r\n"
                           "# Marlowen: the lines below are this machine's own and are kept\r\n"
                           "# the user's own\r\n";
const QByteArray Original = "127.0.0.1 localhost\r\n# the user's own\r\n";
const QByteArray Protected = "127.0.0.1 ads.example\r\n\r\n127.0.0.1 localhost\r\n";

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class tst_ExitSignals : public QObject
{
    Q_OBJECT
private slots:
    void signalsEndThroughTheEventLoop();
    void sessionEndsOnlyWhenItReallyEnds();
    void endsAsDecided_data();
    void endsAsDecided();
};

void tst_ExitSignals::signalsEndThroughTheEventLoop()
{
    int ends = 0;
    QObject owner;
    QVERIFY(installExitSignals(&owner, [&] { ++ends; }));
    QVERIFY(!installExitSignals(&owner, [] {})); // once per process

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const int before = ends;
        ::raise(sig);
        // Nothing runs inside the handler: the ending waits for the event loop.
        QCOMPARE(ends, before);
        QTRY_COMPARE(ends, before + 1);
    }
}

// A request to save data may still be cancelled by another program: the process
// must not end in there. Quitting (the session's real end) ends it.
void tst_ExitSignals::sessionEndsOnlyWhenItReallyEnds()
{
    auto ends = std::make_shared<int>(0);
    installSessionEnd([ends] { ++*ends; });
    // The handlers never look at the manager, and no handler may be left to end here.
    alignas(QSessionManager) char manager[sizeof(QSessionManager)] = {};
    emit qApp->commitDataRequest(*reinterpret_cast<QSessionManager*>(manager));
    QCoreApplication::processEvents();
    QCOMPARE(*ends, 0);
    QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit")); // a private signal
    QCOMPARE(*ends, 1);
}

void tst_ExitSignals::endsAsDecided_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("sig");
    QTest::addColumn<QString>("waitsFor"); // what the child prints when it waits
    QTest::addColumn<QByteArray>("hosts"); // the hosts file after the end
    QTest::addColumn<bool>("countersSaved");
    // Idle in the tray: a signal ends as Exit does.
    QTest::newRow("idle, SIGTERM") << "idle" << SIGTERM << "ready" << Neutral << true;
    // Restore has put the original back and deleted the backup: a signal during its
    // closing message must not overwrite the original with the neutral file.
    QTest::newRow("restore, SIGTERM")
        << "restore" << SIGTERM << "message Settings restored" << Original << false;
    QTest::newRow("restore, SIGINT")
        << "restore" << SIGINT << "message Settings restored" << Original << false;
    QTest::newRow("restore, SIGHUP")
        << "restore" << SIGHUP << "message Settings restored" << Original << false;
    // A failed start ends without touching the hosts file, signal or not.
    QTest::newRow("failed start, SIGTERM")
        << "failedStart" << SIGTERM << "message Unable to create configuration" << Protected
        << false;
    QTest::newRow("failed start, SIGHUP")
        << "failedStart" << SIGHUP << "message Unable to create configuration" << Protected
        << false;
    // With every descriptor in use, the one held in reserve saves the counters.
    QTest::newRow("descriptors used up, SIGTERM")
        << "noDescriptors" << SIGTERM << "ready" << QByteArray() << true;
}

void tst_ExitSignals::endsAsDecided()
{
    QFETCH(QString, scenario);
    QFETCH(int, sig);
    QFETCH(QString, waitsFor);
    QFETCH(QByteArray, hosts);
    QFETCH(bool, countersSaved);
    QTemporaryDir dir;
    const QString hostsPath = dir.filePath("windows/system32/drivers/etc/hosts");
    QVERIFY(QDir().mkpath(QFileInfo(hostsPath).path()));
    QVERIFY(QDir().mkpath(dir.filePath("program")));
    writeAll(hostsPath, Protected);
    writeAll(dir.filePath("program/mlw_backup.dat"), Original);
    writeAll(dir.filePath("program/mlw_hosts.dat"), "127.0.0.1 ads.example\r\n");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(MLW_ENDING_CHILD), {scenario, dir.path()});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains(waitsFor.toUtf8()),
                             60000);
    QVERIFY(::kill(pid_t(child.processId()), sig) == 0);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    if (!hosts.isEmpty())
        QCOMPARE(readAll(hostsPath), hosts);
    const QByteArray settings = readAll(dir.filePath("config/marlowen/registry.reg"));
    if (countersSaved) {
        QVERIFY2(settings.contains("\"Ad_Count\"=\"77\"") &&
                     settings.contains("\"Pop_Count\"=\"5\""),
                 settings.constData());
    }
}

QTEST_MAIN(tst_ExitSignals)
#include "tst_exitsignals.moc"
