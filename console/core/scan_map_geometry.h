// The scan map: 50 MB blocks of a disk, their layout in rows of 6-pixel squares, and the
// colour of each block from the scan's start, position and sorted bad ranges.
#pragma once

#include "console/core/host_record.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

const qint64 ScanBlockBytes = 52428800; // 50 MB
const qint64 ScanBlockSectors = 102400; // of 512 bytes
const int ScanSquare = 6; // pixels per block, outline included

enum BlockCondition { BlockUnverified, BlockVerified, BlockBad, BlockCurrent };

// Number of blocks of a disk: one more for a partial last block.
qint64 scanBlockCount(quint64 sizeBytes);
// Blocks per row for a scroll-area viewport `viewportWidth` wide (at least 1).
int scanBlocksPerRow(int viewportWidth);
// The map widget's size: rows × 6 + 2 high, blocks-per-row × 6 + 2 wide.
QSize scanMapSize(qint64 blocks, int perRow);

// What the map shows of one disk.
class ScanMapModel {
public:
    // Takes the disk's size, scan position and bad ranges (sorted here once).
    void setDisk(const DiskInfo &disk);
    // For tests and benchmarks: the parts without a DiskInfo.
    void setState(quint64 sizeBytes, qint64 firstSector, qint64 currentBlock, bool scanning, QVector<BadRange> ranges);

    qint64 blockCount() const { return m_blocks; }
    qint64 startBlock() const { return m_startBlock; }
    qint64 currentBlock() const { return m_currentBlock; }
    bool scanning() const { return m_scanning; }
    const QVector<BadRange> &badRanges() const { return m_ranges; }

    // The condition of block i by the colour table (the current block while scanning is
    // BlockCurrent); a binary search over the bad ranges.
    BlockCondition condition(qint64 block) const;
    // The condition as the tooltip and details name it (the current block counts by the table).
    QString conditionText(qint64 block) const;
    QString toolTip(qint64 block) const;
    // The bad ranges wholly inside block i.
    QVector<BadRange> rangesInBlock(qint64 block) const;

    // The block under a point of the map, or -1.
    qint64 blockAt(const QPoint &point, int perRow) const;
    // The blocks whose squares meet `rect`, as [first, last] of each row touched.
    QVector<QPair<qint64, qint64>> blocksIn(const QRect &rect, int perRow) const;

private:
    qint64 m_blocks = 0;
    qint64 m_startBlock = 0;
    qint64 m_currentBlock = -1;
    bool m_scanning = false;
    QVector<BadRange> m_ranges; // sorted by first sector
};

// The first and last sector of block i.
inline qint64 blockFirstSector(qint64 block)
{
    return block * ScanBlockSectors;
}
inline qint64 blockLastSector(qint64 block)
{
    return block * ScanBlockSectors + ScanBlockSectors - 1;
}
