/*
 * Tests the settings layer: text-to-number conversions and the routines that move the
 * application's settings between the fake registry and the shared AppState. Each test builds a
 * TestEnvironment, often seeds the key through putDefaults, runs LoadSettings, CreateSettings,
 * SaveSettings or a single-value writer, then inspects appState() or the fake registry.
 * LoadSettings returns 0 when every value converts and 1 otherwise. It reads the values in a fixed
 * order and stops at the first bad one. fieldValue lets data rows name an AppState member by
 * string.
 */
#include "Fakes.h"
#include "core/AppState.h"
#include "settings/Conversions.h"
#include "settings/SettingsStore.h"

#include <QtTest>
#include <clocale>

using namespace mlw;

namespace
{

constexpr char KeyPath[] = "Software\\Marlowen";
// Startup key whose value Marlowen holds the path of the program to start.
constexpr char RunPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The ten values as the settings creation writes them.
const QList<QPair<QByteArray, QByteArray>> Defaults = {
    {"First_Run", "False"},     {"Enabled", "False"},     {"Use_Server", "1"}, {"Server_Mode", "1"},
    {"Background", "16777215"}, {"Ad_Count", "1"},        {"Pop_Count", "1"},  {"Clear_IE", "True"},
    {"Version", "1.5"},         {"Block_Popups", "True"},
};

// Writes every default as text under KeyPath, which gives LoadSettings a complete key to succeed
// on.
void putDefaults(test::FakeRegistry& reg)
{
    for (const auto& [name, text] : Defaults)
        reg.putString(KeyPath, name, text);
}

// Reads the AppState member named by a data row as an int, so booleans compare as 0 or 1; field
// must be one of the map's keys.
QVariant fieldValue(const QString& field)
{
    const AppState& s = appState();
    // Built on first call only; the lambdas read whatever AppState they are given, so the map
    // holds no state of its own.
    static const QMap<QString, std::function<int(const AppState&)>> fields = {
        {"FirstRun", [](const AppState& a) { return int(a.FirstRun); }},
        {"ProtectionEnabled", [](const AppState& a) { return int(a.ProtectionEnabled); }},
        {"UseServer", [](const AppState& a) { return int(a.UseServer); }},
        {"BlockPopups", [](const AppState& a) { return int(a.BlockPopups); }},
        {"ClearCache", [](const AppState& a) { return int(a.ClearCache); }},
        {"BackgroundColor", [](const AppState& a) { return int(a.BackgroundColor); }},
        {"ServerMode", [](const AppState& a) { return int(a.ServerMode); }},
        {"AdCount", [](const AppState& a) { return int(a.AdCount); }},
        {"PopCount", [](const AppState& a) { return int(a.PopCount); }},
    };
    return fields.value(field)(s);
}

} // namespace

class tst_SettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void conversions_data();
    void conversions();
    // Reuses the same rows, so both runs must give identical results.
    void conversionsUnderDecimalComma_data() { conversions_data(); }
    void conversionsUnderDecimalComma();
    void loadValue_data();
    void loadValue();
    void loadWithoutVersionFails();
    void loadStopsAtFirstBadValue();
    void loadRunEntry_data();
    void loadRunEntry();
    void loadReplacementHtml_data();
    void loadReplacementHtml();
    void createWritesDefaults();
    void createIgnoresRefusedWrites();
    void createThenLoad();
    void saveWritesItsFiveValues();
    void startupEntry();
    void singleValueWriters();
};

