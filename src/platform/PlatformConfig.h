#pragma once

#include <QString>

namespace mlw::platform
{

// $XDG_CONFIG_HOME/marlowen/platform.conf: describes the machine, not the program.
struct PlatformConfig {
    QString windowsVersion = QStringLiteral("xp"); // xp, 2000, me, 98se, 98, 95, nt4, ...
    QString hostsFile = QStringLiteral("/etc/hosts");

    static PlatformConfig load(); // from the XDG location; defaults when absent
    static PlatformConfig loadFile(const QString& path);
};

} // namespace mlw::platform
