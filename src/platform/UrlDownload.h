#pragma once

#include <QByteArray>
#include <QString>

namespace mlw::platform
{

class IUrlDownload
{
public:
    virtual ~IUrlDownload() = default;
    // Blocking HTTP GET of `url` into `file`. 0 on success (a 2xx answer, the file
    // replaced); any other value is a failure and leaves `file` as it was.
    virtual long download(const QByteArray& url, const QString& file) = 0;
};

} // namespace mlw::platform
