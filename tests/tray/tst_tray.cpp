// The tray icon's record, the shell call, the window procedure and the tray
// mouse handler.
#include "FakeNotifyArea.h"
#include "Fakes.h"
#include "core/AppState.h"
#include "core/frmMain.h"
#include "tray/NotifyIcon.h"
#include "tray/QtNotifyArea.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

#include <QCursor>
#include <QMenu>
#include <QtTest>

using namespace mlw;

namespace
{

// Records the popup menus; can act while one is open.
class RecordingDialogs : public test::ScriptedDialogs
{
public:
    struct Popup {
        QMenu* menu;
        QPoint pos;
        bool inHandler;
    };
    QList<Popup> popups;
    std::function<void()> whileOpen;
    // This override does not call the base, so menuAnswers are not used and no action is
    // triggered. whileOpen runs re-entrantly, as if messages arrived while the menu is up.
    QAction* popupMenu(QMenu* menu, const QPoint& pos) override
    {
        // This records whether the tray handler was marked busy at the moment the menu opened.
        popups.append(Popup{menu, pos, menuWindow().InTrayHandler});
        if (whileOpen)
            whileOpen();
        return nullptr;
    }
};

// A test's world: fakes, a fresh menu window, the fake tray.
struct TrayFixture {
    test::TestEnvironment env;
    test::FakeNotifyArea area;
    RecordingDialogs dialogs;
    // env is built first and sets its own dialogs. This body then replaces them with the recording
    // ones.
    TrayFixture()
    {
        setNotifyArea(&area);
        setDialogs(&dialogs);
    }
    // The windows are unsubclassed and unloaded before the members are destroyed, and env's
    // destructor runs last after this body.
    ~TrayFixture()
    {
        UnsubclassWindow();
        unloadAboutWindow();
        unloadMenuWindow();
        setNotifyArea(nullptr);
        setDialogs(nullptr);
    }
};

// The tipCut test uses this to check that a real counter tip is cut at 63 bytes.
QByteArray longTip()
{
    // The disabled counter text with big counts runs well past 63 characters.
    return QByteArray("Marlowen (enabled)\r\nAds blocked: counter disabled\r\n"
                      "PopUps blocked: 1234567890");
}

} // namespace

class tst_Tray : public QObject
{
    Q_OBJECT
private slots:
    void records_data();
    void records();
    void tipCut_data();
    void tipCut();
    void shellCalls();
    void clicksReachTheWindow();
    void qtActivations_data();
    void qtActivations();
    void handler_data();
    void handler();
    void secondRightClickWhileMenuOpen();
    void singleClickBeforeDoubleClick();
    void windowProc();
};

void tst_Tray::records_data()
{
    // kind picks the record builder in records(): 0 for add, 1 for modify, 2 for delete.
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<quint32>("callback");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<QByteArray>("tip");
    QTest::newRow("add") << 0 << 7u << 0x200u << true << QByteArray("Marlowen");
    QTest::newRow("modify") << 1 << 4u << 0x200u << true << QByteArray("Marlowen (disabled)");
    // A delete record carries no flags, callback, icon or tip.
    QTest::newRow("delete") << 2 << 0u << 0u << false << QByteArray();
}

void tst_Tray::records()
{
    QFETCH(int, kind);
    QFETCH(quint32, flags);
    QFETCH(quint32, callback);
    QFETCH(bool, icon);
    QFETCH(QByteArray, tip);
    TrayFixture f;
    frmMenu& w = menuWindow();
    const NotifyIconData d = kind == 0   ? trayAddRecord(w, tip)
                             : kind == 1 ? trayModifyRecord(w, tip)
                                         : trayDeleteRecord(w);
    QCOMPARE(d.cbSize, 88u);
    QVERIFY(d.hWnd != 0);
    QCOMPARE(d.hWnd, w.hWnd());
    QCOMPARE(d.uID, 1u);
    QCOMPARE(d.uFlags, flags);
    QCOMPARE(d.uCallbackMessage, callback);
    // An icon handle is expected only in the add and modify records, and it must resolve to a real
    // icon.
    QCOMPARE(d.hIcon, icon ? w.hIcon() : 0u);
    if (icon)
        QVERIFY(!win::iconFromHandle(d.hIcon).isNull());
    QCOMPARE(recordTip(d), tip);
    // The tip field is terminated at index 63, so at most 63 characters reach the shell. This
    // matches shownTip.
    QCOMPARE(d.szTip[63], '\0');
}

