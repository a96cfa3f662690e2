/*
 * Reads and changes single values of an INI file and leaves the content of its other lines as it
 * was. Only the file's name is kept: each call loads and splits the file anew, and locate finds
 * the key for reading and writing alike. writeString replaces or inserts a line in the split copy,
 * joins the lines and puts the result in place through QSaveFile. Section and key names are
 * compared without regard to case, and the first match counts.
 */
#include "core/platform/IniFile.h"

#include "core/platform/Exceptions.h"
#include "core/platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace {

struct Line
{
    QByteArray content; // without its line end
    QByteArray ending;  // "\r\n", "\n" or empty for a last line without one
};

// Joining content and ending of all lines gives the input back byte for byte, which writeString
// relies on. "a=1\r\nb" becomes "a=1" with "\r\n" and "b" with no ending; empty data gives no
// lines.
std::vector<Line> splitLines(const QByteArray &data)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({data.mid(start), QByteArray()});
            break;
        }
        qsizetype end = nl;
        QByteArray ending("\n");
        // On an empty line end equals start, and the byte before it belongs to the previous line
        // or does not exist.
        if (end > start && data.at(end - 1) == '\r') {
            --end;
            ending = QByteArrayLiteral("\r\n");
        }
        lines.push_back({data.mid(start, end - start), ending});
        start = nl + 1;
    }
    return lines;
}

// A file that cannot be opened looks like an empty one, so readers fall back to their defaults.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The section name of a "[name]" line, or nothing.
std::optional<QString> sectionName(const QString &trimmed)
{
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    // A missing bracket is tolerated: "[Mail" sets close to 5, and mid(1, 4) gives "Mail".
    if (close < 0)
        close = trimmed.size();
    return trimmed.mid(1, close - 1).trimmed();
}

struct KeyLine
{
    QString key;
    QString rawValue;
};

std::optional<KeyLine> keyLine(const QString &text)
{
    // The first equals sign divides, so a value may hold more of them: "Sql=a=b" has the key "Sql"
    // and the value "a=b".
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return KeyLine{text.left(eq).trimmed(), text.mid(eq + 1)};
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key lives in the file: the section's range of lines and the key's line.
struct Location
{
    qsizetype sectionLine = -1;
    qsizetype lastContentLine = -1; // last non-blank line of the section
    qsizetype keyLine = -1;
    QString rawValue;
};

Location locate(const std::vector<Line> &lines, const QString &section, const QString &key)
{
    Location loc;
    bool inSection = false;
    for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
        // The decoded text is for comparing and for rawValue only; the line keeps its original
        // bytes, so writing does not convert its neighbours.
        const QString text = TextDecoding::decodeUtf8OrWindows1252(lines[i].content);
        const QString trimmed = text.trimmed();
        if (const auto name = sectionName(trimmed)) {
            if (inSection)
                break; // the first matching section is the one in use
            inSection = sameName(*name, section);
            if (inSection) {
                loc.sectionLine = i;
                loc.lastContentLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not count, so that a new key lands above the gap before the next section.
        if (!trimmed.isEmpty())
            loc.lastContentLine = i;
        if (loc.keyLine < 0) {
            if (const auto kv = keyLine(text); kv && sameName(kv->key, key)) {
                loc.keyLine = i;
                loc.rawValue = kv->rawValue;
            }
        }
    }
    return loc;
}

QString unquote(const QString &value)
{
    // Two characters at least, or a lone quote would pass as its own partner.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString withoutLineBreaks(QString value)
{
    // The pair goes first, so that it becomes one space and not two. A break left in the value
    // would start a new line, which could then read as a key or a section.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName) {}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const std::vector<Line> lines = splitLines(readAll(m_fileName));
    const Location loc = locate(lines, section, key);
    if (loc.keyLine < 0)
        return defaultValue;
    // Trimming comes before unquoting, so spaces inside the quotes survive; the length limit
    // applies to what is left.
    return unquote(loc.rawValue.trimmed()).left(MaxValueLength);
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return locate(splitLines(readAll(m_fileName)), section, key).keyLine >= 0;
}

int IniFile::parseInteger(const QString &text, int defaultValue)
{
    bool ok = false;
    int value = 0;
    // "0x1F" gives 31. Trailing text such as "12px", a bare "0x" and numbers beyond int fail to
    // convert and give the default.
    if (text.size() > 2 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    // The empty default does not convert, so a missing key ends in defaultValue just as an
    // unreadable number does.
    return parseInteger(readString(section, key, QString()), defaultValue);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QFileInfo info(m_fileName);
    // A file without any write permission is read-only for everyone, root included.
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup
                           | QFileDevice::WriteOther;
    if (info.exists() && (!info.isWritable() || !(info.permissions() & writeBits)))
        throw EIniFileException(m_fileName);

    QFile existing(m_fileName);
    QByteArray data;
    if (info.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw EIniFileException(m_fileName);
        data = existing.readAll();
        existing.close();
    }
    std::vector<Line> lines = splitLines(data);

    QByteArray newline("\n");
    // Added lines take the first line ending found in the file; a new file gets "\n".
    for (const Line &l : lines)
        if (!l.ending.isEmpty()) {
            newline = l.ending;
            break;
        }
    const QByteArray keyText = (key + QLatin1Char('=') + withoutLineBreaks(value)).toUtf8();

    const Location loc = locate(lines, section, key);
    if (loc.keyLine >= 0) {
        // Only the content changes, so the line keeps its own ending; the key takes the caller's
        // spelling.
        lines[loc.keyLine].content = keyText;
    } else {
        // Without this the added line would be glued to the last one, as in "b=2[New]".
        if (!lines.empty() && lines.back().ending.isEmpty())
            lines.back().ending = newline;
        if (loc.sectionLine >= 0) {
            lines.insert(lines.begin() + loc.lastContentLine + 1, Line{keyText, newline});
        } else {
            lines.push_back(Line{(QLatin1Char('[') + section + QLatin1Char(']')).toUtf8(), newline});
            lines.push_back(Line{keyText, newline});
        }
    }

    QByteArray out;
    // The 8 covers the most that can be added besides the names: two brackets and three line ends
    // of two bytes.
    out.reserve(data.size() + keyText.size() + section.size() + 8);
    for (const Line &l : lines) {
        out += l.content;
        out += l.ending;
    }

    // A new file replaces the old one only when it is complete. It takes the old one's mode;
    // a first one is the owner's only (the settings hold the SQL and the mail account's name).
    QSaveFile file(m_fileName);
    // The order matters: commit() is the step that replaces the file, so a failure before it
    // leaves the old one untouched.
    if (!file.open(QIODevice::WriteOnly)
        || (!info.exists() && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(out) != out.size() || !file.commit())
        throw EIniFileException(m_fileName);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}
