#include "LoopbackOnly.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace mlw
{

namespace
{

// The resolver splits hosts lines at any white space.
bool isBlank(char c)
{
    // LF is absent here because the caller already splits at it.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// True when `field` is an address the resolver accepts and it points off this machine.
bool isForeignAddress(const char* begin, const char* end)
{
    const size_t len = size_t(end - begin);
    // Longer fields cannot be addresses. The bound also keeps the copy and its closing NUL inside
    // the stack buffer.
    if (len == 0 || len >= INET6_ADDRSTRLEN + 8)
        return false;
    char text[INET6_ADDRSTRLEN + 8];
    std::memcpy(text, begin, len);
    text[len] = '\0';

    // inet_aton takes every IPv4 form the resolver takes (also "0x7f.1", "2130706433").
    in_addr v4;
    if (::inet_aton(text, &v4) != 0) {
        const quint32 a = ntohl(v4.s_addr);
        return (a >> 24) != 127 && a != 0;
    }
    in6_addr v6;
    if (::inet_pton(AF_INET6, text, &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6))
        return false;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        const quint8* b = v6.s6_addr;
        return b[12] != 127 && !(b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 0);
    }
    return true;
}

void appendPiece(QByteArray& out, const char* begin, const char* end)
{
    const char* field = begin;
    while (field < end && isBlank(*field))
        ++field;
    const char* fieldEnd = field;
    while (fieldEnd < end && !isBlank(*fieldEnd))
        ++fieldEnd;
    if (!isForeignAddress(field, fieldEnd)) {
        out.append(begin, end - begin);
        return;
    }
    out.append(begin, field - begin);
    out.append("127.0.0.1");
    out.append(fieldEnd, end - fieldEnd);
}

} // namespace

void appendLoopbackOnly(QByteArray& out, const QByteArray& line)
{
    const char* p = line.constData();
    const char* end = p + line.size();
    for (;;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf) {
            appendPiece(out, p, end);
            return;
        }
        appendPiece(out, p, lf);
        out.append('\n');
        p = lf + 1;
    }
}

QByteArray loopbackOnly(const QByteArray& line)
{
    QByteArray out;
    out.reserve(line.size() + 16);
    appendLoopbackOnly(out, line);
    return out;
}

} // namespace mlw
