/*
 * Waits by running nested event loops on precise single-shot timers until a steady-clock deadline
 * has passed.
 */
#include "Pause.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace mlw
{

void Pause(double seconds)
{
    using Clock = std::chrono::steady_clock;
    // A zero or negative duration gives a deadline of now, so Pause returns at once.
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    // A timer may fire a little early; loop until the steady clock agrees.
    for (;;) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        // Rounding up keeps the timer from starting at 0 while time is left: 0.4 ms left gives 1
        // ms.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        QEventLoop loop;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(ms));
        loop.exec();
    }
}

} // namespace mlw