// Each row gives a text and what three conversions make of it: textToBoolean, textToInt16, and
// leadingInt32, which reads the leading number and ignores what follows.
void tst_SettingsStore::conversions_data()
{
    // Invalid QVariant: a conversion failure.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("boolean");
    QTest::addColumn<QVariant>("int16");
    QTest::addColumn<QVariant>("leading32");
    const QVariant fail;
    QTest::newRow("empty") << QByteArray("") << QVariant(false) << QVariant(0) << QVariant(0);
    QTest::newRow("True") << QByteArray("True") << QVariant(true) << fail << QVariant(0);
    QTest::newRow("TRUE") << QByteArray("TRUE") << QVariant(true) << fail << QVariant(0);
    QTest::newRow("fAlSe") << QByteArray("fAlSe") << QVariant(false) << fail << QVariant(0);
    QTest::newRow("yes") << QByteArray("yes") << fail << fail << QVariant(0);
    // A number converts to a boolean, false only when zero; besides numbers, only True and False
    // in any case are accepted, and empty text counts as false and zero.
    QTest::newRow("0") << QByteArray("0") << QVariant(false) << QVariant(0) << QVariant(0);
    QTest::newRow("1") << QByteArray("1") << QVariant(true) << QVariant(1) << QVariant(1);
    QTest::newRow("-1") << QByteArray("-1") << QVariant(true) << QVariant(-1) << QVariant(-1);
    QTest::newRow("+4") << QByteArray("+4") << QVariant(true) << QVariant(4) << QVariant(4);
    // Fractions round half to even: 0.5 goes to 0, 1.5 and 2.5 to 2, -2.5 to -2, while 2.6 goes to
    // 3.
    QTest::newRow("0.5 half to even")
        << QByteArray("0.5") << QVariant(true) << QVariant(0) << QVariant(0);
    QTest::newRow("1.5 half to even")
        << QByteArray("1.5") << QVariant(true) << QVariant(2) << QVariant(2);
    QTest::newRow("2.5 half to even")
        << QByteArray("2.5") << QVariant(true) << QVariant(2) << QVariant(2);
    QTest::newRow("-2.5 half to even")
        << QByteArray("-2.5") << QVariant(true) << QVariant(-2) << QVariant(-2);
    QTest::newRow("2.6") << QByteArray("2.6") << QVariant(true) << QVariant(3) << QVariant(3);
    QTest::newRow(".5") << QByteArray(".5") << QVariant(true) << QVariant(0) << QVariant(0);
    // Exponent notation is accepted: 1e3 is 1000.
    QTest::newRow("1e3") << QByteArray("1e3") << QVariant(true) << QVariant(1000) << QVariant(1000);
    QTest::newRow("blanks around")
        << QByteArray(" \t7 ") << QVariant(true) << QVariant(7) << QVariant(7);
    // The full conversions reject inner blanks, but leadingInt32 skips them and reads 123.
    QTest::newRow("blanks inside") << QByteArray("1 2\t3") << fail << fail << QVariant(123);
    QTest::newRow("number then letters") << QByteArray("255abc") << fail << fail << QVariant(255);
    // leadingInt32 stops at the second point, reads 1.5 and rounds it half to even to 2; at a
    // comma it stops and reads 1.
    QTest::newRow("two points") << QByteArray("1.5.3") << fail << fail << QVariant(2);
    QTest::newRow("comma") << QByteArray("1,5") << fail << fail << QVariant(1);
    QTest::newRow("letters") << QByteArray("abc") << fail << fail << QVariant(0);
    QTest::newRow("16-bit top") << QByteArray("32767") << QVariant(true) << QVariant(32767)
                                << QVariant(32767);
    QTest::newRow("16-bit bottom")
        << QByteArray("-32768") << QVariant(true) << QVariant(-32768) << QVariant(-32768);
    // Range is checked after rounding: 32767.5 rounds to 32768, outside 16 bits, though
    // leadingInt32 still holds it.
    QTest::newRow("rounds out of 16 bits")
        << QByteArray("32767.5") << QVariant(true) << fail << QVariant(32768);
    QTest::newRow("40000") << QByteArray("40000") << QVariant(true) << fail << QVariant(40000);
    QTest::newRow("white") << QByteArray("16777215") << QVariant(true) << fail
                           << QVariant(16777215);
    QTest::newRow("32-bit top") << QByteArray("2147483647") << QVariant(true) << fail
                                << QVariant(2147483647);
    QTest::newRow("32-bit bottom")
        << QByteArray("-2147483648") << QVariant(true) << fail << QVariant(int(-2147483647 - 1));
    // Past the 32-bit range even leadingInt32 fails, and for 2147483647.5 that is again judged
    // after rounding.
    QTest::newRow("past 32 bits") << QByteArray("2147483648") << QVariant(true) << fail << fail;
    QTest::newRow("rounds past 32 bits")
        << QByteArray("2147483647.5") << QVariant(true) << fail << fail;
    // 1e400 overflows every integer, yet as a non-zero number it is still true.
    QTest::newRow("huge") << QByteArray("1e400") << QVariant(true) << fail << fail;
}

