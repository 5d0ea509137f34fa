/*
 * Reads the user's home and base directories from the environment and keeps only absolute values.
 * Home falls back to the password database, and the config and data directories fall back to fixed
 * paths below home.
 */
#include "XdgPaths.h"

#include <pwd.h>
#include <unistd.h>

namespace mlw::platform::xdg
{

namespace
{

QByteArray withoutTrailingSlash(QByteArray path)
{
    // Stops at one byte so the root survives: "/home/a//" gives "/home/a", and "///" gives "/".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray absoluteVariable(const char* name)
{
    const QByteArray value = qgetenv(name);
    return value.startsWith('/') ? withoutTrailingSlash(value) : QByteArray();
}

// `base` + `relative` ("/x" + "/.config"), without doubling the root's slash.
QByteArray below(const QByteArray& base, const char* relative)
{
    return (base == "/" ? QByteArray() : base) + relative;
}

} // namespace

QByteArray home()
{
    QByteArray value = absoluteVariable("HOME");
    if (value.isEmpty()) {
        // With neither an absolute HOME nor a password entry the result is empty, and configHome()
        // then yields "/.config".
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            value = withoutTrailingSlash(pw->pw_dir);
    }
    return value;
}

QByteArray configHome()
{
    const QByteArray value = absoluteVariable("XDG_CONFIG_HOME");
    return value.isEmpty() ? below(home(), "/.config") : value;
}

QByteArray dataHome()
{
    const QByteArray value = absoluteVariable("XDG_DATA_HOME");
    return value.isEmpty() ? below(home(), "/.local/share") : value;
}

QByteArray runtimeDir()
{
    return absoluteVariable("XDG_RUNTIME_DIR");
}

} // namespace mlw::platform::xdg
