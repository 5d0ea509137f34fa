#pragma once

#include <QByteArray>
#include <cstdint>

namespace mlw::platform
{

// Handle of an open key. Predefined roots have their Windows values.
using Hkey = std::uint32_t;
constexpr Hkey HKEY_CURRENT_USER = 0x80000001u;

// Windows status codes the registry calls report.
namespace status
{
constexpr long Success = 0;
constexpr long NotFound = 2;
constexpr long AccessDenied = 5;
constexpr long InvalidHandle = 6;
constexpr long MoreData = 234;
constexpr long NoMoreItems = 259;
} // namespace status

namespace access
{
constexpr std::uint32_t KeyRead = 0x20019;
constexpr std::uint32_t KeyWrite = 0x20006;
constexpr std::uint32_t KeyAllAccess = 0xF003F;
} // namespace access

namespace regtype
{
constexpr std::uint32_t None = 0;
constexpr std::uint32_t Sz = 1;
constexpr std::uint32_t ExpandSz = 2;
constexpr std::uint32_t Binary = 3;
constexpr std::uint32_t Dword = 4;
constexpr std::uint32_t DwordBigEndian = 5;
constexpr std::uint32_t Link = 6;
constexpr std::uint32_t MultiSz = 7;
} // namespace regtype

// The registry calls the program needs, with their Windows semantics: key names
// compare without regard to case and keep their case; names and data are raw bytes.
// Paths below a key are joined with a backslash.
class IRegistryStore
{
public:
    virtual ~IRegistryStore() = default;

    virtual long openKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                         Hkey* result) = 0;
    // Opens the key when it exists, else creates it with every missing key on the path.
    virtual long createKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                           Hkey* result) = 0;
    virtual long closeKey(Hkey key) = 0;

    // `capacity` is the caller's buffer size in bytes. On success `data` holds the value's
    // bytes and `size` their count; when they do not fit the status is MoreData, `size`
    // is the size needed and `data` is left empty. A null `type` or `data` only asks.
    virtual long queryValue(Hkey key, const QByteArray& name, std::uint32_t* type, QByteArray* data,
                            std::uint32_t capacity, std::uint32_t* size) = 0;
    virtual long setValue(Hkey key, const QByteArray& name, std::uint32_t type,
                          const QByteArray& data) = 0;
    virtual long deleteValue(Hkey key, const QByteArray& name) = 0;
    // Deletes a key that has no subkeys, with its values.
    virtual long deleteKey(Hkey parent, const QByteArray& subKey) = 0;

    // Name of the subkey at `index`; NoMoreItems past the last; MoreData when the name
    // (with its terminating NUL) needs more than `nameCapacity` characters.
    virtual long enumKey(Hkey key, std::uint32_t index, QByteArray* name,
                         std::uint32_t nameCapacity) = 0;
    // Value at `index`, with the same buffer rules as queryValue for the data.
    virtual long enumValue(Hkey key, std::uint32_t index, QByteArray* name,
                           std::uint32_t nameCapacity, std::uint32_t* type, QByteArray* data,
                           std::uint32_t capacity, std::uint32_t* size) = 0;
};

} // namespace mlw::platform
