#pragma once

#include <QByteArray>

namespace mlw
{

// Results: 0 success, 1 failure.
short LoadSettings();
short CreateSettings();
void SaveSettings();
void AddStartupEntry();
void RemoveStartupEntry();

// The single writers of one value each (Enabled, Version, the counters) use these:
// a text value under HKEY_CURRENT_USER\Software\Marlowen; false when not written.
bool WriteSettingText(const QByteArray& name, const QByteArray& text);
// Saves PopCount as Pop_Count, then AdCount as Ad_Count.
void SaveCounters();

} // namespace mlw
