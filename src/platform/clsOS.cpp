/*
 * Turns the basic version record, and the extended one where it applies, into display text. nameOf
 * picks the name from major, minor, platform family and the CSD text, and says whether the
 * extended record is worth asking for. The constructor then fills service pack, suite and product
 * type from that second query. Each query that fails returns early and leaves the later fields
 * empty.
 */
#include "clsOS.h"

namespace mlw::platform
{

namespace
{

constexpr std::uint32_t Windows95Family = 1;
constexpr std::uint32_t NtFamily = 2;

QByteArray num(std::uint32_t n)
{
    return QByteArray::number(n);
}

QByteArray withoutNuls(QByteArray text)
{
    return text.replace('\0', QByteArray());
}

struct Named {
    QByteArray name;
    bool extended = false;
};

Named nameOf(const OsVersionInfo& v)
{
    // Upper-cased once for the letter checks below; NUL bytes stay in and never match a letter.
    const QByteArray csd = v.csdVersion.toUpper();
    const QByteArray unknown = "Unknown OS Version " + num(v.major) + "." + num(v.minor);
    switch (v.major) {
    case 3:
        if (v.platformId == NtFamily)
            return {"Windows NT 3." + num(v.minor)};
        return {unknown};
    case 4:
        if (v.minor == 0) {
            if (v.platformId == Windows95Family) {
                // Either letter anywhere in the CSD text marks the later release, e.g. " B" gives
                // OSR2.
                if (csd.contains('B') || csd.contains('C'))
                    return {"Windows 95 OSR2"};
                return {"Windows 95"};
            }
            if (v.platformId == NtFamily) {
                // Only service pack 6 and later carry the extended record.
                const QByteArray sp = withoutNuls(v.csdVersion).trimmed().toUpper();
                // The comparison is byte by byte: "Service Pack 6a" becomes "SERVICE PACK 6A",
                // which sorts after "SERVICE PACK 6" and so asks for the extended record, while
                // "SERVICE PACK 5" does not.
                return {"Windows NT 4.0", sp >= QByteArray("SERVICE PACK 6")};
            }
            return {unknown + " Platform " + num(v.platformId)};
        }
        if (v.minor == 10)
            return {csd.contains('A') ? "Windows 98 SE" : "Windows 98"};
        if (v.minor == 90)
            return {"Windows ME"};
        return {unknown};
    case 5:
        if (v.minor == 0)
            return {"Windows 2000", true};
        if (v.minor == 1)
            return {"Windows XP", true};
        if (v.minor == 2)
            return {"Windows .NET", true};
        // Any other 5.x minor still reads the extended record, under the unknown name.
        return {unknown, true};
    default:
        return {unknown};
    }
}

QByteArray suiteText(std::uint16_t mask)
{
    static const struct {
        std::uint16_t bit;
        const char* text;
    } suites[] = {
        {0x4, "Microsoft BackOffice components are installed ,"},
        {0x8, "Communications Server installed ,"},
        {0x80, "Datacenter Server is installed ,"},
        {0x40, "Embedded NT installed ,"},
        {0x100, "Single User ,"},
        {0x1, "Microsoft Small Business Server is installed ,"},
        {0x20, "Microsoft Small Business Server is installed with the restrictive client "
               "license in force ,"},
        {0x10, "Terminal Services is installed ,"},
    };
    QByteArray text;
    // Entries are appended in table order, not bit order, and each text ends in ","; the final
    // chop removes only the last character, e.g. mask 0x11 gives the 0x1 entry, then the 0x10
    // entry without its closing ",".
    for (const auto& s : suites) {
        if (mask & s.bit)
            text += s.text;
    }
    if (text.size() > 2)
        text.chop(1);
    return text;
}

QByteArray productTypeText(const OsVersionInfoEx& v)
{
    const std::uint16_t suite = v.suiteMask;
    const auto server = [&]() -> QByteArray {
        return (suite & 0x2) ? "Advanced Server" : "Server";
    };
    // Any 4.x reaches this switch, but the constructor calls it only for records that nameOf
    // marked as extended.
    if (v.major == 4 || (v.major == 5 && v.minor == 0)) {
        switch (v.productType) {
        case 1:
            return v.major == 4 ? "Workstation" : "Professional";
        case 2:
            return "Domain Controller";
        case 3:
            return server();
        }
        return {};
    }
    if (v.major == 5 && v.minor == 1) {
        switch (v.productType) {
        case 1:
            return (suite & 0x200) ? "Home Edition" : "Professional";
        case 2:
            return "Domain Controller";
        case 3:
            return "Server";
        }
        return {};
    }
    if (v.major == 5 && v.minor == 2) {
        switch (v.productType) {
        // Product type 1 has no case here and falls through to empty text.
        case 2:
            return "Domain Controller";
        case 3:
            if (suite & 0x80)
                return "DataCenter Server";
            if (suite & 0x2)
                return "Enterprise Server";
            if (suite & 0x400)
                return "Web Server";
            return "Server";
        }
    }
    return {};
}

} // namespace

clsOS::clsOS(IVersionInfo& version)
{
    OsVersionInfo basic;
    basic.sizeField = 148;
    if (!version.getVersion(basic))
        return;

    const Named named = nameOf(basic);
    m_name = named.name;
    m_version = num(basic.major) + "." + num(basic.minor);
    // Read as signed 32 bits, so a build of 4294967295 prints "-1".
    m_build = QByteArray::number(qint32(basic.build));
    m_additional = withoutNuls(basic.csdVersion);

    if (!named.extended)
        return;
    OsVersionInfoEx ex;
    ex.sizeField = 156;
    if (!version.getVersionEx(ex))
        return;

    // Left empty when both numbers are zero; 6 and 0 give "Service Pack 6.0".
    if (ex.servicePackMajor > 0 || ex.servicePackMinor > 0)
        m_servicePack = "Service Pack " + num(ex.servicePackMajor) + "." + num(ex.servicePackMinor);
    m_suite = suiteText(ex.suiteMask);
    m_productType = productTypeText(ex);
}

} // namespace mlw::platform
