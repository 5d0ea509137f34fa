#pragma once

#include "RegValue.h"
#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace mlw
{

// The program's one way into the registry. It keeps a current key (a root handle,
// a path and a key name); every caller sets all three right before its own calls.
class RegistryRoutines
{
public:
    static constexpr qint32 HKeyCurrentUser = qint32(platform::HKEY_CURRENT_USER);

    qint32 hkey() const { return m_hkey; }
    void setHkey(qint32 vData) { m_hkey = vData; }
    QByteArray KeyRoot() const { return m_keyRoot; }
    void setKeyRoot(const QByteArray& vData) { m_keyRoot = vData; }
    QByteArray Subkey() const { return m_subkey; }
    void setSubkey(const QByteArray& vData) { m_subkey = vData; }

    // Whether KeyRoot\Subkey can be opened for reading.
    bool KeyExists();
    // "0" when KeyRoot\KeyName (absent: Subkey) exists afterwards, empty text when refused.
    QByteArray CreateKey(const std::optional<QByteArray>& KeyName = std::nullopt);
    // Deletes KeyRoot\KeyName; always 0.
    qint32 DeleteKey(const QByteArray& KeyName);
    // 0 when deleted, else the failing status (2: no such value).
    qint32 DeleteValue(const QByteArray& ValueName);
    // Names of the subkeys of `KeyName` below `hkey` (empty: `hkey` itself).
    QList<QByteArray> EnumRegistryKeys(qint32 hkey, const QByteArray& KeyName);
    // Names and data of the values of `KeyName` below `hkey`.
    RegEntryList EnumRegistryValues(qint32 hkey, const QByteArray& KeyName);
    // The value's data converted by its type, else `DefaultValue`.
    RegValue GetRegistryValue(const QByteArray& ValueName, const RegValue& DefaultValue = {});
    // Writes into the current key, which is never created here.
    bool SetRegistryValue(const QByteArray& ValueName, const RegValue& Value, qint32 DType);
    // Cuts `Item` before its first NUL (in place) and returns it.
    static QByteArray TrimNull(QByteArray& Item);

    // Buffer sizes the listings and reads start with.
    static constexpr std::uint32_t QueryBufferSize = 1024;
    static constexpr std::uint32_t NameBufferSize = 260;
    static constexpr std::uint32_t EnumDataBufferSize = 4096;

private:
    QByteArray currentKeyPath() const { return m_keyRoot + '\\' + m_subkey; }

    qint32 m_hkey = 0;
    QByteArray m_keyRoot;
    QByteArray m_subkey;
};

// The program's one registry accessor, created on first use.
RegistryRoutines& Registry();

} // namespace mlw
