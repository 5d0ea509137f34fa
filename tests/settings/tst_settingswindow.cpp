/*
 * Drives the settings window through simulated mouse clicks and checks both what it shows and what
 * Save stores. Each test builds a Fixture first. The Fixture seeds the shared application state,
 * swaps the store routines for recorders and listens for the saved-server signal. The test then
 * opens the window with ShowSettingsWindow and reads it back through settingsWindow. Save runs its
 * steps in a fixed order: startup entry, server hook, HTML file, then settings store. The recorded
 * call list and the HTML file's bytes show which steps ran. Each data-driven slot reads its rows
 * from the matching _data table.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "core/Services.h"
#include "core/TrayText.h"
#include "platform/LinuxPlatform.h"
#include "settings/ColorBox.h"
#include "settings/ConfigActions.h"
#include "settings/SettingsWindow.h"
#include "settings/frmConfig.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using namespace mlw;

namespace
{

// Settings as a later start loads them, hooks and store routines that record what
// they are asked to do, and the HTML file in a temporary program directory.
struct Fixture {
    // Supplies the temporary directory that path, readFile and writeFile work in, and the
    // recording dialogs whose messages, titles and colour answers the tests inspect.
    test::TestEnvironment env;
    // Names of the hooked steps in the order Save reached them; a missing name means Save stopped
    // earlier or skipped that step.
    QStringList calls;
    // The tip the program shows at each report of a saved counter choice.
    QList<QByteArray> tips;
    QObject watch;    // holds the connection to the settings' signals
    QString failStep; // the store step that reports failure
    // Starts true, so a save that never reaches the store step still fails the check in save().
    bool windowOpenAtSaveSettings = true;

    // Sets every state field the window reads to fixed values, since appState is shared by all
    // tests and an earlier test may have changed it; AdCount 57 and PopCount 3 appear in the
    // expected tips.
    Fixture()
    {
        AppState& s = appState();
        s.UseServer = 1;
        s.ServerMode = 1;
        s.BackgroundColor = 0xFFFFFF;
        s.BlockPopups = true;
        s.PopupBlockingActive = true;
        s.ClearCache = true;
        s.RunAtStartup = true;
        s.AdCount = 57;
        s.PopCount = 3;
        s.ReplacementHtml = "<html></html>";
        // The HTML path lies inside the temporary directory, so the file is absent until a save
        // writes it.
        s.HtmlPath = env.path("mlw_html.dat");
        // Each useServerSaved emission appends the tip built from the state at that moment, so a
        // test sees both how often the signal fired and with which values.
        QObject::connect(&settingsSignals(), &SettingsSignals::useServerSaved, &watch, [this] {
            tips << TrayText(TipBuilder::Settings, appState().ProtectionOn);
        });
        ConfigActions& a = configActions();
        // Each store hook records its name and succeeds unless it is the step named by failStep.
        a.addStartupEntry = [this] { return step("add startup entry"); };
        a.removeStartupEntry = [this] { return step("remove startup entry"); };
        a.saveSettings = [this] {
            // Busy is read here to tell whether the window had already closed when the settings
            // store ran.
            windowOpenAtSaveSettings = appState().Busy;
            return step("save settings");
        };
        // The server hooks only record; they return nothing that could fail.
        a.startAdServer = [this] { calls << "start server"; };
        a.stopAdServer = [this] { calls << "stop server"; };
    }
    // Deletes any window left open and restores the real store routines, so the next test starts
    // without these hooks.
    ~Fixture()
    {
        delete settingsWindow();
        resetConfigActions();
    }
    // With failStep "save settings", step("add startup entry") records and returns true, and
    // step("save settings") records and returns false.
    bool step(const QString& name)
    {
        calls << name;
        return name != failStep;
    }
    // Returns the window that ShowSettingsWindow opened or reused.
    frmConfig& open()
    {
        ShowSettingsWindow();
        return *settingsWindow();
    }
};

// Clicks the centre of the second tab, the Advertisements page, the way a user would.
void showAdsPage(frmConfig& w)
{
    QTabBar* bar = w.tbStrip->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
}

// Clicks a check box or option button where the user would.
void clickBox(QAbstractButton* b)
{
    // x = 6 at half height lands on the indicator at the button's left edge.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Enabled flags of the three replacement options and the two value controls.
struct Enabled {
    bool logo, bg, html, color, text;
};
Enabled enabledOf(frmConfig& w)
{
    return {w.optRepLogo->isEnabled(), w.optRepBG->isEnabled(), w.optRepHTML->isEnabled(),
            w.pbColor->isEnabled(), w.txtHTML->isEnabled()};
}
// Encodes the flags as five characters, L B H c t, with a dash for each disabled control; all
// options on with only the colour box gives "LBHc-".
QString describe(const Enabled& e)
{
    return QStringLiteral("%1%2%3%4%5")
        .arg(e.logo ? "L" : "-", e.bg ? "B" : "-", e.html ? "H" : "-", e.color ? "c" : "-",
             e.text ? "t" : "-");
}

} // namespace

// Each private slot is one test, and QtTest runs them in declaration order.
class tst_SettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void opening_data();
    void opening();
    void enablingRule_data();
    void enablingRule();
    void tabs();
    void colour();
    void save_data();
    void save();
    void saveStartupEntry_data();
    void saveStartupEntry();
    void startupEntryInStore();
    void saveHtmlLines();
    void saveKeepsHtmlBytes_data();
    void saveKeepsHtmlBytes();
    void failurePartWay_data();
    void failurePartWay();
    void closeBoxStoresNothing();
    void oneWindow();
    void screenshots();
};

// Expected geometry relative to the parent and caption of each named control; tbStrip's text joins
// both tab titles with a bar, and an empty text means no caption.
void tst_SettingsWindow::layout_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("tbStrip") << "tbStrip" << QRect(8, 8, 297, 201) << "General|Advertisements";
    QTest::newRow("pbSlab0") << "pbSlab0" << QRect(16, 40, 281, 161) << "";
    QTest::newRow("chkLAB") << "chkLAB" << QRect(8, 8, 161, 17) << "Load when Windows starts";
    QTest::newRow("chkClearIE") << "chkClearIE" << QRect(8, 32, 193, 17)
                                << "Auto clear IE Cache when Enabled";
    QTest::newRow("chkPopUp") << "chkPopUp" << QRect(8, 56, 193, 17) << "Enable Pop-Up protection";
    QTest::newRow("Label1") << "Label1" << QRect(8, 96, 265, 65)
                            << "Sometimes your browser will cache advertiser's IP adresses, thats "
                               "why its recomended to clear your browser's cache the first time "
                               "you use Marlowen to rid your system of cached advertisements.";
    QTest::newRow("pbSlab1") << "pbSlab1" << QRect(16, 40, 281, 161) << "";
    QTest::newRow("chkUseServer") << "chkUseServer" << QRect(8, 8, 129, 17) << "Replace ads with:";
    QTest::newRow("optRepLogo") << "optRepLogo" << QRect(24, 32, 89, 17) << "Logo";
    QTest::newRow("optRepBG") << "optRepBG" << QRect(24, 51, 113, 17) << "Background color:";
    QTest::newRow("pbColor") << "pbColor" << QRect(136, 51, 65, 17) << "";
    QTest::newRow("optRepHTML") << "optRepHTML" << QRect(24, 70, 81, 17) << "HTML:";
    QTest::newRow("txtHTML") << "txtHTML" << QRect(80, 73, 201, 49) << "";
    QTest::newRow("lblAdInfo")
        << "lblAdInfo" << QRect(8, 128, 265, 33)
        << "Advertisement counter is disabled when 'Replace ads with' is disabled.";
    QTest::newRow("cmdSave") << "cmdSave" << QRect(240, 216, 65, 25) << "Save";
}

void tst_SettingsWindow::layout()
{
    QFETCH(QString, control);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    Fixture f;
    frmConfig& w = f.open();
    // A fixed 314 by 250 size with equal minimum and maximum, so the window cannot be resized, and
    // no minimise or maximise buttons.
    QCOMPARE(w.size(), QSize(314, 250));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    const QMap<QString, QWidget*> controls{
        {"tbStrip", w.tbStrip},       {"pbSlab0", w.pbSlab0},
        {"chkLAB", w.chkLAB},         {"chkClearIE", w.chkClearIE},
        {"chkPopUp", w.chkPopUp},     {"Label1", w.Label1},
        {"pbSlab1", w.pbSlab1},       {"chkUseServer", w.chkUseServer},
        {"optRepLogo", w.optRepLogo}, {"optRepBG", w.optRepBG},
        {"pbColor", w.pbColor},       {"optRepHTML", w.optRepHTML},
        {"txtHTML", w.txtHTML},       {"lblAdInfo", w.lblAdInfo},
        {"cmdSave", w.cmdSave}};
    // An unknown control name yields null and fails here instead of crashing below.
    QWidget* c = controls.value(control);
    QVERIFY(c);
    QCOMPARE(c->geometry(), place);
    QString shown;
    // The caption is read by widget kind; any other widget gives an empty string, which matches
    // the empty rows.
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        shown = b->text();
    else if (auto* l = qobject_cast<QLabel*>(c))
        shown = l->text();
    else if (c == w.tbStrip)
        shown = w.tbStrip->tabText(0) + "|" + w.tbStrip->tabText(1);
    QCOMPARE(shown, text);
    // Only buttons and labels get the font check.
    if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QLabel*>(c)) {
        QCOMPARE(c->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(c->font().pointSizeF(), 8.25);
    }
    if (c == w.pbColor)
        QCOMPARE(c->toolTip(), QStringLiteral("Click to change"));
}

// Modes other than 2 and 3, such as 7 or 0, select the logo option. UseServer 0 keeps the
// selection but disables all five controls.
void tst_SettingsWindow::opening_data()
{
    QTest::addColumn<int>("useServer");
    QTest::addColumn<int>("serverMode");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("enabled"); // L B H options, c colour box, t text box
    QTest::newRow("logo") << 1 << 1 << "logo"
                          << "LBH--";
    QTest::newRow("colour") << 1 << 2 << "bg"
                            << "LBHc-";
    QTest::newRow("html") << 1 << 3 << "html"
                          << "LBH-t";
    QTest::newRow("unknown mode") << 1 << 7 << "logo"
                                  << "LBH--";
    QTest::newRow("mode 0") << 1 << 0 << "logo"
                            << "LBH--";
    QTest::newRow("off, logo") << 0 << 1 << "logo"
                               << "-----";
    QTest::newRow("off, colour") << 0 << 2 << "bg"
                                 << "-----";
    QTest::newRow("off, html") << 0 << 3 << "html"
                               << "-----";
}

void tst_SettingsWindow::opening()
{
    QFETCH(int, useServer);
    QFETCH(int, serverMode);
    QFETCH(QString, selected);
    QFETCH(QString, enabled);
    Fixture f;
    AppState& s = appState();
    s.UseServer = useServer;
    s.ServerMode = qint16(serverMode);
    s.RunAtStartup = false;
    s.ClearCache = true;
    s.BlockPopups = false;
    s.BackgroundColor = 0x00FF8040; // blue 0xFF, green 0x80, red 0x40
    // The CRLF in the stored HTML shows as a plain line feed in the box.
    s.ReplacementHtml = "<p>one</p>\r\n<p>two</p>";
    frmConfig& w = f.open();
    // Busy is set while the window is open.
    QVERIFY(s.Busy);
    QVERIFY(w.isVisible());
    QVERIFY(!w.isModal());
    QCOMPARE(w.windowTitle(), QStringLiteral("Marlowen -- Protection Configuration"));
    QCOMPARE(w.chkUseServer->isChecked(), useServer == 1);
    QVERIFY(!w.chkLAB->isChecked());
    QVERIFY(w.chkClearIE->isChecked());
    QVERIFY(!w.chkPopUp->isChecked());
    QCOMPARE(w.optRepLogo->isChecked(), selected == "logo");
    QCOMPARE(w.optRepBG->isChecked(), selected == "bg");
    QCOMPARE(w.optRepHTML->isChecked(), selected == "html");
    QCOMPARE(describe(enabledOf(w)), enabled);
    QCOMPARE(w.txtHTML->toPlainText(), QStringLiteral("<p>one</p>\n<p>two</p>"));
    // The colour box keeps the stored value as is and paints it with the low byte as red, so
    // 0x00FF8040 becomes RGB 40 80 FF.
    QCOMPARE(w.pbColor->color(), 0x00FF8040u);
    QCOMPARE(w.pbColor->palette().color(QPalette::Window), QColor(0x40, 0x80, 0xFF));
    // The General page is shown first.
    QVERIFY(w.pbSlab0->isVisible());
    QVERIFY(!w.pbSlab1->isVisible());
    // Opening alone calls no store routine and emits no saved signal.
    QVERIFY(f.calls.isEmpty());
    QVERIFY(f.tips.isEmpty());
}

// Each row starts from a stored state, clicks the named boxes in order and expects a pattern.
// "html, then off" starts on logo and picks HTML, giving "LBH-t". It then unchecks the use box,
// which disables everything.
void tst_SettingsWindow::enablingRule_data()
{
    QTest::addColumn<int>("useServer");
    QTest::addColumn<int>("serverMode");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("check, logo") << 0 << 1 << QStringList{"use"} << "LBH--";
    QTest::newRow("check, colour") << 0 << 2 << QStringList{"use"} << "LBHc-";
    QTest::newRow("check, html") << 0 << 3 << QStringList{"use"} << "LBH-t";
    QTest::newRow("uncheck, colour") << 1 << 2 << QStringList{"use"} << "-----";
    QTest::newRow("uncheck, html") << 1 << 3 << QStringList{"use"} << "-----";
    QTest::newRow("choose colour") << 1 << 1 << QStringList{"bg"} << "LBHc-";
    QTest::newRow("choose html") << 1 << 2 << QStringList{"html"} << "LBH-t";
    QTest::newRow("back to logo") << 1 << 3 << QStringList{"logo"} << "LBH--";
    QTest::newRow("off and on again") << 1 << 3 << QStringList{"use", "use"} << "LBH-t";
    QTest::newRow("html, then off") << 1 << 1 << QStringList{"html", "use"} << "-----";
}

void tst_SettingsWindow::enablingRule()
{
    QFETCH(int, useServer);
    QFETCH(int, serverMode);
    QFETCH(QStringList, clicks);
    QFETCH(QString, enabled);
    Fixture f;
    appState().UseServer = useServer;
    appState().ServerMode = qint16(serverMode);
    frmConfig& w = f.open();
    // Brings the options on screen before clicking them, as a user would have to.
    showAdsPage(w);
    const QMap<QString, QAbstractButton*> boxes{{"use", w.chkUseServer},
                                                {"logo", w.optRepLogo},
                                                {"bg", w.optRepBG},
                                                {"html", w.optRepHTML}};
    for (const QString& c : clicks)
        clickBox(boxes.value(c));
    QCOMPARE(describe(enabledOf(w)), enabled);
}

// Switching tabs shows one panel and hides the other, and the panels sit inside the tab widget
// below its tab bar.
void tst_SettingsWindow::tabs()
{
    Fixture f;
    frmConfig& w = f.open();
    showAdsPage(w);
    QVERIFY(!w.pbSlab0->isVisible());
    QVERIFY(w.pbSlab1->isVisible());
    QTabBar* bar = w.tbStrip->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QVERIFY(w.pbSlab0->isVisible());
    QVERIFY(!w.pbSlab1->isVisible());
    // The panels lie over the tab strip's page.
    QVERIFY(w.tbStrip->geometry().contains(w.pbSlab0->geometry()));
    QVERIFY(w.tbStrip->tabBar()->geometry().bottom() + w.tbStrip->y() < w.pbSlab0->y());
}

// A cancelled dialog keeps the old colour; a chosen colour shows at once but reaches the state
// only on Save.
void tst_SettingsWindow::colour()
{
    Fixture f;
    appState().ServerMode = 2;
    frmConfig& w = f.open();
    showAdsPage(w);
    // The first answer cancels and the second picks 0x000000FF, taken in order by the two clicks
    // below.
    f.env.dialogs.colorAnswers = {std::nullopt, 0x000000FFu};
    QTest::mouseClick(w.pbColor, Qt::LeftButton); // cancelled
    QCOMPARE(f.env.dialogs.colorTitles, QStringList{"Marlowen -- Select a color"});
    QCOMPARE(w.pbColor->color(), 0xFFFFFFu);
    QTest::mouseClick(w.pbColor, Qt::LeftButton);
    QCOMPARE(w.pbColor->color(), 0x0000FFu);
    QCOMPARE(appState().BackgroundColor, 0xFFFFFF); // only Save stores it
    // A disabled colour box opens no dialog.
    clickBox(w.optRepLogo);
    QTest::mouseClick(w.pbColor, Qt::LeftButton);
    // Still two titles: picking Logo disabled the box, so the third click opened nothing.
    QCOMPARE(f.env.dialogs.colorTitles.size(), 2);
    clickBox(w.optRepBG);
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    QCOMPARE(appState().BackgroundColor, 0x0000FF);
    QCOMPARE(appState().ServerMode, qint16(2));
}

// Rows cross ProtectionOn with the final use-server choice. The server hook runs only when
// protection is on: start when serving, stop when not. The tip reports 57 ads when serving and
// "counter disabled" otherwise, with 3 pop-ups either way.
void tst_SettingsWindow::save_data()
{
    QTest::addColumn<bool>("protectionOn");
    QTest::addColumn<bool>("useServer");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QByteArray>("tip");
    QTest::newRow("on, serving")
        << true << true << QStringList{"add startup entry", "start server", "save settings"}
        << QByteArray("Marlowen (enabled)\r\nAds blocked: 57\r\nPopUps blocked: 3");
    QTest::newRow("on, not serving")
        << true << false << QStringList{"add startup entry", "stop server", "save settings"}
        << QByteArray("Marlowen (enabled)\r\nAds blocked: counter disabled\r\nPopUps blocked: 3");
    QTest::newRow("off, serving")
        << false << true << QStringList{"add startup entry", "save settings"}
        << QByteArray("Marlowen (disabled)\r\nAds blocked: 57\r\nPopUps blocked: 3");
    QTest::newRow("off, not serving")
        << false << false << QStringList{"add startup entry", "save settings"}
        << QByteArray("Marlowen (disabled)\r\nAds blocked: counter disabled\r\nPopUps blocked: 3");
}

void tst_SettingsWindow::save()
{
    QFETCH(bool, protectionOn);
    QFETCH(bool, useServer);
    QFETCH(QStringList, calls);
    QFETCH(QByteArray, tip);
    Fixture f;
    appState().ProtectionOn = protectionOn;
    // Stored the opposite way, so the single click below lands on the wanted value.
    appState().UseServer = useServer ? 0 : 1; // the window changes it
    frmConfig& w = f.open();
    QPointer<frmConfig> guard(&w);
    w.chkClearIE->setChecked(false);
    w.chkPopUp->setChecked(false);
    showAdsPage(w);
    clickBox(w.chkUseServer);
    QCOMPARE(w.chkUseServer->isChecked(), useServer);
    // Choosing HTML makes ServerMode 3; without it the stored mode 1 stays.
    if (useServer)
        clickBox(w.optRepHTML);
    w.txtHTML->setPlainText(QStringLiteral("<b>x</b>"));
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);

    QCOMPARE(f.calls, calls);
    QCOMPARE(f.tips, QList<QByteArray>{tip});
    QVERIFY(f.env.dialogs.messages.isEmpty());
    const AppState& s = appState();
    QCOMPARE(s.UseServer, useServer ? 1 : 0);
    QCOMPARE(s.ServerMode, qint16(useServer ? 3 : 1));
    QVERIFY(!s.ClearCache);
    QVERIFY(!s.BlockPopups);
    // Unchecking pop-up protection clears the active flag too.
    QVERIFY(!s.PopupBlockingActive);
    QVERIFY(s.RunAtStartup);
    QCOMPARE(s.BackgroundColor, 0xFFFFFF);
    QCOMPARE(s.ReplacementHtml, QByteArray("<b>x</b>"));
    // The file gets a trailing CRLF that the state copy lacks.
    QCOMPARE(f.env.readFile("mlw_html.dat"), QByteArray("<b>x</b>\r\n"));
    // The window closes before the settings are stored.
    QVERIFY(!f.windowOpenAtSaveSettings);
    QVERIFY(!s.Busy);
    // QTRY_VERIFY keeps processing events until the window object has been destroyed, which may
    // come after Save returns.
    QTRY_VERIFY(guard.isNull());
}

// The startup step follows the box: checked adds the entry, unchecked removes it, and it is the
// first call either way.
void tst_SettingsWindow::saveStartupEntry_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("call");
    QTest::newRow("checked") << true << "add startup entry";
    QTest::newRow("unchecked") << false << "remove startup entry";
}

void tst_SettingsWindow::saveStartupEntry()
{
    QFETCH(bool, checked);
    QFETCH(QString, call);
    Fixture f;
    appState().RunAtStartup = !checked;
    frmConfig& w = f.open();
    clickBox(w.chkLAB);
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    QCOMPARE(f.calls.first(), call);
    QCOMPARE(appState().RunAtStartup, checked);
}

// Through the real store: the Run value and with it the session's autostart entry.
void tst_SettingsWindow::startupEntryInStore()
{
    // The autostart entry goes under XDG_CONFIG_HOME, which points at a temporary directory and is
    // restored at the end.
    QTemporaryDir xdg;
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", xdg.path().toLocal8Bit());
    const QString autostart = xdg.filePath(QStringLiteral("autostart/Marlowen.desktop"));
    {
        Fixture f;
        auto store = platform::makeRegistryStore();
        services().registry = store.get();
        // Keeps the recording server hooks but restores the real startup and store routines, so
        // this save goes through the platform store.
        const ConfigActions fakes = configActions();
        resetConfigActions();
        configActions().startAdServer = fakes.startAdServer;
        configActions().stopAdServer = fakes.stopAdServer;
        // Reads the Run value named after the program. A key that cannot be opened gives an empty
        // array. Zero bytes are stripped, so the compare sees only the command text.
        auto runValue = [&] {
            platform::Hkey key = 0;
            QByteArray data;
            std::uint32_t size = 0;
            if (store->openKey(platform::HKEY_CURRENT_USER,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                               platform::access::KeyRead, &key) != platform::status::Success)
                return QByteArray();
            store->queryValue(key, "Marlowen", nullptr, &data, 1024, &size);
            store->closeKey(key);
            return data.left(size).replace('\0', "");
        };

        appState().RunAtStartup = false;
        QVERIFY(!f.open().chkLAB->isChecked());
        clickBox(settingsWindow()->chkLAB);
        QTest::mouseClick(settingsWindow()->cmdSave, Qt::LeftButton);
        QVERIFY(f.env.dialogs.messages.isEmpty());
        // The expected command is the program directory plus the executable name.
        const QByteArray command = f.env.directories.program + "/marlowen";
        QCOMPARE(runValue(), command);
        QFile entry(autostart);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("Exec=" + command));

        // Waits for the saved window to go; otherwise a second open would reuse it.
        QTRY_VERIFY(!settingsWindow());
        QVERIFY(f.open().chkLAB->isChecked());
        clickBox(settingsWindow()->chkLAB);
        QTest::mouseClick(settingsWindow()->cmdSave, Qt::LeftButton);
        // Unchecking and saving removes both the Run value and the autostart file.
        QCOMPARE(runValue(), QByteArray());
        QVERIFY(!QFile::exists(autostart));
        QTRY_VERIFY(!settingsWindow());
        // The store is destroyed with this scope, so the services pointer is cleared first.
        services().registry = nullptr;
    }
    qputenv("XDG_CONFIG_HOME", oldConfigHome);
}

// Line feeds in the box become CRLF in both the file and the state, and only the file ends with
// one more CRLF.
void tst_SettingsWindow::saveHtmlLines()
{
    Fixture f;
    frmConfig& w = f.open();
    w.txtHTML->setPlainText(QStringLiteral("<html>\n<body bgcolor=red>a, b</body>\n</html>"));
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    QCOMPARE(f.env.readFile("mlw_html.dat"),
             QByteArray("<html>\r\n<body bgcolor=red>a, b</body>\r\n</html>\r\n"));
    QCOMPARE(appState().ReplacementHtml,
             QByteArray("<html>\r\n<body bgcolor=red>a, b</body>\r\n</html>"));
}

// Each row gives the bytes in the state, the text the box should show, text appended before Save,
// and the file expected. Untouched text comes back byte for byte. Edited text is written in the
// stored bytes' encoding: Latin-1 turns ü into 0xFC, UTF-8 turns € into three bytes.
void tst_SettingsWindow::saveKeepsHtmlBytes_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown"); // empty: not looked at
    QTest::addColumn<QString>("typed"); // appended before Save; empty: untouched
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("Latin-1, untouched") << QByteArray("<p>caf\xe9</p>") << "<p>caf\u00e9</p>"
                                        << QString() << QByteArray("<p>caf\xe9</p>\r\n");
    QTest::newRow("Latin-1, edited")
        << QByteArray("<p>caf\xe9</p>") << "<p>caf\u00e9</p>"
        << "<i>\u00fc</i>" << QByteArray("<p>caf\xe9</p><i>\xfc</i>\r\n");
    QTest::newRow("UTF-8, untouched") << QByteArray("<p>caf\xc3\xa9</p>") << "<p>caf\u00e9</p>"
                                      << QString() << QByteArray("<p>caf\xc3\xa9</p>\r\n");
    QTest::newRow("UTF-8, edited") << QByteArray("<p>caf\xc3\xa9</p>") << "<p>caf\u00e9</p>"
                                   << "\u20ac" << QByteArray("<p>caf\xc3\xa9</p>\xe2\x82\xac\r\n");
    // Line ends the box would change (a lone LF, a lone CR) stay as they were.
    QTest::newRow("lone line feeds, untouched")
        << QByteArray("a\nb\rc\r\nd") << QString() << QString() << QByteArray("a\nb\rc\r\nd\r\n");
}

// Text the user did not change is written back byte for byte.
void tst_SettingsWindow::saveKeepsHtmlBytes()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QByteArray, written);
    Fixture f;
    appState().ReplacementHtml = stored;
    frmConfig& w = f.open();
    if (!shown.isEmpty())
        QCOMPARE(w.txtHTML->toPlainText(), shown);
    if (!typed.isEmpty()) {
        w.txtHTML->moveCursor(QTextCursor::End);
        w.txtHTML->insertPlainText(typed);
    }
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    QCOMPARE(f.env.readFile("mlw_html.dat"), written);
    // The state copy is the file minus its trailing CRLF.
    QCOMPARE(appState().ReplacementHtml, written.chopped(2));
}

// Each row names the step made to fail, the calls expected up to and including it, and whether new
// HTML replaced the old file. The HTML row names no hooked step; it fails because every write to
// /dev/full fails for lack of space.
void tst_SettingsWindow::failurePartWay_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("htmlWritten");
    QTest::newRow("startup entry")
        << "add startup entry" << QStringList{"add startup entry"} << false;
    QTest::newRow("html file") << "html file" << QStringList{"add startup entry", "start server"}
                               << false;
    QTest::newRow("settings store")
        << "save settings" << QStringList{"add startup entry", "start server", "save settings"}
        << true;
}

void tst_SettingsWindow::failurePartWay()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, calls);
    QFETCH(bool, htmlWritten);
    Fixture f;
    appState().ProtectionOn = true;
    f.failStep = failing;
    if (failing == "html file")
        appState().HtmlPath = QStringLiteral("/dev/full");
    // The old content lets the check below tell whether the file was overwritten.
    f.env.writeFile("mlw_html.dat", "old\r\n");
    frmConfig& w = f.open();
    QPointer<frmConfig> guard(&w);
    bool busyAtMessage = true;
    // Stands in for the message box: it records Busy when the message appears, then runs events
    // briefly as the box would.
    f.env.dialogs.onMessage = [&](const auto&) {
        busyAtMessage = appState().Busy;
        // A message box runs the event loop until it is answered.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    };
    w.chkClearIE->setChecked(false);
    w.txtHTML->setPlainText(QStringLiteral("new"));
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);

    QCOMPARE(f.env.dialogs.messages.size(), 1);
    QCOMPARE(f.env.dialogs.messages[0].text,
             QStringLiteral("There was an error saving your configuration."));
    QCOMPARE(f.env.dialogs.messages[0].icon, MsgIcon::Error);
    QCOMPARE(f.env.dialogs.messages[0].title, QStringLiteral("Marlowen"));
    QCOMPARE(f.calls, calls);
    QCOMPARE(f.tips.size(), 1); // the first step always runs
    // Steps after the failure did not run; those before it keep their effect.
    QCOMPARE(appState().ClearCache, failing == "add startup entry");
    QCOMPARE(f.env.readFile("mlw_html.dat"), QByteArray(htmlWritten ? "new\r\n" : "old\r\n"));
    // The window is closed after the message, or before it when the store failed.
    QCOMPARE(busyAtMessage, failing != "save settings");
    QVERIFY(!appState().Busy);
    QTRY_VERIFY(guard.isNull());
}

// Closing with the close box discards edits: no hook runs, no tip is built, no file is written and
// the state is unchanged.
void tst_SettingsWindow::closeBoxStoresNothing()
{
    Fixture f;
    appState().ProtectionOn = true;
    frmConfig& w = f.open();
    QPointer<frmConfig> guard(&w);
    clickBox(w.chkLAB);
    clickBox(w.chkUseServer);
    w.txtHTML->setPlainText(QStringLiteral("changed"));
    w.close();
    QVERIFY(!appState().Busy);
    QVERIFY(f.calls.isEmpty());
    QVERIFY(f.tips.isEmpty());
    QCOMPARE(appState().UseServer, 1);
    QVERIFY(appState().RunAtStartup);
    QCOMPARE(appState().ReplacementHtml, QByteArray("<html></html>"));
    // The Fixture never writes the HTML file, so its absence shows no write took place.
    QVERIFY(!QFile::exists(appState().HtmlPath));
    QTRY_VERIFY(guard.isNull());
    // Opened again, it starts from the state.
    frmConfig& again = f.open();
    QVERIFY(again.chkLAB->isChecked());
    QVERIFY(again.chkUseServer->isChecked());
}

// A second ShowSettingsWindow while one is open returns the same window without reloading its
// controls from the state.
void tst_SettingsWindow::oneWindow()
{
    Fixture f;
    ShowSettingsWindow();
    frmConfig* first = settingsWindow();
    first->chkLAB->setChecked(false);
    ShowSettingsWindow();
    QCOMPARE(settingsWindow(), first);
    QVERIFY(!first->chkLAB->isChecked()); // not rebuilt while open
}

// Saves images of both pages to the working directory; mode 2 shows the colour option selected and
// its box enabled and filled.
void tst_SettingsWindow::screenshots()
{
    Fixture f;
    appState().ServerMode = 2;
    appState().BackgroundColor = 0x0000C0FF;
    frmConfig& w = f.open();
    QVERIFY(w.grab().save(QDir::current().filePath(QStringLiteral("frmConfig-general.png"))));
    showAdsPage(w);
    QVERIFY(w.grab().save(QDir::current().filePath(QStringLiteral("frmConfig-ads.png"))));
}

// QTEST_MAIN supplies main, which creates the application object the widgets need and runs every
// slot.
QTEST_MAIN(tst_SettingsWindow)
#include "tst_settingswindow.moc"
