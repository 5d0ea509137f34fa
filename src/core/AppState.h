#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace mlw
{

inline constexpr char AppTitle[] = "Marlowen";
inline constexpr char AppVersion[] = "1.5";

// The process-wide state. Everything starts zero, false or empty.
struct AppState {
    qint32 AdCount = 0;
    qint32 PopCount = 0;
    bool ProtectionEnabled = false; // stored Enabled as found at start
    bool ProtectionOn = false;      // now: the check mark of "Enabled" in the tray menu
    qint32 UseServer = 0;           // 0 off, 1 on
    qint16 ServerMode = 0;          // 1 logo, 2 colour page, 3 HTML
    qint32 BackgroundColor = 0;     // 0x00BBGGRR
    QByteArray ReplacementHtml;
    bool BlockPopups = false;
    bool PopupBlockingActive = false;
    bool ClearCache = false;
    bool FirstRun = false;
    bool RunAtStartup = false;
    QByteArray ConfigVersion;
    QString BlockListPath;
    QString BackupPath;
    QString ImagePath;
    QString HtmlPath;
    QString HostsPath; // empty on a system whose hosts file is unknown
    bool Busy = false;
};

AppState& appState();
// Back to the state of a new process (tests).
void resetAppState();

} // namespace mlw
