// The owner-drawn tray menu: measuring, drawing, the pictures, and the real menu
// as the user sees and drives it.
#include "Fakes.h"
#include "core/AppState.h"
#include "tray/ExportedMenu.h"
#include "tray/MenuPictures.h"
#include "tray/Tray.h"
#include "tray/frmMenu.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

using namespace mlw;

namespace
{

// Each test builds its own fixture. Members are initialised in declaration order, so the test
// environment exists before menuWindow() hands out the window, and the destructor tears the window
// down again so the next test starts from a freshly loaded one.
struct MenuFixture {
    test::TestEnvironment env;
    frmMenu& w = menuWindow();
    ~MenuFixture()
    {
        // The window is unsubclassed before it is unloaded, the reverse of the order ownerDrawn()
        // sets it up.
        UnsubclassWindow();
        unloadMenuWindow();
    }
    // The window as start-up leaves it.
    void ownerDrawn()
    {
        // Tests that never call this, such as pictures() and exportedFollows(), work on the window
        // before it is subclassed or made owner-drawn.
        SubclassWindow(w);
        MakeMenuOwnerDrawn();
    }
};

// Every surface is filled with this colour before drawing. Any pixel the window procedure leaves
// untouched keeps it, so a whole-image comparison catches stray or missing paint.
const QColor Marker(255, 0, 255);

// Draws one item through the window procedure onto a marked surface.
QImage drawThrough(frmMenu& w, quintptr itemData, quint32 state, const QRect& rc)
{
    // The surface is 160 by 40, larger than any picture (at most 130 by 25). A picture placed at
    // (5, 7) ends at x 135 and y 32, inside the surface.
    QImage surface(160, 40, QImage::Format_RGB32);
    surface.fill(Marker);
    QPainter p(&surface);
    DeviceContext dc(&p);
    DrawItemStruct dis;
    dis.itemData = itemData;
    dis.itemState = state;
    dis.hDC = &dc;
    dis.rcItem = rc;
    // The window procedure answers 1 when it handled the draw. Any other answer gives a null
    // image, which draw() rejects.
    const qint32 result = win::sendMessage(w.hWnd(), win::WM_DRAWITEM, 0, qintptr(&dis));
    // Painting is ended before the image is returned, so the copy holds everything the procedure
    // drew.
    p.end();
    return result == 1 ? surface : QImage();
}

// A menu as text: captions, "-" for separators, submenus indented; "[x]" / "[ ]" for
// check items and "(off)" for disabled ones.
QStringList describe(const QMenu* menu, const QString& indent = {})
{
    // For example, the Protection submenu gives "Protection" followed by "  Enabled [ ]" and "
    // Disabled [x]" on the lines after it.
    QStringList out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << indent + QStringLiteral("-");
            continue;
        }
        QString line = indent + a->text();
        if (a->isCheckable())
            line += a->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
        if (!a->isEnabled())
            line += QStringLiteral(" (off)");
        out << line;
        // A submenu's items come right after the item that opens it, two spaces deeper.
        if (a->menu())
            out << describe(a->menu(), indent + QStringLiteral("  "));
    }
    return out;
}

// Searches depth-first and returns the first action whose text matches exactly, or nullptr. The
// captions are the bare texts, without the marks that describe() appends.
QAction* exportedItem(const QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == caption)
            return a;
        if (a->menu())
            if (QAction* found = exportedItem(a->menu(), caption))
                return found;
    }
    return nullptr;
}

// Keeps the left 118 columns, the menu's width, of a 130-wide picture.
QImage visiblePart(const QImage& picture)
{
    return picture.copy(0, 0, 118, picture.height());
}

} // namespace

class tst_TrayMenu : public QObject
{
    Q_OBJECT
private slots:
    void measure_data();
    void measure();
    void draw_data();
    void draw();
    void pictures();
    void menuSize();
    void menuLooks();
    void submenuStaysText();
    void keyboard();
    void exportedLayout();
    void exportedFollows();
    void exportedCommands_data();
    void exportedCommands();
};

void tst_TrayMenu::measure_data()
{
    QTest::addColumn<quintptr>("itemData");
    QTest::addColumn<quint32>("width");
    QTest::addColumn<quint32>("height");
    // Items 1 and 5 are the separators, 14 and 25 tall. Every item is 118 wide.
    const quint32 heights[10] = {16, 14, 15, 15, 15, 25, 15, 15, 15, 15};
    for (quintptr i = 0; i < 10; ++i)
        QTest::addRow("item %d", int(i)) << i << 118u << heights[i];
    // Outside 0 to 9 the structure is left as it came.
    QTest::newRow("10") << quintptr(10) << 77u << 33u;
    // All bits set: the largest itemData must also leave the preset 77 by 33 untouched.
    QTest::newRow("huge") << ~quintptr(0) << 77u << 33u;
}

