#include "UrlDownloadCurl.h"

#include "LinuxPlatform.h"

#include <QSaveFile>
#include <curl/curl.h>
#include <mutex>

namespace mlw::platform
{

namespace
{

// Failures that are not libcurl's own, after CURL_LAST.
enum : long {
    NotHttpSuccess = 1000, // an answer outside 2xx (the status is not a curl code)
    CannotWrite = 1001,    // the temporary file could not be made or renamed
    TooLarge = 1002,
};

struct Sink {
    QSaveFile* file = nullptr;
    qint64 written = 0;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const qint64 n = qint64(size * count);
    if (sink->written + n > sink->maxBytes) {
        sink->tooLarge = true;
        return 0; // makes libcurl stop with a write error
    }
    if (sink->file->write(data, n) != n) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += n;
    return size_t(n);
}

class CurlDownload : public IUrlDownload
{
public:
    explicit CurlDownload(const DownloadLimits& limits) : m_limits(limits)
    {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    long download(const QByteArray& url, const QString& file) override
    {
        // The body goes to a temporary file beside the target, which is renamed over
        // the target only once the whole answer has arrived and was a success.
        QSaveFile out(file);
        if (file.isEmpty() || !out.open(QIODevice::WriteOnly))
            return CannotWrite;

        CURL* curl = curl_easy_init();
        if (!curl)
            return CURLE_FAILED_INIT;
        Sink sink{&out, 0, m_limits.maxBytes, false, false};
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        // Only web addresses, also after a redirect: never file:// or other schemes.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, m_limits.maxRedirects);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_limits.connectTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_limits.totalTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_limits.maxBytes));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

        const CURLcode rc = curl_easy_perform(curl);
        long httpStatus = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
        curl_easy_cleanup(curl);

        long result = 0;
        if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            result = TooLarge;
        else if (sink.writeFailed)
            result = CannotWrite;
        else if (rc != CURLE_OK)
            result = long(rc);
        else if (httpStatus < 200 || httpStatus > 299)
            result = NotHttpSuccess;
        if (result != 0) {
            out.cancelWriting();
            return result;
        }
        return out.commit() ? 0L : long(CannotWrite);
    }

private:
    DownloadLimits m_limits;
};

} // namespace

std::unique_ptr<IUrlDownload> makeUrlDownload(const DownloadLimits& limits)
{
    return std::make_unique<CurlDownload>(limits);
}

std::unique_ptr<IUrlDownload> makeUrlDownload()
{
    return makeUrlDownload(DownloadLimits{});
}

} // namespace mlw::platform
