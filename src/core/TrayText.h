#pragma once

#include <QByteArray>

namespace mlw
{

// Who builds the tray tip; each builder has its own variant of the text.
enum class TipBuilder { EnableProtection, DisableProtection, Server, PopupBlocker, Settings };

// The tray tip text from the current state. For TipBuilder::Settings, `protectionOn`
// gives the status part; the others ignore it.
QByteArray TrayText(TipBuilder builder, bool protectionOn = false);

} // namespace mlw
