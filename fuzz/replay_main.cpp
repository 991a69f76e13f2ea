// Runs every file of a corpus folder through the fuzz entry point once.
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

// Defined by the fuzz target this program is linked with; each corpus file is passed to it just as
// the fuzzer would pass an input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Regular files only, sorted by name, so every run replays in the same order and subfolders
    // are skipped.
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    // An empty or missing folder counts as an error, so a wrong path cannot pass as a replay of
    // zero inputs.
    if (names.isEmpty()) {
        std::fprintf(stderr, "no corpus files in %s\n", argv[1]);
        return 1;
    }
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        // The return value is ignored; a failing input ends the process through the target's own
        // abort.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
    // Equals the number of files, since an unreadable file returns before this point.
    std::printf("replayed %lld inputs\n", static_cast<long long>(names.size()));
    return 0;
}
