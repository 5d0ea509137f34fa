// Times switching protection on with large block lists against cp of the same file,
// and the block list reader and writer with a million entries.
#include "BenchDirectories.h"
#include "app/Protection.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "hosts/BlockList.h"
#include "platform/MemoryRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace mlw;

namespace
{

// A CRLF list of lines unique names after a comment line and a blank line, in the form the block
// list file uses.
QByteArray makeList(int lines)
{
    QByteArray list = "# generated block list\r\n\r\n";
    list.reserve(qsizetype(lines) * 32);
    for (int i = 0; i < lines; ++i)
        list += "127.0.0.1 ad" + QByteArray::number(i) + ".tracker-example.com\r\n";
    return list;
}

// CPU time of the whole process, all threads; the difference of two calls is set beside the wall
// time of the same step.
double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Sorts a copy; for the five rounds used here it picks index 2, the middle value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Wall time of a full cp process, start-up included; QProcess::execute waits until cp exits.
double timeCp(const QString& from, const QString& to)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute("cp", {from, to});
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication exists, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // An in-memory registry and the temporary folder as program directory keep the run from
    // touching the user's settings.
    platform::MemoryRegistry registry;
    services().registry = &registry;
    bench::BenchDirectories directories;
    directories.program = QFile::encodeName(dir.path());
    services().directories = &directories;
    AppState& s = appState();
    s.BlockListPath = dir.filePath("mlw_hosts.dat");
    s.HostsPath = dir.filePath("hosts");
    // Server, pop-up blocking and cache clearing are switched off before any timing, so every run
    // starts from the same settings.
    s.UseServer = 0;
    s.BlockPopups = false;
    s.ClearCache = false;

    // Events keep flowing during the copy: a 1 ms timer counts how often it ran.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Ticks reach the counter only while the event loop runs; ticks is reset before each run, so
    // ticksDuring holds the count of the last one.
    ticker.start(1);

    // The argument "lists" skips the protection timings and goes straight to the reader and
    // writer.
    const bool listsOnly = argc > 1 && QByteArray(argv[1]) == "lists";
    for (int lines : {200000, 1000000}) {
        if (listsOnly)
            break;
        QFile f(s.BlockListPath);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(makeList(lines));
        f.close();
        std::vector<double> enable, cp;
        int ticksDuring = 0;
        for (int round = 0; round < 5; ++round) {
            // cp of the same file, timed just before each run, as the baseline of the ratio.
            cp.push_back(timeCp(s.BlockListPath, dir.filePath("copy")));
            ticks = 0;
            QElapsedTimer t;
            t.start();
            EnableProtection();
            enable.push_back(t.nsecsElapsed() / 1e6);
            ticksDuring = ticks;
            // Only sizes are compared: the hosts file must be exactly 23 bytes longer than the
            // block list, else the run ends with exit code 1.
            if (QFileInfo(s.HostsPath).size() != f.size() + 23) {
                std::printf("the hosts file was not written\n");
                return 1;
            }
        }
        const double e = median(enable), c = median(cp);
        std::printf("EnableProtection %7d lines (%5.1f MB): %8.1f ms, cp %6.1f ms, ratio %.1f x, "
                    "1 ms timer ran %d times during the last run\n",
                    lines, f.size() / 1e6, e, c, e / c, ticksDuring);
    }

    // Reader and writer with a million entries.
    QList<QByteArray> entries;
    entries.reserve(1000000);
    for (int i = 0; i < 1000000; ++i)
        entries.append("ad" + QByteArray::number(i) + ".tracker-example.com");
    BlockListHeader() = "# generated list\r\n";
    std::vector<double> save, read, saveCpu, readCpu;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        double c = cpuMs();
        // Any nonzero result from the writer ends the run with exit code 1.
        if (SaveBlockList(entries) != 0)
            return 1;
        save.push_back(t.nsecsElapsed() / 1e6);
        saveCpu.push_back(cpuMs() - c);
        t.restart();
        c = cpuMs();
        const QList<QByteArray> back = ReadBlockList();
        read.push_back(t.nsecsElapsed() / 1e6);
        readCpu.push_back(cpuMs() - c);
        if (back.size() != entries.size())
            return 1;
    }
    std::printf("SaveBlockList 1000000 entries: %.1f ms (CPU %.1f ms); ReadBlockList: %.1f ms "
                "(CPU %.1f ms)\n",
                median(save), median(saveCpu), median(read), median(readCpu));
    return 0;
}
