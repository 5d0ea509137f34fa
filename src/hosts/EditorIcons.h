#pragma once

#include <QIcon>
#include <QList>

namespace mlw
{

// The editor toolbar's pictures, drawn here: Load, Save, Add, Remove, Close.
QList<QIcon> ImageList1();

} // namespace mlw
