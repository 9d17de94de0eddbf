// The text form of a registry hive file: [key] sections of typed "name"=value lines.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

enum class RegistryValueType { Dword, Qword, String, MultiString };

struct RegistryValue {
    QString name;
    RegistryValueType type = RegistryValueType::String;
    quint64 number = 0; // Dword (low 32 bits) and Qword
    QString text; // String
    QStringList texts; // MultiString

    static RegistryValue dword(const QString &name, quint32 value);
    static RegistryValue qword(const QString &name, quint64 value);
    static RegistryValue string(const QString &name, const QString &value);
    static RegistryValue multiString(const QString &name, const QStringList &value);
};

struct RegistryHiveKey {
    QString path; // as first written; compared without regard to case
    QVector<RegistryValue> values;
};

// A whole hive in memory. Key paths and value names compare without regard to case.
class RegistryHive {
public:
    // Lines that do not parse (headers, comments, damaged lines) are skipped.
    static RegistryHive parse(const QString &text);
    QString format() const;

    const RegistryHiveKey *findKey(const QString &path) const;
    // Finds the key, appending an empty one when it is missing.
    RegistryHiveKey &ensureKey(const QString &path);
    bool removeKey(const QString &path);

    const RegistryValue *findValue(const QString &keyPath, const QString &name) const;
    // Replaces a value of the same name (whatever its type) or appends the value.
    void setValue(const QString &keyPath, const RegistryValue &value);
    bool removeValue(const QString &keyPath, const QString &name);

    const QVector<RegistryHiveKey> &keys() const { return m_keys; }

    // Leading and trailing backslashes carry no meaning in a key path.
    static QString normalizedKeyPath(const QString &path);

private:
    QVector<RegistryHiveKey> m_keys;
};
