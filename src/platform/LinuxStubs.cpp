// Placeholder implementations, replaced service by service.
#include "Environment.h"
#include "LinuxPlatform.h"
#include "MemoryRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mlw::platform
{

namespace
{
class StubVersion : public IVersionInfo
{
public:
    bool getVersion(OsVersionInfo& i) override
    {
        // These numbers match the "xp" entry in LinuxVersionInfo.cpp.
        i.major = 5;
        i.minor = 1;
        i.build = 2600;
        i.platformId = 2;
        i.csdVersion = "Service Pack 3";
        return true;
    }
    bool getVersionEx(OsVersionInfoEx& i) override
    {
        getVersion(i);
        i.servicePackMajor = 3;
        i.suiteMask = 0x100;
        i.productType = 1;
        return true;
    }
};
class StubDirs : public IDirectories
{
public:
    QByteArray programDirectory() override
    {
        // The folder holding the running executable, with links resolved.
        return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath().toLocal8Bit();
    }
    QByteArray exeName() override { return "marlowen"; }
    QByteArray exeSuffix() override { return ""; }
    QByteArray windowsDirectory() override { return {}; }
    QByteArray systemDirectory() override { return {}; }
};
class StubInstance : public ISingleInstance
{
public:
    // Always succeeds, so any number of instances may run.
    bool acquire() override { return true; }
};
} // namespace

std::unique_ptr<IRegistryStore> makeRegistryStore()
{
    // A memory-only registry, so nothing written survives the process.
    return std::make_unique<MemoryRegistry>();
}
std::unique_ptr<IVersionInfo> makeVersionInfo(const PlatformConfig&)
{
    return std::make_unique<StubVersion>();
}
std::unique_ptr<IDirectories> makeDirectories(const PlatformConfig&)
{
    return std::make_unique<StubDirs>();
}
std::unique_ptr<ISingleInstance> makeSingleInstance()
{
    return std::make_unique<StubInstance>();
}

PlatformConfig PlatformConfig::load()
{
    // Both loaders return the defaults and read no file.
    return {};
}
PlatformConfig PlatformConfig::loadFile(const QString&)
{
    return {};
}

std::uint32_t expandEnvironmentStrings(const QByteArray& source, QByteArray* out,
                                       std::uint32_t capacity)
{
    // Copies at most capacity − 1 bytes with no variables replaced, and returns the size the whole
    // source needs with its terminator: "abc" with capacity 2 gives "a" and returns 4, and a
    // capacity of 0 gives an empty result.
    if (out)
        *out = source.left(capacity ? capacity - 1 : 0);
    return std::uint32_t(source.size()) + 1;
}

} // namespace mlw::platform
