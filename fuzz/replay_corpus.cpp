// Runs a fuzz target's LLVMFuzzerTestOneInput once on every file of the folders named on the
// command line, as libFuzzer does with a corpus; a target aborts on a broken rule. Fails when a
// folder holds no input, so a misnamed folder does not pass silently.
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    const QStringList folders = [&] {
        QStringList names;
        for (int i = 1; i < argc; ++i)
            names << QString::fromLocal8Bit(argv[i]);
        return names;
    }();
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const QString& name : folders) {
        const QDir folder(name);
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        if (files.isEmpty()) {
            std::fprintf(stderr, "%s: no inputs\n", qPrintable(name));
            return 1;
        }
        for (const QString& file : files) {
            QFile input(folder.filePath(file));
            if (!input.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "%s: cannot be read\n", qPrintable(input.fileName()));
                return 1;
            }
            const QByteArray bytes = input.readAll();
            std::fprintf(stderr, "%s\n", qPrintable(input.fileName()));
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   std::size_t(bytes.size()));
        }
        std::printf("%s: %lld inputs\n", qPrintable(name), static_cast<long long>(files.size()));
    }
    return 0;
}
