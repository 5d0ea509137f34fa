#include "cBrowsers.h"

#include <algorithm>

namespace mlw
{

BrowserPtr cBrowsers::Item(int Index, bool* ok) const
{
    const bool inRange = Index >= 1 && Index <= m_items.size();
    if (ok)
        *ok = inRange;
    return inRange ? m_items.at(Index - 1) : BrowserPtr();
}

qint16 cBrowsers::Count() const
{
    // The shell service caps its list far below this; never wrap to a negative count.
    return qint16(std::min<qsizetype>(m_items.size(), 32767));
}

} // namespace mlw
