#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace mlw::test
{

// A loopback port on which nothing listens (taken from the system, then released).
quint16 unusedPort();

// A child process serving on loopback; stopped when destroyed.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "python3 -m http.server" on a free loopback port, serving `directory`.
    bool startHttpServer(const QString& directory);
    // tests/online/http_peer.py in the given mode.
    bool startHttpPeer(const QString& mode);
    quint16 port() const { return m_port; }

private:
    bool start(const QStringList& arguments);
    QProcess m_process;
    quint16 m_port = 0;
};

// A private Postfix on a loopback port (tests/online/postfix-instance.sh). Mail to
// hosts@test.invalid lands in a Maildir; everything else is refused or bounced.
class PostfixInstance
{
public:
    // Why Postfix cannot run here, or empty when it can.
    static QString unavailableReason();

    explicit PostfixInstance(const QStringList& settings = {});
    ~PostfixInstance();
    PostfixInstance(const PostfixInstance&) = delete;
    PostfixInstance& operator=(const PostfixInstance&) = delete;

    bool running() const { return m_running; }
    quint16 port() const { return m_port; }
    // The delivered messages, waiting up to `waitMs` for at least `atLeast` of them.
    QList<QByteArray> delivered(int atLeast, int waitMs = 15000) const;
    QByteArray log() const;

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    bool m_running = false;
};

} // namespace mlw::test
