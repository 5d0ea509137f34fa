#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class QSocketNotifier;

namespace mlw::agent
{

// The browser's native messaging stream: each message is JSON preceded by its
// length as a 32-bit number in the machine's byte order.
class NativeMessaging : public QObject
{
    Q_OBJECT
public:
    // Messages from the browser are at most this long; a longer length means the
    // stream is out of step, so reading stops.
    static constexpr quint32 MaxMessage = 1024 * 1024;

    // Reads `in` without blocking and writes messages to `out`.
    NativeMessaging(int in, int out, QObject* parent = nullptr);
    ~NativeMessaging() override;

    // Writes one message; false when the browser no longer reads.
    bool send(const QJsonObject& message);

    // Frames and unframes, for the stream and its tests.
    static QByteArray frame(const QJsonObject& message);
    // Takes every whole message off the front of `buffer`. False when the stream
    // is broken (a length over MaxMessage).
    static bool unframe(QByteArray& buffer, QList<QJsonObject>& messages);

signals:
    void received(const QJsonObject& message);
    // End of input, a read error or a broken stream: the browser is gone.
    void ended();

private:
    void readInput();

    int m_in;
    int m_out;
    QSocketNotifier* m_notifier;
    QByteArray m_buffer;
};

} // namespace mlw::agent
