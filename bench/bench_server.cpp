// The replacement server alone, for the load benchmark:
// bench_server <port> <mode> <image file> [tls port]. Runs until killed; prints
// "adcount=N open=M" once a second.
#include "core/AppState.h"
#include "server/AdServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_server <port> <mode> <image file> [tls port]\n");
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
    // Never the machine's port 443: a free one unless named.
    mlw::setAdServerTlsPort(argc > 4 ? quint16(std::atoi(argv[4])) : 0);
    mlw::StartAdServer();
    if (mlw::adServerPort() == 0)
        return 1;
    std::printf("tls_port=%u\n", unsigned(mlw::adServerTlsPort()));
    std::fflush(stdout);
    QTimer status;
    QObject::connect(&status, &QTimer::timeout, [] {
        std::printf("adcount=%d open=%lld\n", int(mlw::appState().AdCount),
                    (long long)mlw::adServerConnections());
        std::fflush(stdout);
    });
    status.start(1000);
    return app.exec();
}
