#pragma once

namespace mlw
{

// "Edit hosts...": opens the block list editor, or tells the user that there is no
// block list yet.
void OpenHostsEditor();

} // namespace mlw
