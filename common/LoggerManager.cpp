#include "LoggerManager.h"

#include "FileReplacement.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvantine::common {

namespace {

// The line the calling thread is building. Only its own thread touches it, and it ends with
// the thread: a thread that stops mid-line leaves nothing behind for a later thread that is
// given the same id.
thread_local QString pendingLine;

// Counted, not encoded: every frame in both directions is logged, and this runs for each line.
// Nearly every line is ASCII, taken four characters at a time. Surrogates are rare here, and
// how a lone one is written is the encoder's choice: a line with any is encoded to be counted.
qint64 utf8Size(const QString& text)
{
    const char16_t* at = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = at + text.size();
    qint64 size = 0;
    for (quint64 four = 0; end - at >= 4; at += 4, size += 4) {
        std::memcpy(&four, at, sizeof four);
        if (four & 0xFF80FF80FF80FF80u)
            break;
    }
    for (; at != end; ++at) {
        if (*at < 0x80)
            size += 1;
        else if (*at < 0x800)
            size += 2;
        else if (!QChar::isSurrogate(*at))
            size += 3;
        else
            return text.toUtf8().size();
    }
    return size;
}

} // namespace

LoggerManager& LoggerManager::instance()
{
    static LoggerManager logger;
    return logger;
}

QString LoggerManager::formatTimestamp(const QDateTime& timestamp)
{
    return timestamp.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
}

qint64 LoggerManager::calculateEntrySize(const LogEntry& entry)
{
    // "yyyy/MM/dd HH:mm:ss.zzz" is 23 ASCII characters whenever the local year has four digits.
    // It is at most one off the stored year in UTC, so any stored year from 1001 to 9998 will do.
    const int year = entry.timestamp.date().year();
    const qint64 stamp = entry.timestamp.isValid() && year > 1000 && year < 9999
                             ? 23
                             : formatTimestamp(entry.timestamp).toUtf8().size();
    return stamp + utf8Size(entry.message) + 3;
}

void LoggerManager::addLog(const QString& message)
{
    QMutexLocker lock(&mutex);
    appendLogLocked(message);
}

void LoggerManager::appendLogLocked(QStringView message)
{
    // Copied to its exact size, line breaks as spaces: an entry is one line of the export.
    QString line = message.toString();
    line.replace(QChar(u'\r'), QChar(u' '));
    line.replace(QChar(u'\n'), QChar(u' '));
    // In UTC, which costs no time-zone lookup; the export writes it as local time.
    LogEntry entry{QDateTime::currentDateTimeUtc(), std::move(line), 0, nextSerial++};
    entry.size = calculateEntrySize(entry);
    bytes += entry.size;
    entryList.push_back(std::move(entry));
    trimToLimitLocked();
}

void LoggerManager::commitPendingLineLocked()
{
    if (pendingLine.isEmpty())
        return;
    appendLogLocked(pendingLine);
    pendingLine.resize(0); // keeps its buffer for the thread's next line
}

void LoggerManager::trimToLimitLocked()
{
    while (bytes > kMaxBytes && !entryList.empty()) {
        bytes -= entryList.front().size;
        entryList.pop_front();
    }
}

LoggerManager& LoggerManager::operator<<(const QString& text)
{
    pendingLine.append(text);
    return *this;
}

LoggerManager& LoggerManager::operator<<(QLatin1String text)
{
    pendingLine.append(text);
    return *this;
}

LoggerManager& LoggerManager::operator<<(const QByteArray& utf8)
{
    // ASCII, as nearly all of it is, reads the same as Latin-1 and needs no decoded copy.
    if (std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return uchar(c) < 0x80; }))
        pendingLine.append(QLatin1String(utf8));
    else
        pendingLine.append(QString::fromUtf8(utf8));
    return *this;
}

LoggerManager& LoggerManager::operator<<(const char* text)
{
    if (!text)
        return *this;
    return *this << QByteArray::fromRawData(text, qsizetype(std::strlen(text)));
}

LoggerManager& LoggerManager::operator<<(char latin1)
{
    pendingLine.append(QChar(uchar(latin1)));
    return *this;
}

LoggerManager& LoggerManager::operator<<(std::ostream& (*)(std::ostream&))
{
    QMutexLocker lock(&mutex);
    commitPendingLineLocked();
    return *this;
}

void LoggerManager::cacheEncode(const char* tag, const uint8_t* data, size_t length)
{
    // Every frame in both directions comes through here: written in place, with no string made
    // per byte.
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    *this << tag << ':';
    const qsizetype at = pendingLine.size();
    qsizetype size = at;
    for (size_t i = 0; i < length; ++i)
        size += (i != 0) + 2 + (data[i] >= 0x10) + 1;
    pendingLine.resize(size);
    char16_t* out = reinterpret_cast<char16_t*>(pendingLine.data()) + at;
    for (size_t i = 0; i < length; ++i) {
        if (i != 0)
            *out++ = u' ';
        *out++ = u'0';
        *out++ = u'x';
        if (data[i] >= 0x10)
            *out++ = digits[data[i] >> 4];
        *out++ = digits[data[i] & 0xF];
    }
    QMutexLocker lock(&mutex);
    commitPendingLineLocked();
}

QList<LoggerManager::LogEntry> LoggerManager::entries() const
{
    QMutexLocker lock(&mutex);
    // A copy, taken under the lock: other threads go on writing while the caller reads.
    QList<LogEntry> copy;
    copy.reserve(qsizetype(entryList.size()));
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
        if (!entryList.empty())
            lastSerial = entryList.back().serial;
    }

    FileReplacement file(path);
    if (!file.open() || !file.writeAll(text) || !file.commit()) {
        addLog(QStringLiteral("exportLog: ") + file.failure());
        return false;
    }

    // Lines logged while the file was written were not exported; they stay.
    QMutexLocker lock(&mutex);
    while (!entryList.empty() && entryList.front().serial <= lastSerial) {
        bytes -= entryList.front().size;
        entryList.pop_front();
    }
    return true;
}

} // namespace quorvantine::common
