#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace mlw
{

// The colour 0x00BBGGRR as the six hex digits RRGGBB of an HTML colour.
QByteArray ColorToHtml(qint32 colour);

// The text reply of modes 2 and 3, from the current state.
QByteArray colorPageReply();
QByteArray htmlReply();

// An open picture file, shared by the connections that send it.
struct ImageFile {
    int fd = -1;
    qint64 size = 0;
    ~ImageFile();
};

// The logo picture: a small one in memory, a large one as an open file read block by
// block, so that memory does not grow with the file or with the connections.
struct Picture {
    QByteArray bytes;
    std::shared_ptr<const ImageFile> file;
    qint64 size() const { return file ? file->size : bytes.size(); }
};

// Pictures up to this size are kept in memory.
constexpr qint64 PictureInMemoryLimit = 4 << 20;

// Opens the logo picture; a file that has not changed since the last call is not opened
// again. False when it is missing or unreadable.
bool readImage(const QString& path, Picture& picture);

} // namespace mlw
