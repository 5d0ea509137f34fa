#pragma once

#include "Directories.h"
#include "PlatformConfig.h"
#include "RegistryStore.h"
#include "ShellWindows.h"
#include "SingleInstance.h"
#include "UrlCache.h"
#include "UrlDownload.h"
#include "VersionInfo.h"

#include <memory>

namespace mlw::platform
{

// The Linux implementations of the platform services.
std::unique_ptr<IRegistryStore> makeRegistryStore();
std::unique_ptr<IVersionInfo> makeVersionInfo(const PlatformConfig& config);
std::unique_ptr<IDirectories> makeDirectories(const PlatformConfig& config);
std::unique_ptr<ISingleInstance> makeSingleInstance();
std::unique_ptr<IUrlDownload> makeUrlDownload();
// The shell window list on the session bus; empty when there is no session bus.
std::unique_ptr<IShellWindows> makeShellWindows();
std::unique_ptr<IUrlCache> makeUrlCache();

} // namespace mlw::platform
