#pragma once

#include <QByteArray>

// The XDG base directories of the current user, as 8-bit paths without a trailing '/'.
// A variable that is unset, empty or not absolute is ignored, as the base directory
// rules say.
namespace mlw::platform::xdg
{

QByteArray home();
QByteArray configHome(); // $XDG_CONFIG_HOME, else ~/.config
QByteArray dataHome();   // $XDG_DATA_HOME, else ~/.local/share
QByteArray runtimeDir(); // $XDG_RUNTIME_DIR, else empty

} // namespace mlw::platform::xdg
