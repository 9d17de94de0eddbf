// Parses mountinfo lines: "id parent major:minor root mountpoint options [optional...] - type source super".
#include "platform/linux_mountinfo.h"

#include <QList>

namespace {
bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}
QString pathField(const QByteArray &field)
{
    return QString::fromUtf8(unescapeMountField(field));
}
} // namespace

QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // An escape needs a backslash and three octal digits; i + 3 < size ensures all three
        // exist, and anything shorter is copied literally.
        if (field.at(i) == '\\' && i + 3 < field.size() && isOctal(field.at(i + 1)) && isOctal(field.at(i + 2))
            && isOctal(field.at(i + 3))) {
            // The digits give the byte value: "\040" is 4*64 + 0*8 + 0 = 32, a space.
            out.append(char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3) | (field.at(i + 3) - '0')));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return out;
}

QVector<MountEntry> parseMountInfo(const QByteArray &text)
{
    QVector<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The optional fields end at a lone "-", after which come type, source and options.
        const int dash = fields.indexOf(QByteArray("-"), 6);
        // The dash search starts at index 6 because six fixed fields come first; an empty last
        // line, or a line without a dash followed by two fields, is skipped.
        if (fields.size() < 6 || dash < 0 || dash + 2 >= fields.size())
            continue;
        MountEntry entry;
        entry.majorMinor = QString::fromLatin1(fields.at(2));
        entry.root = pathField(fields.at(3));
        entry.mountPoint = pathField(fields.at(4));
        entry.fileSystem = pathField(fields.at(dash + 1));
        entry.source = pathField(fields.at(dash + 2));
        entries << entry;
    }
    return entries;
}
