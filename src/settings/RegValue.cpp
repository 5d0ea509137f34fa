/*
 * Builds registry values of each kind and converts them to text or to a 32-bit integer. Texts
 * convert through textToNumber and roundToInt32, so a stored "12.5" reads as 12.
 */
#include "RegValue.h"

#include "Conversions.h"

namespace mlw
{

RegValue RegValue::int32(qint32 v)
{
    RegValue r(Kind::Int32, {});
    r.m_number = v;
    return r;
}

RegValue RegValue::boolean(bool b)
{
    RegValue r(Kind::Boolean, {});
    // True is kept as -1, so toInt32 of a true boolean gives -1.
    r.m_number = b ? -1 : 0;
    return r;
}

QByteArray RegValue::toText() const
{
    switch (m_kind) {
    case Kind::Empty:
        return QByteArray("");
    case Kind::Int32:
        return QByteArray::number(m_number);
    case Kind::Boolean:
        return m_number ? QByteArray("True") : QByteArray("False");
    case Kind::Text:
    case Kind::Bytes:
        break;
    }
    // Texts and byte arrays give their stored bytes unchanged.
    return m_bytes;
}

std::optional<qint32> RegValue::toInt32() const
{
    switch (m_kind) {
    case Kind::Empty:
        return 0;
    case Kind::Int32:
    case Kind::Boolean:
        return m_number;
    case Kind::Text: {
        const std::optional<double> n = textToNumber(m_bytes);
        // "2.5" gives 2 and "abc" gives nothing; a byte array never converts.
        return n ? roundToInt32(*n) : std::nullopt;
    }
    case Kind::Bytes:
        break;
    }
    return std::nullopt;
}

} // namespace mlw
