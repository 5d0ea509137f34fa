/*
 * Builds the three-line tray tip, joined by CR LF: the title with an enabled or disabled status,
 * the ad counter, and the pop-up counter. The builder chooses the status, whether the ad count
 * shows, and the pop-up label's spelling. The counts come from the shared app state.
 */
#include "TrayText.h"

#include "AppState.h"

namespace mlw
{

QByteArray TrayText(TipBuilder builder, bool protectionOn)
{
    const AppState& s = appState();
    bool enabled = true;
    bool countAds = true;
    QByteArray popLabel = "PopUps blocked: ";
    switch (builder) {
    case TipBuilder::EnableProtection:
        countAds = s.UseServer == 1;
        break;
    case TipBuilder::DisableProtection:
        enabled = false;
        countAds = s.UseServer == 1;
        popLabel = "Popups blocked: ";
        break;
    // These two builders always report enabled and always show the ad count, whatever UseServer
    // holds.
    case TipBuilder::Server:
    case TipBuilder::PopupBlocker:
        break;
    case TipBuilder::Settings:
        enabled = protectionOn;
        countAds = s.UseServer == 1;
        break;
    }
    QByteArray text = AppTitle;
    text += enabled ? " (enabled)" : " (disabled)";
    text += "\r\n";
    // With UseServer 1 and AdCount 12 this gives "Ads blocked: 12". Any other UseServer value
    // gives the disabled-counter text.
    text += countAds ? "Ads blocked: " + QByteArray::number(s.AdCount)
                     : QByteArray("Ads blocked: counter disabled");
    text += "\r\n";
    text += popLabel + QByteArray::number(s.PopCount);
    return text;
}

} // namespace mlw
