#pragma once

#include "SingleInstance.h"

#include <QByteArray>

namespace mlw::platform
{

// An exclusive lock on a per-user file, held while the object lives.
class LinuxSingleInstance : public ISingleInstance
{
public:
    explicit LinuxSingleInstance(const QByteArray& lockFile) : m_path(lockFile) {}
    ~LinuxSingleInstance() override;
    LinuxSingleInstance(const LinuxSingleInstance&) = delete;
    LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

    bool acquire() override;

    // $XDG_RUNTIME_DIR/marlowen.lock, or /tmp/marlowen-<uid>.lock without one.
    static QByteArray defaultLockFile();

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace mlw::platform
