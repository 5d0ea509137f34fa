// Renders the program's emblem as the PNG icons that the package installs, one file
// per size: <folder>/<size>/marlowen.png.
#include "core/Artwork.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        const QString dir = folder + QLatin1Char('/') + QString::number(size);
        if (size <= 0 || !QDir().mkpath(dir) ||
            !mlw::emblemPixmap(size).save(dir + QStringLiteral("/marlowen.png"), "PNG")) {
            std::fprintf(stderr, "%s: cannot render size %s\n", argv[0], argv[i]);
            return 1;
        }
    }
    return 0;
}
