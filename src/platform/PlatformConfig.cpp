/*
 * Reads the platform settings from an INI file under the user's XDG config folder. Only keys in
 * the [system] section are used; an unreadable file or an empty value keeps the default, and a key
 * that appears twice takes its last value.
 */
#include "PlatformConfig.h"

#include "PosixFiles.h"
#include "XdgPaths.h"

#include <QFile>

namespace mlw::platform
{

PlatformConfig PlatformConfig::load()
{
    return loadFile(QFile::decodeName(xdg::configHome() + "/marlowen/platform.conf"));
}

// A small INI reader: [section], key=value, ';' or '#' comments. Section and key names
// ignore case; values are taken as written, without surrounding blanks.
PlatformConfig PlatformConfig::loadFile(const QString& path)
{
    PlatformConfig config;
    QByteArray text;
    if (!posix::readFile(QFile::encodeName(path), &text))
        return config;
    QByteArray section;
    // Lines before any section header have an empty section and are ignored.
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        // The first '=' splits the line, so later '=' signs stay in the value.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || section != "system")
            continue;
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (value.isEmpty())
            continue;
        // For example "  Windows_Version = 98SE " sets "98se".
        if (key == "windows_version")
            config.windowsVersion = QString::fromUtf8(value).toLower();
        else if (key == "hosts_file")
            config.hostsFile = QFile::decodeName(value);
    }
    return config;
}

} // namespace mlw::platform
