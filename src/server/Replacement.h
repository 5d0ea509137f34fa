#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace mlw
{

// The colour 0x00BBGGRR as the six hex digits RRGGBB of an HTML colour.
QByteArray ColorToHtml(qint32 colour);

// The text reply of modes 2 and 3, from the current state.
QByteArray colorPageReply();
QByteArray htmlReply();

// Reads the logo picture; a file that has not changed since the last read is not read
// again. False when it is missing or unreadable.
bool readImage(const QString& path, QByteArray& bytes);

} // namespace mlw
