// Fuzzes the parser of registry hive texts: whatever it reads, its own output reads back the same.
#include "fuzz_check.h"
#include "platform/registry_hive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const RegistryHive hive = RegistryHive::parse(text);

    // A hive written and read again is the hive that was written: nothing is lost or changed
    // when a program rewrites the file.
    const QString written = hive.format();
    const RegistryHive reread = RegistryHive::parse(written);
    fuzzCheck(reread.keys().size() == hive.keys().size(), "a rewritten hive keeps every key", written);
    fuzzCheck(reread.format() == written, "a rewritten hive reads back unchanged", written);

    // Every key and value is found again by its own name.
    for (const RegistryHiveKey &key : hive.keys()) {
        const RegistryHiveKey *found = hive.findKey(key.path);
        fuzzCheck(found == &key, "a key is found by its own path", key.path);
        for (const RegistryValue &value : key.values) {
            const RegistryValue *foundValue = hive.findValue(key.path, value.name);
            fuzzCheck(foundValue == &value, "a value is found by its own name", value.name);
            if (value.type == RegistryValueType::Dword)
                fuzzCheck(value.number <= 0xFFFFFFFFu, "a dword holds 32 bits");
        }
    }
    return 0;
}
