/*
 * Starts loopback servers for the online tests. python3 runs either http.server or the
 * http_peer.py script as a child process; start reads the port from the child's output and then
 * polls the port until it accepts a connection. A private Postfix is started and stopped through
 * postfix-instance.sh, with its files kept in a temporary directory; delivered reads the Maildir
 * there, and log reads the mail log there. unusedPort supplies ports that nothing listens on, both
 * for Postfix and for connection-refused cases.
 */
#include "LocalServers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <unistd.h>

namespace mlw::test
{

namespace
{
// Build-time macro naming the folder that holds http_peer.py and postfix-instance.sh.
const QString OnlineTestDir = QStringLiteral(MLW_ONLINE_TEST_DIR);

// Tries a fresh connection each round, with up to 200 ms to connect and a 50 ms pause after a
// failed attempt, until one succeeds or waitMs runs out.
bool waitForListening(quint16 port, int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}
} // namespace

// Port 0 lets the system choose a free port; the server is destroyed on return, which releases the
// port, so nothing listens on it at that moment.
quint16 unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

ServerProcess::~ServerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Kills the child and waits up to 5 s so a server does not outlive its test.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool ServerProcess::startHttpServer(const QString& directory)
{
    // -u keeps Python's stdout unbuffered so the port line arrives at once; the final "0" makes
    // http.server bind to a port the system chooses, which start then parses.
    return start({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                  QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("--directory"), directory, QStringLiteral("0")});
}

bool ServerProcess::startHttpPeer(const QString& mode)
{
    return start({QStringLiteral("-u"), OnlineTestDir + QStringLiteral("/http_peer.py"), mode});
}

bool ServerProcess::start(const QStringList& arguments)
{
    // Keeps stderr out of the stdout that is scanned for the port.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("python3"), arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    // Both servers name their port on the first line of output.
    static const QRegularExpression portText(QStringLiteral("port (\\d+)"));
    // Output builds up across reads because the port line may arrive in pieces.
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // Stops after 10 s or if the child exits, and returns false in both cases.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const auto match = portText.match(QString::fromLatin1(out));
        if (match.hasMatch()) {
            // The announced port is not trusted until waitForListening can connect to it.
            m_port = quint16(match.captured(1).toUInt());
            return waitForListening(m_port, 5000);
        }
    }
    return false;
}

QString PostfixInstance::unavailableReason()
{
    // Looks only in /usr/sbin and /sbin; an empty result means Postfix cannot run.
    if (QStandardPaths::findExecutable(QStringLiteral("postfix"),
                                       {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
        return QStringLiteral("postfix is not installed");
    if (geteuid() != 0)
        return QStringLiteral("a private Postfix needs root");
    return {};
}

PostfixInstance::PostfixInstance(const QStringList& settings)
{
    // Chosen before the script runs and passed to it as the listening port.
    m_port = unusedPort();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(OnlineTestDir + QStringLiteral("/postfix-instance.sh"),
            QStringList{QStringLiteral("start"), m_dir.path(), QString::number(m_port)} + settings);
    // Running only if the script exits 0 within 60 s and the port then accepts a connection within
    // 15 s.
    m_running = p.waitForFinished(60000) && p.exitCode() == 0 && waitForListening(m_port, 15000);
    if (!m_running)
        qWarning("postfix did not start: %s\n%s", p.readAll().constData(), log().constData());
}

PostfixInstance::~PostfixInstance()
{
    QProcess p;
    // Runs even when the start failed.
    p.start(OnlineTestDir + QStringLiteral("/postfix-instance.sh"),
            {QStringLiteral("stop"), m_dir.path()});
    p.waitForFinished(60000);
}

QList<QByteArray> PostfixInstance::delivered(int atLeast, int waitMs) const
{
    // Relative to the instance's temporary directory, which the script was given.
    const QDir box(m_dir.filePath(QStringLiteral("mail/hosts/new")));
    QDeadlineTimer deadline(waitMs);
    QList<QByteArray> mails;
    for (;;) {
        // Each pass rereads the whole folder in name order, so the list is a fresh snapshot; files
        // that fail to open are skipped.
        mails.clear();
        const QFileInfoList files = box.entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& info : files) {
            QFile f(info.filePath());
            if (f.open(QIODevice::ReadOnly))
                mails.append(f.readAll());
        }
        // Returns as soon as enough mails have arrived, or at the deadline with whatever is there,
        // possibly fewer.
        if (mails.size() >= atLeast || deadline.hasExpired())
            return mails;
        QThread::msleep(100);
    }
}

QByteArray PostfixInstance::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("maillog")));
    // Empty when the log cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace mlw::test
