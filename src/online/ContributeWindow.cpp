#include "ContributeWindow.h"

namespace mlw
{

void ShowContributeWindow()
{
    // The contribution window (frmContribute) is shown here.
}

} // namespace mlw
