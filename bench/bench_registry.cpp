// Times loading the settings file (REGEDIT4) as it grows: many values in one key,
// many keys, and one long hex value continued over many lines. A file that loads in
// linear time keeps the time per value flat as the file grows.
// Usage: bench_registry [largest value count, default 100000]
#include "platform/FileRegistry.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace mlw::platform;

namespace
{

QByteArray manyValues(int n)
{
    QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n";
    for (int i = 0; i < n; ++i)
        text += "\"Value_" + QByteArray::number(i) + "\"=\"" + QByteArray::number(i * 7) + "\"\r\n";
    return text + "\r\n";
}

QByteArray manyKeys(int n)
{
    QByteArray text = "REGEDIT4\r\n\r\n";
    for (int i = 0; i < n; ++i)
        text += "[HKEY_CURRENT_USER\\Software\\Key_" + QByteArray::number(i) +
                "]\r\n\"v\"=\"x\"\r\n\r\n";
    return text;
}

// One binary value of `n` bytes, written 25 bytes to a line as the store writes it.
QByteArray longHex(int n)
{
    QByteArray text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Marlowen]\r\n\"Blob\"=hex:";
    for (int i = 0; i < n; ++i) {
        text += QByteArray::number((i * 31) & 0xff, 16).rightJustified(2, '0');
        if (i + 1 < n)
            text += (i % 25 == 24) ? ",\\\r\n  " : ",";
    }
    return text + "\r\n\r\n";
}

// Milliseconds to open the store on `text`; -1 when it did not read the file whole.
double loadMs(const QByteArray& configHome, const QByteArray& text)
{
    QFile f(QFile::decodeName(configHome + "/marlowen/registry.reg"));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return -1;
    f.close();
    QElapsedTimer t;
    t.start();
    FileRegistry r(configHome);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return r.corruptPath().isEmpty() ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QByteArray home = QFile::encodeName(dir.path());
    QDir().mkpath(dir.path() + QStringLiteral("/marlowen"));

    struct Shape {
        const char* name;
        QByteArray (*make)(int);
    };
    const Shape shapes[] = {
        {"values in one key", manyValues}, {"keys", manyKeys}, {"hex bytes in one value", longHex}};
    std::printf("%-24s %10s %10s %12s %14s\n", "shape", "count", "MB", "load ms", "us per item");
    for (const Shape& shape : shapes) {
        for (int n = 1000; n <= largest; n *= 10) {
            const QByteArray text = shape.make(n);
            const double ms = loadMs(home, text);
            std::printf("%-24s %10d %10.2f %12.1f %14.3f\n", shape.name, n,
                        double(text.size()) / 1e6, ms, ms * 1000.0 / n);
            std::fflush(stdout);
            if (ms > 60000 || ms < 0)
                break; // the next size would take too long (or the file did not load)
        }
    }
    return 0;
}
