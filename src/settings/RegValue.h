#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace mlw
{

// A registry value as the program exchanges it: empty (no value at all, unlike empty
// text), 8-bit text, a signed 32-bit integer, a byte array or a boolean.
class RegValue
{
public:
    enum class Kind { Empty, Text, Int32, Bytes, Boolean };

    RegValue() = default;
    static RegValue text(const QByteArray& t) { return RegValue(Kind::Text, t); }
    static RegValue int32(qint32 v);
    static RegValue bytes(const QByteArray& b) { return RegValue(Kind::Bytes, b); }
    static RegValue boolean(bool b);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::Empty; }

    // The value as text: empty gives "", a number its decimal form, a boolean "True" or
    // "False", a byte array its bytes.
    QByteArray toText() const;
    // The value as a signed 32-bit integer; nothing when it holds no such number.
    std::optional<qint32> toInt32() const;
    // Raw content of a byte array or a text.
    QByteArray rawBytes() const { return m_bytes; }

    bool operator==(const RegValue& other) const = default;

private:
    RegValue(Kind kind, const QByteArray& bytes) : m_kind(kind), m_bytes(bytes) {}

    Kind m_kind = Kind::Empty;
    QByteArray m_bytes;  // text or byte array
    qint32 m_number = 0; // Int32, or Boolean (-1 true, 0 false)
};

// One entry of a value listing: the value's name (its key in the list) and its data.
struct RegEntry {
    QByteArray name;
    RegValue data;
    bool operator==(const RegEntry& other) const = default;
};

using RegEntryList = QList<RegEntry>;

} // namespace mlw
