#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <memory>

namespace quorvantine::common {

// An export's file, written beside its destination and put in its place only once complete: a
// failed export never leaves a broken file, nor costs the user a file it would have replaced.
// A destination that is neither a regular file nor a folder (a device, a pipe) cannot be
// replaced and is written in place. Each failure is one text that names the file and says why.
class FileReplacement
{
public:
    explicit FileReplacement(const QString& path);
    ~FileReplacement();

    // Makes the folder when it is missing, then opens the file for writing.
    bool open();
    QFileDevice& device() { return *file; }
    // Writes every byte, or cancels and says why.
    bool writeAll(const QByteArray& bytes);
    // Puts the file in place; false when anything written was lost.
    bool commit();
    // Leaves the destination as it was (a device written in place keeps what it was sent).
    void cancel();
    bool writesInPlace() const { return inPlace; }
    QString failure() const { return failureText; }

private:
    QString target;
    bool inPlace = false;
    std::unique_ptr<QFileDevice> file;
    QString failureText;
};

} // namespace quorvantine::common
