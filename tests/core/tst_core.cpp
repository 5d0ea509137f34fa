/*
 * Checks the line splitting, tray tooltip text and pause helpers from core. lines runs each data
 * row twice: once through splitLines on the whole buffer, and once through a LineReader reading
 * the same bytes from a QBuffer. Both paths must agree on every row. trayText sets counters in
 * appState() inside a fresh TestEnvironment before building the text. pauseHandlesEvents checks
 * that Pause lets queued timers run while it waits.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "core/Pause.h"
#include "core/TextLines.h"
#include "core/TrayText.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace mlw;

class tst_Core : public QObject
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

void tst_Core::lines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("ends");
    QTest::addColumn<QList<QByteArray>>("expected");
    using L = QList<QByteArray>;
    // The ends column holds the enum as an int, so rows can be built from plain values; lines()
    // casts it back with LineEnds(ends).
    const int cr = int(LineEnds::CrOrCrLf);
    const int lf = int(LineEnds::CrLfCrOrLf);
    QTest::newRow("empty") << QByteArray() << cr << L{};
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << cr << L{"a", "b"};
    QTest::newRow("cr") << QByteArray("a\rb\r") << cr << L{"a", "b"};
    // In CrOrCrLf mode LF is ordinary data, so the whole text is one line that keeps both LF
    // bytes.
    QTest::newRow("lone lf stays") << QByteArray("a\nb\n") << cr << L{"a\nb\n"};
    QTest::newRow("no final end") << QByteArray("a\r\nb") << cr << L{"a", "b"};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << cr << L{"", ""};
    // Traced: the first CR ends a, the CR LF that follows ends an empty line, and b is the last
    // line with no end.
    QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb") << cr << L{"a", "", "b"};
    // CR LF ends a; the LF after it is data in this mode, so the last line is that LF followed by
    // b.
    QTest::newRow("lf after crlf") << QByteArray("a\r\n\nb") << cr << L{"a", "\nb"};
    // Block list readers: a lone LF ends a line too, CR LF is still one end.
    QTest::newRow("lf: empty") << QByteArray() << lf << L{};
    QTest::newRow("lf: lone lf") << QByteArray("a\nb\n") << lf << L{"a", "b"};
    QTest::newRow("lf: crlf") << QByteArray("a\r\nb\r\n") << lf << L{"a", "b"};
    QTest::newRow("lf: cr") << QByteArray("a\rb") << lf << L{"a", "b"};
    QTest::newRow("lf: mixed") << QByteArray("a\nb\r\nc\rd") << lf << L{"a", "b", "c", "d"};
    // LF ends a and then CR ends an empty line, because only a CR directly followed by LF is
    // merged into one end.
    QTest::newRow("lf: lf cr is two ends") << QByteArray("a\n\rb") << lf << L{"a", "", "b"};
    QTest::newRow("lf: empty lines") << QByteArray("\n\n") << lf << L{"", ""};
    QTest::newRow("lf: lf after crlf") << QByteArray("a\r\n\nb") << lf << L{"a", "", "b"};
}

void tst_Core::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, ends);
    QFETCH(QList<QByteArray>, expected);
    QCOMPARE(splitLines(text, LineEnds(ends)), expected);
    QBuffer buffer(&text);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer, LineEnds(ends));
    QList<QByteArray> got;
    QByteArray line;
    // readLine returns false once input is used up, but the final unterminated line is still
    // returned first, as the no final end row requires.
    while (reader.readLine(line))
        got.append(line);
    QCOMPARE(got, expected);
    QVERIFY(!reader.error());
}

void tst_Core::readerAcrossChunks()
{
    // A CR LF split across the reader's 64 KiB chunks is still one line end, in both modes.
    for (const LineEnds ends : {LineEnds::CrOrCrLf, LineEnds::CrLfCrOrLf}) {
        // 65535 x bytes put the CR at offset 65535, the last byte of a 65536-byte chunk, and its
        // LF at offset 65536, the first byte of the next chunk.
        QByteArray text(65535, 'x');
        text += "\r\nyy\r\n";
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        LineReader reader(buffer, ends);
        QByteArray line;
        QVERIFY(reader.readLine(line));
        QCOMPARE(line.size(), 65535);
        QVERIFY(reader.readLine(line));
        QCOMPARE(line, QByteArray("yy"));
        // A third read must fail, because the CR LF after yy ends that line and opens no empty
        // one.
        QVERIFY(!reader.readLine(line));
    }
}

void tst_Core::trayText_data()
{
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

void tst_Core::trayText()
{
    QFETCH(int, builder);
    QFETCH(int, useServer);
    QFETCH(bool, on);
    QFETCH(QByteArray, expected);
    test::TestEnvironment env;
    // UseServer 1 shows the ad count and 0 shows counter disabled, except in the PopupBlocker row,
    // which shows the count either way.
    appState().UseServer = useServer;
    appState().AdCount = 57;
    appState().PopCount = 3;
    // The comparison is byte for byte, so the CR LF separators and the exact case of each label,
    // PopUps or Popups, are part of the expected result.
    QCOMPARE(TrayText(TipBuilder(builder), on), expected);
}

void tst_Core::pauseHandlesEvents()
{
    bool fired = false;
    // The timer can only fire if Pause processes events while it waits, since nothing else runs
    // the event loop here.
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer t;
    t.start();
    Pause(0.1);
    // Pause takes seconds, so 0.1 must last at least 100 ms.
    QVERIFY(t.elapsed() >= 100);
    QVERIFY(fired);
}

QTEST_MAIN(tst_Core)
#include "tst_core.moc"
