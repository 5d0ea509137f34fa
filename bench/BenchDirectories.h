#pragma once

#include "platform/Directories.h"

namespace mlw::bench
{

// The benchmark's temporary folder stands for the program's directory (and for the
// Windows and system directories).
class BenchDirectories : public platform::IDirectories
{
public:
    QByteArray program;
    QByteArray programDirectory() override { return program; }
    QByteArray executableDirectory() override { return program; }
    QByteArray exeName() override { return "marlowen"; }
    QByteArray exeSuffix() override { return {}; }
    QByteArray windowsDirectory() override { return program; }
    QByteArray systemDirectory() override { return program; }
};

} // namespace mlw::bench
