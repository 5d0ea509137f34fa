#include "StartUp.h"
#include "Wiring.h"
#include "core/Services.h"
#include "platform/LinuxPlatform.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace mlw;
    // Ending from outside (signals, the session's end) is handled from here on, also
    // while the settings load and while start-up waits in a message box or a pause.
    // The signals are only acted on from an event loop, which a second instance never
    // runs.
    installEnding(&app);

    Services& s = services();
    s.config = platform::PlatformConfig::load();
    auto instance = platform::makeSingleInstance();
    auto registry = platform::makeRegistryStore();
    auto version = platform::makeVersionInfo(s.config);
    auto directories = platform::makeDirectories(s.config);
    auto download = platform::makeUrlDownload();
    auto shellWindows = platform::makeShellWindows();
    auto urlCache = platform::makeUrlCache();
    s.singleInstance = instance.get();
    s.registry = registry.get();
    s.version = version.get();
    s.directories = directories.get();
    s.download = download.get();
    s.shellWindows = shellWindows.get();
    s.urlCache = urlCache.get();

    connectSubsystems();
    if (!StartUp())
        return 0;
    return app.exec();
}
