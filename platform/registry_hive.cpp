// Parsing and formatting of the hive text; no file access here.
#include "platform/registry_hive.h"

namespace {

// Key paths and value names both go through this comparison, so "Software\App" and "SOFTWARE\app"
// name the same key.
bool samePath(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Escapes backslash and double quote so readQuoted stops at the real closing quote, and CR and LF
// so a value never spans lines, since parse splits the text on LF; for example a"b is written as
// "a\"b".
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted string starting at `pos` (on the opening quote); leaves `pos` after the closing quote.
bool readQuoted(const QString &line, int &pos, QString &out)
{
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
        return false;
    out.clear();
    for (int i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the string unclosed.
        if (++i >= line.size())
            return false;
        const QChar escaped = line.at(i);
        if (escaped == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (escaped == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else
            out += escaped; // \\, \" and any other escaped character stand for themselves
    }
    // Reaching the end of the line without a closing quote fails and leaves pos where it was,
    // because pos is only moved on success.
    return false;
}

void skipSpaces(const QString &line, int &pos)
{
    while (pos < line.size() && line.at(pos).isSpace())
        ++pos;
}

// Rejecting empty and over-long digit runs keeps dword to at most 8 hex digits and qword to 16, so
// each fits its width; toULongLong then rejects any non-hex character.
bool readHexNumber(const QString &digits, int maxDigits, quint64 &value)
{
    if (digits.isEmpty() || digits.size() > maxDigits)
        return false;
    bool ok = false;
    value = digits.toULongLong(&ok, 16);
    return ok;
}

// The type is chosen by the prefix after '=', matched without regard to case; on failure value may
// already hold a type, but parse drops such a value.
bool readData(const QString &line, int pos, RegistryValue &value)
{
    const QString data = line.mid(pos).trimmed();
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        value.type = RegistryValueType::Dword;
        return readHexNumber(data.mid(6), 8, value.number);
    }
    if (data.startsWith(QLatin1String("qword:"), Qt::CaseInsensitive)) {
        value.type = RegistryValueType::Qword;
        return readHexNumber(data.mid(6), 16, value.number);
    }
    if (data.startsWith(QLatin1Char('"'))) {
        value.type = RegistryValueType::String;
        int at = 0;
        // The closing quote must end the trimmed data, so any text after the string makes the line
        // fail.
        return readQuoted(data, at, value.text) && at == data.size();
    }
    if (data.startsWith(QLatin1String("multi:"), Qt::CaseInsensitive)) {
        value.type = RegistryValueType::MultiString;
        // Items are quoted strings separated by commas with optional spaces; "multi:" alone gives
        // an empty list, and multi:"a", "b" gives a and b.
        int at = 6;
        skipSpaces(data, at);
        while (at < data.size()) {
            QString item;
            if (!readQuoted(data, at, item))
                return false;
            value.texts.append(item);
            skipSpaces(data, at);
            if (at == data.size())
                break;
            if (data.at(at) != QLatin1Char(','))
                return false;
            ++at;
            skipSpaces(data, at);
        }
        return true;
    }
    return false;
}

bool readValueLine(const QString &line, RegistryValue &value)
{
    int pos = 0;
    // A line starting with @ leaves the name empty, which is the name formatValue writes back as
    // @.
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1; // the key's unnamed value
    } else if (!readQuoted(line, pos, value.name)) {
        return false;
    }
    skipSpaces(line, pos);
    if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
        return false;
    return readData(line, pos + 1, value);
}

// Produces the form readValueLine accepts, so formatting and then parsing gives back the same
// value.
QString formatValue(const RegistryValue &value)
{
    QString out = value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name);
    out += QLatin1Char('=');
    switch (value.type) {
    case RegistryValueType::Dword:
        // Masking keeps the low 32 bits of number, padded to 8 digits: 26 becomes dword:0000001a.
        out += QStringLiteral("dword:%1").arg(value.number & 0xFFFFFFFFu, 8, 16, QLatin1Char('0'));
        break;
    case RegistryValueType::Qword:
        out += QStringLiteral("qword:%1").arg(value.number, 16, 16, QLatin1Char('0'));
        break;
    case RegistryValueType::String:
        out += quoted(value.text);
        break;
    case RegistryValueType::MultiString: {
        QStringList items;
        for (const QString &item : value.texts)
            items.append(quoted(item));
        out += QLatin1String("multi:") + items.join(QLatin1Char(','));
        break;
    }
    }
    return out;
}

} // namespace

// Each factory fills only the field its type uses; the others keep their defaults.
RegistryValue RegistryValue::dword(const QString &name, quint32 value)
{
    RegistryValue v;
    v.name = name;
    v.type = RegistryValueType::Dword;
    v.number = value;
    return v;
}