void tst_Tray::tipCut_data()
{
    QTest::addColumn<QByteArray>("tip");
    QTest::addColumn<QByteArray>("shown");
    const QByteArray s63(63, 'x');
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // These two rows are the boundary: 63 characters pass whole, and 64 lose only the last one.
    QTest::newRow("63 whole") << s63 << s63;
    QTest::newRow("64 cut") << s63 + 'y' << s63;
    QTest::newRow("counters cut") << longTip() << longTip().left(63);
    QTest::newRow("three lines fit")
        << QByteArray("Marlowen (enabled)\r\nAds blocked: 57\r\nPopUps blocked: 3")
        << QByteArray("Marlowen (enabled)\r\nAds blocked: 57\r\nPopUps blocked: 3");
}

void tst_Tray::tipCut()
{
    QFETCH(QByteArray, tip);
    QFETCH(QByteArray, shown);
    TrayFixture f;
    NotifyIconData d = trayAddRecord(menuWindow(), tip);
    QCOMPARE(recordTip(d), shown);
    // A record reused for a shorter tip keeps nothing of the longer one.
    setRecordTip(d, "ab");
    QCOMPARE(recordTip(d), QByteArray("ab"));

    // The second half checks the cut on the live path: the area receives the tip already cut to 63
    // bytes.
    TrayAdd(menuWindow(), "Marlowen");
    TrayModifyTip(tip);
    QCOMPARE(f.area.tip, QString::fromLatin1(shown));
}

void tst_Tray::shellCalls()
{
    TrayFixture f;
    frmMenu& w = menuWindow();
    // Nothing to modify or delete before the icon is added.
    QVERIFY(!shellNotifyIcon(NIM_MODIFY, trayModifyRecord(w, "x")));
    QVERIFY(!shellNotifyIcon(NIM_DELETE, trayDeleteRecord(w)));
    QVERIFY(f.area.calls.isEmpty());

    TrayAdd(w, "Marlowen");
    QVERIFY(f.area.shown);
    QVERIFY(f.area.hasIcon);
    QCOMPARE(f.area.tip, QStringLiteral("Marlowen"));
    // A second add fails and calls nothing, as the calls list below shows.
    QVERIFY(!shellNotifyIcon(NIM_ADD, trayAddRecord(w, "again")));

    // Modify changes the tip alone.
    TrayModifyTip("Marlowen (enabled)\r\nAds blocked: 0\r\nPopUps blocked: 0");
    // Only "show" and "setTip" appear, so modify did not touch the icon.
    QCOMPARE(f.area.calls, QStringList({"show", "setTip"}));
    QCOMPARE(f.area.tip,
             QStringLiteral("Marlowen (enabled)\r\nAds blocked: 0\r\nPopUps blocked: 0"));

    TrayDelete();
    QVERIFY(!f.area.shown);
    QCOMPARE(f.area.calls.last(), QStringLiteral("remove"));
    // Gone: later tips change nothing.
    TrayModifyTip("late");
    // After the delete, the modify is dropped before it reaches the area.
    QCOMPARE(f.area.calls.last(), QStringLiteral("remove"));
}

void tst_Tray::clicksReachTheWindow()
{
    TrayFixture f;
    frmMenu& w = menuWindow();
    TrayAdd(w, "Marlowen");
    SubclassWindow(w);
    // The click goes through the area's clicked callback, as a real tray icon would deliver it.
    f.area.click(win::WM_RBUTTONUP);
    // Delivered from the event loop, not inside the toolkit's click.
    QCOMPARE(w.TrayMessage, 0);
    // QTRY_COMPARE spins the event loop until the posted message has been handled.
    QTRY_COMPARE(w.TrayMessage, qint32(win::WM_RBUTTONUP));
    QCOMPARE(f.dialogs.popups.size(), 1);

    TrayDelete();
    // TrayMessage is reset so that a click delivered after the delete would show.
    w.TrayMessage = 0;
    f.area.click(win::WM_LBUTTONDBLCLK);
    // One pass of the event loop is enough for a posted click to arrive. It stays 0 because clicks
    // are dropped once the icon is gone.
    QCoreApplication::processEvents();
    QCOMPARE(w.TrayMessage, 0);
}

