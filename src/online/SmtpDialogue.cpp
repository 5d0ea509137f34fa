/*
 * Runs an SMTP mail dialogue as a state machine driven by socket signals. start connects; each
 * complete reply read by onReadyRead goes to onReply, which on a positive code sends the next
 * command through send and moves m_step on: helo, rset, mail from, rcpt to, data, then the message
 * block. A refusal, a malformed reply or an oversize buffer leads to quit, a reply timer restarted
 * with each command ends a silent dialogue, and finish emits finished at most once per start by
 * moving to Idle.
 */
#include "SmtpDialogue.h"

#include <QHostAddress>

namespace mlw
{

namespace
{
// A reply line longer than this without an end is not SMTP.
constexpr qsizetype MaxReplyBuffer = 64 * 1024;
} // namespace

QByteArray smtpDataBlock(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 16 + 8);
    // Tracks whether the next character begins a line, so that dot stuffing applies only there.
    // "a", LF, ".b" becomes "a" CR LF "..b" CR LF "." CR LF, and an empty text becomes just "." CR
    // LF.
    bool lineStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is consumed as one end, so it yields one CR LF, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    // A text that does not end in a line end gets one, so the end mark stands on a line of its
    // own.
    if (!lineStart)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

QByteArray heloAddress(const QHostAddress& address)
{
    bool isV4 = false;
    // toIPv4Address also accepts an IPv4-mapped IPv6 address, which is then written in the plain
    // bracketed IPv4 form.
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return '[' + QHostAddress(v4).toString().toLatin1() + ']';
    return "[IPv6:" + address.toString().toLatin1() + ']';
}

SmtpDialogue::SmtpDialogue(QObject* parent) : QObject(parent), m_socket(this), m_timer(this)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SmtpDialogue::onTimeout);
    connect(&m_socket, &QTcpSocket::connected, this, &SmtpDialogue::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &SmtpDialogue::onReadyRead);
    // Both an error and a closed connection end the dialogue; the Idle check in finish keeps a
    // second signal from reporting again.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &SmtpDialogue::onSocketGone);
    connect(&m_socket, &QTcpSocket::disconnected, this, &SmtpDialogue::onSocketGone);
}

void SmtpDialogue::start(const QString& host, quint16 port, const QByteArray& sender,
                         const QByteArray& recipient, const QByteArray& text)
{
    m_sender = sender;
    m_recipient = recipient;
    m_text = text;
    // Clears what an earlier run left, so the object can be started again.
    m_buffer.clear();
    m_accepted = false;
    m_step = Step::Connecting;
    m_socket.connectToHost(host, port);
}

void SmtpDialogue::onConnected()
{
    m_step = Step::Greeting;
    // The reply timer runs from the connection on; the greeting is the first reply awaited.
    m_timer.start(m_replyTimeoutMs);
    emit connected();
}

void SmtpDialogue::onReadyRead()
{
    m_buffer += m_socket.readAll();
    for (;;) {
        // onReply may have finished the dialogue on the previous line; later lines in the buffer
        // are then dropped.
        if (m_step == Step::Idle)
            return;
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            break;
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // A reply line must start with a three-digit code from 100 to 599; anything else ends the
        // dialogue with QUIT.
        bool ok = line.size() >= 3;
        const int code = ok ? line.left(3).toInt(&ok) : 0;
        if (!ok || code < 100 || code > 599) {
            quit();
            return;
        }
        // "250-..." continues a reply; "250 ..." or "250" ends it.
        if (line.size() > 3 && line[3] == '-')
            continue;
        onReply(code);
    }
    // Only the unfinished rest of a line is left in the buffer here; more than 64 KiB of it ends
    // the dialogue.
    if (m_buffer.size() > MaxReplyBuffer)
        quit();
}

void SmtpDialogue::onReply(int code)
{
    // Only 2xx codes move on, except that DATA needs 354, the go-ahead for the message.
    const bool positive = code >= 200 && code <= 299;
    switch (m_step) {
    case Step::Greeting:
        if (positive)
            return send(Step::Helo, "helo " + heloAddress(m_socket.localAddress()));
        break;
    case Step::Helo:
        if (positive)
            return send(Step::Rset, "rset");
        break;
    case Step::Rset:
        if (positive)
            return send(Step::MailFrom, "mail from: <" + m_sender + '>');
        break;
    case Step::MailFrom:
        if (positive)
            return send(Step::RcptTo, "rcpt to: <" + m_recipient + '>');
        break;
    case Step::RcptTo:
        if (positive)
            return send(Step::Data, "data");
        break;
    case Step::Data:
        if (code == 354) {
            m_step = Step::Message;
            m_socket.write(smtpDataBlock(m_text));
            m_timer.start(m_replyTimeoutMs);
            return;
        }
        break;
    case Step::Message:
        // The reply to the message decides the result; the dialogue then goes on to QUIT either
        // way.
        m_accepted = positive;
        break;
    case Step::Quit:
        // Any reply to QUIT, positive or not, ends the dialogue.
        return finish();
    default:
        // Replies in Idle or Connecting are ignored.
        return;
    }
    quit();
}

void SmtpDialogue::send(Step next, const QByteArray& line)
{
    m_step = next;
    m_socket.write(line + "\r\n");
    // Each command gets the full reply time anew.
    m_timer.start(m_replyTimeoutMs);
}

void SmtpDialogue::quit()
{
    // A refused or malformed reply to QUIT finishes at once instead of sending QUIT again, which
    // would repeat without end.
    if (m_step == Step::Quit)
        return finish();
    send(Step::Quit, "QUIT");
}

void SmtpDialogue::onTimeout()
{
    // A server that stays silent gets no more waiting than the reply limit: say QUIT
    // for good manners and close at once.
    if (m_step != Step::Quit && m_step != Step::Idle)
        m_socket.write("QUIT\r\n");
    finish();
}

void SmtpDialogue::onSocketGone()
{
    if (m_step != Step::Idle)
        finish();
}

void SmtpDialogue::finish()
{
    if (m_step == Step::Idle)
        return;
    // The state moves to Idle before the signal, so calls made from its handlers return at once.
    m_step = Step::Idle;
    m_timer.stop();
    // Closes once a last QUIT has been written.
    m_socket.disconnectFromHost();
    emit finished(m_accepted);
}

} // namespace mlw