void tst_TrayMenu::measure()
{
    QFETCH(quintptr, itemData);
    QFETCH(quint32, width);
    QFETCH(quint32, height);
    MenuFixture f;
    f.ownerDrawn();
    MeasureItemStruct mis;
    mis.itemData = itemData;
    // The fields are preset to values the handler never writes, so the test can tell which ones it
    // changed. itemID and itemData must come back as they went in.
    mis.itemWidth = 77;
    mis.itemHeight = 33;
    mis.itemID = 42;
    // The answer is 1 even for item data outside 0 to 9.
    QCOMPARE(win::sendMessage(f.w.hWnd(), win::WM_MEASUREITEM, 0, qintptr(&mis)), 1);
    QCOMPARE(mis.itemWidth, width);
    QCOMPARE(mis.itemHeight, height);
    QCOMPARE(mis.itemID, 42u);
    QCOMPARE(mis.itemData, itemData);
}

void tst_TrayMenu::draw_data()
{
    QTest::addColumn<quintptr>("itemData");
    QTest::addColumn<quint32>("state");
    QTest::addColumn<int>("picture");
    // Item i draws picture i + 1, and when selected i + 11. The separators, items 1 and 5, keep
    // pictures 2 and 6. For example, item 3 selected draws picture 14.
    const int normal[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const int lit[10] = {11, 2, 13, 14, 15, 6, 17, 18, 19, 20};
    for (quintptr i = 0; i < 10; ++i) {
        QTest::addRow("item %d", int(i)) << i << 0u << normal[i];
        QTest::addRow("item %d selected", int(i)) << i << ODS_SELECTED << lit[i];
    }
    // No other state bit counts: a disabled item looks like an enabled one.
    QTest::newRow("disabled") << quintptr(6) << (ODS_GRAYED | ODS_DISABLED) << 7;
    QTest::newRow("disabled selected")
        << quintptr(6) << (ODS_SELECTED | ODS_GRAYED | ODS_DISABLED) << 17;
    QTest::newRow("checked") << quintptr(7) << ODS_CHECKED << 8;
    // Picture 0 means nothing is drawn: the expected image stays all marker, yet the message still
    // reports it was handled.
    QTest::newRow("10") << quintptr(10) << ODS_SELECTED << 0;
    QTest::newRow("huge") << ~quintptr(0) << 0u << 0;
}

void tst_TrayMenu::draw()
{
    QFETCH(quintptr, itemData);
    QFETCH(quint32, state);
    QFETCH(int, picture);
    MenuFixture f;
    f.ownerDrawn();
    // The rectangle is smaller than the picture: the picture is copied at its own
    // size to the rectangle's corner all the same.
    const QRect rc(5, 7, 100, 10);
    const QImage got = drawThrough(f.w, itemData, state, rc);
    QVERIFY(!got.isNull());
    QImage expected(160, 40, QImage::Format_RGB32);
    expected.fill(Marker);
    if (picture) {
        QPainter p(&expected);
        // The picture is drawn at the rectangle's corner with no clipping, matching what the
        // window procedure does.
        p.drawImage(rc.topLeft(), f.w.picture(picture));
    }
    QCOMPARE(got, expected);
}

void tst_TrayMenu::pictures()
{
    MenuFixture f;
    // All 20 pictures are 130 wide. Pictures 1 and 11 are 16 tall, 2 and 12 are 14, 6 and 16 are
    // 25, and the rest are 15.
    const QSet<int> tall16{1, 11}, tall14{2, 12}, tall25{6, 16};
    for (int n = 1; n <= 20; ++n) {
        const QImage& img = f.w.picture(n);
        const int h = tall16.contains(n)   ? 16
                      : tall14.contains(n) ? 14
                      : tall25.contains(n) ? 25
                                           : 15;
        QCOMPARE(img.size(), QSize(130, h));
        QCOMPARE(MenuPictures::pictureSize(n), QSize(130, h));
    }
    // Numbers outside 1 to 20 give a null image.
    QVERIFY(f.w.picture(0).isNull());
    QVERIFY(f.w.picture(21).isNull());
    QCOMPARE(f.w.picture(12), f.w.picture(2));
    QCOMPARE(f.w.picture(16), f.w.picture(6));
    // Every command has a highlighted picture of its own.
    for (int n : {1, 3, 4, 5, 7, 8, 9, 10})
        QVERIFY2(visiblePart(f.w.picture(n)) != visiblePart(f.w.picture(n + 10)),
                 qPrintable(QString::number(n)));
    // The banner strips of the normal pictures join into one: each strip's last row
    // runs on into the next strip's first.
    for (int n = 1; n < 10; ++n) {
        const QImage& a = f.w.picture(n);
        const QImage& b = f.w.picture(n + 1);
        // Only the blue channel of column 2 is compared, with a tolerance of 3 between picture n's
        // last row and picture n + 1's first.
        const QColor last = a.pixelColor(2, a.height() - 1);
        const QColor first = b.pixelColor(2, 0);
        QVERIFY(qAbs(last.blue() - first.blue()) <= 3);
    }

    // The program icon must be 64 by 64 with more than two and at most 256 distinct colours.
    const QImage icon = MenuPictures::programIcon();
    QCOMPARE(icon.size(), QSize(64, 64));
    QSet<QRgb> colours;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            colours.insert(icon.pixel(x, y));
    QVERIFY(colours.size() <= 256);
    QVERIFY(colours.size() > 2);
}

void tst_TrayMenu::menuSize()
{
    MenuFixture f;
    f.ownerDrawn();
    QMenu* menu = f.w.menuMain;
    // The height is the sum of the item heights: 16 + 14 + 15 × 3 + 25 + 15 × 4 = 160.
    QCOMPARE(menu->sizeHint(), QSize(118, 160));
    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 10);
    const int heights[10] = {16, 14, 15, 15, 15, 25, 15, 15, 15, 15};
    int top = 0;
    for (int i = 0; i < 10; ++i) {
        // Each item starts where the one above ends, with no gaps, so top runs 0, 16, 30, 45 and
        // so on.
        QCOMPARE(menu->actionGeometry(items[i]), QRect(0, top, 118, heights[i]));
        top += heights[i];
    }
    // The items keep their commands and the submenu.
    QCOMPARE(items[0]->menu(), f.w.menuProtection);
    QCOMPARE(items[9], f.w.menuClose);
    QVERIFY(items[1]->isSeparator() && items[5]->isSeparator());
}

