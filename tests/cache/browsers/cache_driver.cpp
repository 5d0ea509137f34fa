// Runs the cache clearing over the real browser caches of $XDG_CACHE_HOME, with the status
// window, and prints what the window showed; or deletes one URL. For the browser tests.
//   cache_driver clear           -> "label: <text>", "bar: <value>"
//   cache_driver delete <url>    -> "deleted: true|false"
//   cache_driver list            -> "<url>\t<file>\t<size>" per entry
#include "cache/BrowserCache.h"
#include "cache/CacheEnum.h"
#include "core/Services.h"
#include "core/frmStatus.h"
#include "platform/LinuxPlatform.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    using namespace mlw;
    const QStringList args = app.arguments();
    auto urlCache = platform::makeUrlCache();
    services().urlCache = urlCache.get();

    const QString command = args.value(1);
    if (command == "clear") {
        statusWindow().setWindowTitle(QStringLiteral("Marlowen -- Status"));
        statusWindow().show();
        ClearBrowserCache();
        std::printf("label: %s\nbar: %g\n", qPrintable(statusWindow().lblStatus->text()),
                    double(progressBarValue(*statusWindow().pbStatus)));
        unloadStatusWindow();
        return 0;
    }
    if (command == "delete" && args.size() == 3) {
        const bool deleted = DeleteCacheEntry(args[2].toUtf8());
        std::printf("deleted: %s\n", deleted ? "true" : "false");
        return 0;
    }
    if (command == "list") {
        for (bool more = CacheFirstEntry(); more; more = CacheNextEntry())
            std::printf("%s\t%s\n", CacheEntryUrl().constData(), CacheEntryFile().constData());
        CacheEndEnum();
        return 0;
    }
    std::fprintf(stderr, "usage: cache_driver clear | delete <url> | list\n");
    return 2;
}
