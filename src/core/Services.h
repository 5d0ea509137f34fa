#pragma once

#include "platform/Directories.h"
#include "platform/PlatformConfig.h"
#include "platform/ProcessEnd.h"
#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"
#include "platform/UrlDownload.h"
#include "platform/VersionInfo.h"

namespace mlw
{

namespace platform
{
class IUrlCache;
class IShellWindows;
} // namespace platform

// The platform services, created by main (or a test) and handed to the subsystems.
struct Services {
    platform::IRegistryStore* registry = nullptr;
    platform::IVersionInfo* version = nullptr;
    platform::IDirectories* directories = nullptr;
    platform::ISingleInstance* singleInstance = nullptr;
    platform::IUrlDownload* download = nullptr;
    platform::IUrlCache* urlCache = nullptr;
    platform::IShellWindows* shellWindows = nullptr;
    platform::IProcessEnd* processEnd = nullptr; // null: the system's
    platform::PlatformConfig config;
};

Services& services();

} // namespace mlw
