#pragma once

#include <QByteArray>
#include <cstdint>

namespace mlw::platform
{

// The fields of the basic version query (the 148-byte record).
struct OsVersionInfo {
    std::uint32_t sizeField = 148;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t platformId = 0;
    QByteArray csdVersion; // up to 128 bytes, may hold NULs
};

// The extended query (the 156-byte record).
struct OsVersionInfoEx : OsVersionInfo {
    OsVersionInfoEx() { sizeField = 156; }
    std::uint16_t servicePackMajor = 0;
    std::uint16_t servicePackMinor = 0;
    std::uint16_t suiteMask = 0;
    std::uint8_t productType = 0;
};

class IVersionInfo
{
public:
    virtual ~IVersionInfo() = default;
    // Each query returns false on failure, leaving the record as it was.
    virtual bool getVersion(OsVersionInfo& info) = 0;
    virtual bool getVersionEx(OsVersionInfoEx& info) = 0;
};

} // namespace mlw::platform