void tst_TrayMenu::menuLooks()
{
    MenuFixture f;
    f.ownerDrawn();
    QMenu* menu = f.w.menuMain;
    f.w.menuRestore->setEnabled(false);
    menu->resize(menu->sizeHint());
    // Settings is item 7, so its slice of the screenshot must show highlighted picture 18.
    menu->setActiveAction(f.w.menuSettings);
    const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(118, 160));
    // The running sums of the item heights checked in menuSize().
    const int tops[10] = {0, 16, 30, 45, 60, 75, 100, 115, 130, 145};
    for (int i = 0; i < 10; ++i) {
        // Settings is highlighted; a disabled Restore looks as when enabled.
        const int n = i == 7 ? 18 : i + 1;
        const QImage& pic = f.w.picture(n);
        QCOMPARE(shot.copy(0, tops[i], 118, pic.height()), visiblePart(pic));
    }
    // Moving the highlight away draws the normal picture again.
    menu->setActiveAction(f.w.menuAbout);
    const QImage again = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Settings at y 115 is back to picture 8, while About at y 130 now shows highlighted picture
    // 19.
    QCOMPARE(again.copy(0, 115, 118, 15), visiblePart(f.w.picture(8)));
    QCOMPARE(again.copy(0, 130, 118, 15), visiblePart(f.w.picture(19)));
}

void tst_TrayMenu::submenuStaysText()
{
    MenuFixture f;
    f.ownerDrawn();
    QMenu* sub = f.w.menuProtection;
    QCOMPARE(sub->actions(), QList<QAction*>({f.w.menuProton, f.w.menuProtoff}));
    // At start-up Disabled is the checked entry and Enabled is not.
    QVERIFY(f.w.menuProtoff->isChecked());
    QVERIFY(!f.w.menuProton->isChecked());
    // Drawn by the style as text items: wider than a bare check mark, not 118.
    const QSize size = sub->sizeHint();
    QVERIFY(size.width() != 118);
    QVERIFY(size.height() > 0);
    // The submenu uses a different style object from the main menu, which is why its size is not
    // the owner-drawn 118.
    QVERIFY(sub->style() != f.w.menuMain->style());
}

void tst_TrayMenu::keyboard()
{
    MenuFixture f;
    f.ownerDrawn();
    QMenu* menu = f.w.menuMain;
    QSignalSpy contrib(f.w.menuContrib, &QAction::triggered);
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // The first Down lands on item 0, the action that opens the Protection submenu.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction(), f.w.menuProtection->menuAction());
    // The separator is passed over.
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(menu->activeAction(), f.w.menuContrib);
    QTest::keyClick(menu, Qt::Key_Up);
    // Up returns to Protection and Right opens its submenu. Escape then closes only the submenu,
    // leaving the main menu open for the next Down.
    QTest::keyClick(menu, Qt::Key_Right);
    QTRY_VERIFY(f.w.menuProtection->isVisible());
    QTest::keyClick(f.w.menuProtection, Qt::Key_Escape);
    QTRY_VERIFY(!f.w.menuProtection->isVisible());
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QCOMPARE(contrib.size(), 1);
    // Polled, since the menu may close after the trigger has been delivered.
    QTRY_VERIFY(!menu->isVisible());
}