// Presence is compared first, so a failure given as an invalid QVariant must come back as an empty
// optional.
void tst_SettingsStore::conversions()
{
    QFETCH(QByteArray, text);
    QFETCH(QVariant, boolean);
    QFETCH(QVariant, int16);
    QFETCH(QVariant, leading32);

    const auto b = textToBoolean(text);
    QCOMPARE(b.has_value(), boolean.isValid());
    if (b)
        QCOMPARE(*b, boolean.toBool());
    const auto s = textToInt16(text);
    QCOMPARE(s.has_value(), int16.isValid());
    if (s)
        QCOMPARE(int(*s), int16.toInt());
    const auto l = leadingInt32(text);
    QCOMPARE(l.has_value(), leading32.isValid());
    if (l)
        QCOMPARE(int(*l), leading32.toInt());
}

// Qt takes the numeric locale from the environment; "." stays the decimal point.
void tst_SettingsStore::conversionsUnderDecimalComma()
{
    // Saves the current C locale so it can be restored at the end.
    const QByteArray before = ::setlocale(LC_ALL, nullptr);
    if (!::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("the de_DE.UTF-8 locale is not installed (tools/deps.sh makes it)");
    // Confirms the switch took effect before the rerun is trusted.
    QCOMPARE(*::localeconv()->decimal_point, ',');
    // Runs the current row's checks with comma as the C library's decimal point; the conversions
    // must still read "." as the point.
    conversions();
    // leadingNumber gives the value before rounding, and 1.2 must not be cut at the point.
    QCOMPARE(leadingNumber("1.2"), 1.2);
    ::setlocale(LC_ALL, before.constData());
}

// Rows overwrite or remove one default; result is what LoadSettings returns, and on 0, field and
// expected name an AppState member and its value.
void tst_SettingsStore::loadValue_data()
{
    // A null text: the value is missing.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("expected");
    // Enabled accepts True in any case and any non-zero number, yet "yes" fails the load.
    QTest::newRow("Enabled capitals")
        << QByteArray("Enabled") << QByteArray("TRUE") << 0 << "ProtectionEnabled" << 1;
    QTest::newRow("Enabled number")
        << QByteArray("Enabled") << QByteArray("-1") << 0 << "ProtectionEnabled" << 1;
    QTest::newRow("Enabled yes") << QByteArray("Enabled") << QByteArray("yes") << 1 << QString()
                                 << 0;
    // A missing value is no error; the member ends up 0.
    QTest::newRow("Enabled missing")
        << QByteArray("Enabled") << QByteArray() << 0 << "ProtectionEnabled" << 0;
    QTest::newRow("First_Run true")
        << QByteArray("First_Run") << QByteArray("true") << 0 << "FirstRun" << 1;
    // Background and the counts take the leading number: "255 red" gives 255, empty text or "many"
    // gives 0, but 9999999999 is past 32 bits and fails the load.
    QTest::newRow("Background red")
        << QByteArray("Background") << QByteArray("255 red") << 0 << "BackgroundColor" << 255;
    QTest::newRow("Background empty")
        << QByteArray("Background") << QByteArray("") << 0 << "BackgroundColor" << 0;
    QTest::newRow("Background too big")
        << QByteArray("Background") << QByteArray("9999999999") << 1 << QString() << 0;
    // Server_Mode uses the strict 16-bit conversion: 2.5 rounds half to even to 2, while 40000 and
    // "3x" fail.
    QTest::newRow("Server_Mode 2.5")
        << QByteArray("Server_Mode") << QByteArray("2.5") << 0 << "ServerMode" << 2;
    QTest::newRow("Server_Mode 40000")
        << QByteArray("Server_Mode") << QByteArray("40000") << 1 << QString() << 0;
    QTest::newRow("Server_Mode text")
        << QByteArray("Server_Mode") << QByteArray("3x") << 1 << QString() << 0;
    QTest::newRow("Server_Mode missing")
        << QByteArray("Server_Mode") << QByteArray() << 0 << "ServerMode" << 0;
    QTest::newRow("Ad_Count missing")
        << QByteArray("Ad_Count") << QByteArray() << 0 << "AdCount" << 0;
    QTest::newRow("Ad_Count") << QByteArray("Ad_Count") << QByteArray("12345") << 0 << "AdCount"
                              << 12345;
    QTest::newRow("Pop_Count words")
        << QByteArray("Pop_Count") << QByteArray("many") << 0 << "PopCount" << 0;
    QTest::newRow("Use_Server 0") << QByteArray("Use_Server") << QByteArray("0") << 0 << "UseServer"
                                  << 0;
    QTest::newRow("Use_Server missing")
        << QByteArray("Use_Server") << QByteArray() << 0 << "UseServer" << 0;
    // Use_Server never fails: a missing value or a number equal to zero gives 0, anything else,
    // text included, gives 1.
    QTest::newRow("Use_Server not a number is on")
        << QByteArray("Use_Server") << QByteArray("on") << 0 << "UseServer" << 1;
    // The window and the tip know only 0 and 1.
    QTest::newRow("Use_Server 2 is on")
        << QByteArray("Use_Server") << QByteArray("2") << 0 << "UseServer" << 1;
    QTest::newRow("Use_Server -1 is on")
        << QByteArray("Use_Server") << QByteArray("-1") << 0 << "UseServer" << 1;
    QTest::newRow("Use_Server 0.0 is off")
        << QByteArray("Use_Server") << QByteArray("0.0") << 0 << "UseServer" << 0;
    QTest::newRow("Clear_IE false")
        << QByteArray("Clear_IE") << QByteArray("false") << 0 << "ClearCache" << 0;
    QTest::newRow("Block_Popups 0")
        << QByteArray("Block_Popups") << QByteArray("0") << 0 << "BlockPopups" << 0;
}

// Starts from the complete defaults, then changes just the row's value.
void tst_SettingsStore::loadValue()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(QString, field);
    QFETCH(int, expected);
    test::TestEnvironment env;
    putDefaults(env.registry);
    // A null text removes the default, so that value is missing from the key.
    if (text.isNull())
        env.registry.find(KeyPath)->values.removeIf([&](const auto& v) { return v.name == name; });
    else
        env.registry.putString(KeyPath, name, text);

    QCOMPARE(int(LoadSettings()), result);
    if (result == 0) {
        QCOMPARE(fieldValue(field).toInt(), expected);
        // Version is read on every successful load and here stays the default 1.5.
        QCOMPARE(appState().ConfigVersion, QByteArray("1.5"));
    }
}

