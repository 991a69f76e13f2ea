#include "LoggerManager.h"

#include "FileReplacement.h"

#include <utility>

namespace quorvantine::common {

namespace {

// The line the calling thread is building. Only its own thread touches it, and it ends with
// the thread: a thread that stops mid-line leaves nothing behind for a later thread that is
// given the same id.
thread_local QString pendingLine;

} // namespace

LoggerManager& LoggerManager::instance()
{
    static LoggerManager logger;
    return logger;
}

QString LoggerManager::formatTimestamp(const QDateTime& timestamp)
{
    return timestamp.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
}

qint64 LoggerManager::calculateEntrySize(const LogEntry& entry)
{
    return formatTimestamp(entry.timestamp).toUtf8().size() + entry.message.toUtf8().size() + 3;
}

void LoggerManager::addLog(const QString& message)
{
    QMutexLocker lock(&mutex);
    appendLogLocked(message);
}

void LoggerManager::appendLogLocked(QString message)
{
    message.replace(QChar(u'\r'), QChar(u' '));
    message.replace(QChar(u'\n'), QChar(u' '));
    LogEntry entry{QDateTime::currentDateTime(), std::move(message), 0, nextSerial++};
    entry.size = calculateEntrySize(entry);
    bytes += entry.size;
    entryList.append(std::move(entry));
    trimToLimitLocked();
}

void LoggerManager::commitPendingLineLocked()
{
    QString text = std::exchange(pendingLine, QString());
    if (!text.isEmpty())
        appendLogLocked(std::move(text));
}

void LoggerManager::trimToLimitLocked()
{
    while (bytes > kMaxBytes && !entryList.isEmpty()) {
        bytes -= entryList.constFirst().size;
        entryList.removeFirst();
    }
}

LoggerManager& LoggerManager::operator<<(const QString& text)
{
    pendingLine.append(text);
    return *this;
}

LoggerManager& LoggerManager::operator<<(const QByteArray& utf8)
{
    return *this << QString::fromUtf8(utf8);
}

LoggerManager& LoggerManager::operator<<(const char* text)
{
    if (!text)
        return *this;
    return *this << QString::fromUtf8(text);
}

LoggerManager& LoggerManager::operator<<(char latin1)
{
    return *this << QString(QChar(uchar(latin1)));
}

LoggerManager& LoggerManager::operator<<(std::ostream& (*)(std::ostream&))
{
    QMutexLocker lock(&mutex);
    commitPendingLineLocked();
    return *this;
}

void LoggerManager::cacheEncode(const char* tag, const uint8_t* data, size_t length)
{
    QString dump;
    dump.reserve(int(length) * 5);
    for (size_t i = 0; i < length; ++i) {
        dump += QLatin1String(" 0x");
        dump += QString::number(data[i], 16).toUpper();
    }
    *this << tag << ":" << dump.trimmed();
    QMutexLocker lock(&mutex);
    commitPendingLineLocked();
}

QList<LoggerManager::LogEntry> LoggerManager::entries() const
{
    QMutexLocker lock(&mutex);
    // A copy of every entry, not a shared list: the next append would move the shared
    // entries while the caller reads them.
    QList<LogEntry> copy;
    copy.reserve(entryList.size());
    for (const LogEntry& entry : entryList)
        copy.append(entry);
    return copy;
}

qint64 LoggerManager::totalBytes() const
{
    QMutexLocker lock(&mutex);
    return bytes;
}

bool LoggerManager::exportLog(const QString& path)
{
    QByteArray text;
    quint64 lastSerial = 0;
    {
        QMutexLocker lock(&mutex);
        commitPendingLineLocked();
        text.reserve(bytes);
        for (auto it = entryList.crbegin(); it != entryList.crend(); ++it) {
            text += formatTimestamp(it->timestamp).toUtf8();
            text += "  ";
            text += it->message.toUtf8();
            text += '\n';
        }
        if (!entryList.isEmpty())
            lastSerial = entryList.constLast().serial;
    }

    FileReplacement file(path);
    if (!file.open() || !file.writeAll(text) || !file.commit()) {
        addLog(QStringLiteral("exportLog: ") + file.failure());
        return false;
    }

    // Lines logged while the file was written were not exported; they stay.
    QMutexLocker lock(&mutex);
    while (!entryList.isEmpty() && entryList.constFirst().serial <= lastSerial) {
        bytes -= entryList.constFirst().size;
        entryList.removeFirst();
    }
    return true;
}

} // namespace quorvantine::common
