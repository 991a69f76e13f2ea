#pragma once

// Reading the process log from tests: what was written since the watch started.
#include "common/LoggerManager.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvantine::testing {

class LogWatch
{
public:
    LogWatch() { restart(); }

    // Everything logged before this call is ignored.
    void restart()
    {
        const auto entries = common::LoggerManager::instance().entries();
        lastSerial = entries.isEmpty() ? 0 : entries.constLast().serial;
    }

    QStringList lines() const
    {
        QStringList out;
        for (const auto& entry : common::LoggerManager::instance().entries()) {
            if (entry.serial > lastSerial)
                out << entry.message;
        }
        return out;
    }

    // Lines that begin with `prefix`.
    QStringList linesStartingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }

    // Lines matching `pattern` in full.
    QStringList matching(const QString& pattern) const
    {
        const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
        QStringList out;
        for (const QString& line : lines()) {
            if (re.match(line).hasMatch())
                out << line;
        }
        return out;
    }

    // Index of the first line equal to `line`, or -1.
    qsizetype indexOf(const QString& line) const { return lines().indexOf(line); }

private:
    quint64 lastSerial = 0;
};

} // namespace quorvantine::testing
