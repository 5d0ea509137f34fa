/*
 * Pulls the URL out of single browser cache files through the ByteSource interface, so the same
 * parsers work on files or on bytes in memory. parseSimpleCacheEntry reads a fixed little-endian
 * header and the key after it. parseCache2Entry works back from the end of the file, where the
 * trailer gives the data size and so the place of the metadata header. Both pass the key to a key
 * parser that sorts it into Http, NotHttp or Unreadable. Every length taken from a file is checked
 * against the file size or MaxCacheKeyLength before any bytes are read.
 */
#include "CacheEntryParsers.h"

#include <QtEndian>

namespace mlw::platform
{

namespace
{

constexpr quint32 SimpleEntryVersion = 5;
constexpr qint64 SimpleHeaderSize = 24;
// Each chunk of data adds 2 bytes before the metadata header; see headerAt in parseCache2Entry.
constexpr qint64 Cache2ChunkSize = 262144;
constexpr quint32 Cache2EncryptedBit = 0x80000000u;

bool readBe32(const ByteSource& f, qint64 offset, quint32* value)
{
    QByteArray b;
    if (!f.read(offset, 4, &b))
        return false;
    *value = qFromBigEndian<quint32>(b.constData());
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips "<digits>/" at `pos`; false (pos unchanged) when it is not there.
bool skipNumber(QByteArrayView key, qsizetype* pos)
{
    qsizetype i = *pos;
    while (i < key.size() && isDigit(key[i]))
        ++i;
    // Needs at least one digit followed by a slash: "12/" at 0 moves pos to 3, while "12x" or "/"
    // leave it unchanged.
    if (i == *pos || i >= key.size() || key[i] != '/')
        return false;
    *pos = i + 1;
    return true;
}

ParsedEntry unreadable()
{
    return {EntryKind::Unreadable, {}};
}

bool hasBlankOrControl(QByteArrayView text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ')
            return true;
    return false;
}

} // namespace

bool MemorySource::read(qint64 offset, qint64 length, QByteArray* out) const
{
    // Arranged so no sum can overflow: length is compared with what is left after offset.
    if (offset < 0 || length < 0 || offset > size() || length > size() - offset)
        return false;
    *out = m_bytes.sliced(offset, length).toByteArray();
    return true;
}

ParsedEntry urlOfSimpleCacheKey(QByteArrayView key)
{
    qsizetype pos = 0;
    qsizetype afterPrefix = 0;
    if (skipNumber(key, &afterPrefix) && skipNumber(key, &afterPrefix))
        pos = afterPrefix;
    const QByteArrayView rest = key.sliced(pos);
    if (rest.startsWith("_key"))
        return {EntryKind::NotHttp, {}};
    QByteArrayView url = rest;
    if (rest.startsWith("_dk_")) {
        // "_dk_[s_]<top-frame site> <frame site> <url>": the URL follows the last blank.
        const qsizetype blank = rest.lastIndexOf(' ');
        if (blank < 0)
            return unreadable();
        url = rest.sliced(blank + 1);
    }
    // A key whose URL holds blanks or control bytes is Unreadable rather than passed on as an odd
    // URL.
    if (url.isEmpty() || hasBlankOrControl(url))
        return unreadable();
    return {EntryKind::Http, url.toByteArray()};
}

ParsedEntry parseSimpleCacheEntry(const ByteSource& file)
{
    QByteArray header;
    if (!file.read(0, SimpleHeaderSize, &header))
        return unreadable();
    const char* h = header.constData();
    if (qFromLittleEndian<quint64>(h) != SimpleInitialMagic ||
        qFromLittleEndian<quint32>(h + 8) != SimpleEntryVersion)
        return unreadable();
    // Read as an unsigned 32-bit value into a qint64, so a huge length cannot turn negative before
    // the bound check.
    const qint64 keyLength = qFromLittleEndian<quint32>(h + 12);
    if (keyLength == 0 || keyLength > MaxCacheKeyLength)
        return unreadable();
    QByteArray key;
    if (!file.read(SimpleHeaderSize, keyLength, &key))
        return unreadable();
    return urlOfSimpleCacheKey(key);
}

bool isSimpleCacheIndex(const ByteSource& file)
{
    QByteArray head;
    return file.read(0, 12, &head) &&
           qFromLittleEndian<quint64>(head.constData()) == SimpleInitialMagic;
}

ParsedEntry urlOfCache2Key(QByteArrayView key)
{
    // Tags "<tag>[value]," (a comma in a value doubled), ended by ':' and the URL.
    qsizetype i = 0;
    while (i < key.size()) {
        if (key[i] == ':') {
            // A NUL would cut the URL short where it is passed on as a C string.
            const QByteArrayView url = key.sliced(i + 1);
            if (url.contains('\0'))
                return unreadable();
            return {EntryKind::Http, url.toByteArray()};
        }
        ++i;
        for (;;) {
            if (i >= key.size())
                return unreadable();
            if (key[i] == ',') {
                if (i + 1 < key.size() && key[i + 1] == ',') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
    }
    return unreadable();
}

ParsedEntry parseCache2Entry(const ByteSource& file)
{
    const qint64 size = file.size();
    quint32 last = 0;
    // On a file shorter than four bytes, size - 4 is negative and the bounded read fails.
    if (!readBe32(file, size - 4, &last))
        return unreadable();
    // Version 4 ends with "u32 version, u32 data size (bit 31: encrypted)"; versions 1 to 3
    // end with the bare data size, whose metadata ends in a NUL so the word before cannot be 4.
    quint32 trailerVersion = 0;
    quint32 dataSize = last;
    qint64 trailerSize = 4;
    quint32 before = 0;
    if (readBe32(file, size - 8, &before) && before == 4) {
        trailerVersion = 4;
        trailerSize = 8;
        if (last & Cache2EncryptedBit)
            return unreadable();
    }
    // Bit 31 is cleared in either case; with a version-4 trailer it is already known to be zero
    // here.
    dataSize &= ~Cache2EncryptedBit;
    const qint64 metaEnd = size - trailerSize;
    const qint64 chunks = (qint64(dataSize) + Cache2ChunkSize - 1) / Cache2ChunkSize;
    // Example: a dataSize of 300000 gives 2 chunks, so the metadata header starts at 300000 + 4 +
    // 4 = 300008; a dataSize of 0 gives 4.
    const qint64 headerAt = qint64(dataSize) + 4 + 2 * chunks;
    if (headerAt > metaEnd)
        return unreadable();
    quint32 version = 0;
    if (!readBe32(file, headerAt, &version))
        return unreadable();
    if (trailerVersion == 4 ? version != 4 : (version < 1 || version > 3))
        return unreadable();
    // A version 1 header is 4 bytes shorter, so its key starts at 28 rather than 32; the key size
    // is read at 24 in every version.
    const qint64 keyAt = headerAt + (version == 1 ? 28 : 32);
    quint32 keySize = 0;
    if (!readBe32(file, headerAt + 24, &keySize) || keySize > MaxCacheKeyLength)
        return unreadable();
    // The key and its NUL must lie in the metadata.
    if (keyAt + qint64(keySize) + 1 > metaEnd)
        return unreadable();
    QByteArray key;
    // keySize + 1 bytes are read and must end in a NUL, which is then dropped.
    if (!file.read(keyAt, qint64(keySize) + 1, &key) || key.back() != '\0')
        return unreadable();
    key.chop(1);
    return urlOfCache2Key(key);
}

} // namespace mlw::platform
