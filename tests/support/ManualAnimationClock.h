#pragma once

#include <QAnimationDriver>
#include <QObject>

namespace quorvantine::testing {

// Drives every Qt Quick animation of the process from a clock that moves only when told to,
// so that a test can look at an animation at exact moments without depending on real time.
class ManualAnimationClock : public QAnimationDriver
{
    Q_OBJECT
    Q_PROPERTY(qint64 time READ time NOTIFY timeChanged)

public:
    using QAnimationDriver::QAnimationDriver;

    // Every millisecond the clock has been moved by.
    qint64 time() const { return now; }

    // As Qt reads a driver's time: since Qt last started it. Qt starts it whenever animations
    // begin to run again after none did, and adds this to where it stood then; the whole of
    // the clock's time would come back as one jump.
    qint64 elapsed() const override { return now - startedAt; }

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

protected:
    void start() override
    {
        startedAt = now;
        QAnimationDriver::start();
    }

private:
    qint64 now = 0;
    qint64 startedAt = 0;
    bool installed = false;
};

} // namespace quorvantine::testing
