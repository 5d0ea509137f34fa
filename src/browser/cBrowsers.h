#pragma once

#include "IBrowser.h"

#include <QList>

namespace mlw
{

// The watched browser objects in the order they were added; positions count from 1.
class cBrowsers
{
public:
    // Iteration over the objects (the enumerator).
    QList<BrowserPtr>::const_iterator begin() const { return m_items.cbegin(); }
    QList<BrowserPtr>::const_iterator end() const { return m_items.cend(); }
    // The object at Index; null, with *ok false, outside 1..Count.
    BrowserPtr Item(int Index, bool* ok = nullptr) const;
    qint16 Count() const;

    void Add(const BrowserPtr& browser) { m_items.append(browser); }
    void Clear() { m_items = {}; }

private:
    QList<BrowserPtr> m_items;
};

} // namespace mlw
