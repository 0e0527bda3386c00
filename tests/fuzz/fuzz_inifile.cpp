// Profile files as the suite or a person wrote them.

#include "FuzzCheck.h"
#include "platform/IniFile.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzzScratchDir() + QStringLiteral("/fuzz.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const platform::IniFile ini(path);
    for (const char *section : {"Settings", "Data", "", "A"}) {
        const QString name = QString::fromLatin1(section);
        const auto pairs = ini.readSection(name);
        fuzzCheck(ini.sectionExists(name) || pairs.isEmpty(), "pairs of a section that does not exist");
        for (const auto &[key, value] : pairs) {
            // Reading a listed key finds the value of the first key of that name.
            QString first;
            for (const auto &[other, otherValue] : pairs) {
                if (other.compare(key, Qt::CaseInsensitive) == 0) {
                    first = otherValue;
                    break;
                }
            }
            fuzzCheck(ini.readString(name, key) == first, "listed key does not read as its first value");
        }
    }
    return 0;
}
