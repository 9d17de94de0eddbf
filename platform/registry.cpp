// Hive files on disk: loading, the lock file of writers, and the atomic replacement.
#include "platform/registry.h"

#include "platform/environment.h"
#include "platform/registry_hive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Exclusive lock on "<hive>.lock" for one read-modify-write of the hive. The lock file stays in
// place: removing it would let two writers lock two different files.
class HiveWriteLock {
public:
    // Opens or creates the lock file and blocks until the exclusive lock is granted; on failure
    // held() is false and error() holds the system message.
    explicit HiveWriteLock(const QString &hiveFile)
    {
        const QByteArray path = QFile::encodeName(hiveFile + QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        int result;
        // Interruption by a signal retries the lock; any other error ends the attempt.
        do {
            result = ::flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(m_fd);
            // Reset to -1 so the destructor does not close the descriptor a second time.
            m_fd = -1;
        }
    }
    ~HiveWriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    // Copying is disabled because two copies would close the same descriptor.
    HiveWriteLock(const HiveWriteLock &) = delete;
    HiveWriteLock &operator=(const HiveWriteLock &) = delete;

    bool held() const { return m_fd >= 0; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

// Missing and Failed differ on purpose: a writer may create a missing hive, but a hive that exists
// and cannot be opened must not be overwritten.
enum class LoadResult { Loaded, Missing, Failed };

LoadResult loadHive(const QString &hiveFile, RegistryHive &hive, QString &error)
{
    QFile file(hiveFile);
    if (!file.exists()) {
        error = QStringLiteral("%1: no such hive file").arg(hiveFile);
        return LoadResult::Missing;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(hiveFile, file.errorString());
        return LoadResult::Failed;
    }
    hive = RegistryHive::parse(QString::fromUtf8(file.readAll()));
    return LoadResult::Loaded;
}

bool saveHive(const QString &hiveFile, const RegistryHive &hive, QString &error)
{
    QSaveFile file(hiveFile); // a temporary file in the same directory, renamed over the hive
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("%1: %2").arg(hiveFile, file.errorString());
        return false;
    }
    const QByteArray bytes = hive.format().toUtf8();
    // A short write or a failed commit discards the temporary file, so the existing hive is left
    // as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(hiveFile, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

// Re-reads the hive under the lock, lets `change` edit it, and saves it when `change` says so.
bool modifyHive(const QString &hiveFile, const std::function<bool(RegistryHive &)> &change, QString &error)
{
    // The directory is created first so that the lock file and the hive can be created on a first
    // write; if that fails, opening the lock file reports the error.
    QDir().mkpath(QFileInfo(hiveFile).absolutePath());
    HiveWriteLock lock(hiveFile);
    if (!lock.held()) {
        error = QStringLiteral("%1.lock: %2").arg(hiveFile, lock.error());
        return false;
    }
    RegistryHive hive;
    // A missing hive continues as an empty one, so the first write creates the file.
    if (loadHive(hiveFile, hive, error) == LoadResult::Failed)
        return false; // never replace a hive that could not be read
    // When `change` reports nothing to save, the file is not rewritten and the call still
    // succeeds.
    if (!change(hive))
        return true;
    return saveHive(hiveFile, hive, error);
}

} // namespace

QString registryHivePath(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? machineHivePath() : userHivePath();
}

bool RegistryKey::open(RegistryRoot root, const QString &path, RegistryAccess access)
{
    return openHiveFile(registryHivePath(root), path, access);
}

// Closes first, so a failed open leaves the key closed. Read access requires both the file and the
// key to exist; write access creates the key when absent. The normalized path is stored so every
// later read and write uses the same form.
bool RegistryKey::openHiveFile(const QString &hiveFile, const QString &path, RegistryAccess access)
{
    close();
    const QString keyPath = RegistryHive::normalizedKeyPath(path);
    if (access == RegistryAccess::Read) {
        RegistryHive hive;
        if (loadHive(hiveFile, hive, m_lastError) != LoadResult::Loaded)
            return false;
        if (!hive.findKey(keyPath)) {
            m_lastError = QStringLiteral("%1: no key [%2]").arg(hiveFile, keyPath);
            return false;
        }
    } else {
        const bool created = modifyHive(
            hiveFile,
            [&keyPath](RegistryHive &hive) {
                // An existing key returns false so the hive file is not rewritten.
                if (hive.findKey(keyPath))
                    return false;
                hive.ensureKey(keyPath);
                return true;
            },
            m_lastError);
        if (!created)
            return false;
    }
    m_hiveFile = hiveFile;
    m_keyPath = keyPath;
    m_access = access;
    m_open = true;
    return true;
}

void RegistryKey::close()
{
    m_open = false;
    m_hiveFile.clear();
    m_keyPath.clear();
}

namespace {

// Each read reloads the hive from disk without taking the lock, so it sees other writers' saved
// changes and reads whichever complete file the last rename left.
template <typename Take>
bool readTyped(bool open, const QString &hiveFile, const QString &keyPath, const QString &name, RegistryValueType type,
    QString &error, Take take)
{
    if (!open) {
        error = QStringLiteral("key not open");
        return false;
    }
    RegistryHive hive;
    if (loadHive(hiveFile, hive, error) != LoadResult::Loaded)
        return false;
    const RegistryValue *value = hive.findValue(keyPath, name);
    // The stored type must match exactly; readDword does not return a Qword value.
    if (!value || value->type != type) {
        error = QStringLiteral("[%1] \"%2\": no value of the type asked for").arg(keyPath, name);
        return false;
    }
    take(*value);
    return true;
}

} // namespace

bool RegistryKey::readDword(const QString &name, quint32 &value) const
{
    return readTyped(m_open, m_hiveFile, m_keyPath, name, RegistryValueType::Dword, m_lastError,
        [&value](const RegistryValue &v) { value = static_cast<quint32>(v.number); });
}

bool RegistryKey::readQword(const QString &name, quint64 &value) const
{
    return readTyped(m_open, m_hiveFile, m_keyPath, name, RegistryValueType::Qword, m_lastError,
        [&value](const RegistryValue &v) { value = v.number; });
}

bool RegistryKey::readString(const QString &name, QString &value) const
{
    return readTyped(m_open, m_hiveFile, m_keyPath, name, RegistryValueType::String, m_lastError,
        [&value](const RegistryValue &v) { value = v.text; });
}

bool RegistryKey::readMultiString(const QString &name, QStringList &value) const
{
    return readTyped(m_open, m_hiveFile, m_keyPath, name, RegistryValueType::MultiString, m_lastError,
        [&value](const RegistryValue &v) { value = v.texts; });
}

// Gives an empty list both when the key is closed or unreadable and when it has no values; only
// m_lastError tells these apart.
QStringList RegistryKey::valueNames() const
{
    QStringList names;
    RegistryHive hive;
    if (!m_open || loadHive(m_hiveFile, hive, m_lastError) != LoadResult::Loaded)
        return names;
    if (const RegistryHiveKey *key = hive.findKey(m_keyPath))
        for (const RegistryValue &value : key->values)
            names.append(value.name);
    return names;
}

// Requires a key opened for writing; each edit reloads the hive under the lock, so concurrent
// writers do not lose each other's changes.
bool RegistryKey::applyChange(const std::function<bool(RegistryHive &)> &edit)
{
    if (!m_open || m_access != RegistryAccess::Write) {
        m_lastError = QStringLiteral("key not open for writing");
        return false;
    }
    return modifyHive(m_hiveFile, edit, m_lastError);
}

bool RegistryKey::writeDword(const QString &name, quint32 value)
{
    return writeValue(RegistryValue::dword(name, value));
}

bool RegistryKey::writeQword(const QString &name, quint64 value)
{
    return writeValue(RegistryValue::qword(name, value));
}

bool RegistryKey::writeString(const QString &name, const QString &value)
{
    return writeValue(RegistryValue::string(name, value));
}

bool RegistryKey::writeMultiString(const QString &name, const QStringList &value)
{
    return writeValue(RegistryValue::multiString(name, value));
}

bool RegistryKey::writeValue(const RegistryValue &value)
{
    const QString keyPath = m_keyPath;
    return applyChange([&keyPath, &value](RegistryHive &hive) {
        hive.setValue(keyPath, value); // recreates the key if another program removed it meanwhile
        return true;
    });
}

bool RegistryKey::deleteValue(const QString &name)
{
    const QString keyPath = m_keyPath;
    bool removed = false;
    // The hive is saved only when a value was actually removed; the result is false both when the
    // value was absent and when saving failed.
    const bool saved = applyChange([&keyPath, &name, &removed](RegistryHive &hive) {
        removed = hive.removeValue(keyPath, name);
        return removed;
    });
    return saved && removed;
}

// Returns false when the hive file is missing, the key is absent, or locking or saving fails. The
// existence check comes first so that no directory or lock file is created just to delete nothing.
bool deleteRegistryKey(RegistryRoot root, const QString &path)
{
    const QString hiveFile = registryHivePath(root);
    if (!QFile::exists(hiveFile))
        return false;
    bool removed = false;
    QString error;
    const bool saved = modifyHive(
        hiveFile,
        [&path, &removed](RegistryHive &hive) {
            removed = hive.removeKey(path);
            return removed;
        },
        error);
    return saved && removed;
}
