/*
 * Reads, writes, lists and deletes registry keys and values through the registry store that
 * services() provides. Each key opened here is held by an OpenedKey, which closes it on every
 * return path. Raw registry data is converted to and from RegValue. Strings lose their terminator,
 * expandable strings are expanded, DWORDs are read and written as four little-endian bytes, and
 * listings show binary data as hex text. When no store is set, no routine calls into it.
 * Registry() hands out one shared instance.
 */
#include "RegistryRoutines.h"

#include "core/Services.h"
#include "platform/Environment.h"

namespace mlw
{

using namespace platform;

namespace
{

IRegistryStore* store()
{
    return services().registry;
}

// A key handle that is closed when it goes out of scope, so no path leaves one open.
class OpenedKey
{
public:
    OpenedKey() = default;
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    ~OpenedKey()
    {
        // Only a handle that this object opened is closed, because a failed open leaves m_open
        // false.
        if (m_open && store())
            store()->closeKey(m_handle);
    }

    long open(qint32 root, const QByteArray& path, std::uint32_t access)
    {
        // With no store, open reports an invalid handle, so every caller takes the failure path.
        if (!store())
            return status::InvalidHandle;
        const long rc = store()->openKey(Hkey(root), path, access, &m_handle);
        m_open = rc == status::Success;
        return rc;
    }
    long create(qint32 root, const QByteArray& path)
    {
        if (!store())
            return status::InvalidHandle;
        const long rc = store()->createKey(Hkey(root), path, access::KeyAllAccess, &m_handle);
        m_open = rc == status::Success;
        return rc;
    }
    Hkey handle() const { return m_handle; }
    // The key a listing reads: `path` below `root`, or `root` itself when `path` is empty.
    bool openForListing(qint32 root, const QByteArray& path, Hkey* listed)
    {
        if (!store())
            return false;
        // The root is handed back without being opened and m_open stays false, so the destructor
        // never closes a root key.
        if (path.isEmpty()) {
            *listed = Hkey(root);
            return true;
        }
        if (open(root, path, access::KeyRead) != status::Success)
            return false;
        *listed = m_handle;
        return true;
    }

private:
    Hkey m_handle = 0;
    bool m_open = false;
};

// The text of an expandable string with its %NAME% references replaced.
QByteArray expanded(const QByteArray& text)
{
    QByteArray out;
    // The capacity counts the terminating null: a 5-byte text offers 6.
    std::uint32_t capacity = std::uint32_t(text.size()) + 1;
    std::uint32_t needed = expandEnvironmentStrings(text, &out, capacity);
    if (needed > capacity) {
        // A longer expansion gets a second call with room for all of it.
        capacity = needed;
        needed = expandEnvironmentStrings(text, &out, capacity);
    }
    // A zero result means the expansion failed; then, and when the second call still wants more
    // room, the text becomes empty.
    if (needed == 0 || needed > capacity)
        return QByteArray("");
    // The count includes the terminating null, which is cut: a count of 8 keeps 7 bytes.
    out.truncate(qsizetype(needed) - 1);
    return out;
}

qint32 littleEndian32(const QByteArray& data)
{
    quint32 v = 0;
    // Missing high bytes stay 0 and bytes past the fourth are ignored: {0x01, 0x02} gives 513.
    for (int i = 0; i < 4 && i < data.size(); ++i)
        v |= quint32(quint8(data[i])) << (8 * i);
    return qint32(v);
}

QByteArray hexBytes(const QByteArray& data)
{
    // Bytes 0x0a and 0xff give "0A FF".
    return data.toHex(' ').toUpper();
}

} // namespace

QByteArray RegistryRoutines::TrimNull(QByteArray& Item)
{
    // Cuts Item in place at its first null and returns the result; a text without a null stays as
    // it is.
    const qsizetype nul = Item.indexOf('\0');
    if (nul >= 0)
        Item.truncate(nul);
    return Item;
}

bool RegistryRoutines::KeyExists()
{
    OpenedKey key;
    // The key exists only if it opens for reading; the handle is closed again on return.
    return key.open(m_hkey, currentKeyPath(), access::KeyRead) == status::Success;
}

QByteArray RegistryRoutines::CreateKey(const std::optional<QByteArray>& KeyName)
{
    OpenedKey key;
    // With no name given, m_subkey is used. The result is empty on failure and "0" on success.
    const QByteArray path = m_keyRoot + '\\' + KeyName.value_or(m_subkey);
    if (key.create(m_hkey, path) != status::Success)
        return QByteArray();
    return QByteArray("0");
}

qint32 RegistryRoutines::DeleteKey(const QByteArray& KeyName)
{
    // The delete status is not looked at; the result is always 0.
    if (store())
        store()->deleteKey(Hkey(m_hkey), m_keyRoot + '\\' + KeyName);
    return 0;
}

qint32 RegistryRoutines::DeleteValue(const QByteArray& ValueName)
{
    OpenedKey key;
    const long rc = key.open(m_hkey, currentKeyPath(), access::KeyAllAccess);
    // A failed open returns its own status code.
    if (rc != status::Success)
        return qint32(rc);
    return qint32(store()->deleteValue(key.handle(), ValueName));
}

RegValue RegistryRoutines::GetRegistryValue(const QByteArray& ValueName,
                                            const RegValue& DefaultValue)
{
    // The default comes back on any failure, on an empty string and on a type not handled below.
    RegValue result = DefaultValue;
    OpenedKey key;
    if (key.open(m_hkey, currentKeyPath(), access::KeyRead) != status::Success)
        return result;

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    QByteArray data;
    long rc = store()->queryValue(key.handle(), ValueName, &type, &data, QueryBufferSize, &size);
    // The first query offers QueryBufferSize; on MoreData, size holds the length needed and a
    // second query offers exactly that.
    if (rc == status::MoreData)
        rc = store()->queryValue(key.handle(), ValueName, &type, &data, size, &size);
    if (rc != status::Success)
        return result;

    // n is limited to the bytes actually returned.
    const qsizetype n = qMin(qsizetype(size), data.size());
    switch (type) {
    case regtype::Sz:
        // The last byte, the terminator, is dropped: "abc\0" with size 4 gives "abc". With size 0
        // the default is kept.
        if (n > 0)
            result = RegValue::text(data.left(n - 1));
        break;
    case regtype::ExpandSz:
        if (n > 0)
            result = RegValue::text(expanded(data.left(n - 1)));
        break;
    case regtype::Binary:
        result = RegValue::bytes(data.left(n));
        break;
    case regtype::Dword:
        result = RegValue::int32(littleEndian32(data.left(n)));
        break;
    case regtype::MultiSz: {
        // The last two bytes are cut off, and the value is kept only when its first string is not
        // empty.
        const QByteArray text = data.left(qMax<qsizetype>(n - 2, 0));
        QByteArray first = text;
        if (!TrimNull(first).isEmpty())
            result = RegValue::text(text);
        break;
    }
    default:
        break;
    }
    return result;
}

bool RegistryRoutines::SetRegistryValue(const QByteArray& ValueName, const RegValue& Value,
                                        qint32 DType)
{
    OpenedKey key;
    if (key.open(m_hkey, currentKeyPath(), access::KeyWrite) != status::Success)
        return false;

    QByteArray data;
    switch (DType) {
    case qint32(regtype::Sz):
    case qint32(regtype::ExpandSz):
    case qint32(regtype::MultiSz):
        // Each string type is written as the value's text with one null appended.
        data = Value.toText() + '\0';
        break;
    case qint32(regtype::Binary):
        // Only a byte array, a text or an empty value can be written as binary; an empty value
        // writes zero bytes.
        if (Value.kind() != RegValue::Kind::Bytes && Value.kind() != RegValue::Kind::Text &&
            !Value.isEmpty())
            return false;
        data = Value.rawBytes();
        break;
    case qint32(regtype::Dword): {
        // Goes through toInt32, so the text "12.5" writes 12 and a byte array is refused. Then 513
        // is written as 01 02 00 00.
        const std::optional<qint32> v = Value.toInt32();
        if (!v)
            return false;
        const auto u = quint32(*v);
        for (int i = 0; i < 4; ++i)
            data.append(char((u >> (8 * i)) & 0xFF));
        break;
    }
    default:
        // A type this class does not handle stores nothing and counts as written.
        return true;
    }
    return store()->setValue(key.handle(), ValueName, std::uint32_t(DType), data) ==
           status::Success;
}

QList<QByteArray> RegistryRoutines::EnumRegistryKeys(qint32 hkey, const QByteArray& KeyName)
{
    QList<QByteArray> names;
    OpenedKey key;
    Hkey listed = 0;
    if (!key.openForListing(hkey, KeyName, &listed))
        return names;
    for (std::uint32_t index = 0;; ++index) {
        QByteArray name;
        // Any status other than success ends the list, not only the end of it: a name
        // that does not fit the buffer would otherwise be reported again and again.
        if (store()->enumKey(listed, index, &name, NameBufferSize) != status::Success)
            break;
        // Each name is cut at its first null.
        names.append(TrimNull(name));
    }
    return names;
}

RegEntryList RegistryRoutines::EnumRegistryValues(qint32 hkey, const QByteArray& KeyName)
{
    RegEntryList entries;
    OpenedKey key;
    Hkey listed = 0;
    if (!key.openForListing(hkey, KeyName, &listed))
        return entries;
    for (std::uint32_t index = 0;; ++index) {
        QByteArray name;
        QByteArray data;
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        // The same two-pass read as GetRegistryValue, with the data length taken from the first
        // pass.
        long rc = store()->enumValue(listed, index, &name, NameBufferSize, &type, &data,
                                     EnumDataBufferSize, &size);
        if (rc == status::MoreData)
            rc =
                store()->enumValue(listed, index, &name, NameBufferSize, &type, &data, size, &size);
        // Any status other than success ends the listing, as with keys.
        if (rc != status::Success)
            break;

        const qsizetype n = qMin(qsizetype(size), data.size());
        RegValue value;
        switch (type) {
        case regtype::Sz:
            // Unlike GetRegistryValue, an empty string is still listed, as empty text.
            value = RegValue::text(n > 0 ? data.left(n - 1) : QByteArray(""));
            break;
        case regtype::ExpandSz: {
            QByteArray text = n > 0 ? expanded(data.left(n - 1)) : QByteArray("");
            // The expanded text is also cut at its first null.
            value = RegValue::text(TrimNull(text));
            break;
        }
        case regtype::Binary:
            value = RegValue::text(hexBytes(data.left(n)));
            break;
        case regtype::Dword:
            value = RegValue::int32(littleEndian32(data.left(n)));
            break;
        case regtype::MultiSz: {
            QByteArray text = data.left(qMax<qsizetype>(n - 2, 0));
            // Each null left after the cut becomes a comma.
            value = RegValue::text(text.replace('\0', ','));
            break;
        }
        default:
            break;
        }
        // Each value read is listed, and a type not handled above is listed as an empty value.
        entries.append(RegEntry{name, value});
    }
    return entries;
}

RegistryRoutines& Registry()
{
    // Built on the first call; every later call returns the same object.
    static RegistryRoutines routines;
    return routines;
}

} // namespace mlw
