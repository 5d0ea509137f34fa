/*
 * Checks the fixed size, window flags, centring, label fonts, geometry and texts of the about,
 * status and update windows, and the pictures they show. Each window is reached through an
 * accessor that loads it on demand, and cleanup unloads it again after every test function, so no
 * test sees a window left over from another. The about tests fill appState() inside a
 * TestEnvironment before showing the window, because its counter labels are filled from that state
 * when it is first opened.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "core/Artwork.h"
#include "core/frmMain.h"
#include "core/frmStatus.h"
#include "online/frmUpdate.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QtTest>

using namespace mlw;

namespace
{

// A dialog counts as fixed when its size equals both its minimum and maximum size, it has a title
// but no minimize or maximize button, and its close box matches closeBox.
void checkFixedDialog(QWidget& w, QSize client, bool closeBox)
{
    QCOMPARE(w.size(), client);
    QCOMPARE(w.minimumSize(), client);
    QCOMPARE(w.maximumSize(), client);
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), closeBox);
    QVERIFY(flags & Qt::WindowTitleHint);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred means the window centre lies within 2 px, summed over x and y, of the centre of the
    // primary screen's available area; an offset of 1 px right and 1 px down still passes.
    QVERIFY((w.geometry().center() - screen.center()).manhattanLength() <= 2);
}

void checkLabel(QLabel* label, QRect geometry)
{
    QVERIFY(label);
    QCOMPARE(label->geometry(), geometry);
    QCOMPARE(label->font().family(), QString("Liberation Sans"));
    // The 8.25 points are compared exactly, so the label font must be set to that fractional size.
    QCOMPARE(label->font().pointSizeF(), 8.25);
    // Labels must not paint their own background, so the window behind them shows through.
    QVERIFY(!label->autoFillBackground());
}

// Reports whether any sampled pixel is not fully transparent.
bool hasPaint(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    // Only every fourth pixel in each direction is read; on the 300 by 170 logo that is 75 columns
    // by 43 rows, 3225 pixels, and the first one that is not transparent ends the scan.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

class tst_Windows : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void aboutLayout();
    void aboutCounters_data();
    void aboutCounters();
    void aboutOpenedTwiceKeepsItsCounters();
    void statusWindow_();
    void waitWindow();
    void pictures();
};

// QtTest runs this after every test function; unloading all three windows makes the next accessor
// call build a fresh window.
void tst_Windows::cleanup()
{
    unloadAboutWindow();
    unloadStatusWindow();
    unloadUpdateWindow();
}

void tst_Windows::aboutLayout()
{
    test::TestEnvironment env;
    frmMain& w = aboutWindow();
    QCOMPARE(w.windowTitle(), QString("Marlowen -- About"));
    // The about window is the only one checked here with a close box.
    checkFixedDialog(w, QSize(315, 309), true);
    QCOMPARE(w.imgLogo->geometry(), QRect(8, 8, 300, 170));
    checkLabel(w.lblBuild, QRect(8, 184, 289, 17));
    checkLabel(w.lblInfo, QRect(8, 208, 297, 57));
    checkLabel(w.lblAdcount, QRect(8, 272, 297, 17));
    checkLabel(w.lblPopCount, QRect(8, 288, 297, 17));
    QCOMPARE(w.lblBuild->text(), QString("Marlowen (v1.5)"));
    QCOMPARE(w.lblInfo->text(),
             QString("Enable advertisement protection by right clicking the tray icon and go "
                     "under 'Protection' after you update your Hosts list.      Note: Before you "
                     "enable proection, make sure all browsers are CLOSED."));
    QVERIFY(w.lblInfo->wordWrap());
    QVERIFY(w.lblAdcount->alignment() & Qt::AlignRight);
    QVERIFY(w.lblPopCount->alignment() & Qt::AlignRight);
}

void tst_Windows::aboutCounters_data()
{
    QTest::addColumn<int>("useServer");
    QTest::addColumn<bool>("blockPopups");
    QTest::addColumn<QString>("ads");
    QTest::addColumn<QString>("popups");
    QTest::newRow("both counted") << 1 << true << "Ads blocked: 57"
                                  << "Popups blocked: 3";
    QTest::newRow("both disabled") << 0 << false << "Ads blocked: counter disabled"
                                   << "Popups blocked: Popup protection disabled";
    // Only UseServer equal to 1 shows the ad count, so a value of 2 gives the same text as 0.
    QTest::newRow("server value other than 1") << 2 << true << "Ads blocked: counter disabled"
                                               << "Popups blocked: 3";
}

void tst_Windows::aboutCounters()
{
    QFETCH(int, useServer);
    QFETCH(bool, blockPopups);
    QFETCH(QString, ads);
    QFETCH(QString, popups);
    test::TestEnvironment env;
    AppState& s = appState();
    s.UseServer = useServer;
    s.BlockPopups = blockPopups;
    s.PopupBlockingActive = !blockPopups; // the setting counts, not the live state
    s.AdCount = 57;
    s.PopCount = 3;
    showAboutWindow();
    QCOMPARE(aboutWindow().lblAdcount->text(), ads);
    QCOMPARE(aboutWindow().lblPopCount->text(), popups);
}

void tst_Windows::aboutOpenedTwiceKeepsItsCounters()
{
    test::TestEnvironment env;
    appState().UseServer = 1;
    appState().AdCount = 1;
    showAboutWindow();
    frmMain* first = &aboutWindow();
    appState().AdCount = 2;
    showAboutWindow();
    // Showing the window again while it is loaded reuses the same instance and leaves its label at
    // the count from the first opening.
    QCOMPARE(&aboutWindow(), first);
    QCOMPARE(first->lblAdcount->text(), QString("Ads blocked: 1"));
    QVERIFY(first->isVisible());

    // Closed with its close box it is unloaded; the next opening shows the counters anew.
    QPointer<frmMain> closed(first);
    QVERIFY(first->close());
    // QTRY_VERIFY keeps processing events until the QPointer turns null, that is until the closed
    // window object has been destroyed.
    QTRY_VERIFY(closed.isNull());
    QVERIFY(!aboutWindowLoaded());
    showAboutWindow();
    QCOMPARE(aboutWindow().lblAdcount->text(), QString("Ads blocked: 2"));
}

void tst_Windows::statusWindow_()
{
    frmStatus& w = statusWindow();
    checkFixedDialog(w, QSize(309, 75), false);
    // Comparing the masked type with Qt::Tool checks the window type itself, not just one flag
    // bit.
    QVERIFY((w.windowFlags() & Qt::WindowType_Mask) == Qt::Tool); // not in the task bar
    QCOMPARE(w.windowTitle(), QString());                         // set by whoever shows it
    QCOMPARE(w.imgUpdate->geometry(), QRect(8, 5, 64, 64));
    checkLabel(w.lblStatus, QRect(80, 16, 209, 25));
    QCOMPARE(w.lblStatus->text(), QString("Please wait..."));
    QCOMPARE(w.pbStatus->geometry(), QRect(80, 48, 217, 17));
    QCOMPARE(w.pbStatus->minimum(), 0);
    QCOMPARE(w.pbStatus->maximum(), 100);
    QCOMPARE(w.pbStatus->value(), 0);
    // A second call returns the same instance while the window stays loaded.
    QCOMPARE(&statusWindow(), &w);
    unloadStatusWindow();
    QVERIFY(!statusWindowLoaded());
}

void tst_Windows::waitWindow()
{
    frmUpdate& w = updateWindow();
    checkFixedDialog(w, QSize(309, 75), false);
    QVERIFY((w.windowFlags() & Qt::WindowType_Mask) == Qt::Tool);
    QCOMPARE(w.windowTitle(), QString("Marlowen -- Status"));
    QCOMPARE(w.imgUpdate->geometry(), QRect(8, 5, 64, 64));
    // The frame matches the status window, but the label sits further right and is taller.
    checkLabel(w.lblStatus, QRect(88, 16, 209, 41));
    QCOMPARE(w.lblStatus->text(), QString("Please wait..."));
    unloadUpdateWindow();
    QVERIFY(!updateWindowLoaded());
}

void tst_Windows::pictures()
{
    const QPixmap logo = logoPixmap();
    QCOMPARE(logo.size(), QSize(300, 170));
    // hasPaint catches a pixmap that has the right size but is fully transparent.
    QVERIFY(hasPaint(logo));
    const QPixmap icon = emblemPixmap(64);
    QCOMPARE(icon.size(), QSize(64, 64));
    QVERIFY(hasPaint(icon));
    QVERIFY(!appIcon().isNull());
    // Loading either window must also put a picture into its image label.
    QVERIFY(!aboutWindow().imgLogo->pixmap().isNull());
    QVERIFY(!statusWindow().imgUpdate->pixmap().isNull());
}

QTEST_MAIN(tst_Windows)
#include "tst_windows.moc"
