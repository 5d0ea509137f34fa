#pragma once

#include <QByteArray>
#include <cstdint>

namespace mlw::platform
{

// Replaces %NAME% references by the environment's values. Writes at most `capacity`
// characters (terminating NUL included) into `out` and returns the number of
// characters the whole expansion needs, counting its terminating NUL; 0 on failure.
std::uint32_t expandEnvironmentStrings(const QByteArray& source, QByteArray* out,
                                       std::uint32_t capacity);

} // namespace mlw::platform
