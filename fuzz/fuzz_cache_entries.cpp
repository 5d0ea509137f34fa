// libFuzzer target: the browser cache entry parsers on arbitrary bytes.
#include "platform/CacheEntryParsers.h"

#include <cstddef>
#include <cstdint>

using namespace mlw::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const MemorySource source(bytes);
    parseSimpleCacheEntry(source);
    parseCache2Entry(source);
    isSimpleCacheIndex(source);
    urlOfSimpleCacheKey(bytes);
    urlOfCache2Key(bytes);
    return 0;
}
