/*
 * Loads, creates and saves the program's settings as text values under the current user's Software
 * key, and adds or removes the startup entry in the Run key. The registry accessor is shared and
 * holds one current key, so each function first points it at the key it needs, through
 * settingsKey, runKey or explicit root and subkey calls; readText and writeText then act on
 * whatever key was set last. LoadSettings fills AppState value by value and returns 1 at the first
 * missing or unparsable value. CreateSettings writes defaults, mirrors them into AppState and adds
 * the startup entry.
 */
#include "SettingsStore.h"

#include "Conversions.h"
#include "RegistryRoutines.h"
#include "core/AppState.h"
#include "core/Services.h"

#include <QFile>

namespace mlw
{

namespace
{

constexpr char SettingsRoot[] = "Software";
constexpr char SettingsKey[] = "Marlowen";
constexpr char RunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char RunParent[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char RunValue[] = "Marlowen";
constexpr char DefaultHtml[] = "<html></html>";

// Points the shared accessor at HKEY_CURRENT_USER, root SettingsRoot, subkey SettingsKey; the
// returned reference is Registry() itself, so callers may ignore it.
RegistryRoutines& settingsKey()
{
    RegistryRoutines& reg = Registry();
    reg.setHkey(RegistryRoutines::HKeyCurrentUser);
    reg.setKeyRoot(SettingsRoot);
    reg.setSubkey(SettingsKey);
    return reg;
}

// With an empty subkey, the path the accessor forms is RunKeyPath followed by a backslash.
RegistryRoutines& runKey()
{
    RegistryRoutines& reg = Registry();
    reg.setHkey(RegistryRoutines::HKeyCurrentUser);
    reg.setKeyRoot(RunKeyPath);
    reg.setSubkey("");
    return reg;
}

// Reads from the key set last; callers treat an empty result as a missing value.
QByteArray readText(const char* name)
{
    return Registry().GetRegistryValue(name).toText();
}

// Stored as string type; false when the value was not written.
bool writeText(const QByteArray& name, const QByteArray& text)
{
    return Registry().SetRegistryValue(name, RegValue::text(text), qint32(platform::regtype::Sz));
}

// `Use_Server`: 0 or missing is off, anything else on. The rest of the program knows
// only 0 and 1, so every other number, and a text that spells none, loads as 1.
qint32 useServerFromText(const QByteArray& text)
{
    // Worked cases: "" gives 0, "0" gives 0, "2" gives 1, and "abc" fails textToNumber and gives
    // 1.
    if (text.isEmpty())
        return 0;
    const auto n = textToNumber(text);
    return n && *n == 0.0 ? 0 : 1;
}

// A missing path, an unreadable file or an empty file all give DefaultHtml. One trailing CR LF is
// dropped; writeHtmlFile in the settings window appends exactly one.
QByteArray readReplacementHtml()
{
    QFile file(appState().HtmlPath);
    QByteArray html;
    if (!appState().HtmlPath.isEmpty() && file.open(QIODevice::ReadOnly))
        html = file.readAll();
    if (html.endsWith("\r\n"))
        html.chop(2);
    return html.isEmpty() ? QByteArray(DefaultHtml) : html;
}

// The start-with-the-session command: the program itself, wherever its data files are.
QByteArray programCommand()
{
    platform::IDirectories* dirs = services().directories;
    // Without the directories service the command is empty, and AddStartupEntry still writes that
    // empty text.
    if (!dirs)
        return {};
    return dirs->executableDirectory() + '/' + dirs->exeName() + dirs->exeSuffix();
}

} // namespace

// Returns 0 only when every value parsed. On failure, fields assigned before the failing value
// keep their new values.
short LoadSettings()
{
    AppState& s = appState();
    settingsKey();
    s.ConfigVersion = readText("Version");
    if (s.ConfigVersion.isEmpty())
        return 1;

    // Each helper changes its target only when parsing succeeds, so a failed value leaves the
    // previous state in place.
    const auto boolean = [](const char* name, bool& target) {
        const auto v = textToBoolean(readText(name));
        if (v)
            target = *v;
        return v.has_value();
    };
    const auto number32 = [](const char* name, qint32& target) {
        const auto v = leadingInt32(readText(name));
        if (v)
            target = *v;
        return v.has_value();
    };

    // Short-circuiting means no value after the first failure is read.
    if (!boolean("First_Run", s.FirstRun) || !boolean("Enabled", s.ProtectionEnabled))
        return 1;
    s.UseServer = useServerFromText(readText("Use_Server"));
    s.ConfigVersion = readText("Version");
    if (!boolean("Block_Popups", s.BlockPopups) || !boolean("Clear_IE", s.ClearCache) ||
        !number32("Background", s.BackgroundColor))
        return 1;
    // Server_Mode must parse as a 16-bit number; anything else fails the load.
    const auto mode = textToInt16(readText("Server_Mode"));
    if (!mode)
        return 1;
    s.ServerMode = *mode;
    if (!number32("Ad_Count", s.AdCount) || !number32("Pop_Count", s.PopCount))
        return 1;

    // The hkey stays current user from settingsKey. RunParent plus "Run" names the same key as
    // RunKeyPath, and any non-empty Run value counts as starting with the session.
    RegistryRoutines& reg = Registry();
    reg.setKeyRoot(RunParent);
    reg.setSubkey("Run");
    s.RunAtStartup = !readText(RunValue).isEmpty();

    // Popup blocking starts active exactly when it is enabled in the settings.
    s.PopupBlockingActive = s.BlockPopups;
    s.ReplacementHtml = readReplacementHtml();
    return 0;
}

short CreateSettings()
{
    // The registry reports through results; only an exception (out of memory) fails here.
    try {
        AppState& s = appState();
        RegistryRoutines& reg = settingsKey();
        // With an empty subkey, CreateKey(SettingsKey) creates Software\SettingsKey. The subkey is
        // set afterwards so the writes land in that key.
        reg.setSubkey("");
        reg.CreateKey(QByteArray(SettingsKey));
        reg.setSubkey(SettingsKey);
        // Write results are ignored; only an exception makes this function return 1.
        writeText("First_Run", "False");
        writeText("Enabled", "False");
        writeText("Use_Server", "1");
        writeText("Server_Mode", "1");
        writeText("Background", "16777215");
        writeText("Ad_Count", "1");
        writeText("Pop_Count", "1");
        writeText("Clear_IE", "True");
        writeText("Version", AppVersion);
        writeText("Block_Popups", "True");

        // AppState mirrors only these written defaults; Enabled and the counters in AppState are
        // left unchanged.
        s.UseServer = 1;
        s.ServerMode = 1;
        s.BlockPopups = true;
        s.BackgroundColor = 16777215;
        s.ClearCache = true;

        AddStartupEntry();
        // AppState marks this run as the first while the stored First_Run is False.
        s.FirstRun = true;
        s.RunAtStartup = true;
        return 0;
    } catch (...) {
        return 1;
    }
}

void SaveSettings()
{
    const AppState& s = appState();
    settingsKey();
    // First_Run, Enabled, Version and the counters are not written here; WriteSettingText and
    // SaveCounters store those.
    writeText("Block_Popups", booleanText(s.BlockPopups));
    writeText("Use_Server", QByteArray::number(s.UseServer));
    writeText("Server_Mode", QByteArray::number(s.ServerMode));
    writeText("Background", QByteArray::number(s.BackgroundColor));
    writeText("Clear_IE", booleanText(s.ClearCache));
}

void AddStartupEntry()
{
    // A system's Run key always exists; a fresh registry store may not have it yet.
    RegistryRoutines& reg = runKey();
    // Creates Run below RunParent, in case the store lacks it. runKey() then restores the full
    // path before the value is written.
    reg.setKeyRoot(RunParent);
    reg.CreateKey(QByteArray("Run"));
    runKey();
    writeText(RunValue, programCommand());
}

void RemoveStartupEntry()
{
    // The status is ignored, so a missing value (status 2) goes unnoticed.
    runKey().DeleteValue(RunValue);
}

bool WriteSettingText(const QByteArray& name, const QByteArray& text)
{
    settingsKey();
    return writeText(name, text);
}

void SaveCounters()
{
    settingsKey();
    writeText("Pop_Count", QByteArray::number(appState().PopCount));
    writeText("Ad_Count", QByteArray::number(appState().AdCount));
}

} // namespace mlw
