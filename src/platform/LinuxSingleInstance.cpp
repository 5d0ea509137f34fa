#include "LinuxSingleInstance.h"

#include "LinuxPlatform.h"
#include "XdgPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mlw::platform
{

LinuxSingleInstance::~LinuxSingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray LinuxSingleInstance::defaultLockFile()
{
    const QByteArray runtime = xdg::runtimeDir();
    struct stat st;
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return runtime + "/marlowen.lock";
    return "/tmp/marlowen-" + QByteArray::number(::getuid()) + ".lock";
}

bool LinuxSingleInstance::acquire()
{
    if (m_fd >= 0)
        return true;
    // In a shared folder such as /tmp another user could plant a link or a file of
    // their own under this name: follow no link and take only a file of ours.
    const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

std::unique_ptr<ISingleInstance> makeSingleInstance()
{
    return std::make_unique<LinuxSingleInstance>(LinuxSingleInstance::defaultLockFile());
}

} // namespace mlw::platform
