#include "ExitSignals.h"
#include "StartUp.h"
#include "Wiring.h"
#include "app/core/Services.h"
#include "platform/LinuxPlatform.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace mlw;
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

    installHooks();
    if (!StartUp())
        return 0;
    // Ending from outside (signals, the session's end) ends as the Exit command does.
    installExitSignals(&app, [] { ShutDown(0); });
    installSessionEnd([] { ShutDown(0); });
    return app.exec();
}
