#pragma once

#include <QByteArray>

namespace mlw::platform
{

// True while a Chromium-family browser runs on this user data folder: its SingletonLock
// link names a live process of this host (or a host we cannot check).
bool chromiumProfileLocked(const QByteArray& userDataDir);
// True while Firefox runs on this profile folder: its .parentlock is fcntl-locked.
bool firefoxProfileLocked(const QByteArray& profileDir);

} // namespace mlw::platform
