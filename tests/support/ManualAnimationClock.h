#pragma once

#include <QAnimationDriver>
#include <QObject>

namespace quorvantine::testing {

// Drives every Qt Quick animation of the process from a clock that moves only when told to,
// so that a test can look at an animation at exact moments without depending on real time.
class ManualAnimationClock : public QAnimationDriver
{
    Q_OBJECT
    Q_PROPERTY(qint64 time READ elapsed NOTIFY timeChanged)

public:
    using QAnimationDriver::QAnimationDriver;

    qint64 elapsed() const override { return now; }

    // While installed, animations move only through advanceBy().
    Q_INVOKABLE void install()
    {
        if (!installed) {
            QAnimationDriver::install();
            installed = true;
        }
    }
    Q_INVOKABLE void uninstall()
    {
        if (installed) {
            QAnimationDriver::uninstall();
            installed = false;
        }
    }

    // Moves the clock forward by `milliseconds` in one step and updates every animation.
    Q_INVOKABLE void advanceBy(qint64 milliseconds)
    {
        now += milliseconds;
        advance();
        emit timeChanged();
    }

signals:
    void timeChanged();

private:
    qint64 now = 0;
    bool installed = false;
};

} // namespace quorvantine::testing
