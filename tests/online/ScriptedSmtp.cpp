/*
 * Runs the scripted SMTP server. The constructor fills in the default replies and listens.
 * onConnection resets the per-client state and schedules the greeting. onReadyRead splits the
 * input into lines, records them and sets the flags. answer schedules the scripted reply after
 * replyDelayMs, and send writes it out. Each command sets m_awaitingReply, and only the delayed
 * reply clears it, which is how a command that does not wait for the previous reply is caught.
 */
#include "ScriptedSmtp.h"

#include <QTimer>

namespace mlw::test
{

ScriptedSmtp::ScriptedSmtp()
{
    // Keys are lowercase command words; a test can overwrite any entry before the client connects.
    replies = {{"greeting", "220 peer.test ESMTP"},
               {"helo", "250 peer.test"},
               {"rset", "250 2.0.0 Ok"},
               {"mail", "250 2.1.0 Ok"},
               {"rcpt", "250 2.1.5 Ok"},
               {"data", "354 End data with <CR><LF>.<CR><LF>"},
               {"end", "250 2.0.0 Ok: queued"},
               {"quit", "221 2.0.0 Bye"}};
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedSmtp::onConnection);
}

void ScriptedSmtp::onConnection()
{
    QTcpSocket* socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    // A new connection replaces the client and resets its state, but commands, dataLines and the
    // flags build up across connections.
    m_client = socket;
    m_buffer.clear();
    m_greeted = false;
    // Stays true until the greeting is sent, so a command before the greeting also counts as
    // pipelined.
    m_awaitingReply = true;
    m_inData = false;
    connect(socket, &QTcpSocket::readyRead, this, &ScriptedSmtp::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
    QTimer::singleShot(greetingDelayMs, this, [this] {
        m_greeted = true;
        answer("greeting");
    });
}

void ScriptedSmtp::onReadyRead()
{
    if (!m_client)
        return;
    const QByteArray bytes = m_client->readAll();
    // Any bytes that arrive before the delayed greeting set earlyTalk.
    if (!m_greeted)
        earlyTalk = true;
    m_buffer += bytes;
    for (;;) {
        // Only complete LF-ended lines are handled; a partial line stays in m_buffer for the next
        // read.
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            return;
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        // "HELO x\r\n" gives "HELO x"; "HELO x\n" sets bareLineEnd, and so does a stray CR inside
        // a line such as "A\rB\r\n".
        if (line.endsWith('\r'))
            line.chop(1);
        else
            bareLineEnd = true;
        if (line.contains('\r'))
            bareLineEnd = true;
        if (m_inData) {
            // A lone "." ends the message and answers "end"; other lines are stored exactly as
            // sent, with no dot handling.
            if (line == ".") {
                m_inData = false;
                m_awaitingReply = true;
                answer("end");
            } else {
                dataLines.append(line);
            }
            continue;
        }
        // The text before the first space, lowercased: "MAIL FROM:<a>" gives "mail", and "EHLO"
        // gives "ehlo", which has no default entry and so gets the 500 reply.
        const QByteArray word = line.split(' ').first().toLower();
        // Giving up with QUIT while a reply is overdue is fair; anything else is not.
        if (m_awaitingReply && word != "quit")
            pipelined = true;
        commands.append(line);
        m_awaitingReply = true;
        answer(word);
    }
}

void ScriptedSmtp::answer(const QByteArray& word)
{
    // An empty scripted reply sends nothing and leaves m_awaitingReply set.
    const QByteArray reply = replies.value(word, "500 5.5.2 Error: command not recognized");
    if (reply.isEmpty())
        return;
    QTimer::singleShot(replyDelayMs, this, [this, word, reply] {
        // m_client is a QPointer, so it is null if the socket was deleted before the delay ran
        // out.
        if (!m_client)
            return;
        if (reply == "drop") {
            m_client->disconnectFromHost();
            return;
        }
        // Data mode starts only when the reply to DATA begins with 354, so a scripted refusal
        // keeps the client in command mode.
        if (word == "data" && reply.startsWith("354"))
            m_inData = true;
        m_awaitingReply = false;
        send(reply);
        if (word == "quit")
            m_client->disconnectFromHost();
    });
}

void ScriptedSmtp::send(const QByteArray& reply)
{
    QByteArray out = reply;
    // Turns a scripted multi-line reply into CR LF lines: "250-a\n250 b" is sent as "250-a\r\n250
    // b\r\n".
    out.replace("\n", "\r\n");
    m_client->write(out + "\r\n");
}

} // namespace mlw::test
