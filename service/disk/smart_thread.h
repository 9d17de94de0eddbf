// The per-drive S.M.A.R.T. reader thread of a detection pass, and its watchdog timer.
#pragma once

#include "platform/drive_access.h"

#include <QMutex>
#include <QThread>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

// Reads one drive's data and threshold blocks into its own buffers; the main thread stores
// them in the drive record when finishReadSMART arrives, so a reader that is given up on can
// never write into the drive list.
class SMART_thread : public QThread {
    Q_OBJECT
public:
    SMART_thread(std::shared_ptr<const DriveBackend> drives, const QString &path, int driveIndex, int accessMethod,
        int deviceNumber, QObject *parent = nullptr);
    ~SMART_thread() override;

    int driveIndex() const { return m_driveIndex; }
    bool readSucceeded() const { return m_readSucceeded; }
    // True once finishReadSMART has been raised; safe from any thread.
    bool hasReported() const { return m_reported; }
    const quint8 *dataBlock() const { return m_data.data(); }
    const quint8 *thresholdBlock() const { return m_thresholds.data(); }

signals:
    void finishReadSMART(int driveIndex);
    void needStopTimer(int driveIndex);

public slots:
    // Releases the drive: a command blocked on it is asked to give up.
    void closeHeader();

protected:
    void run() override;

private:
    std::shared_ptr<const DriveBackend> m_drives;
    QString m_path;
    int m_driveIndex;
    int m_accessMethod;
    int m_deviceNumber;
    QMutex m_handleLock; // guards m_handle against closeHeader from the main thread
    std::unique_ptr<DriveHandle> m_handle;
    bool m_readSucceeded = false;
    std::atomic_bool m_reported { false };
    std::array<quint8, AtaBlockSize> m_data {};
    std::array<quint8, AtaBlockSize> m_thresholds {};
};

// Fires once when a reader has not finished in time.
class SMART_timer : public QTimer {
    Q_OBJECT
public:
    explicit SMART_timer(int driveIndex, QObject *parent = nullptr);
    int driveIndex() const { return m_driveIndex; }

signals:
    void needTerminated(int driveIndex);

public slots:
    void itsTime();

private:
    int m_driveIndex;
};
