/*
 * Checks how splitLines and LineReader cut bytes into lines, what text TrayText builds for the
 * tray tip, and that Pause keeps handling events while it waits. One table of byte strings feeds
 * both splitters, so the split of the whole buffer and the reader streaming a QBuffer must agree
 * row by row. Each tray row sets UseServer and both counters in appState before comparing the
 * exact bytes.
 */
#include "Fakes.h"
#include "app/core/AppState.h"
#include "app/core/Pause.h"
#include "app/core/TextLines.h"
#include "app/core/TrayText.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace mlw;

class tst_AppCore : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void readerAcrossChunks();
    void trayText_data();
    void trayText();
    void pauseHandlesEvents();
};

void tst_AppCore::lines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("expected");
    using L = QList<QByteArray>;
    QTest::newRow("empty") << QByteArray() << L{};
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << L{"a", "b"};
    QTest::newRow("cr") << QByteArray("a\rb\r") << L{"a", "b"};
    // Only CR LF and a lone CR end a line; a bare LF is an ordinary byte, so "a\nb\n" comes back
    // whole as one line.
    QTest::newRow("lone lf stays") << QByteArray("a\nb\n") << L{"a\nb\n"};
    QTest::newRow("no final end") << QByteArray("a\r\nb") << L{"a", "b"};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << L{"", ""};
    // The first CR ends "a", then the CR LF ends an empty line, giving "a", "", "b".
    QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb") << L{"a", "", "b"};
    // An LF right after a CR LF is not part of that end: it opens the next line, which reads
    // "\nb".
    QTest::newRow("lf after crlf") << QByteArray("a\r\n\nb") << L{"a", "\nb"};
}

void tst_AppCore::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(splitLines(text), expected);
    // The reader then streams the same bytes from a device and must give the same lines, with no
    // error once the input runs out.
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);
    QList<QByteArray> got;
    QByteArray line;
    while (reader.readLine(line))
        got.append(line);
    QCOMPARE(got, expected);
    QVERIFY(!reader.error());
}

void tst_AppCore::readerAcrossChunks()
{
    // A CR LF split across the reader's 64 KiB chunks is still one line end.
    QByteArray text(65535, 'x');
    // With 65535 x's the CR is byte 65535, the last of a 65536-byte first chunk, and the LF opens
    // the second; ending the line on the CR alone would make the next line "\nyy" instead of "yy".
    text += "\r\nyy\r\n";
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);
    QByteArray line;
    QVERIFY(reader.readLine(line));
    QCOMPARE(line.size(), 65535);
    QVERIFY(reader.readLine(line));
    QCOMPARE(line, QByteArray("yy"));
    QVERIFY(!reader.readLine(line));
}

void tst_AppCore::trayText_data()
{
    // The builder alone picks "(enabled)" or "(disabled)" for EnableProtection, DisableProtection
    // and PopupBlocker, whatever "on" says; only Settings takes it from "on", as the last two rows
    // show.
    QTest::addColumn<int>("builder");
    QTest::addColumn<int>("useServer");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("enable") << int(TipBuilder::EnableProtection) << 1 << false
                            << QByteArray(
                                   "Marlowen (enabled)\r\nAds blocked: 57\r\nPopUps blocked: 3");
    QTest::newRow("enable no counter")
        << int(TipBuilder::EnableProtection) << 0 << false
        << QByteArray("Marlowen (enabled)\r\nAds blocked: counter disabled\r\nPopUps blocked: 3");
    QTest::newRow("disable") << int(TipBuilder::DisableProtection) << 1 << false
                             << QByteArray(
                                    "Marlowen (disabled)\r\nAds blocked: 57\r\nPopups blocked: 3");
    QTest::newRow("popup blocker ignores UseServer")
        << int(TipBuilder::PopupBlocker) << 0 << false
        << QByteArray("Marlowen (enabled)\r\nAds blocked: 57\r\nPopUps blocked: 3");
    QTest::newRow("settings off")
        << int(TipBuilder::Settings) << 1 << false
        << QByteArray("Marlowen (disabled)\r\nAds blocked: 57\r\nPopUps blocked: 3");
    QTest::newRow("settings on")
        << int(TipBuilder::Settings) << 0 << true
        << QByteArray("Marlowen (enabled)\r\nAds blocked: counter disabled\r\nPopUps blocked: 3");
}

void tst_AppCore::trayText()
{
    QFETCH(int, builder);
    QFETCH(int, useServer);
    QFETCH(bool, on);
    QFETCH(QByteArray, expected);
    test::TestEnvironment env;
    appState().UseServer = useServer;
    appState().AdCount = 57;
    appState().PopCount = 3;
    QCOMPARE(TrayText(TipBuilder(builder), on), expected);
}

void tst_AppCore::pauseHandlesEvents()
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer t;
    t.start();
    // Pause takes seconds, so 0.1 must last at least 100 ms, and the 10 ms timer can only have
    // fired if Pause kept processing events instead of blocking.
    Pause(0.1);
    QVERIFY(t.elapsed() >= 100);
    QVERIFY(fired);
}

QTEST_MAIN(tst_AppCore)
#include "tst_appcore.moc"
