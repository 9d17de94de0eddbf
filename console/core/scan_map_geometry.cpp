// The scan map's blocks, layout and colours.
#include "console/core/scan_map_geometry.h"

#include <algorithm>

namespace {

// The scan time a never-scanned drive reports once parseScanStatus has shifted its year back.
const QDateTime neverScanned(QDate(1980, 1, 1), QTime(0, 0));

bool startsBefore(const BadRange &a, const BadRange &b)
{
    // Orders by first sector, then last; the same order serves the sort and every lower_bound
    // search.
    return a.first < b.first || (a.first == b.first && a.last < b.last);
}

} // namespace

qint64 scanBlockCount(quint64 sizeBytes)
{
    const quint64 block = static_cast<quint64>(ScanBlockBytes);
    // Rounds up: 104857601 bytes is 2 whole blocks plus 1 byte, so 3 blocks; 0 bytes gives 0.
    return static_cast<qint64>(sizeBytes / block + (sizeBytes % block ? 1 : 0));
}

int scanBlocksPerRow(int viewportWidth)
{
    // 22 pixels of the width are kept free: a 622-pixel viewport gives 600 / 6 = 100 blocks per
    // row; below 28 pixels still 1.
    return std::max(1, (viewportWidth - 22) / ScanSquare);
}

QSize scanMapSize(qint64 blocks, int perRow)
{
    const qint64 rows = (blocks + perRow - 1) / perRow;
    // Rows round up: 250 blocks at 100 per row take 3 rows, so 602 × 20. The height stops at
    // 16777215, the largest widget size Qt accepts.
    return QSize(perRow * ScanSquare + 2, static_cast<int>(std::min<qint64>(rows * ScanSquare + 2, 16777215)));
}

void ScanMapModel::setDisk(const DiskInfo &disk)
{
    // A disk that was never scanned (no scan running, the status time still the 1980 default)
    // shows every block unverified, even though its status names the last sector.
    const bool scanning = disk.scanState == 1;
    const bool scanned = scanning || disk.scanTime != neverScanned;
    // Sector 204800 is block 2. A current block of -1 puts every block past the scan position, so
    // all read as unverified.
    const qint64 current = scanned ? disk.scanCurrentSector / ScanBlockSectors : -1;
    setState(disk.sizeBytes, disk.scanFirstSector, current, scanning, disk.badRanges);
}

void ScanMapModel::setState(
    quint64 sizeBytes, qint64 firstSector, qint64 currentBlock, bool scanning, QVector<BadRange> ranges)
{
    m_blocks = scanBlockCount(sizeBytes);
    // A negative first sector counts as sector 0.
    m_startBlock = std::max<qint64>(0, firstSector) / ScanBlockSectors;
    m_currentBlock = currentBlock;
    m_scanning = scanning;
    // The ranges are a copy taken by value, so sorting never touches the disk's own vector, and
    // already-sorted input is not sorted again.
    if (!std::is_sorted(ranges.cbegin(), ranges.cend(), startsBefore))
        std::sort(ranges.begin(), ranges.end(), startsBefore);
    m_ranges = std::move(ranges);
}

BlockCondition ScanMapModel::condition(qint64 block) const
{
    // Checked first, so the block in progress never shows as bad or verified.
    if (m_scanning && block == m_currentBlock)
        return BlockCurrent;
    // Blocks past the scan position or before its start were not read; with a current block of -1
    // that is every block.
    if (block > m_currentBlock || block < m_startBlock)
        return BlockUnverified;
    const qint64 first = blockFirstSector(block);
    const qint64 last = blockLastSector(block);
    // Ranges that start inside the block, found by search; only they can lie wholly in it.
    auto it = std::lower_bound(m_ranges.cbegin(), m_ranges.cend(), BadRange { first, first }, startsBefore);
    for (; it != m_ranges.cend() && it->first <= last; ++it) {
        // Only a range that ends inside the block marks it bad; one running into the next block
        // does not, nor does a range with last before first.
        if (it->last <= last && it->last >= it->first)
            return BlockBad;
    }
    return BlockVerified;
}

QString ScanMapModel::conditionText(qint64 block) const
{
    switch (condition(block)) {
    case BlockUnverified:
        return QStringLiteral("Unverified block");
    case BlockBad:
        return QStringLiteral("Bad Block");
    case BlockCurrent: {
        // The block in progress reads by its colour-table row underneath.
        ScanMapModel idle = *this;
        idle.m_scanning = false;
        return idle.conditionText(block);
    }
    default:
        return QStringLiteral("Verified block");
    }
}

QString ScanMapModel::toolTip(qint64 block) const
{
    // Block 3 reads "Sectors from 307200 to 409599".
    return QStringLiteral("Block %1 Size 52428800 bytes (50 Mb)\nSectors from %2 to %3\n%4")
        .arg(block)
        .arg(blockFirstSector(block))
        .arg(blockLastSector(block))
        .arg(conditionText(block));
}

QVector<BadRange> ScanMapModel::rangesInBlock(qint64 block) const
{
    QVector<BadRange> inside;
    const qint64 first = blockFirstSector(block);
    const qint64 last = blockLastSector(block);
    auto it = std::lower_bound(m_ranges.cbegin(), m_ranges.cend(), BadRange { first, first }, startsBefore);
    for (; it != m_ranges.cend() && it->first <= last; ++it) {
        // Unlike condition(), this also keeps a range whose last sector is before its first.
        if (it->last <= last)
            inside.append(*it);
    }
    return inside;
}

qint64 ScanMapModel::blockAt(const QPoint &point, int perRow) const
{
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / ScanSquare;
    // Points right of the last column, such as the 2-pixel border, meet no block.
    if (column >= perRow)
        return -1;
    const qint64 block = static_cast<qint64>(point.y() / ScanSquare) * perRow + column;
    // Squares after the last block in a partial last row return -1.
    return block < m_blocks ? block : -1;
}

QVector<QPair<qint64, qint64>> ScanMapModel::blocksIn(const QRect &rect, int perRow) const
{
    QVector<QPair<qint64, qint64>> rows;
    if (rect.isEmpty() || m_blocks == 0)
        return rows;
    // Negative coordinates are clamped to the first row and column.
    const qint64 firstRow = std::max(0, rect.top()) / ScanSquare;
    const qint64 lastRow = std::max(0, rect.bottom()) / ScanSquare;
    const int firstColumn = std::max(0, rect.left()) / ScanSquare;
    const int lastColumn = std::min(perRow - 1, std::max(0, rect.right()) / ScanSquare);
    if (firstColumn > lastColumn)
        return rows;
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        const qint64 first = row * perRow + firstColumn;
        // The last row may be partial. With 250 blocks at 100 per row, row 2 gives 200 to 249 and
        // row 3 would start at 300, past the end, so the loop stops.
        const qint64 last = std::min(row * perRow + lastColumn, m_blocks - 1);
        if (first > last)
            break;
        rows.append({ first, last });
    }
    return rows;
}
