// Readers against a drive that ignores cancel, as a real drive does until the kernel's command
// time-out: stopping never waits for them, and a drive never gets a second reader meanwhile.
#include "support/drive_list_test.h"

#include "platform/drive_access.h"
#include "service/disk/ata_commands.h"
#include "service/disk/ata_smart.h"
#include "service/disk/smart_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <condition_variable>
#include <mutex>

namespace {

// A gate that blocking drive commands wait at; cancel() never opens it, only the test does.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0; // commands blocked at the gate now
    int opens = 0; // drives opened
    int cancels = 0; // cancel() calls on any handle

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --waiting;
        changed.notify_all();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    // One counter, read under the gate's lock.
    int read(const int &counter)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return counter;
    }
    bool waitFor(const std::function<bool()> &condition)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }
};

class StubbornHandle : public DriveHandle {
public:
    StubbornHandle(Gate &gate)
        : m_gate(gate)
    {
    }
    bool queryGeometry(DriveGeometry &) override { return false; }
    bool queryLength(quint64 &) override { return false; }
    bool queryDeviceNumber(qint32 &) override { return false; }
    bool queryStorageDescriptor(StorageDescriptor &) override { return false; }
    bool ataPassThrough16(AtaRegisters &, quint8 *, int) override
    {
        m_gate.pass();
        return fail(QStringLiteral("the command timed out"));
    }
    bool driveCommand(AtaRegisters &, int, quint8 *, int) override { return false; }
    bool ataPassThrough12(AtaRegisters &, quint8 *, int) override { return false; }
    int predictFailure(quint8 *) override { return -1; }
    bool readSectors(quint64, quint8 *, int) override { return false; }
    void cancel() override
    {
        std::lock_guard<std::mutex> lock(m_gate.mutex);
        ++m_gate.cancels;
        m_gate.changed.notify_all();
    }

private:
    Gate &m_gate;
};

// Every command blocks at the gate; with `openBlocks` opening the drive does too.
class StubbornBackend : public DriveBackend {
public:
    StubbornBackend(Gate &gate, bool openBlocks = false)
        : m_gate(gate)
        , m_openBlocks(openBlocks)
    {
    }
    QString drivePath(int probe) const override { return probe == 0 ? QStringLiteral("/dev/stubborn") : QString(); }
    std::unique_ptr<DriveHandle> openDrive(const QString &) const override
    {
        {
            std::lock_guard<std::mutex> lock(m_gate.mutex);
            ++m_gate.opens;
            m_gate.changed.notify_all();
        }
        if (m_openBlocks)
            m_gate.pass();
        return std::make_unique<StubbornHandle>(m_gate);
    }

private:
    Gate &m_gate;
    bool m_openBlocks;
};

class ReaderStop : public DriveListTest {
protected:
    void SetUp() override
    {
        DriveListTest::SetUp();
        DriveRecord drive;
        drive.path = QStringLiteral("/dev/stubborn");
        drive.accessMethod = AtaPassThroughMethod;
        drive.mediaType = FixedMedia;
        driveList().append(drive);
    }
    void TearDown() override
    {
        m_gate.release();
        // Readers left behind end once the gate opens; nothing of this test outlives it.
        m_gate.waitFor([this] { return m_gate.waiting == 0; });
        QElapsedTimer clock;
        clock.start();
        while (ATA_Smart::abandonedReaderCount() > 0 && clock.elapsed() < 20000)
            QThread::msleep(10);
        DriveListTest::TearDown();
    }
    MachineBackends machine(bool openBlocks = false)
    {
        MachineBackends backends;
        backends.drives = std::make_shared<StubbornBackend>(m_gate, openBlocks);
        return backends;
    }

    Gate m_gate;
};

} // namespace

TEST_F(ReaderStop, DestructionLeavesAReaderWhoseDriveIgnoresCancel)
{
    auto access = std::make_unique<ATA_Smart>(machine());
    access->setReaderStopBound(100);
    access->startSmartReaders();
    ASSERT_TRUE(m_gate.waitFor([this] { return m_gate.waiting == 1; }));
    access.reset(); // would block until the gate opens if it waited for the reader
    EXPECT_EQ(m_gate.read(m_gate.waiting), 1) << "the drive still holds its command";
    EXPECT_EQ(m_gate.read(m_gate.cancels), 1) << "the reader was asked to give up";
    EXPECT_EQ(ATA_Smart::abandonedReaderCount(), 1);
    m_gate.release();
    QElapsedTimer clock;
    clock.start();
    while (ATA_Smart::abandonedReaderCount() > 0 && clock.elapsed() < 20000)
        QThread::msleep(10);
    EXPECT_EQ(ATA_Smart::abandonedReaderCount(), 0) << "the left reader ends on its own";
}

TEST_F(ReaderStop, NoSecondReaderWhileTheWatchdogsEarlierReaderRuns)
{
    ATA_Smart access(machine());
    access.setReaderTimeout(50);
    access.setReaderStopBound(100);
    QSignalSpy finished(&access, &ATA_Smart::finishedScanSMART);
    access.startSmartReaders();
    ASSERT_TRUE(finished.wait(10000)) << "the watchdog gives the reader up";
    EXPECT_EQ(m_gate.read(m_gate.waiting), 1);

    access.startSmartReaders();
    EXPECT_EQ(finished.count(), 2) << "the pass ends at once without the busy drive";
    EXPECT_EQ(m_gate.read(m_gate.opens), 1) << "no second reader opened the drive";
    EXPECT_EQ(driveList().at(0).smartState, -1);
    EXPECT_EQ(access.unfinishedReaderCount(), 1);

    // Once the earlier reader has ended, the next pass reads the drive again.
    m_gate.release();
    ASSERT_TRUE(m_gate.waitFor([this] { return m_gate.waiting == 0; }));
    QElapsedTimer clock;
    clock.start();
    while (access.unfinishedReaderCount() > 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    access.startSmartReaders();
    ASSERT_TRUE(finished.count() == 3 || finished.wait(10000));
    EXPECT_EQ(m_gate.read(m_gate.opens), 2);
}

TEST_F(ReaderStop, CloseHeaderBeforeTheDriveIsOpenCancelsItOnceOpen)
{
    SMART_thread reader(machine(true).drives, QStringLiteral("/dev/stubborn"), 0, AtaPassThroughMethod, 0);
    reader.start();
    ASSERT_TRUE(m_gate.waitFor([this] { return m_gate.waiting == 1; })) << "the reader is opening the drive";
    reader.closeHeader(); // the watchdog fires while the handle is still being made
    EXPECT_EQ(m_gate.read(m_gate.cancels), 0);
    {
        std::lock_guard<std::mutex> lock(m_gate.mutex);
        m_gate.open = true;
        m_gate.changed.notify_all();
    }
    ASSERT_TRUE(reader.wait(10000));
    EXPECT_EQ(m_gate.read(m_gate.cancels), 1) << "the handle was cancelled as soon as it existed";
    EXPECT_TRUE(reader.hasReported());
    EXPECT_FALSE(reader.readSucceeded());
    reader.closeHeader(); // after the end: the handle is gone, nothing is cancelled
    EXPECT_EQ(m_gate.read(m_gate.cancels), 1);
}
