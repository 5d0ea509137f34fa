#include "HelloReader.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace mlw
{

namespace
{

// One context for every connection; it has no certificate and needs none, since the
// hello callback ends each handshake before one would be used.
SSL_CTX* context()
{
    static SSL_CTX* ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_server_method());
        if (c)
            SSL_CTX_set_client_hello_cb(
                c, [](SSL* s, int* al, void*) { return HelloReader::onClientHelloHook(s, al); },
                nullptr);
        return c;
    }();
    return ctx;
}

// The host_name entry of a server_name extension: a list length, then entries of
// type, length and name.
QByteArray hostNameOf(const unsigned char* p, size_t length)
{
    if (length < 2)
        return {};
    size_t listEnd = 2 + ((size_t(p[0]) << 8) | p[1]);
    if (listEnd > length)
        listEnd = length;
    for (size_t at = 2; at + 3 <= listEnd;) {
        const unsigned type = p[at];
        const size_t nameLength = (size_t(p[at + 1]) << 8) | p[at + 2];
        at += 3;
        if (at + nameLength > listEnd)
            break;
        if (type == 0 && nameLength > 0 && nameLength <= 255) {
            QByteArray name(reinterpret_cast<const char*>(p + at), qsizetype(nameLength));
            for (char ch : name)
                if (ch <= ' ' || ch > '~')
                    return {};
            return name.toLower();
        }
        at += nameLength;
    }
    return {};
}

} // namespace

HelloReader::HelloReader()
{
    SSL_CTX* ctx = context();
    if (!ctx)
        return;
    m_ssl = SSL_new(ctx);
    if (!m_ssl)
        return;
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!in || !out) {
        BIO_free(in);
        BIO_free(out);
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return;
    }
    SSL_set_bio(m_ssl, in, out);
    SSL_set_app_data(m_ssl, this);
    SSL_set_accept_state(m_ssl);
}

HelloReader::~HelloReader()
{
    SSL_free(m_ssl);
}

QByteArray HelloReader::handshakeFailure()
{
    // Record type alert, version TLS 1.0 (as before any version is agreed), length 2;
    // level fatal, description handshake_failure.
    return QByteArray::fromHex("15030100020228");
}

HelloReader::State HelloReader::feed(const char* data, qsizetype length)
{
    if (!m_alert.isEmpty())
        return State::Answered;
    m_fed += length;
    if (!m_ssl || m_fed > MaxHello) {
        m_alert = handshakeFailure();
        return State::Answered;
    }
    BIO_write(SSL_get_rbio(m_ssl), data, int(length));
    const int result = SSL_do_handshake(m_ssl);
    const int error = SSL_get_error(m_ssl, result);
    ERR_clear_error(); // the queue is per thread and would only grow
    if (result <= 0 && error == SSL_ERROR_WANT_READ)
        return State::NeedMore;
    // The hello callback refused it (its alert is in the output), or the bytes were no
    // valid hello (OpenSSL's own alert, if it wrote one).
    BIO* out = SSL_get_wbio(m_ssl);
    char* bytes = nullptr;
    const long pending = BIO_get_mem_data(out, &bytes);
    if (pending > 0)
        m_alert = QByteArray(bytes, qsizetype(pending));
    if (m_alert.isEmpty())
        m_alert = handshakeFailure();
    return State::Answered;
}

int HelloReader::onClientHelloHook(SSL* ssl, int* alert)
{
    auto* self = static_cast<HelloReader*>(SSL_get_app_data(ssl));
    const unsigned char* ext = nullptr;
    size_t extLength = 0;
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_server_name, &ext, &extLength) == 1 && self)
        self->m_serverName = hostNameOf(ext, extLength);
    *alert = self && !self->m_serverName.isEmpty() ? SSL_AD_UNRECOGNIZED_NAME
                                                   : SSL_AD_HANDSHAKE_FAILURE;
    return SSL_CLIENT_HELLO_ERROR;
}

} // namespace mlw
