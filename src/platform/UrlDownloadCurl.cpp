#include "LinuxPlatform.h"

namespace mlw::platform
{

namespace
{
class StubDownload : public IUrlDownload
{
public:
    long download(const QByteArray&, const QString&) override { return 1; }
};
} // namespace

std::unique_ptr<IUrlDownload> makeUrlDownload()
{
    return std::make_unique<StubDownload>();
}

} // namespace mlw::platform
