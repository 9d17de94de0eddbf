// The per-drive S.M.A.R.T. reader thread of a detection pass, and its watchdog timer.
#pragma once

#include "platform/drive_access.h"

#include <QThread>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// Reads one drive's data and threshold blocks into its own buffers; the main thread takes them
// into the drive record when finishReadSMART arrives, so a reader that is given up on can
// never write into the drive list. The handle, the results and the cancel request are shared
// with the main thread under one standard mutex, which every thread checker sees.
class SMART_thread : public QThread {
    Q_OBJECT
public:
    SMART_thread(std::shared_ptr<const DriveBackend> drives, const QString &path, int driveIndex, int accessMethod,
        int deviceNumber, QObject *parent = nullptr);
    // Waits for the thread: only a reader that has ended, or one whose drive gives up when
    // cancelled, may be destroyed.
    ~SMART_thread() override;

    int driveIndex() const { return m_driveIndex; }
    QString drivePath() const { return m_path; }
    bool readSucceeded() const;
    // True once finishReadSMART has been raised; safe from any thread.
    bool hasReported() const;
    // True once run() has returned everything it touches; safe from any thread.
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }
    // Copies the blocks read; false when the read failed or has not ended.
    bool takeBlocks(quint8 *data, quint8 *thresholds) const;
    // The drive's own failure prediction of the read (-1 not known, 0 none, 1 predicts failure).
    int failurePrediction() const;

signals:
    void finishReadSMART(int driveIndex);
    void needStopTimer(int driveIndex);

public slots:
    // Releases the drive: a command blocked on it is asked to give up. Safe in every order with
    // the reader's own start and end: a request made before the drive is open cancels it as
    // soon as it is.
    void closeHeader();

protected:
    void run() override;

private:
    std::shared_ptr<const DriveBackend> m_drives;
    QString m_path;
    int m_driveIndex;
    int m_accessMethod;
    int m_deviceNumber;
    mutable std::mutex m_lock; // guards everything below except m_ended
    std::unique_ptr<DriveHandle> m_handle;
    bool m_cancelRequested = false;
    bool m_readSucceeded = false;
    bool m_reported = false;
    int m_failurePrediction = -1;
    std::array<quint8, AtaBlockSize> m_data {};
    std::array<quint8, AtaBlockSize> m_thresholds {};
    std::atomic_bool m_ended { false };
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
