#include "BrowserCache.h"

#include "CacheEnum.h"
#include "core/Pause.h"
#include "core/frmStatus.h"

#include <QLabel>
#include <QProgressBar>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace mlw
{

namespace
{

constexpr char RealValueProperty[] = "mlwRealValue";

double roundHalfEven(double x)
{
    const double floor = std::floor(x);
    const double rest = x - floor;
    if (rest > 0.5)
        return floor + 1;
    if (rest < 0.5)
        return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// The length of a regular file, or -1 when it cannot be read.
qint64 fileLength(const QByteArray& path)
{
    struct stat st {
    };
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

void setProgress(QProgressBar& bar, float value)
{
    bar.setProperty(RealValueProperty, value);
    bar.setValue(qRound(value));
}

} // namespace

qint32 addKilobytes(qint32 totalKb, qint64 bytes)
{
    const double sum = roundHalfEven(double(totalKb) + double(bytes) / 1024.0);
    if (sum > double(std::numeric_limits<qint32>::max()))
        return totalKb;
    return qint32(sum);
}

QString megabytesText(qint32 totalKb, const QLocale& locale)
{
    // Plain digits and no grouping; only the decimal separator is the user's.
    QString text = QString::number(double(totalKb) / 1024.0, 'f', 2);
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

float progressBarValue(const QProgressBar& bar)
{
    const QVariant real = bar.property(RealValueProperty);
    return real.isValid() ? real.toFloat() : float(bar.value());
}

void ClearBrowserCache()
{
    frmStatus& status = statusWindow();

    // Measuring.
    status.lblStatus->setText(QStringLiteral("Loading IE Cache..."));
    qint64 count = 0;
    qint32 totalKb = 0;
    bool more = CacheFirstEntry();
    Pause(0.1);
    while (more) {
        ++count;
        const QByteArray file = CacheEntryFile();
        if (!file.isEmpty()) {
            const qint64 length = fileLength(file);
            if (length >= 0)
                totalKb = addKilobytes(totalKb, length);
        }
        more = CacheNextEntry();
    }
    CacheEndEnum();
    status.lblStatus->setText(QStringLiteral("Deleting IE Cache... (") +
                              megabytesText(totalKb, QLocale::system()) + QStringLiteral(" MB)"));

    // Deleting. The position is 16-bit: past 32767 it stays there.
    QProgressBar& bar = *status.pbStatus;
    more = CacheFirstEntry();
    qint16 position = 1;
    while (more) {
        // A cache that grew since the count would take the bar past its end: the bar
        // refuses such a value, so that step is skipped.
        if (count > 0) {
            const double percent = double(position) / double(count) * 100.0;
            if (percent <= bar.maximum() && percent > double(progressBarValue(bar)) + 2) {
                setProgress(bar, float(percent));
                bar.repaint();
                status.repaint();
            }
        }
        DeleteCacheEntry(CacheEntryUrl());
        if (position < std::numeric_limits<qint16>::max())
            ++position;
        more = CacheNextEntry();
    }
    CacheEndEnum();
}

} // namespace mlw
