// Feeds the hive parser arbitrary bytes. Whatever it accepts must write back to a text
// that reads again to the same hive.
#include "platform/RegeditFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace mlw::platform;
    MemoryRegistry hive;
    if (!parseRegedit(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), hive))
        return 0;
    const QByteArray text = writeRegedit(hive);
    MemoryRegistry again;
    if (!parseRegedit(text, again) || writeRegedit(again) != text)
        __builtin_trap();
    return 0;
}
