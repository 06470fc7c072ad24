// Reads arbitrary bytes as a settings file: every key listed reads back, no value holds a line
// break, and a value written and saved reads back while every other value stays as it was.
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

#include "common/inifile.h"
#include "quiet_interaction.h"

namespace {

using namespace ovilar;

using Values = std::map<std::pair<QString, QString>, QString>;

Values allValues(const IniFile& ini) {
    Values values;
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            const std::optional<QString> value = ini.value(section, key);
            if (!value || value->contains(u'\r') || value->contains(u'\n'))
                std::abort();
            values[{section.toCaseFolded(), key.toCaseFolded()}] = *value;
        }
    }
    return values;
}

// Writes `value` under section/key, saves and reads the file again: the value must read back
// and nothing else may change.
void checkWrite(const QString& path, const Values& before, const QString& section,
                const QString& key) {
    const QString value = QStringLiteral("Wert 1");
    IniFile ini(path);
    if (!ini.setValue(section, key, value) || !ini.save())
        std::abort();
    const IniFile again(path);
    Values expected = before;
    expected[{section.toCaseFolded(), key.toCaseFolded()}] = value;
    if (allValues(again) != expected)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::BeQuiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ovilar.INI"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
    const IniFile ini(path);
    if (!ini.isReadable()) {
        // Only binary data is refused, and such a file stays as it was.
        if (!bytes.contains('\0') || !ini.sections().isEmpty())
            std::abort();
        IniFile refused(path);
        if (refused.save())
            std::abort();
        return 0;
    }
    const Values before = allValues(ini);
    // A new key in a new section, then a key the file already has (the first one).
    checkWrite(path, before, QStringLiteral("Fuzz"), QStringLiteral("Neu"));
    const IniFile written(path);
    const Values now = allValues(written);
    for (const QString& section : written.sections()) {
        const QStringList keys = written.keys(section);
        if (!keys.isEmpty() && !section.isEmpty()) {
            checkWrite(path, now, section, keys.first());
            break;
        }
    }
    return 0;
}
