// The drive-access object: detection of the physical drives, the S.M.A.R.T. reader pass that
// follows each detection, and the synchronous refreshes of the monitoring cycle.
#pragma once

#include "platform/machine_backends.h"

#include <QList>
#include <QObject>
#include <QPointer>

class SMART_thread;
class SMART_timer;

class ATA_Smart : public QObject {
    Q_OBJECT
public:
    explicit ATA_Smart(MachineBackends machine, QObject *parent = nullptr);
    ~ATA_Smart() override;

    // Rebuilds driveList() and the scan-thread list from probe numbers 0 to 98, then scans the
    // volumes and restores the saved schedules and scan states.
    void detectDrives();
    // Fixed drives among probe numbers 0 to 25.
    int countFixedDrives() const;
    // Starts one reader and one 20-second watchdog per drive; ends with finishedScanSMART. A
    // drive whose reader of an earlier pass still runs gets no second reader: it counts as
    // unread in this pass.
    void startSmartReaders();
    // Re-reads the attribute values of every read drive on the calling thread.
    void refreshSmartValues(bool force);
    // Empties every drive's volume list and scans the volumes again.
    void refreshVolumes();
    // Measures each drive's power-on unit from the growth of attribute 9 since the full read.
    void measurePowerOnUnits();

    // The watchdog period; tests shorten it.
    void setReaderTimeout(int milliseconds) { m_readerTimeoutMs = milliseconds; }
    // How long destruction waits in all for readers that were asked to give up; tests shorten it.
    void setReaderStopBound(int milliseconds) { m_readerStopBoundMs = milliseconds; }
    // Readers of this object that have not ended, of every pass.
    int unfinishedReaderCount() const;
    // Readers left running by destroyed drive-access objects, process-wide; those that have
    // ended since are deleted first.
    static int abandonedReaderCount();
    const MachineBackends &machine() const { return m_machine; }

signals:
    void finishedScanSMART();

public slots:
    void terminate_S_thread(int driveIndex);
    void S_thread_terminated();
    void finishedReadSMART(int driveIndex);
    void stopTimer(int driveIndex);
    // Deletes the readers of earlier passes that have ended.
    void releaseEndedReaders();

private:
    MachineBackends m_machine;
    QList<SMART_thread *> readerThreads; // the current pass, by drive index; null when not started
    QList<SMART_thread *> earlierReaders; // earlier passes' readers that had not ended
    QList<SMART_timer *> watchdogs;
    QList<bool> countedOut; // per reader of the current pass
    int runningReaders = 0;
    int m_readerTimeoutMs = 20000;
    int m_readerStopBoundMs = 1000;
};
