#pragma once

#include <QByteArray>
#include <QtGlobal>

typedef struct ssl_st SSL;

namespace mlw
{

// Reads a TLS ClientHello with OpenSSL and answers it with a fatal alert. The program
// holds no certificate: no handshake is ever completed, so the browser fails that one
// request at once instead of waiting or retrying.
class HelloReader
{
public:
    enum class State { NeedMore, Answered };

    HelloReader();
    ~HelloReader();
    HelloReader(const HelloReader&) = delete;
    HelloReader& operator=(const HelloReader&) = delete;

    // Feeds bytes from the peer. Answered: the hello was read (or was no valid hello),
    // and alert() holds the bytes to send back.
    State feed(const char* data, qsizetype length);
    QByteArray alert() const { return m_alert; }
    // The host name the client asked for (SNI); empty when it named none.
    QByteArray serverName() const { return m_serverName; }

    // A fatal handshake_failure alert, for a hello that is too large or never ends.
    static QByteArray handshakeFailure();

    // A ClientHello larger than this is not read to its end.
    static constexpr qsizetype MaxHello = 16 * 1024;

    // The hello callback (OpenSSL calls it from feed()).
    static int onClientHelloHook(SSL* ssl, int* alert);

private:
    SSL* m_ssl = nullptr;
    qsizetype m_fed = 0;
    QByteArray m_alert;
    QByteArray m_serverName;
};

} // namespace mlw