// With no key at all the load fails at Version: ConfigVersion is emptied while the other members
// keep their earlier values.
void tst_SettingsStore::loadWithoutVersionFails()
{
    test::TestEnvironment env;
    AppState& s = appState();
    s.ConfigVersion = "old";
    s.UseServer = 7;
    s.ServerMode = 3;
    s.ReplacementHtml = "keep";
    QCOMPARE(LoadSettings(), short(1));
    QCOMPARE(s.ConfigVersion, QByteArray());
    QCOMPARE(s.UseServer, 7);
    QCOMPARE(s.ServerMode, qint16(3));
    QCOMPARE(s.ReplacementHtml, QByteArray("keep"));

    putDefaults(env.registry);
    // A present but empty Version fails the load as well.
    env.registry.putString(KeyPath, "Version", "");
    QCOMPARE(LoadSettings(), short(1));
}

// A bad Block_Popups value ends the load: members read before it are set, those read after it keep
// their values, the HTML file is not read and popup blocking stays off.
void tst_SettingsStore::loadStopsAtFirstBadValue()
{
    test::TestEnvironment env;
    putDefaults(env.registry);
    env.registry.putString(KeyPath, "Enabled", "True");
    env.registry.putString(KeyPath, "Use_Server", "0");
    env.registry.putString(KeyPath, "Block_Popups", "maybe");
    // The file is readable, so an empty ReplacementHtml afterwards shows the file step was
    // skipped.
    env.writeFile("mlw_html.dat", "<b>x</b>\r\n");
    AppState& s = appState();
    s.HtmlPath = env.path("mlw_html.dat");
    s.UseServer = 5;
    s.ClearCache = false;
    s.BackgroundColor = 42;

    QCOMPARE(LoadSettings(), short(1));
    // Read before the bad value:
    QCOMPARE(s.ProtectionEnabled, true);
    QCOMPARE(s.UseServer, 0);
    // Not read after it:
    QCOMPARE(s.ClearCache, false);
    QCOMPARE(s.BackgroundColor, 42);
    QCOMPARE(s.ReplacementHtml, QByteArray());
    QCOMPARE(s.PopupBlockingActive, false);
}

void tst_SettingsStore::loadRunEntry_data()
{
    QTest::addColumn<QByteArray>("run");
    QTest::addColumn<bool>("expected");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("set") << QByteArray("/opt/marlowen/marlowen") << true;
}

