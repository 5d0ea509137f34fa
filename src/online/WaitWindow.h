#pragma once

#include <QString>
#include <functional>

namespace mlw
{

// The wait window of the update and the contribution: shows it (not modal) with
// the given status text.
void showWaitStatus(const QString& text);
void closeWaitWindow();

// Told every status text as it is shown (tests follow the sequence with it).
void setWaitStatusObserver(std::function<void(const QString&)> observer);

} // namespace mlw
