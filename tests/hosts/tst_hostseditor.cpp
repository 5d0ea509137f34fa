/*
 * Tests the hosts editor window (frmHosts) end to end through its toolbar, list view and the
 * dialogs of the fake environment from Fakes.h. Each test builds a Fixture, which writes a block
 * list into a temporary program directory, points appState() at it and counts the editor's
 * blockListSaved reports. It then opens the editor with OpenHostsEditor and drives it with
 * click(), select() and mouse events. Scripted answers in env.dialogs stand in for the user at
 * file, input, message and menu prompts, and each answer is used up when its prompt appears.
 * Results are read back from the window's rows model, its captions (recorded by TitleRecorder),
 * the dialogs it raised and the bytes on disk.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "hosts/BlockList.h"
#include "hosts/HostListModel.h"
#include "hosts/HostsEditor.h"
#include "hosts/frmHosts.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace mlw;
using L = QList<QByteArray>;

namespace
{

// The block list used by most tests: two comment lines, an empty line, a localhost entry and three
// blocked hosts, all with CR LF line ends. The editor shows only a.test, b.test and c.test from
// it.
const QByteArray SampleList = "# made here\r\n# another comment line\r\n\r\n"
                              "127.0.0.1 localhost\r\n127.0.0.1 a.test\r\n127.0.0.1 b.test\r\n"
                              "127.0.0.1 c.test\r\n";

// Records every caption that a window of the program gets.
class TitleRecorder : public QObject
{
public:
    // Captions in the order they were set, so a test can check the passing caption shown during a
    // long step as well as the final one.
    QStringList titles;
    // Filters events of the whole application, so title changes are seen whenever the editor
    // window is created or shown.
    TitleRecorder() { qApp->installEventFilter(this); }
    ~TitleRecorder() override { qApp->removeEventFilter(this); }
    // Only frmHosts windows are recorded, despite the class comment. Returning false passes every
    // event on unchanged.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::WindowTitleChange && qobject_cast<frmHosts*>(o))
            titles << static_cast<QWidget*>(o)->windowTitle();
        return false;
    }
};

// A block list in a temporary program directory; counts the editor's reports of a
// saved list.
struct Fixture {
    // Owns the temporary program directory and the scripted dialogs; the other members refer to
    // it.
    test::TestEnvironment env;
    int savedReports = 0;
    QObject watch; // holds the connection to the editor's signals
    // Passed to OpenHostsEditor by open(); a test may replace it before open() to have the editor
    // use another window's menu.
    EditorMenu menu;
    Fixture(const QByteArray& list = SampleList)
    {
        // The path is set before the file is written, so every editor call in the test reads and
        // writes this temporary file.
        appState().BlockListPath = env.path("mlw_hosts.dat");
        env.writeFile("mlw_hosts.dat", list);
        // Counts each blockListSaved report, whether the save succeeded or not; the connection
        // ends with watch.
        QObject::connect(&editorSignals(), &EditorSignals::blockListSaved, &watch,
                         [this] { ++savedReports; });
    }
    // Deletes any editor still open, so the next test's OpenHostsEditor makes a new window rather
    // than reusing this one.
    ~Fixture() { delete hostsEditor(); }
    frmHosts& open()
    {
        // Relies on the block list existing; without it hostsEditor() is null (see noBlockList)
        // and the dereference below is invalid.
        OpenHostsEditor(menu);
        return *hostsEditor();
    }
};

// Presses a toolbar button by its caption with a real mouse click on its tool button, so the
// button's own wiring is tested. An unknown caption records a test failure.
void click(frmHosts& w, const QString& button)
{
    for (QAction* a : w.tbEdit->actions()) {
        if (a->text() == button) {
            QTest::mouseClick(w.tbEdit->widgetForAction(a), Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable("no button " + button));
}

void select(frmHosts& w, int row)
{
    // Makes a row current through the view, which also selects it as the Remove button and context
    // menu expect.
    w.lstHosts->setCurrentIndex(w.rows()->index(row));
}

// What a Pause or a modal dialog does: run the event loop for a moment.
void spinEventLoop()
{
    // A local loop quit by a 20 ms timer, so queued events, such as a queued close, are handled
    // before this returns.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// A point inside the given row, for mouse clicks on the list viewport.
QPoint rowCentre(frmHosts& w, int row)
{
    return w.lstHosts->visualRect(w.rows()->index(row)).center();
}

} // namespace

// One slot per behaviour of the editor; the _data slots supply the rows of the test of the same
// name.
class tst_HostsEditor : public QObject
{
    Q_OBJECT
private slots:
    void noBlockList();
    void openShowsEntries();
    void layout();
    void loadAppends();
    void loadCancelled();
    void addKeepsTextAndCaption();
    void addPastedLines_data();
    void addPastedLines();
    void realLfList();
    void remove();
    void save_data();
    void save();
    void rightClick_data();
    void rightClick();
    void rightClickWithoutSelection();
    void closeDiscardsEdits();
    void closedWhileProtectionStarts();
    void editAgainKeepsOpenEditor();
    void screenshot();
};

void tst_HostsEditor::noBlockList()
{
    Fixture f;
    // The file is removed after the Fixture has set the path, so the editor is asked to open a
    // list that is not there.
    QFile::remove(appState().BlockListPath);
    OpenHostsEditor();
    // Only a message appears: no editor window is created and the program is not marked Busy.
    QVERIFY(!hostsEditor());
    QCOMPARE(f.env.dialogs.messages.size(), 1);
    QCOMPARE(f.env.dialogs.messages[0].text,
             QStringLiteral("You need to update your hosts file first."));
    QCOMPARE(f.env.dialogs.messages[0].icon, MsgIcon::Information);
    QCOMPARE(f.env.dialogs.messages[0].title, QStringLiteral("Marlowen"));
    QVERIFY(!appState().Busy);
}

void tst_HostsEditor::openShowsEntries()
{
    Fixture f;
    TitleRecorder rec;
    frmHosts& w = f.open();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isModal());
    // Busy stays set for as long as the editor is open; Close clears it (see closeDiscardsEdits).
    QVERIFY(appState().Busy);
    // Comment lines, the empty line and the localhost line are not rows; only the three hosts are,
    // without their address.
    QCOMPARE(w.rows()->rows(), (L{"a.test", "b.test", "c.test"}));
    QCOMPARE(BlockListHeader(), QByteArray("# made here\r\n# another comment\r\n"));
    // The first caption is the loading one; the final caption gives the row count, here 3.
    QCOMPARE(rec.titles.first(), QStringLiteral("Marlowen -- Loading hosts..."));
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (3)"));
    QCOMPARE(w.rows()->data(w.rows()->index(1), Qt::DisplayRole).toString(),
             QStringLiteral("b.test"));
}

void tst_HostsEditor::layout()
{
    Fixture f;
    frmHosts& w = f.open();
    // The window has a fixed size (minimum equals maximum) and may be minimized but not maximized.
    QCOMPARE(w.size(), QSize(334, 237));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.lstHosts->geometry(), QRect(8, 48, 313, 177));
    QCOMPARE(w.rows()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("HOST"));
    QCOMPARE(w.lstHosts->header()->count(), 1);
    QStringList buttons;
    // Separators are written as "|", so the expected list checks both the order of the buttons and
    // where the groups split.
    for (QAction* a : w.tbEdit->actions())
        buttons << (a->isSeparator() ? QStringLiteral("|") : a->text());
    QCOMPARE(buttons, (QStringList{"Load", "Save", "|", "Add", "Remove", "|", "Close"}));
    for (QAction* a : w.tbEdit->actions())
        QVERIFY(a->isSeparator() || !a->icon().isNull());
    // The toolbar ends above the list view, whose top edge is at y = 48.
    QVERIFY(w.tbEdit->geometry().bottom() < 48);
}

void tst_HostsEditor::loadAppends()
{
    Fixture f;
    // The file to load mixes a bare name, an empty line and a full hosts line.
    f.env.writeFile("list.txt", "d.test\r\n\r\n127.0.0.1 e.test\r\n");
    frmHosts& w = f.open();
    // Two answers, one for each Load click below; each file prompt takes the next one.
    f.env.dialogs.fileAnswers = QStringList{f.env.path("list.txt"), f.env.path("list.txt")};
    TitleRecorder rec;
    click(w, "Load");
    QCOMPARE(f.env.dialogs.fileTitles, QStringList{"Marlowen -- Load host list"});
    QCOMPARE(rec.titles,
             (QStringList{"Marlowen -- Loading host file...", "Marlowen -- Hosts (5)"}));
    click(w, "Load");
    QCOMPARE(w.rows()->rows(), (L{"a.test", "b.test", "c.test", "d.test", "127.0.0.1 e.test",
                                  "d.test", "127.0.0.1 e.test"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (7)"));
    // The block list file is untouched until Save.
    QCOMPARE(f.env.readFile("mlw_hosts.dat"), SampleList);
}

void tst_HostsEditor::loadCancelled()
{
    Fixture f;
    frmHosts& w = f.open();
    TitleRecorder rec;
    // With no answer scripted the file prompt reads as cancelled: it is asked once, and neither
    // the rows nor the caption change.
    click(w, "Load"); // no answer scripted: cancelled
    QCOMPARE(f.env.dialogs.fileTitles.size(), 1);
    QVERIFY(rec.titles.isEmpty());
    QCOMPARE(w.rows()->rowCount(), 3);
}

void tst_HostsEditor::addKeepsTextAndCaption()
{
    Fixture f;
    frmHosts& w = f.open();
    // The empty third answer stands for a cancelled or empty prompt.
    f.env.dialogs.inputAnswers = QStringList{"two words", "a.test", ""};
    click(w, "Add");
    click(w, "Add");
    click(w, "Add"); // cancelled or empty: nothing
    QCOMPARE(f.env.dialogs.inputPrompts,
             QStringList(3, QStringLiteral("Enter the host you wish to add.")));
    // Text is kept as typed, spaces included, and a duplicate of an existing row is still added.
    QCOMPARE(w.rows()->rows(), (L{"a.test", "b.test", "c.test", "two words", "a.test"}));
    // Add does not update the caption; it still shows 3 until Save sets it to 5.
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (3)"));
    click(w, "Save");
    QCOMPARE(f.env.readFile("mlw_hosts.dat"),
             QByteArray("# made here\r\n# another comment\r\n\r\n\r\n127.0.0.1 a.test\r\n"
                        "127.0.0.1 b.test\r\n127.0.0.1 c.test\r\n127.0.0.1 two words\r\n"
                        "127.0.0.1 a.test\r\n"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (5)"));
}

void tst_HostsEditor::addPastedLines_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<L>("added");
    // Each row is typed text holding several lines; CR LF, lone LF and lone CR all split it, and
    // empty pieces give no row.
    QTest::newRow("LF") << "x.test\ny.test\n" << L{"x.test", "y.test"};
    QTest::newRow("CR LF, empty lines") << "\r\nx.test\r\n\r\ny.test" << L{"x.test", "y.test"};
    QTest::newRow("CR") << "x.test\ry.test" << L{"x.test", "y.test"};
    QTest::newRow("only line breaks") << "\n\r\n" << L{};
}

void tst_HostsEditor::addPastedLines()
{
    QFETCH(QString, typed);
    QFETCH(L, added);
    Fixture f;
    frmHosts& w = f.open();
    f.env.dialogs.inputAnswers = QStringList{typed};
    click(w, "Add");
    QCOMPARE(w.rows()->rows(), L({"a.test", "b.test", "c.test"}) + added);
    click(w, "Save");
    // The header is cleared before the saved file is read back; the rows read must equal the rows
    // shown.
    BlockListHeader().clear();
    QCOMPARE(ReadBlockList(), L({"a.test", "b.test", "c.test"}) + added);
}

void tst_HostsEditor::realLfList()
{
    // The published list, LF line ends, as the update stores it.
    QFile sample(qEnvironmentVariable("MLW_TEST_DATA") + "/ad-hosts-sample.txt");
    // MLW_TEST_DATA names the directory of the sample list; the test fails here if it cannot be
    // opened.
    QVERIFY2(sample.open(QIODevice::ReadOnly), "the sample block list is in tests/data");
    const QByteArray bytes = sample.readAll();
    Fixture f(bytes);
    frmHosts& w = f.open();
    // The sample, with its LF line ends, opens as 6540 rows.
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (6540)"));
    const L opened = w.rows()->rows();
    click(w, "Save");
    BlockListHeader().clear();
    QCOMPARE(ReadBlockList(), opened);
    QCOMPARE(f.env.readFile("mlw_hosts.dat").count("\r\n127.0.0.1 "), 6540);

    // Load takes each non-empty line of the same file whole, one row each.
    f.env.writeFile("list.txt", bytes);
    f.env.dialogs.fileAnswers = QStringList{f.env.path("list.txt")};
    click(w, "Load");
    qsizetype lines = 0;
    // Counts the non-empty LF pieces of the file; Load adds each one as a row, comment lines
    // included, so the first loaded row, index 6540, is the file's first line.
    for (const QByteArray& l : bytes.split('\n'))
        lines += l.isEmpty() ? 0 : 1;
    QCOMPARE(w.rows()->rowCount(), 6540 + lines);
    QCOMPARE(w.rows()->rows().at(6540), QByteArray("# AdAway default blocklist"));
    // No row keeps a CR or LF from the file.
    for (const QByteArray& row : w.rows()->rows())
        QVERIFY2(!row.contains('\n') && !row.contains('\r'), row.constData());
}

void tst_HostsEditor::remove()
{
    Fixture f;
    frmHosts& w = f.open();
    f.env.dialogs.inputAnswers = QStringList{"d.test"};
    click(w, "Add");
    // Clears the selection that Add may have left, so this Remove has nothing to act on.
    w.lstHosts->clearSelection();
    click(w, "Remove"); // nothing selected: nothing removed, but the count is shown
    QCOMPARE(w.rows()->rowCount(), 4);
    // Remove refreshes the caption even when it removes nothing, which also shows the row added
    // above: 4.
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (4)"));
    select(w, 1);
    click(w, "Remove");
    QCOMPARE(w.rows()->rows(), (L{"a.test", "c.test", "d.test"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (3)"));
}

void tst_HostsEditor::save_data()
{
    QTest::addColumn<bool>("protectionOn");
    QTest::addColumn<bool>("fails");
    QTest::newRow("off") << false << false;
    QTest::newRow("on") << true << false;
    QTest::newRow("off, fails") << false << true;
    QTest::newRow("on, fails") << true << true;
}

void tst_HostsEditor::save()
{
    QFETCH(bool, protectionOn);
    QFETCH(bool, fails);
    Fixture f;
    // The editor reports every save, whatever protection is doing; the app decides.
    appState().ProtectionOn = protectionOn;
    frmHosts& w = f.open();
    // Row 0, a.test, is removed, so a successful save holds only b.test and c.test.
    select(w, 0);
    click(w, "Remove");
    if (fails)
        appState().BlockListPath = QStringLiteral("/dev/full");
    bool enabledDuringMessage = true;
    // Records whether the window is enabled at the moment the error message is shown.
    f.env.dialogs.onMessage = [&](const auto&) { enabledDuringMessage = w.isEnabled(); };
    TitleRecorder rec;
    click(w, "Save");
    // Saving sets a passing caption, then the row count, 2, whether the write succeeded or not.
    QCOMPARE(rec.titles, (QStringList{"Marlowen -- Saving hosts...", "Marlowen -- Hosts (2)"}));
    QVERIFY(w.isEnabled());
    // Exactly one report per Save, also when writing failed.
    QCOMPARE(f.savedReports, 1);
    if (fails) {
        QCOMPARE(f.env.dialogs.messages.size(), 1);
        QCOMPARE(f.env.dialogs.messages[0].text, QStringLiteral("Could not save the hosts file."));
        QCOMPARE(f.env.dialogs.messages[0].icon, MsgIcon::Error);
        // The window is disabled while the error shows and enabled again afterwards; the edited
        // rows are kept.
        QVERIFY(!enabledDuringMessage);
        QCOMPARE(w.rows()->rows(), (L{"b.test", "c.test"}));
    } else {
        QVERIFY(f.env.dialogs.messages.isEmpty());
        QCOMPARE(f.env.readFile("mlw_hosts.dat"),
                 QByteArray("# made here\r\n# another comment\r\n\r\n\r\n"
                            "127.0.0.1 b.test\r\n127.0.0.1 c.test\r\n"));
    }
}

void tst_HostsEditor::rightClick_data()
{
    // Whether the editor gets its context menu from the fixture's default EditorMenu or from a
    // menu owned by another window.
    QTest::addColumn<bool>("menuFromApp");
    QTest::newRow("own menu") << false;
    QTest::newRow("menu window's menu") << true;
}

void tst_HostsEditor::rightClick()
{
    QFETCH(bool, menuFromApp);
    Fixture f;
    // Lives on the stack for the whole test, which outlasts the editor's use of it.
    QMenu appMenu(QStringLiteral("main2"));
    QAction* appRemove = appMenu.addAction(QStringLiteral("Remove"));
    if (menuFromApp)
        f.menu = EditorMenu{&appMenu, appRemove};
    frmHosts& w = f.open();
    // The scripted answer names the menu item to pick; it is used up only if a menu is shown.
    f.env.dialogs.menuAnswers = QStringList{"Remove b.test..."};
    // The right button selects the row under it, then its release opens the menu.
    QTest::mouseClick(w.lstHosts->viewport(), Qt::RightButton, {}, rowCentre(w, 1));
    // An empty answer list proves the menu was shown.
    QVERIFY(f.env.dialogs.menuAnswers.isEmpty());
    if (menuFromApp) {
        QCOMPARE(w.contextMenu(), &appMenu);
        // The shared Remove action is retitled with the host under the cursor.
        QCOMPARE(appRemove->text(), QStringLiteral("Remove b.test..."));
    }
    QCOMPARE(w.rows()->rows(), (L{"a.test", "c.test"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (2)"));
    // A left click opens no menu.
    f.env.dialogs.menuAnswers = QStringList{"Remove a.test..."};
    QTest::mouseClick(w.lstHosts->viewport(), Qt::LeftButton, {}, rowCentre(w, 0));
    // One answer is still unused, so the left click opened no menu and removed nothing.
    QCOMPARE(f.env.dialogs.menuAnswers.size(), 1);
    QCOMPARE(w.rows()->rowCount(), 2);
}

void tst_HostsEditor::rightClickWithoutSelection()
{
    // A list holding only a comment: the editor opens with no rows.
    Fixture f("# only a comment\r\n");
    frmHosts& w = f.open();
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Hosts (0)"));
    f.env.dialogs.menuAnswers = QStringList{"Remove ..."};
    // A right click on an empty list shows no menu, so the scripted answer stays.
    QTest::mouseClick(w.lstHosts->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    QCOMPARE(f.env.dialogs.menuAnswers.size(), 1);
    // Rows, but none selected: still no menu.
    f.env.dialogs.inputAnswers = QStringList{"x.test"};
    click(w, "Add");
    w.lstHosts->clearSelection();
    // Calls the mouse-up handler directly after the selection is cleared, so no press can select a
    // row first.
    w.lstHosts_MouseUp(Qt::RightButton, QPoint(20, 20));
    QCOMPARE(f.env.dialogs.menuAnswers.size(), 1);
    QCOMPARE(w.rows()->rowCount(), 1);
}

void tst_HostsEditor::closeDiscardsEdits()
{
    Fixture f;
    // A pointer, because the window is used after Close to check its state before it is deleted.
    frmHosts* w = &f.open();
    f.env.dialogs.inputAnswers = QStringList{"new.test"};
    click(*w, "Add");
    select(*w, 0);
    click(*w, "Remove");
    QPointer<frmHosts> guard(w);
    click(*w, "Close");
    QVERIFY(!appState().Busy);
    // Close empties the rows and clears Busy at once; the window itself is destroyed later, which
    // QTRY_VERIFY waits for.
    QCOMPARE(w->rows()->rowCount(), 0);
    QTRY_VERIFY(guard.isNull());
    // The added and removed rows were never written: the file is unchanged.
    QCOMPARE(f.env.readFile("mlw_hosts.dat"), SampleList);
    frmHosts& again = f.open();
    // A new editor reads the file afresh, so the discarded edits do not come back.
    QCOMPARE(again.rows()->rows(), (L{"a.test", "b.test", "c.test"}));
    QVERIFY(appState().Busy);
}

// What the save's report starts (switching protection on) runs the event loop while
// it copies the list; the user may close the editor meanwhile.
void tst_HostsEditor::closedWhileProtectionStarts()
{
    Fixture f;
    frmHosts& w = f.open();
    QPointer<frmHosts> guard(&w);
    // A second handler for the report: it queues a close of the editor and runs the event loop, so
    // the window closes while Save is still inside the report.
    QObject::connect(&editorSignals(), &EditorSignals::blockListSaved, &f.watch, [&] {
        QTimer::singleShot(0, &w, &QWidget::close);
        spinEventLoop();
    });
    click(w, "Save");
    // After Save returns, Busy is cleared and the window is destroyed, with no use of it after its
    // close.
    QVERIFY(!appState().Busy);
    QTRY_VERIFY(guard.isNull());
}

// "Edit hosts..." while the editor is open (reachable once a Save with protection on
// has cleared Busy) brings it to the front with its unsaved rows.
void tst_HostsEditor::editAgainKeepsOpenEditor()
{
    Fixture f;
    frmHosts& w = f.open();
    f.env.dialogs.inputAnswers = QStringList{"new.test"};
    click(w, "Add");
    select(w, 0);
    click(w, "Remove");
    const QString caption = w.windowTitle();
    // Hiding stands for an editor window that is open but not in front.
    w.hide();
    OpenHostsEditor();
    // The same window is reused, not a new one built, so its unsaved rows and caption remain.
    QCOMPARE(hostsEditor(), &w);
    QVERIFY(w.isVisible());
    QCOMPARE(w.rows()->rows(), (L{"b.test", "c.test", "new.test"}));
    QCOMPARE(w.windowTitle(), caption);
    // No message appears, unlike opening without a block list.
    QVERIFY(f.env.dialogs.messages.isEmpty());
}

void tst_HostsEditor::screenshot()
{
    Fixture f;
    frmHosts& w = f.open();
    select(w, 1);
    // Writes frmHosts.png into the current directory with row 1 selected; the test fails only if
    // the image cannot be saved.
    QVERIFY(w.grab().save(QDir::current().filePath(QStringLiteral("frmHosts.png"))));
}

QTEST_MAIN(tst_HostsEditor)
#include "tst_hostseditor.moc"