void tst_Tray::qtActivations_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("dbusTray");
    QTest::addColumn<quint32>("message");
    QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << false << 0x0202u;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false << 0x0203u;
    QTest::newRow("right click") << int(QSystemTrayIcon::Context) << false << 0x0205u;
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false << 0x0208u;
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false << 0u;
    // A StatusNotifierItem host has no double click: Activate stands for it.
    QTest::newRow("D-Bus Activate") << int(QSystemTrayIcon::Trigger) << true << 0x0203u;
    QTest::newRow("D-Bus ContextMenu") << int(QSystemTrayIcon::Context) << true << 0x0205u;
    QTest::newRow("D-Bus SecondaryActivate")
        << int(QSystemTrayIcon::MiddleClick) << true << 0x0208u;
}

void tst_Tray::qtActivations()
{
    QFETCH(int, reason);
    QFETCH(bool, dbusTray);
    QFETCH(quint32, message);
    QCOMPARE(QtNotifyArea::mouseMessageFor(QSystemTrayIcon::ActivationReason(reason), dbusTray),
             message);
    // CRLF, a lone CR and a lone LF each become one LF in the shown tip.
    QCOMPARE(QtNotifyArea::displayTip(QStringLiteral("a\r\nb\rc\nd")),
             QStringLiteral("a\nb\nc\nd"));
}

void tst_Tray::handler_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("inHandler");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("menu");
    // TrayMessage starts at 1 so that "nothing stored" shows.
    QTest::newRow("double click") << false << false << 0x203 << 0x203 << true << false;
    QTest::newRow("right up") << false << false << 0x205 << 0x205 << false << true;
    QTest::newRow("left up") << false << false << 0x202 << 0x202 << false << false;
    QTest::newRow("left down") << false << false << 0x201 << 0x201 << false << false;
    QTest::newRow("right down") << false << false << 0x204 << 0x204 << false << false;
    QTest::newRow("move") << false << false << 0x200 << 0x200 << false << false;
    // Busy rows keep the starting value 1: the message is neither stored nor acted on.
    QTest::newRow("busy double click") << true << false << 0x203 << 1 << false << false;
    QTest::newRow("busy right up") << true << false << 0x205 << 1 << false << false;
    // Inside the handler the message is still stored, but it opens neither the about window nor
    // the menu.
    QTest::newRow("in handler right up") << false << true << 0x205 << 0x205 << false << false;
    QTest::newRow("in handler double") << false << true << 0x203 << 0x203 << false << false;
}

void tst_Tray::handler()
{
    QFETCH(bool, busy);
    QFETCH(bool, inHandler);
    QFETCH(int, x);
    QFETCH(int, stored);
    QFETCH(bool, about);
    QFETCH(bool, menu);
    TrayFixture f;
    frmMenu& w = menuWindow();
    // The window is subclassed before any message is sent.
    SubclassWindow(w);
    appState().Busy = busy;
    w.TrayMessage = 1;
    w.InTrayHandler = inHandler;
    // As the shell sends it: the callback message, wParam = id, lParam = mouse message.
    win::sendMessage(w.hWnd(), TrayCallbackMessage, TrayIconId, x);
    QCOMPARE(w.TrayMessage, stored);
    // The handler puts InTrayHandler back to what it was before, including when the test set it to
    // true.
    QCOMPARE(w.InTrayHandler, inHandler);
    QCOMPARE(aboutWindowLoaded() && aboutWindow().isVisible(), about);
    QCOMPARE(f.dialogs.popups.size(), menu ? 1 : 0);
    if (menu) {
        QCOMPARE(f.dialogs.popups[0].menu, w.menuMain);
        // The menu opens at the cursor, and the busy flag is already set while it is up.
        QCOMPARE(f.dialogs.popups[0].pos, QCursor::pos());
        QVERIFY(f.dialogs.popups[0].inHandler);
    }
}

