#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>

class QProgressBar;

namespace mlw
{

// Empties the browser caches, reporting in the status window: a first pass measures the
// cache, a second deletes every entry and moves the progress bar.
void ClearBrowserCache();

// The kilobyte total after adding a file of `bytes`: the sum rounded to the nearest
// integer, a half to the even neighbour. The total stays as it was when it would overflow.
qint32 addKilobytes(qint32 totalKb, qint64 bytes);
// `totalKb` in megabytes with two decimals and the locale's decimal separator.
QString megabytesText(qint32 totalKb, const QLocale& locale);
// The progress bar's value as last set by the clearing (a real number), else its own.
float progressBarValue(const QProgressBar& bar);

} // namespace mlw
