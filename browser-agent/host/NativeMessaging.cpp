/*
 * Reads length-prefixed JSON messages from the browser's input descriptor and writes framed
 * replies to the output descriptor. A socket notifier calls readInput whenever input is readable.
 * readInput drains the descriptor into a buffer, unframe cuts whole messages off its front, and
 * each message is emitted as received. End of input, a read error or an oversized length disables
 * the notifier and emits ended.
 */
#include "NativeMessaging.h"

#include "platform/PosixIo.h"

#include <QJsonDocument>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mlw::agent
{

NativeMessaging::NativeMessaging(int in, int out, QObject* parent)
    : QObject(parent), m_in(in), m_out(out),
      m_notifier(new QSocketNotifier(in, QSocketNotifier::Read, this))
{
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
    connect(m_notifier, &QSocketNotifier::activated, this, &NativeMessaging::readInput);
}

NativeMessaging::~NativeMessaging() = default;

QByteArray NativeMessaging::frame(const QJsonObject& message)
{
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    const quint32 length = quint32(json.size());
    // The four length bytes are copied in host byte order, ahead of the compact JSON.
    QByteArray out(reinterpret_cast<const char*>(&length), sizeof length);
    return out + json;
}

bool NativeMessaging::unframe(QByteArray& buffer, QList<QJsonObject>& messages)
{
    while (buffer.size() >= qsizetype(sizeof(quint32))) {
        quint32 length;
        std::memcpy(&length, buffer.constData(), sizeof length);
        // Checked before waiting for the body, so a corrupt length fails at once instead of
        // buffering up to 4 GiB of input.
        if (length > MaxMessage)
            return false;
        // A partial message stays in the buffer until the next read completes it.
        if (buffer.size() < qsizetype(sizeof length + length))
            break;
        // Bytes that are not valid JSON give a null document, which is dropped like any other
        // non-object.
        const QJsonDocument doc = QJsonDocument::fromJson(buffer.mid(sizeof length, length));
        buffer.remove(0, sizeof length + length);
        // Anything but an object is not meant for us; skip it.
        if (doc.isObject())
            messages.append(doc.object());
    }
    return true;
}

bool NativeMessaging::send(const QJsonObject& message)
{
    return platform::posix::writeAll(m_out, frame(message));
}

void NativeMessaging::readInput()
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(m_in, chunk, sizeof chunk);
        if (n > 0) {
            m_buffer.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // Reached on end of input or on a real read error. Messages still whole in the buffer are
        // delivered before ended, and a trailing partial one is discarded.
        m_notifier->setEnabled(false);
        QList<QJsonObject> last;
        unframe(m_buffer, last);
        for (const QJsonObject& m : last)
            emit received(m);
        emit ended();
        return;
    }
    QList<QJsonObject> messages;
    const bool intact = unframe(m_buffer, messages);
    for (const QJsonObject& m : messages)
        emit received(m);
    if (!intact) {
        m_notifier->setEnabled(false);
        emit ended();
    }
}

} // namespace mlw::agent
