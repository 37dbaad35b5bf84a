// SPDX-License-Identifier: GPL-3.0-or-later
// Runs saved fuzz inputs through a harness without libFuzzer, so that the
// seed corpus and every input that once broke the code replay in the normal
// test suite.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool runFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    // A copy of exactly the file's size lets a sanitizer see any overread.
    const QByteArray content = file.readAll();
    const size_t size = size_t(content.size());
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::memcpy(exact.get(), content.constData(), size);
    std::printf("%s (%zu bytes)\n", qPrintable(path), size);
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(exact.get(), size);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);
#ifdef KEL_FUZZ_DEFAULT_CORPUS
    if (paths.isEmpty())
        paths << QStringLiteral(KEL_FUZZ_DEFAULT_CORPUS);
#endif
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: %s <corpus directory or file>...\n", argv[0]);
        return 2;
    }

    int runs = 0;
    bool ok = true;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QFileInfoList files = QDir(path).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& file : files) {
                ok = runFile(file.filePath()) && ok;
                ++runs;
            }
        } else if (info.isFile()) {
            ok = runFile(path) && ok;
            ++runs;
        } else {
            std::fprintf(stderr, "no such corpus: %s\n", qPrintable(path));
            ok = false;
        }
    }
    // An empty corpus would make the test pass without testing anything.
    if (runs == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    std::printf("%d inputs replayed\n", runs);
    return ok ? 0 : 1;
}
