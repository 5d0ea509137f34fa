#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace mlw
{

// The text of a message as the DATA command carries it: every line end made CR LF
// (a lone CR or LF too), each line that starts with "." given a second one, and the
// end mark "." CR LF once at the end.
QByteArray smtpDataBlock(const QByteArray& text);

// The argument of "helo": the address in brackets, "[IPv6:...]" for IPv6.
QByteArray heloAddress(const QHostAddress& address);

// One mail delivered over SMTP on the event loop: waits for the greeting and for the
// reply to every command before it sends the next, and gives up with QUIT on any
// refusal or when a reply takes longer than the reply time limit.
class SmtpDialogue : public QObject
{
    Q_OBJECT
public:
    explicit SmtpDialogue(QObject* parent = nullptr);

    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }
    // Starts connecting; `text` is the message (header lines, empty line, body).
    void start(const QString& host, quint16 port, const QByteArray& sender,
               const QByteArray& recipient, const QByteArray& text);

signals:
    void connected();
    // Once per start: true when the server accepted the message.
    void finished(bool accepted);

private:
    enum class Step {
        Idle,
        Connecting,
        Greeting,
        Helo,
        Rset,
        MailFrom,
        RcptTo,
        Data,
        Message,
        Quit
    };

    void onConnected();
    void onReadyRead();
    void onSocketGone();
    void onTimeout();
    void onReply(int code);
    void send(Step next, const QByteArray& line);
    void quit();
    void finish();

    QTcpSocket m_socket;
    QTimer m_timer;
    QByteArray m_buffer;
    QByteArray m_sender;
    QByteArray m_recipient;
    QByteArray m_text;
    Step m_step = Step::Idle;
    bool m_accepted = false;
    int m_replyTimeoutMs = 30'000;
};

} // namespace mlw
