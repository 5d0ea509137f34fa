#include "app/ExitSignals.h"

#include <QtTest>
#include <csignal>

using namespace mlw;

class tst_ExitSignals : public QObject
{
    Q_OBJECT
private slots:
    void signalsEndThroughTheEventLoop();
};

void tst_ExitSignals::signalsEndThroughTheEventLoop()
{
    int ends = 0;
    QObject owner;
    QVERIFY(installExitSignals(&owner, [&] { ++ends; }));
    QVERIFY(!installExitSignals(&owner, [] {})); // once per process

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const int before = ends;
        ::raise(sig);
        // Nothing runs inside the handler: the ending waits for the event loop.
        QCOMPARE(ends, before);
        QTRY_COMPARE(ends, before + 1);
    }
}

QTEST_MAIN(tst_ExitSignals)
#include "tst_exitsignals.moc"
