// SCSI INQUIRY and LOG SENSE commands and the pages they answer.
#include "platform/scsi_pages.h"

#include "platform/smart_data_block.h"

namespace {

constexpr quint8 InquiryOpcode = 0x12;
constexpr quint8 LogSenseOpcode = 0x4D;
constexpr quint8 CurrentCumulativeValues = 0x40;
constexpr int TemperatureUnknown = 0xFF;

// Walks the parameters of a log page and returns the body of `code`, or an empty array.
QByteArray logParameter(const QByteArray &page, quint8 pageCode, quint16 code)
{
    if (page.size() < 4 || (quint8(page[0]) & 0x3F) != pageCode)
        return {};
    const int end = qMin(page.size(), 4 + ((quint8(page[2]) << 8) | quint8(page[3])));
    int at = 4;
    while (at + 4 <= end) {
        const quint16 parameter = quint16((quint8(page[at]) << 8) | quint8(page[at + 1]));
        const int length = quint8(page[at + 3]);
        if (at + 4 + length > end)
            return {};
        if (parameter == code)
            return page.mid(at + 4, length);
        at += 4 + length;
    }
    return {};
}

} // namespace

ScsiCdb6 inquiryVpdCdb(quint8 page, quint16 length)
{
    return { InquiryOpcode, 0x01, page, quint8(length >> 8), quint8(length & 0xFF), 0x00 };
}

ScsiCdb10 logSenseCdb(quint8 page, quint16 length)
{
    return { LogSenseOpcode, 0x00, quint8(CurrentCumulativeValues | (page & 0x3F)), 0x00, 0x00, 0x00, 0x00,
        quint8(length >> 8), quint8(length & 0xFF), 0x00 };
}

QString unitSerialFromVpdPage(const QByteArray &page)
{
    if (page.size() < 4 || quint8(page[1]) != UnitSerialNumberPage)
        return {};
    const int length = (quint8(page[2]) << 8) | quint8(page[3]);
    if (page.size() < 4 + length)
        return {};
    QByteArray serial = page.mid(4, length);
    const int nul = serial.indexOf('\0');
    if (nul >= 0)
        serial.truncate(nul);
    return QString::fromLatin1(serial).trimmed();
}

int scsiLogPagesToSmartBlock(const QByteArray &temperaturePage, const QByteArray &exceptionsPage, quint8 *block)
{
    // Temperature page, parameter 0: reserved byte, then the temperature in degrees Celsius.
    const QByteArray temperature = logParameter(temperaturePage, TemperatureLogPage, 0x0000);
    // Informational exceptions, parameter 0: additional sense code and qualifier of the
    // exception (0 when none), then the most recent temperature.
    const QByteArray exceptions = logParameter(exceptionsPage, InformationalExceptionsLogPage, 0x0000);
    if (temperature.size() < 2 && exceptions.size() < 2)
        return -1;

    int celsius = TemperatureUnknown;
    if (temperature.size() >= 2)
        celsius = quint8(temperature[1]);
    if (celsius == TemperatureUnknown && exceptions.size() >= 3)
        celsius = quint8(exceptions[2]);

    SmartDataBlockWriter writer(block);
    if (celsius != TemperatureUnknown)
        writer.addAttribute(194, AdvisoryGaugeFlags, 100, 100, temperatureRawValue(celsius));
    writer.finish();
    return exceptions.size() >= 2 && quint8(exceptions[0]) != 0 ? 1 : 0;
}
