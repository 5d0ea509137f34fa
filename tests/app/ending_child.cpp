// A process that ends as the program does, for tst_exitsignals: the program's own
// ending from outside (signals, the session's end) and its real message boxes, over
// a program folder and a hosts file that the test names. It prints "ready" or
// "message <text>" when it waits for the test's signal.
// Usage: ending_child <idle|restore|failedStart|noDescriptors> <folder>
// Expects XDG_CONFIG_HOME (the settings file) and QT_QPA_PLATFORM=offscreen.
#include "Fakes.h"
#include "app/MenuCommands.h"
#include "app/StartUp.h"
#include "app/Wiring.h"
#include "core/AppState.h"
#include "core/Dialogs.h"
#include "core/Services.h"
#include "platform/FileRegistry.h"
#include "platform/XdgPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

using namespace mlw;

namespace
{

// Tells the test what it waits in, then shows the real box.
class AnnouncingDialogs : public test::ScriptedDialogs
{
public:
    explicit AnnouncingDialogs(IDialogs& real) : m_real(real) {}
    void messageBox(const QString& text, MsgIcon icon, const QString& title) override
    {
        std::printf("message %s\n", qPrintable(QString(text).replace('\n', ' ')));
        std::fflush(stdout);
        m_real.messageBox(text, icon, title);
    }

private:
    IDialogs& m_real;
};

// Settings that can be neither loaded nor created: every write raises.
class RaisingRegistry : public platform::FileRegistry
{
public:
    using FileRegistry::FileRegistry;
    long setValue(platform::Hkey, const QByteArray&, std::uint32_t, const QByteArray&) override
    {
        throw std::runtime_error("refused");
    }
};

void announce(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

// Every descriptor in use, as a flood of connections leaves it.
void useUpDescriptors()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 3)
        return 2;
    const QByteArray scenario = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    installEnding(&app);

    const QString program = folder + "/program";
    const QString windows = folder + "/windows";
    QDir().mkpath(program);
    QDir().mkpath(windows + "/system32/drivers/etc");
    test::FakeVersionInfo version; // Windows XP: the hosts file under system32
    test::FakeDirectories directories;
    directories.program = program.toLocal8Bit();
    directories.windows = windows.toLocal8Bit();
    directories.system = (windows + "/system32").toLocal8Bit();
    test::FakeSingleInstance instance;
    std::unique_ptr<platform::FileRegistry> registry =
        scenario == "failedStart"
            ? std::make_unique<RaisingRegistry>(platform::xdg::configHome())
            : std::make_unique<platform::FileRegistry>(platform::xdg::configHome());
    Services& s = services();
    s.registry = registry.get();
    s.version = &version;
    s.directories = &directories;
    s.singleInstance = &instance;
    AnnouncingDialogs announcing(dialogs());
    setDialogs(&announcing);
    connectSubsystems();

    if (!StartUp())
        return 3;
    appState().AdCount = 77;
    appState().PopCount = 5;
    if (scenario == "restore") {
        menuRestore_Click();
        return 4; // Restore ends the process
    }
    if (scenario == "noDescriptors")
        useUpDescriptors();
    announce("ready");
    return app.exec();
}
