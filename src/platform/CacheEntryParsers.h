#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace mlw::platform
{

// Random access to the bytes of one cache file; every read is bounded by size().
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual qint64 size() const = 0;
    // Exactly `length` bytes at `offset` into `out`; false when they are not all there.
    virtual bool read(qint64 offset, qint64 length, QByteArray* out) const = 0;
};

class MemorySource : public ByteSource
{
public:
    explicit MemorySource(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 size() const override { return m_bytes.size(); }
    bool read(qint64 offset, qint64 length, QByteArray* out) const override;

private:
    QByteArrayView m_bytes;
};

enum class EntryKind {
    Http,       // an HTTP cache entry with a readable URL
    Unreadable, // a cache entry whose URL cannot be read (encrypted, damaged, unknown version)
    NotHttp,    // not an HTTP cache entry (code cache): not listed
};

struct ParsedEntry {
    EntryKind kind = EntryKind::Unreadable;
    QByteArray url;
};

// The longest key either browser writes is far below this.
inline constexpr qint64 MaxCacheKeyLength = 8 * 1024 * 1024;

// A Chromium-family "simple" cache entry file (`<hash>_0`).
ParsedEntry parseSimpleCacheEntry(const ByteSource& file);
// A Firefox cache2 entry file.
ParsedEntry parseCache2Entry(const ByteSource& file);

// The URL inside a key; kind NotHttp for code cache keys, Unreadable for malformed ones.
ParsedEntry urlOfSimpleCacheKey(QByteArrayView key);
ParsedEntry urlOfCache2Key(QByteArrayView key);

// The first u64 of a simple cache's `index` file and of each of its entry files.
inline constexpr quint64 SimpleInitialMagic = 0xfcfb6d1ba7725c30ULL;
// True when the bytes are those of a simple cache `index` file.
bool isSimpleCacheIndex(const ByteSource& file);

} // namespace mlw::platform
