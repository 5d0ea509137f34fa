// The Windows version that the program is told it runs on, chosen by the platform
// configuration.
#include "LinuxPlatform.h"

#include <array>

namespace mlw::platform
{

namespace
{

// Values stored in platformId.
constexpr std::uint32_t NtFamily = 2;
constexpr std::uint32_t Win9xFamily = 1;
constexpr std::uint16_t SuiteTerminal = 0x10;
constexpr std::uint16_t SuiteSingleUser = 0x100;

struct Personality {
    const char* name;
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t build; // the 95 family keeps its version in the upper half
    std::uint32_t platformId;
    const char* csd;
    bool extended; // whether the extended record is understood
    std::uint16_t spMajor;
    std::uint16_t spMinor;
    std::uint16_t suiteMask;
    std::uint8_t productType;
};

// Packs major and minor into the upper half, e.g. nineX(4, 10, 1998) = 0x040A07CE; a build over
// 0xFFFF would overlap the minor field.
constexpr std::uint32_t nineX(std::uint32_t major, std::uint32_t minor, std::uint32_t build)
{
    return (major << 24) | (minor << 16) | build;
}

// Looked up by name in makeVersionInfo; the first name that matches wins.
constexpr std::array<Personality, 10> Personalities{{
    {"xp", 5, 1, 2600, NtFamily, "Service Pack 3", true, 3, 0, SuiteSingleUser, 1},
    {"2000", 5, 0, 2195, NtFamily, "Service Pack 4", true, 4, 0, 0, 1},
    {"2003", 5, 2, 3790, NtFamily, "Service Pack 2", true, 2, 0, SuiteTerminal | SuiteSingleUser,
     3},
    {"vista", 6, 0, 6002, NtFamily, "Service Pack 2", true, 2, 0, SuiteSingleUser, 1},
    {"nt4", 4, 0, 1381, NtFamily, "Service Pack 6", true, 6, 0, 0, 1},
    {"me", 4, 90, nineX(4, 90, 3000), Win9xFamily, " ", false, 0, 0, 0, 0},
    {"98se", 4, 10, nineX(4, 10, 2222), Win9xFamily, " A ", false, 0, 0, 0, 0},
    {"98", 4, 10, nineX(4, 10, 1998), Win9xFamily, " ", false, 0, 0, 0, 0},
    {"95osr2", 4, 0, nineX(4, 0, 1111), Win9xFamily, " B ", false, 0, 0, 0, 0},
    {"95", 4, 0, nineX(4, 0, 950), Win9xFamily, "", false, 0, 0, 0, 0},
}};

// The only sizeField values the queries accept.
constexpr std::uint32_t BasicSize = 148;
constexpr std::uint32_t ExtendedSize = 156;

class PersonalityVersion : public IVersionInfo
{
public:
    explicit PersonalityVersion(const Personality* p) : m_p(p) {}

    // As the platform does, the record's size field must name a record it knows.
    bool getVersion(OsVersionInfo& info) override
    {
        // A null personality fails every query; the extended size is accepted here only when the
        // personality understands it.
        if (!m_p ||
            !(info.sizeField == BasicSize || (info.sizeField == ExtendedSize && m_p->extended)))
            return false;
        fillBasic(info);
        return true;
    }

    bool getVersionEx(OsVersionInfoEx& info) override
    {
        // The 95 family entries are not extended, so this query always fails for them.
        if (!m_p || !m_p->extended || info.sizeField != ExtendedSize)
            return false;
        fillBasic(info);
        info.servicePackMajor = m_p->spMajor;
        info.servicePackMinor = m_p->spMinor;
        info.suiteMask = m_p->suiteMask;
        info.productType = m_p->productType;
        return true;
    }

private:
    void fillBasic(OsVersionInfo& info) const
    {
        info.major = m_p->major;
        info.minor = m_p->minor;
        info.build = m_p->build;
        info.platformId = m_p->platformId;
        info.csdVersion = m_p->csd;
    }

    const Personality* m_p;
};

} // namespace

std::unique_ptr<IVersionInfo> makeVersionInfo(const PlatformConfig& config)
{
    // Blanks and case are ignored, so " XP " selects "xp".
    const QByteArray wanted = config.windowsVersion.trimmed().toLower().toLatin1();
    for (const Personality& p : Personalities) {
        if (wanted == p.name)
            return std::make_unique<PersonalityVersion>(&p);
    }
    return std::make_unique<PersonalityVersion>(nullptr); // an unknown system: queries fail
}

} // namespace mlw::platform