// RunAtStartup starts as the opposite of the expected result, so the test shows the load writes it
// either way; an empty entry counts as no entry.
void tst_SettingsStore::loadRunEntry()
{
    QFETCH(QByteArray, run);
    QFETCH(bool, expected);
    test::TestEnvironment env;
    putDefaults(env.registry);
    if (!run.isNull())
        env.registry.putString(RunPath, "Marlowen", run);
    appState().RunAtStartup = !expected;
    QCOMPARE(LoadSettings(), short(0));
    QCOMPARE(appState().RunAtStartup, expected);
}

// Rows give the file content and the ReplacementHtml expected after a successful load.
void tst_SettingsStore::loadReplacementHtml_data()
{
    // A null content: no file.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("lines and commas")
        << QByteArray("<p>a, b</p>\r\n<p>c,d</p>\r\n") << QByteArray("<p>a, b</p>\r\n<p>c,d</p>");
    QTest::newRow("no final line end") << QByteArray("<i>x</i>") << QByteArray("<i>x</i>");
    // Only one final CRLF is removed, and a lone LF is left alone.
    QTest::newRow("only one line end removed") << QByteArray("x\r\n\r\n") << QByteArray("x\r\n");
    QTest::newRow("lone LF kept") << QByteArray("x\n") << QByteArray("x\n");
    // When nothing remains, or there is no file, the fallback document is used.
    QTest::newRow("only a line break") << QByteArray("\r\n") << QByteArray("<html></html>");
    QTest::newRow("empty file") << QByteArray("") << QByteArray("<html></html>");
    QTest::newRow("no file") << QByteArray() << QByteArray("<html></html>");
}

void tst_SettingsStore::loadReplacementHtml()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    test::TestEnvironment env;
    putDefaults(env.registry);
    appState().HtmlPath = env.path("mlw_html.dat");
    if (!content.isNull())
        env.writeFile("mlw_html.dat", content);
    QCOMPARE(LoadSettings(), short(0));
    QCOMPARE(appState().ReplacementHtml, expected);
}

// CreateSettings writes the ten defaults in order as NUL-terminated strings, adds the startup
// entry and sets the matching members in memory.
void tst_SettingsStore::createWritesDefaults()
{
    test::TestEnvironment env;
    env.directories.program = "/opt/marlowen";
    AppState& s = appState();
    s.AdCount = 9;
    s.PopCount = 8;
    // Members CreateSettings must leave alone, given values that show whether they were touched.
    s.ConfigVersion = "";

    QCOMPARE(CreateSettings(), short(0));
    const auto* key = env.registry.find(KeyPath);
    QVERIFY(key);
    QCOMPARE(key->values.size(), Defaults.size());
    for (int i = 0; i < Defaults.size(); ++i) {
        QCOMPARE(key->values[i].name, Defaults[i].first); // in this order
        QCOMPARE(key->values[i].type, platform::regtype::Sz);
        QCOMPARE(key->values[i].data, Defaults[i].second + '\0');
    }
    QVERIFY(key->subkeys.isEmpty());
    // Expected as the program directory set above followed by /marlowen.
    QCOMPARE(env.registry.stringValue(RunPath, "Marlowen"), QByteArray("/opt/marlowen/marlowen"));

    QCOMPARE(s.UseServer, 1);
    QCOMPARE(s.ServerMode, qint16(1));
    QCOMPARE(s.BlockPopups, true);
    QCOMPARE(s.BackgroundColor, 16777215);
    QCOMPARE(s.ClearCache, true);
    // In memory FirstRun becomes true even though False is written to the key.
    QCOMPARE(s.FirstRun, true);
    QCOMPARE(s.RunAtStartup, true);
    // Left as they were:
    QCOMPARE(s.AdCount, 9);
    QCOMPARE(s.PopCount, 8);
    QCOMPARE(s.ProtectionEnabled, false);
    QCOMPARE(s.PopupBlockingActive, false);
    QCOMPARE(s.ConfigVersion, QByteArray(""));
    QCOMPARE(env.registry.openHandles(), 0);
}

// Refused key creation and refused writes still report success, and FirstRun is set in memory
// regardless.
void tst_SettingsStore::createIgnoresRefusedWrites()
{
    test::TestEnvironment env;
    env.registry.failCreate = platform::status::AccessDenied;
    env.registry.failSet = platform::status::AccessDenied;
    QCOMPARE(CreateSettings(), short(0));
    QVERIFY(!env.registry.find(KeyPath));
    QCOMPARE(appState().FirstRun, true);
}