void tst_Tray::secondRightClickWhileMenuOpen()
{
    TrayFixture f;
    frmMenu& w = menuWindow();
    // The lambda runs while the first menu is open and sends a right-up and a double click into
    // the busy handler. The size guard stops the recursion if a second menu ever opens.
    f.dialogs.whileOpen = [&w, &f] {
        if (f.dialogs.popups.size() > 1)
            return; // a second menu opened: the test fails below
        win::sendMessage(w.hWnd(), TrayCallbackMessage, TrayIconId, win::WM_RBUTTONUP);
        win::sendMessage(w.hWnd(), TrayCallbackMessage, TrayIconId, win::WM_LBUTTONDBLCLK);
    };
    win::sendMessage(w.hWnd(), TrayCallbackMessage, TrayIconId, win::WM_RBUTTONUP);
    QCOMPARE(f.dialogs.popups.size(), 1);
    // The nested double click did not open the about window, because it arrived while the handler
    // was busy.
    QVERIFY(!aboutWindowLoaded());
    // The last message seen is kept, and the handler is free again.
    QCOMPARE(w.TrayMessage, qint32(win::WM_LBUTTONDBLCLK));
    QVERIFY(!w.InTrayHandler);
}

void tst_Tray::singleClickBeforeDoubleClick()
{
    TrayFixture f;
    frmMenu& w = menuWindow();
    TrayAdd(w, "Marlowen");
    // The toolkit reports a double click as a click, then the double click.
    f.area.click(win::WM_LBUTTONUP);
    // A single click is stored but opens nothing, so the double click that follows is the only one
    // that acts.
    QTRY_COMPARE(w.TrayMessage, qint32(win::WM_LBUTTONUP));
    QVERIFY(!aboutWindowLoaded());
    QVERIFY(f.dialogs.popups.isEmpty());
    f.area.click(win::WM_LBUTTONDBLCLK);
    QTRY_VERIFY(aboutWindowLoaded() && aboutWindow().isVisible());
    QVERIFY(f.dialogs.popups.isEmpty());
}

void tst_Tray::windowProc()
{
    TrayFixture f;
    frmMenu& w = menuWindow();
    // The window's own procedure is saved so that the restore can be checked by identity later.
    const win::WndProc own = win::windowProc(w.hWnd());
    QVERIFY(own);

    // Before: the window's own procedure ignores the owner-draw messages.
    MeasureItemStruct mis;
    // The same itemData is used before and after subclassing, so only the procedure changes.
    mis.itemData = 3;
    QCOMPARE(win::sendMessage(w.hWnd(), win::WM_MEASUREITEM, 0, qintptr(&mis)), 0);
    QCOMPARE(mis.itemWidth, 0u);

    SubclassWindow(w);
    QVERIFY(win::windowProc(w.hWnd()) == &WindowProc);
    QCOMPARE(win::sendMessage(w.hWnd(), win::WM_MEASUREITEM, 0, qintptr(&mis)), 1);
    QCOMPARE(mis.itemWidth, 118u);
    // A default DrawItemStruct has nothing to draw on, yet the subclass still reports it as
    // handled.
    DrawItemStruct dis; // no surface: nothing to draw on, still handled
    dis.itemData = 3;
    QCOMPARE(win::sendMessage(w.hWnd(), win::WM_DRAWITEM, 0, qintptr(&dis)), 1);
    // Anything else goes on to the previous procedure: the tray click still arrives.
    QCOMPARE(win::sendMessage(w.hWnd(), win::WM_MOUSEMOVE, 1, win::WM_LBUTTONUP), 0);
    QCOMPARE(w.TrayMessage, qint32(win::WM_LBUTTONUP));

    UnsubclassWindow();
    QVERIFY(win::windowProc(w.hWnd()) == own);
    // A fresh struct is used so the width 118 left in mis cannot make the check pass.
    MeasureItemStruct after;
    after.itemData = 3;
    QCOMPARE(win::sendMessage(w.hWnd(), win::WM_MEASUREITEM, 0, qintptr(&after)), 0);
    QCOMPARE(after.itemWidth, 0u);
}

QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"
