// Kills the hosts file rewrite at random moments and counts the files left without
// a localhost line. The hosts file is one the program cannot rename over (its folder is
// read-only, the file itself is writable: an access list on the file alone, or a
// bind-mounted file), so it is rewritten in place.
//
// Needs root (a mount namespace of its own). Usage:
//   hosts_kill_trial [--lines N] [--kills K] [--folder DIR]
// For each starting point (the neutral file; a protected file of the same size) it runs
// the program's writer and, as a reference in the same run, a writer that empties the
// file first and then writes it.

#include "hosts/HostsWriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using Clock = std::chrono::steady_clock;
using Writer = bool (*)(const QString&, const QByteArray&);

// The writer that truncates first (what the program did before), for reference.
bool truncateThenWrite(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

QByteArray protectedForm(int lines, const char* tag)
{
    QByteArray out;
    out.reserve(qsizetype(lines) * 32);
    for (int i = 0; i < lines; ++i)
        out += "127.0.0.1 " + QByteArray(tag) + QByteArray::number(i) + ".example.test\r\n";
    return out + "\r\n127.0.0.1 localhost\r\n";
}

bool hasLocalhostLine(const QByteArray& content)
{
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line == "127.0.0.1 localhost")
            return true;
    }
    return false;
}

bool writeWhole(const QByteArray& path, const QByteArray& bytes)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size() && f.flush();
}

QByteArray readWhole(const QByteArray& path)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the writer in a child; kills it `delay` after it started. Returns true when the
// kill landed while the writer ran.
bool runAndKill(Writer writer, const QByteArray& hosts, const QByteArray& bytes,
                Clock::duration delay, Clock::duration* took)
{
    int toParent[2];
    if (::pipe(toParent) != 0)
        std::exit(2);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(toParent[0]);
        char c = 'S';
        (void)::write(toParent[1], &c, 1);
        writer(QString::fromLocal8Bit(hosts), bytes);
        c = 'E';
        (void)::write(toParent[1], &c, 1);
        ::_exit(0);
    }
    ::close(toParent[1]);
    char c = 0;
    (void)::read(toParent[0], &c, 1);
    const auto start = Clock::now();
    bool during = false;
    if (delay != Clock::duration::max()) {
        std::this_thread::sleep_until(start + delay);
        // The child writes 'E' only once the writer returned.
        const int flags = ::fcntl(toParent[0], F_GETFL);
        ::fcntl(toParent[0], F_SETFL, flags | O_NONBLOCK);
        ::kill(pid, SIGKILL);
        during = ::read(toParent[0], &c, 1) != 1;
    } else {
        (void)::read(toParent[0], &c, 1);
        *took = Clock::now() - start;
    }
    ::waitpid(pid, nullptr, 0);
    ::close(toParent[0]);
    return during;
}

struct Tally {
    int kills = 0;
    int withoutLocalhost = 0;
    int shorterThanBoth = 0;
};

Tally trial(Writer writer, const QByteArray& hosts, const QByteArray& before,
            const QByteArray& after, int kills, std::mt19937& rng)
{
    // How long one uninterrupted write takes here.
    Clock::duration took{};
    writeWhole(hosts, before);
    runAndKill(writer, hosts, after, Clock::duration::max(), &took);
    if (readWhole(hosts) != after)
        std::fprintf(stderr, "the writer did not write the file whole\n");
    std::uniform_int_distribution<long long> pick(0, std::chrono::nanoseconds(took).count());
    Tally t;
    while (t.kills < kills) {
        writeWhole(hosts, before);
        ::sync();
        if (!runAndKill(writer, hosts, after, std::chrono::nanoseconds(pick(rng)), &took))
            continue;
        ++t.kills;
        const QByteArray left = readWhole(hosts);
        if (!hasLocalhostLine(left))
            ++t.withoutLocalhost;
        if (left.size() < std::min(before.size(), after.size()))
            ++t.shorterThanBoth;
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    int lines = 1000000;
    int kills = 50;
    QByteArray folder = "/var/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--lines"))
            lines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--kills"))
            kills = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--folder"))
            folder = argv[i + 1];
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "needs root for a mount namespace\n");
        return 77;
    }
    QByteArray work = folder + "/mlw-kill-XXXXXX";
    if (!::mkdtemp(work.data()))
        return 2;
    const QByteArray etc = work + "/etc";
    const QByteArray hosts = etc + "/hosts";
    const QByteArray real = work + "/real-hosts";
    ::mkdir(etc.constData(), 0755);
    writeWhole(hosts, "");
    writeWhole(real, "");
    // The folder read-only, the file itself writable: no temporary file, no rename.
    if (::mount(etc.constData(), etc.constData(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, etc.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0 ||
        ::mount(real.constData(), hosts.constData(), nullptr, MS_BIND, nullptr) != 0) {
        std::perror("mount");
        return 2;
    }

    const QByteArray neutral = "# Marlowen\r\n127.0.0.1 localhost\r\n";
    const QByteArray listA = protectedForm(lines, "a");
    const QByteArray listB = protectedForm(lines, "bb");
    std::mt19937 rng(20261216);
    struct Case {
        const char* name;
        const QByteArray& before;
        const QByteArray& after;
    };
    const Case cases[] = {
        {"neutral -> list", neutral, listA},
        {"list -> longer list", listA, listB},
        {"list -> neutral", listA, neutral},
    };
    std::printf("%d-line list (%lld bytes), %d kills during each write\n", lines,
                static_cast<long long>(listA.size()), kills);
    std::printf("%-22s %-26s %s\n", "case", "writer", "left without localhost / kills");
    for (const Case& c : cases) {
        const Tally now = trial(&mlw::replaceFileContent, hosts, c.before, c.after, kills, rng);
        const Tally ref = trial(&truncateThenWrite, hosts, c.before, c.after, kills, rng);
        std::printf("%-22s %-26s %d / %d\n", c.name, "in place, never truncated",
                    now.withoutLocalhost, now.kills);
        std::printf("%-22s %-26s %d / %d\n", c.name, "truncate, then write", ref.withoutLocalhost,
                    ref.kills);
        std::fflush(stdout);
    }
    ::umount(hosts.constData());
    ::umount(etc.constData());
    ::unlink(real.constData());
    ::unlink(hosts.constData());
    ::rmdir(etc.constData());
    ::rmdir(work.constData());
    return 0;
}
