#pragma once

#include <QObject>
#include <QString>

namespace mlw
{

// The wait window of the update and the contribution: shows it (not modal) with
// the given status text.
void showWaitStatus(const QString& text);
void closeWaitWindow();

// Tells every status text as it is shown.
class WaitSignals : public QObject
{
    Q_OBJECT
signals:
    void statusShown(const QString& text);
};
WaitSignals& waitSignals();

} // namespace mlw