void tst_TrayMenu::exportedLayout()
{
    MenuFixture f;
    f.ownerDrawn();
    const QStringList expected = {QStringLiteral("Protection"),
                                  QStringLiteral("  Enabled [ ]"),
                                  QStringLiteral("  Disabled [x]"),
                                  QStringLiteral("-"),
                                  QStringLiteral("Contribute host..."),
                                  QStringLiteral("Update hosts..."),
                                  QStringLiteral("Edit hosts..."),
                                  QStringLiteral("-"),
                                  QStringLiteral("Restore"),
                                  QStringLiteral("Settings..."),
                                  QStringLiteral("About..."),
                                  QStringLiteral("Exit")};
    // The exported menu carries the same captions, separators, check marks and nesting as the
    // owner-drawn one.
    QCOMPARE(describe(f.w.exportedMenu), expected);
    // Plain items: the desktop draws them, not the owner-drawn style.
    QVERIFY(!qobject_cast<OwnerDrawMenu*>(f.w.exportedMenu));
    auto* exported = qobject_cast<ExportedMenu*>(f.w.exportedMenu);
    QVERIFY(exported);
    // sourceItem maps an exported copy back to the window's own action, here for both a top-level
    // item and a submenu item.
    QCOMPARE(exported->sourceItem(exportedItem(exported, QStringLiteral("Exit"))), f.w.menuClose);
    QCOMPARE(exported->sourceItem(exportedItem(exported, QStringLiteral("Enabled"))),
             f.w.menuProton);
}

void tst_TrayMenu::exportedFollows()
{
    MenuFixture f;
    // Changes made to the source actions show up in the exported menu at once, with no event
    // processing in between.
    f.w.menuProton->setChecked(true);
    f.w.menuProtoff->setChecked(false);
    f.w.menuRestore->setEnabled(false);
    const QStringList now = describe(f.w.exportedMenu);
    QVERIFY2(now.contains(QStringLiteral("  Enabled [x]")), qPrintable(now.join('|')));
    QVERIFY(now.contains(QStringLiteral("  Disabled [ ]")));
    QVERIFY(now.contains(QStringLiteral("Restore (off)")));
}

void tst_TrayMenu::exportedCommands_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("inHandler");
    QTest::addColumn<bool>("runs");
    // A command runs only when the application is not Busy and no tray handler is already in
    // progress.
    QTest::newRow("About") << "About..." << false << false << true;
    QTest::newRow("Exit") << "Exit" << false << false << true;
    QTest::newRow("Enabled") << "Enabled" << false << false << true;
    QTest::newRow("busy") << "About..." << true << false << false;
    QTest::newRow("busy Enabled") << "Enabled" << true << false << false;
    QTest::newRow("tray action running") << "Settings..." << false << true << false;
}

void tst_TrayMenu::exportedCommands()
{
    QFETCH(QString, caption);
    QFETCH(bool, busy);
    QFETCH(bool, inHandler);
    QFETCH(bool, runs);
    MenuFixture f;
    f.ownerDrawn();
    auto* exported = qobject_cast<ExportedMenu*>(f.w.exportedMenu);
    QAction* copy = exportedItem(exported, caption);
    QVERIFY(copy);
    QAction* source = exported->sourceItem(copy);
    QSignalSpy spy(source, &QAction::triggered);
    bool handlerWasSet = false;
    // Records InTrayHandler at the moment the source fires. For rows that run, the flag must be
    // set then and cleared afterwards.
    QObject::connect(source, &QAction::triggered, [&] { handlerWasSet = f.w.InTrayHandler; });
    appState().Busy = busy;
    f.w.InTrayHandler = inHandler;
    // As the desktop's menu does it: the toolkit triggers the item.
    copy->trigger();
    // Run from the event loop, not inside the desktop's request.
    QCOMPARE(spy.size(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), runs ? 1 : 0);
    if (runs) {
        QVERIFY(handlerWasSet);
        QVERIFY(!f.w.InTrayHandler);
    }
    // The copy's mark is the source's, whatever the desktop flipped.
    QCOMPARE(copy->isChecked(), source->isChecked());
    // Busy is set back so later rows and tests start from false.
    appState().Busy = false;
}

QTEST_MAIN(tst_TrayMenu)
#include "tst_traymenu.moc"
