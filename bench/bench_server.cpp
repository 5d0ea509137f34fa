// The replacement server alone, for the load benchmark:
// bench_server <port> <mode> <image file>. Runs until killed.
#include "app/core/AppState.h"
#include "server/AdServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_server <port> <mode> <image file>\n");
        return 2;
    }
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    mlw::AppState& s = mlw::appState();
    s.UseServer = 1;
    s.ServerMode = qint16(std::atoi(argv[2]));
    s.BackgroundColor = 16777215;
    s.ImagePath = QString::fromLocal8Bit(argv[3]);
    mlw::setAdServerPort(quint16(std::atoi(argv[1])));
    mlw::StartAdServer();
    if (mlw::adServerPort() == 0)
        return 1;
    return app.exec();
}
