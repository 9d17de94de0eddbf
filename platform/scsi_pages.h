// SCSI commands that identify a disk and report its health without ATA: the unit serial
// number page of INQUIRY and the temperature and informational-exceptions log pages.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

using ScsiCdb6 = std::array<quint8, 6>;
using ScsiCdb10 = std::array<quint8, 10>;

constexpr quint8 UnitSerialNumberPage = 0x80;
constexpr quint8 TemperatureLogPage = 0x0D;
constexpr quint8 InformationalExceptionsLogPage = 0x2F;

// INQUIRY of a vital product data page, allocating `length` bytes.
ScsiCdb6 inquiryVpdCdb(quint8 page, quint16 length);
// LOG SENSE of the current cumulative values of a page, from its first parameter.
ScsiCdb10 logSenseCdb(quint8 page, quint16 length);

// The serial number of a unit serial number page, without padding; empty when the page is
// not that page or is cut short.
QString unitSerialFromVpdPage(const QByteArray &page);

// Fills the 512-byte `block` from the temperature page and the informational-exceptions page
// (either may be empty): the current temperature as attribute 194. Answers -1 when neither
// page is usable, else the prediction flag: 1 when an informational exception is reported.
int scsiLogPagesToSmartBlock(const QByteArray &temperaturePage, const QByteArray &exceptionsPage, quint8 *block);
