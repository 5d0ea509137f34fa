/*
 * Expands each %NAME% whose variable is set, scanning left to right; anything else, including an
 * unmatched '%', is copied unchanged.
 */
#include "Environment.h"

namespace mlw::platform
{

std::uint32_t expandEnvironmentStrings(const QByteArray& source, QByteArray* out,
                                       std::uint32_t capacity)
{
    QByteArray result;
    qsizetype pos = 0;
    while (pos < source.size()) {
        const qsizetype open = source.indexOf('%', pos);
        if (open < 0) {
            result += source.mid(pos);
            break;
        }
        result += source.mid(pos, open - pos);
        const qsizetype close = source.indexOf('%', open + 1);
        if (close < 0) {
            result += source.mid(open);
            break;
        }
        const QByteArray name = source.mid(open + 1, close - open - 1);
        const bool plainName = !name.isEmpty() && !name.contains('\0') && !name.contains('=');
        // An empty or malformed name is no reference: in "50%%HOME%" the first pair encloses
        // nothing, one '%' is kept, and the scan resumes at the second, which opens %HOME%.
        if (plainName && qEnvironmentVariableIsSet(name.constData())) {
            result += qgetenv(name.constData());
            pos = close + 1;
        } else {
            // Not a reference: the '%' stays, and the closing one may open the next.
            result += '%';
            pos = open + 1;
        }
    }
    if (out)
        *out = result.left(capacity ? capacity - 1 : 0);
    return std::uint32_t(result.size()) + 1;
}

} // namespace mlw::platform
