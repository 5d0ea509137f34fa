#pragma once

#include <QByteArray>

namespace mlw::platform
{

// Paths are 8-bit texts, joined with '/'.
class IDirectories
{
public:
    virtual ~IDirectories() = default;
    // Where the program keeps its data files, without a trailing separator except at "/".
    virtual QByteArray programDirectory() = 0;
    // Directory of the running executable, without a trailing separator except at "/".
    virtual QByteArray executableDirectory() = 0;
    // The executable's file name without its extension.
    virtual QByteArray exeName() = 0;
    // The executable suffix of this platform ("" on Linux).
    virtual QByteArray exeSuffix() = 0;
    // Empty on failure.
    virtual QByteArray windowsDirectory() = 0;
    virtual QByteArray systemDirectory() = 0;
};

} // namespace mlw::platform
