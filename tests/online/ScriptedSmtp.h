#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace mlw::test
{

// A strict SMTP server for one client at a time, on a free loopback port. It greets
// only after a short delay and answers each command after another, so a client that
// talks before the greeting or sends a command before the last reply is caught. It
// records what the client sent. Replies are scripted per command word.
class ScriptedSmtp : public QObject
{
    Q_OBJECT
public:
    ScriptedSmtp();

    quint16 port() const { return m_server.serverPort(); }

    // Reply to a command word ("greeting", "helo", "rset", "mail", "rcpt", "data",
    // "end" for the end mark, "quit"); an empty reply means never answer, "drop" closes.
    QHash<QByteArray, QByteArray> replies;
    int greetingDelayMs = 150;
    int replyDelayMs = 20;

    QList<QByteArray> commands;  // command lines, in order
    QList<QByteArray> dataLines; // the lines between "data" and the end mark, as sent
    bool earlyTalk = false;      // bytes before the greeting
    bool pipelined = false;      // a command (other than QUIT) before the last reply
    bool bareLineEnd = false;    // a line not ended by CR LF
    bool closed = false;         // the client closed the connection

private:
    void onConnection();
    void onReadyRead();
    void answer(const QByteArray& word);
    void send(const QByteArray& reply);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    bool m_greeted = false;
    bool m_awaitingReply = true; // until the client has been answered
    bool m_inData = false;
};

} // namespace mlw::test
