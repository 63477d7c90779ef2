// Feeds arbitrary bytes to the settings reader: anything must read as a record or as broken, and
// a record written out the way the program writes it must read back the same.
#include "base/platform.h"
#include "settings/jsonlayout.h"
#include "settings/prefs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Prefs::Record read = parseSettingsText(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (!read.is_object())
        return 0;
    for (const Platform platform : {Platform::Other, Platform::Windows}) {
        const Prefs::Record again = parseSettingsText(settingsFileText(read, platform));
        if (again != read)
            __builtin_trap();
    }
    return 0;
}
