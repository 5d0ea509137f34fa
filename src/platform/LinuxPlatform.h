#pragma once

#include "Directories.h"
#include "PlatformConfig.h"
#include "RegistryStore.h"
#include "SingleInstance.h"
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

} // namespace mlw::platform
