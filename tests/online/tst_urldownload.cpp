/*
 * Tests the libcurl-based UrlDownload against HTTP servers on loopback. One ServerProcess serves a
 * temporary folder for the whole case. Rows naming another mode start their own peer process, and
 * the none row uses a port where nothing listens. Each row first writes a known old content to the
 * target, downloads over it under tight limits, and checks the result code, the target's bytes
 * afterwards and that no temporary file is left. A failure must leave the old content whole; a
 * success replaces it byte for byte.
 */
#include "LocalServers.h"
#include "platform/UrlDownloadCurl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace mlw;
using namespace mlw::test;

// The libcurl download against real HTTP servers on loopback.
class tst_UrlDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void download_data();
    void download();
    void unwritableTarget();

private:
    // Declared before m_http, so m_http is destroyed before this folder.
    QTemporaryDir m_served;
    ServerProcess m_http;
};

namespace
{
// What the target holds before each download; a failed download must leave exactly this.
const QByteArray OldContent = "127.0.0.1 old.example\r\n";

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Deterministic bytes derived from the index, so a byte-for-byte compare catches dropped, repeated
// or misplaced data.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}
} // namespace

void tst_UrlDownload::initTestCase()
{
    // Loopback only, whatever proxy the environment names.
    qputenv("no_proxy", "*");
    qputenv("NO_PROXY", "*");
    QVERIFY(m_served.isValid());
    QVERIFY(QDir(m_served.path()).mkpath(QStringLiteral("mlw_data")));
    // 300000 bytes, far above the 4096-byte cap, so this file is only fetched under the larger
    // limit set in download.
    writeFile(m_served.filePath(QStringLiteral("mlw_data/hosts.dat")), pattern(300000));
    writeFile(m_served.filePath(QStringLiteral("empty.dat")), {});
    // 4096 bytes sits exactly at the cap, and 4097 is one byte over it.
    writeFile(m_served.filePath(QStringLiteral("cap.dat")), pattern(4096));
    writeFile(m_served.filePath(QStringLiteral("over.dat")), pattern(4097));
    QVERIFY(m_http.startHttpServer(m_served.path()));
}

void tst_UrlDownload::download_data()
{
    QTest::addColumn<QString>("server"); // "http" or an http_peer.py mode, "none": nothing
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected"); // the target afterwards

    QTest::newRow("200 replaces the file byte for byte")
        << "http"
        << "/mlw_data/hosts.dat" << true << pattern(300000);
    QTest::newRow("empty body is a success") << "http"
                                             << "/empty.dat" << true << QByteArray();
    QTest::newRow("exactly the cap") << "http"
                                     << "/cap.dat" << true << pattern(4096);
    QTest::newRow("over the cap with a length") << "http"
                                                << "/over.dat" << false << OldContent;
    // Both over-cap rows must fail and keep the old content, whether or not the size is known in
    // advance.
    QTest::newRow("over the cap without a length") << "stream:100000"
                                                   << "/x" << false << OldContent;
    QTest::newRow("404") << "http"
                         << "/mlw_data/missing.dat" << false << OldContent;
    QTest::newRow("500 with a body") << "status:500"
                                     << "/x" << false << OldContent;
    // A 204 counts as a success and leaves an empty target, like an empty 200 body.
    QTest::newRow("204 no content") << "status:204"
                                    << "/x" << true << QByteArray();
    // Up to five redirects are followed; a sixth makes the download fail.
    QTest::newRow("5 redirects followed") << "redirect:5"
                                          << "/x" << true << QByteArray("arrived");
    QTest::newRow("6 redirects refused") << "redirect:6"
                                         << "/x" << false << OldContent;
    QTest::newRow("redirect to a local file refused") << "to-file"
                                                      << "/x" << false << OldContent;
    QTest::newRow("connection refused") << "none"
                                        << "/x" << false << OldContent;
    QTest::newRow("server never answers") << "silent"
                                          << "/x" << false << OldContent;
}

void tst_UrlDownload::download()
{
    QFETCH(QString, server);
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);

    ServerProcess peer;
    quint16 port = m_http.port();
    if (server == QLatin1String("none")) {
        port = unusedPort();
    } else if (server != QLatin1String("http")) {
        QVERIFY(peer.startHttpPeer(server));
        port = peer.port();
    }

    QTemporaryDir target;
    const QString file = target.filePath(QStringLiteral("mlw_hosts.dat"));
    writeFile(file, OldContent);

    platform::DownloadLimits limits;
    limits.totalTimeoutMs = 1500;
    limits.connectTimeoutMs = 1000;
    limits.maxBytes = 4096;
    // Only the served /mlw_data file needs more than the 4096-byte cap. 64 << 20 is 67108864
    // bytes, that is 64 MiB.
    if (server == QLatin1String("http") && path.startsWith(QLatin1String("/mlw_data")))
        limits.maxBytes = qint64(64) << 20;
    auto download = platform::makeUrlDownload(limits);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + path.toLatin1();

    const long result = download->download(url, file);
    // download returns 0 on success and nonzero on any failure.
    QCOMPARE(result == 0, ok);
    QCOMPARE(readFile(file), expected);
    // No temporary file is left beside the target.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("mlw_hosts.dat")});
}

void tst_UrlDownload::unwritableTarget()
{
    // Default limits, so the failures here come from the target path and not from a cap.
    auto download = platform::makeUrlDownload(platform::DownloadLimits{});
    const QByteArray url =
        "http://127.0.0.1:" + QByteArray::number(m_http.port()) + "/mlw_data/hosts.dat";
    QTemporaryDir dir;
    // A target in a missing folder and an empty path both fail with a nonzero result.
    QVERIFY(download->download(url, dir.filePath(QStringLiteral("no/such/dir/file"))) != 0);
    QVERIFY(download->download(url, QString()) != 0);
}

QTEST_GUILESS_MAIN(tst_UrlDownload)
#include "tst_urldownload.moc"
