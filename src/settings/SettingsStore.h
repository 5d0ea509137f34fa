#pragma once

namespace mlw
{

// Results: 0 success, 1 failure.
short LoadSettings();
short CreateSettings();
void SaveSettings();
void AddStartupEntry();
void RemoveStartupEntry();

} // namespace mlw
