#include "SettingsStore.h"

namespace mlw
{

short LoadSettings()
{
    return 1;
}
short CreateSettings()
{
    return 0;
}
void SaveSettings() {}
void AddStartupEntry() {}
void RemoveStartupEntry() {}

} // namespace mlw
