/*
 * Turns delimited text into a list of column names and rows of text fields. read loads the whole
 * file and passes its bytes to parse, which decodes them, picks the delimiter from the first line
 * and runs a single Parser through the text. The Parser keeps its position, line number and quote
 * state between calls of record, so records come strictly in order. The first non-blank record
 * becomes the columns, and later records must match their count. Any ECsvError ends the whole
 * read, so callers get a complete table or none.
 */
#include "core/platform/csv/CsvTable.h"

#include "core/platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// The delimiter the first line uses most, outside quotes; a comma when it uses none.
QChar detectDelimiter(const QString &text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote flips the flag twice and so changes nothing; in "a;b",c only the comma
        // counts.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char('\t'))
            ++tabs;
    }
    // Semicolons must beat commas but only equal tabs: 2 semicolons, 2 tabs and 1 comma give a
    // semicolon, while 2 semicolons and 2 commas fall through to the comma.
    if (semicolons > commas && semicolons >= tabs)
        return QLatin1Char(';');
    if (tabs > commas && tabs > semicolons)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

class Parser
{
public:
    Parser(const QString &text, QChar delimiter, const QString &fileName)
        : m_text(text), m_delimiter(delimiter), m_fileName(fileName)
    {
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    // The line the next record starts on (from 1).
    int line() const { return m_line; }

    // The next record's fields; an empty list for a blank line.
    QStringList record()
    {
        // A quoted field can carry the record over several lines, so errors name the line it began
        // on.
        const int start = m_line;
        QStringList fields;
        QString field;
        // Tells a record with an empty field from a blank line: a line holding just "" gives one
        // empty field, an empty line gives none, and "a," gives two because the delimiter sets
        // this.
        bool any = false;
        for (;;) {
            if (atEnd()) {
                if (any || !field.isEmpty())
                    fields << field;
                return fields;
            }
            const QChar c = m_text.at(m_at);
            // A quote opens a quoted field only at the field's very start; after a blank or other
            // text it reaches the error below.
            if (c == QLatin1Char('"') && field.isEmpty() && !m_afterQuote) {
                quotedField(field, start);
                any = true;
                continue;
            }
            if (c == m_delimiter) {
                fields << field;
                field.clear();
                any = true;
                m_afterQuote = false;
                ++m_at;
                continue;
            }
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                ++m_at;
                // CR LF is one break, so the line number rises once; a lone CR ends the record
                // too.
                if (c == QLatin1Char('\r') && !atEnd() && m_text.at(m_at) == QLatin1Char('\n'))
                    ++m_at;
                ++m_line;
                m_afterQuote = false;
                if (any || !field.isEmpty())
                    fields << field;
                return fields;
            }
            if (m_afterQuote)
                fail(start, QStringLiteral("text after the closing quote of a field"));
            if (c == QLatin1Char('"'))
                fail(start, QStringLiteral("a quote inside an unquoted field"));
            field += c;
            ++m_at;
        }
    }

    [[noreturn]] void fail(int line, const QString &why) const
    {
        throw ECsvError(QStringLiteral("%1, line %2: %3.").arg(m_fileName).arg(line).arg(why));
    }

private:
    void quotedField(QString &field, int start)
    {
        ++m_at;
        for (;;) {
            if (atEnd())
                fail(start, QStringLiteral("a quoted field is not closed"));
            const QChar c = m_text.at(m_at++);
            // Two quotes stand for one, so "a""b" yields a"b; a single quote closes the field.
            if (c == QLatin1Char('"')) {
                if (!atEnd() && m_text.at(m_at) == QLatin1Char('"')) {
                    field += c;
                    ++m_at;
                    continue;
                }
                m_afterQuote = true;
                return;
            }
            // Breaks stay in the value but still count as lines. For CR LF the CR is passed over
            // here and the LF counted.
            if (c == QLatin1Char('\n'))
                ++m_line;
            else if (c == QLatin1Char('\r') && (atEnd() || m_text.at(m_at) != QLatin1Char('\n')))
                ++m_line;
            field += c;
        }
    }

    // Held by reference: the text must outlive the parser.
    const QString &m_text;
    QChar m_delimiter;
    QString m_fileName;
    qsizetype m_at = 0;
    int m_line = 1;
    // Set by a closing quote and cleared by the next delimiter or line break; in between, further
    // text is an error.
    bool m_afterQuote = false;
};

} // namespace

CsvTable CsvTable::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path);
    return parse(file.readAll(), path);
}

CsvTable CsvTable::parse(const QByteArray &bytes, const QString &path)
{
    const QString text = TextDecoding::decodeUtf8OrWindows1252(bytes);
    const QString fileName = QFileInfo(path).fileName();
    CsvTable table;
    table.Name = QFileInfo(path).completeBaseName();
    Parser parser(text, detectDelimiter(text), fileName);

    // Blank lines before the header give empty lists and keep the loop going.
    while (!parser.atEnd() && table.Columns.isEmpty()) {
        const int line = parser.line();
        table.Columns = parser.record();
        QSet<QString> seen;
        for (qsizetype i = 0; i < table.Columns.size(); ++i) {
            table.Columns[i] = table.Columns[i].trimmed();
            if (table.Columns.at(i).isEmpty())
                parser.fail(line, QStringLiteral("column %1 has no name").arg(i + 1));
            // SQL names are the same in any case.
            const QString folded = table.Columns.at(i).toCaseFolded();
            if (seen.contains(folded))
                parser.fail(line, QStringLiteral("the column name \"%1\" stands twice").arg(table.Columns.at(i)));
            seen.insert(folded);
        }
    }
    if (table.Columns.isEmpty())
        throw ECsvError(QStringLiteral("%1 has no line naming the columns.").arg(fileName));

    while (!parser.atEnd()) {
        const int line = parser.line();
        QStringList fields = parser.record();
        // In a table of one column, an empty value must therefore be written as "" to count as a
        // row.
        if (fields.isEmpty())
            continue;
        if (fields.size() != table.Columns.size())
            parser.fail(line, QStringLiteral("%1 fields where the first line names %2 columns").arg(fields.size()).arg(table.Columns.size()));
        table.Rows << std::move(fields);
    }
    return table;
}
