#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <ostream>
#include <sstream>
#include <type_traits>

namespace quorvantine::common {

// The one in-memory log of the process, bounded at 8 MiB (oldest entries dropped).
// Lines are built by stream insertion and committed by std::endl, written whole by addLog,
// or written by cacheEncode as "tag:0x.. 0x..". Each thread builds its own pending line,
// so lines from the GUI thread and the I/O worker never merge; a line left unfinished when
// its thread ends ends with it.
class LoggerManager
{
public:
    struct LogEntry {
        QDateTime timestamp; // UTC
        QString message;
        qint64 size = 0;    // bytes of this entry's exported line
        quint64 serial = 0; // increasing; lets an export remove exactly what it wrote
    };

    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

    static LoggerManager& instance();

    void addLog(const QString& message);
    // Writes the whole log to `path`, newest first, then removes what was written.
    // On any failure every entry stays and the reason is logged.
    bool exportLog(const QString& path);
    void cacheEncode(const char* tag, const uint8_t* data, size_t length);

    LoggerManager& operator<<(const QString& text);
    LoggerManager& operator<<(const QByteArray& utf8);
    LoggerManager& operator<<(const char* text);
    LoggerManager& operator<<(char latin1);
    LoggerManager& operator<<(std::ostream& (*endOfLine)(std::ostream&));

    LoggerManager& operator<<(QLatin1String text);

    template <typename T> LoggerManager& operator<<(const T& value)
    {
        // A byte would print as a character: widen it, or format it as hex, before inserting.
        static_assert(!std::is_same_v<T, unsigned char> && !std::is_same_v<T, signed char>,
                      "widen 8-bit values before logging them");
        if constexpr (std::is_same_v<T, bool>) {
            return *this << QLatin1String(value ? "1" : "0");
        } else if constexpr (std::is_integral_v<T>) {
            // Numbers go into nearly every line: written as a stream would, without making one.
            char text[24];
            const char* end = std::to_chars(text, text + sizeof text, value).ptr;
            return *this << QLatin1String(text, end);
        } else {
            std::ostringstream stream;
            stream << value;
            return *this << QByteArray::fromStdString(stream.str());
        }
    }

    // Snapshot for tests and diagnostics.
    QList<LogEntry> entries() const;
    qint64 totalBytes() const;

    static qint64 calculateEntrySize(const LogEntry& entry);
    // A timestamp as the export writes it, in local time.
    static QString formatTimestamp(const QDateTime& timestamp);

private:
    LoggerManager() = default;
    LoggerManager(const LoggerManager&) = delete;
    LoggerManager& operator=(const LoggerManager&) = delete;

    void appendLogLocked(QStringView message);
    void commitPendingLineLocked();
    void trimToLimitLocked();

    mutable QMutex mutex;
    // Appended to at the back and, once the log is full, trimmed at the front, line by line.
    std::deque<LogEntry> entryList;
    qint64 bytes = 0;
    quint64 nextSerial = 1;
};

} // namespace quorvantine::common
