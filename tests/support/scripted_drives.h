// A drive backend whose scan reads follow a script: which sectors fail, when the drive leaves,
// what happens at the Nth read, and a record of every read, for tests of the scan worker.
#pragma once

#include "platform/drive_access.h"

#include <QPair>
#include <QVector>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

struct ReadScript {
    QVector<quint64> badSectors;
    quint64 goneFromSector = std::numeric_limits<quint64>::max(); // reads from here on find no drive
    int openError = 0; // non-zero: the open fails with this code
    std::function<void(int readNumber)> onRead; // called on the scan thread before each read

    std::mutex mutex;
    QVector<QPair<quint64, int>> reads; // first sector and bytes of every read
    int opens = 0;

    int openCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return opens;
    }
    QVector<QPair<quint64, int>> readsSoFar()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reads;
    }
};

class ScriptedReader : public SectorReader {
public:
    explicit ScriptedReader(std::shared_ptr<ReadScript> script)
        : m_script(std::move(script))
    {
    }
    bool readSectors(quint64 firstSector, quint8 *buffer, int bytes) override
    {
        int number = 0;
        {
            std::lock_guard<std::mutex> lock(m_script->mutex);
            m_script->reads.append(qMakePair(firstSector, bytes));
            number = m_script->reads.size();
        }
        if (m_script->onRead)
            m_script->onRead(number);
        if (firstSector >= m_script->goneFromSector) {
            m_present = false;
            return fail(QStringLiteral("gone"));
        }
        const quint64 last = firstSector + quint64(bytes) / 512 - 1;
        for (quint64 bad : m_script->badSectors) {
            if (bad >= firstSector && bad <= last)
                return fail(QStringLiteral("unreadable"));
        }
        buffer[0] = 0; // the buffer must hold the read
        buffer[bytes - 1] = 0;
        return true;
    }
    bool stillPresent() override { return m_present; }

private:
    std::shared_ptr<ReadScript> m_script;
    bool m_present = true;
};

class ScriptedDrives : public DriveBackend {
public:
    explicit ScriptedDrives(std::shared_ptr<ReadScript> script)
        : m_script(std::move(script))
    {
    }
    QString drivePath(int) const override { return QString(); }
    std::unique_ptr<DriveHandle> openDrive(const QString &) const override { return nullptr; }
    std::unique_ptr<SectorReader> openForScan(const QString &, int &errorCode) const override
    {
        {
            std::lock_guard<std::mutex> lock(m_script->mutex);
            ++m_script->opens;
        }
        errorCode = m_script->openError;
        if (errorCode != 0)
            return nullptr;
        return std::make_unique<ScriptedReader>(m_script);
    }

private:
    std::shared_ptr<ReadScript> m_script;
};
