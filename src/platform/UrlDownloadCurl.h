#pragma once

#include "UrlDownload.h"

#include <QtGlobal>
#include <memory>

namespace mlw::platform
{

// Limits of one download. A silent server or an endless body must not hold the
// program (whose user-interface thread the download blocks) for ever.
struct DownloadLimits {
    long connectTimeoutMs = 15'000;
    long totalTimeoutMs = 120'000;
    qint64 maxBytes = qint64(64) << 20;
    long maxRedirects = 5;
};

// The libcurl download with the given limits (makeUrlDownload() uses the defaults).
std::unique_ptr<IUrlDownload> makeUrlDownload(const DownloadLimits& limits);

} // namespace mlw::platform
