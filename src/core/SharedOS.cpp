#include "SharedOS.h"

#include "Services.h"

#include <memory>

namespace mlw
{

namespace
{

// Without a version service every query fails: all properties stay empty.
class NoVersionInfo : public platform::IVersionInfo
{
public:
    bool getVersion(platform::OsVersionInfo&) override { return false; }
    bool getVersionEx(platform::OsVersionInfoEx&) override { return false; }
};

std::unique_ptr<platform::clsOS> g_os;

} // namespace

platform::clsOS& OS()
{
    if (!g_os) {
        NoVersionInfo none;
        platform::IVersionInfo* version = services().version;
        g_os = std::make_unique<platform::clsOS>(version ? *version : none);
    }
    return *g_os;
}

void resetOS()
{
    g_os.reset();
}

} // namespace mlw
