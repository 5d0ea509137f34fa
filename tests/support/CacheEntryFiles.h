#pragma once

// Browser cache entry files made from scratch, in the formats the browsers write
// (header-only: the benchmarks use it too).

#include <QByteArray>
#include <QCryptographicHash>
#include <QtEndian>

namespace mlw::test
{

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A Chromium "simple" cache `_0` file: header, key, body, EOF record, headers, EOF record.
inline QByteArray simpleCacheEntryFile(const QByteArray& key, const QByteArray& body = "body",
                                       quint32 version = 5)
{
    const QByteArray magic = QByteArray::fromHex("305c72a71b6dfbfc");
    const QByteArray eof = QByteArray::fromHex("d8410d97456ffaf4") + le32(0) + le32(0);
    const QByteArray headers("HTTP/1.1 200 OK\0Cache-Control: max-age=86400\0\0", 46);
    return magic + le32(version) + le32(quint32(key.size())) + le32(0xabcdef) + le32(0) + key +
           body + eof + le32(quint32(body.size())) + le32(0) + headers + eof +
           le32(quint32(headers.size())) + le32(0);
}

// The `index` file that marks a folder as a simple cache.
inline QByteArray simpleCacheIndexFile()
{
    return QByteArray::fromHex("305c72a71b6dfbfc") + le32(9) + QByteArray(12, '\0');
}

// The file name of a simple cache entry: SHA-1 of the key, first 8 bytes little-endian.
inline QByteArray simpleCacheFileName(const QByteArray& key)
{
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    return QByteArray::number(qFromLittleEndian<quint64>(hash.constData()), 16)
               .rightJustified(16, '0') +
           "_0";
}

// A Firefox cache2 entry file of the given version around `key`, with `data` as content.
inline QByteArray cache2EntryFile(quint32 version, const QByteArray& key,
                                  const QByteArray& data = "body")
{
    QByteArray e = data;
    e += be32(0x12345678);                                       // hash of the data
    e += QByteArray(2 * ((data.size() + 262143) / 262144), 'h'); // chunk hashes
    e += be32(version);
    for (int i = 0; i < 5; ++i)
        e += be32(i); // fetch count, times, frecency, expiration
    e += be32(quint32(key.size()));
    if (version > 1)
        e += be32(0); // flags
    e += key + '\0';
    e += QByteArray("response-head\0HTTP/1.1 200 OK\r\n\r\n\0", 35);
    if (version == 4)
        e += be32(4);
    e += be32(quint32(data.size()));
    return e;
}

// The file name of a cache2 entry: upper-case SHA-1 of the key.
inline QByteArray cache2FileName(const QByteArray& key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().toUpper();
}

} // namespace mlw::test
