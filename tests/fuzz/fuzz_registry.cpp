// Registry hive files in the registry-export format, as another program or a
// person wrote them. Every malformed file must raise RegistryError, nothing else.

#include "FuzzCheck.h"
#include "platform/Error.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>

using platform::Registry;
using platform::RegistryRoot;

// Each input is written as the current-user hive file, then two keys are queried with two value
// names each. RegistryError is tolerated; any other exception escapes and becomes a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // This runs once: it creates a scratch home with a registry folder and sets XDG_CONFIG_HOME to
    // it before any registry call below. The hive file is then written under that home on every
    // run.
    static const QString home = [] {
        const QString dir = fuzzScratchDir() + QStringLiteral("/home");
        QDir().mkpath(dir + QStringLiteral("/registry"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir));
        return dir;
    }();
    {
        QFile file(home + QStringLiteral("/registry/HKEY_CURRENT_USER.reg"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const QString keys[] = {Registry::shellFoldersKey(), QStringLiteral("A")};
    // The value names are "Personal" and a null QString, so both a named value and the unnamed one
    // are read.
    const QString values[] = {QStringLiteral("Personal"), QString()};
    for (const QString &key : keys) {
        for (const QString &value : values) {
            try {
                const bool exists = Registry::valueExists(RegistryRoot::CurrentUser, key, value);
                // A value that is reported as existing implies that its key exists too.
                if (exists)
                    fuzzCheck(Registry::keyExists(RegistryRoot::CurrentUser, key), "value of a key that does not exist");
                (void)Registry::readString(RegistryRoot::CurrentUser, key, value);
            } catch (const platform::RegistryError &) {
            }
        }
    }
    return 0;
}
