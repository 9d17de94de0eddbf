// The registry of the programs: one hive file per root, opened key by key.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class RegistryHive;
struct RegistryValue;

enum class RegistryRoot {
    LocalMachine, // machineHivePath(): the service's key
    CurrentUser, // userHivePath(): the console's key
};

enum class RegistryAccess {
    Read, // query access: the hive file and the key must exist
    Write, // full access: reads too; the hive file and the key are created when missing
};

// The hive file that holds a root.
QString registryHivePath(RegistryRoot root);

// One open key. Every read looks at the hive as it is now on disk; every write re-reads the
// hive under its lock file and replaces the file atomically, so programs sharing a hive never
// lose each other's values. A read succeeds only for a value of the type asked for.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() = default;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    bool open(RegistryRoot root, const QString &path, RegistryAccess access);
    // The same on an explicit hive file.
    bool openHiveFile(const QString &hiveFile, const QString &path, RegistryAccess access);
    void close();
    bool isOpen() const { return m_open; }

    bool readDword(const QString &name, quint32 &value) const;
    bool readQword(const QString &name, quint64 &value) const;
    bool readString(const QString &name, QString &value) const;
    bool readMultiString(const QString &name, QStringList &value) const;
    // Names of the key's values in file order; empty when the key is gone.
    QStringList valueNames() const;

    // Each fails on a key opened for reading, or when the hive cannot be replaced.
    bool writeDword(const QString &name, quint32 value);
    bool writeQword(const QString &name, quint64 value);
    bool writeString(const QString &name, const QString &value);
    bool writeMultiString(const QString &name, const QStringList &value);
    // True when the value existed and the hive was rewritten without it.
    bool deleteValue(const QString &name);

    // Why the last failed operation failed, for logs.
    QString lastError() const { return m_lastError; }

private:
    // Runs `edit` on the freshly read hive under the lock; saves when it returns true.
    bool applyChange(const std::function<bool(RegistryHive &)> &edit);
    bool writeValue(const RegistryValue &value);

    QString m_hiveFile;
    QString m_keyPath;
    RegistryAccess m_access = RegistryAccess::Read;
    bool m_open = false;
    mutable QString m_lastError;
};

// Removes a key and its values; true when it existed and the hive was rewritten without it.
bool deleteRegistryKey(RegistryRoot root, const QString &path);