RegistryValue RegistryValue::qword(const QString &name, quint64 value)
{
    RegistryValue v;
    v.name = name;
    v.type = RegistryValueType::Qword;
    v.number = value;
    return v;
}

RegistryValue RegistryValue::string(const QString &name, const QString &value)
{
    RegistryValue v;
    v.name = name;
    v.type = RegistryValueType::String;
    v.text = value;
    return v;
}

RegistryValue RegistryValue::multiString(const QString &name, const QStringList &value)
{
    RegistryValue v;
    v.name = name;
    v.type = RegistryValueType::MultiString;
    v.texts = value;
    return v;
}

// Only backslashes at the two ends are stripped, so "\Software\App\" becomes "Software\App", inner
// doubled backslashes stay, and a path made only of backslashes becomes empty.
QString RegistryHive::normalizedKeyPath(const QString &path)
{
    int first = 0;
    int last = path.size();
    while (first < last && path.at(first) == QLatin1Char('\\'))
        ++first;
    while (last > first && path.at(last - 1) == QLatin1Char('\\'))
        --last;
    return path.mid(first, last - first);
}

RegistryHive RegistryHive::parse(const QString &text)
{
    RegistryHive hive;
    QString currentKey;
    bool inKey = false; // values before the first section belong to no key
    // A byte-order mark left by an editor would hide the first section.
    const QStringList lines = (text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text).split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // ensureKey merges a repeated section into the first one with the same path; the path
            // is copied at once because the returned reference lasts only until m_keys next grows.
            currentKey = hive.ensureKey(line.mid(1, line.size() - 2)).path;
            inKey = true;
            continue;
        }
        RegistryValue value;
        // Lines that do not parse are dropped, and a repeated value name replaces the earlier
        // value.
        if (inKey && readValueLine(line, value))
            hive.setValue(currentKey, value);
    }
    return hive;
}

// Keys come out in vector order, separated by a blank line; an empty hive gives an empty string,
// and a key with no values still gets its header.
QString RegistryHive::format() const
{
    QString out;
    for (const RegistryHiveKey &key : m_keys) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        out += QLatin1Char('[') + key.path + QLatin1String("]\n");
        for (const RegistryValue &value : key.values)
            out += formatValue(value) + QLatin1Char('\n');
    }
    return out;
}

// The returned pointer points into m_keys and lasts only until the next call that adds or removes
// a key.
const RegistryHiveKey *RegistryHive::findKey(const QString &path) const
{
    const QString wanted = normalizedKeyPath(path);
    for (const RegistryHiveKey &key : m_keys)
        if (samePath(key.path, wanted))
            return &key;
    return nullptr;
}

RegistryHiveKey &RegistryHive::ensureKey(const QString &path)
{
    const QString wanted = normalizedKeyPath(path);
    for (RegistryHiveKey &key : m_keys)
        if (samePath(key.path, wanted))
            return key;
    // Keys are added only here, so no two keys share a path and each lookup can stop at the first
    // match.
    m_keys.append(RegistryHiveKey { wanted, {} });
    return m_keys.last();
}

bool RegistryHive::removeKey(const QString &path)
{
    const QString wanted = normalizedKeyPath(path);
    for (int i = 0; i < m_keys.size(); ++i) {
        if (samePath(m_keys.at(i).path, wanted)) {
            m_keys.remove(i);
            return true;
        }
    }
    return false;
}

const RegistryValue *RegistryHive::findValue(const QString &keyPath, const QString &name) const
{
    const RegistryHiveKey *key = findKey(keyPath);
    if (!key)
        return nullptr;
    for (const RegistryValue &value : key->values)
        if (samePath(value.name, name))
            return &value;
    return nullptr;
}

void RegistryHive::setValue(const QString &keyPath, const RegistryValue &value)
{
    RegistryHiveKey &key = ensureKey(keyPath);
    for (RegistryValue &existing : key.values) {
        // The first spelling of the name is kept while type and data are replaced, so writing
        // "COUNT" over "Count" leaves the file saying "Count".
        if (samePath(existing.name, value.name)) {
            const QString keptName = existing.name;
            existing = value;
            existing.name = keptName;
            return;
        }
    }
    key.values.append(value);
}

bool RegistryHive::removeValue(const QString &keyPath, const QString &name)
{
    // A key whose last value is removed stays as an empty section; only removeKey drops it.
    for (RegistryHiveKey &key : m_keys) {
        if (!samePath(key.path, normalizedKeyPath(keyPath)))
            continue;
        for (int i = 0; i < key.values.size(); ++i) {
            if (samePath(key.values.at(i).name, name)) {
                key.values.remove(i);
                return true;
            }
        }
    }
    return false;
}