void tst_SettingsStore::createThenLoad()
{
    test::TestEnvironment env;
    // Loading fails while the registry is still empty.
    QCOMPARE(LoadSettings(), short(1));
    QCOMPARE(CreateSettings(), short(0));
    // Clears memory, so every member checked below comes from the load rather than from
    // CreateSettings.
    resetAppState();
    QCOMPARE(LoadSettings(), short(0));
    const AppState& s = appState();
    // The stored False is read back, unlike the true CreateSettings left in memory.
    QCOMPARE(s.FirstRun, false);
    QCOMPARE(s.ProtectionEnabled, false);
    QCOMPARE(s.UseServer, 1);
    QCOMPARE(s.ServerMode, qint16(1));
    QCOMPARE(s.BackgroundColor, 16777215);
    QCOMPARE(s.AdCount, 1);
    QCOMPARE(s.PopCount, 1);
    QCOMPARE(s.ClearCache, true);
    QCOMPARE(s.ConfigVersion, QByteArray("1.5"));
    QCOMPARE(s.BlockPopups, true);
    // A full load with Block_Popups true also switches popup blocking on.
    QCOMPARE(s.PopupBlockingActive, true);
    QCOMPARE(s.RunAtStartup, true);
}

// SaveSettings writes five members as text, with booleans as True or False and numbers in decimal.
void tst_SettingsStore::saveWritesItsFiveValues()
{
    test::TestEnvironment env;
    putDefaults(env.registry);
    AppState& s = appState();
    s.BlockPopups = false;
    s.UseServer = 0;
    s.ServerMode = 3;
    s.BackgroundColor = 255;
    s.ClearCache = false;
    s.AdCount = 500;
    s.ProtectionEnabled = true;
    SaveSettings();
    QCOMPARE(env.registry.stringValue(KeyPath, "Block_Popups"), QByteArray("False"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Use_Server"), QByteArray("0"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Server_Mode"), QByteArray("3"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Background"), QByteArray("255"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Clear_IE"), QByteArray("False"));
    // Values with writers of their own stay:
    QCOMPARE(env.registry.stringValue(KeyPath, "Ad_Count"), QByteArray("1"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Enabled"), QByteArray("False"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Version"), QByteArray("1.5"));
}

// The entry is a directory joined with "/marlowen", used without any cleanup.
void tst_SettingsStore::startupEntry()
{
    test::TestEnvironment env;
    env.directories.program = "/";
    env.registry.make(RunPath);
    AddStartupEntry();
    // At the root the separator doubles; the path is used as it is.
    QCOMPARE(env.registry.stringValue(RunPath, "Marlowen"), QByteArray("//marlowen"));
    RemoveStartupEntry();
    QVERIFY(!env.registry.hasValue(RunPath, "Marlowen"));
    RemoveStartupEntry(); // nothing to remove: no harm
    QCOMPARE(env.registry.openHandles(), 0);

    // An installed program keeps its data elsewhere; the entry still starts the executable.
    env.directories.program = "/home/user/.local/share/marlowen";
    env.directories.executable = "/usr/bin";
    AddStartupEntry();
    // The entry follows directories.executable, not the program's data directory.
    QCOMPARE(env.registry.stringValue(RunPath, "Marlowen"), QByteArray("/usr/bin/marlowen"));
}

// WriteSettingText writes one value into an existing key only; SaveCounters writes AdCount and
// PopCount as decimal text, negatives included.
void tst_SettingsStore::singleValueWriters()
{
    test::TestEnvironment env;
    QVERIFY(!WriteSettingText("Enabled", "True")); // no key: nothing created
    QVERIFY(!env.registry.find(KeyPath));
    putDefaults(env.registry);
    QVERIFY(WriteSettingText("Enabled", "True"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Enabled"), QByteArray("True"));
    appState().AdCount = 57;
    appState().PopCount = -3;
    SaveCounters();
    QCOMPARE(env.registry.stringValue(KeyPath, "Ad_Count"), QByteArray("57"));
    QCOMPARE(env.registry.stringValue(KeyPath, "Pop_Count"), QByteArray("-3"));
}

// Supplies main, which creates the application object and runs every slot.
QTEST_MAIN(tst_SettingsStore)
#include "tst_settingsstore.moc"
