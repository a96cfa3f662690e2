/*
 * Fills the placeholders of a letter with the recipient's values and checks texts for names that
 * no column provides. PlaceholderValues keeps names and values in two parallel lists, first the
 * fixed names and then the usable columns, and serves them to LetterTemplate by upper-case name.
 * Its expand method takes the parsed template from a small cache. Formatted stamps, column names
 * and parsed templates are cached per thread, so the caches need no locks. The checking functions
 * build the same kind of object with column names alone, so they know the names that filling in
 * knows.
 */
#include "core/letter/Placeholders.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <array>
#include <memory>

namespace {

const QString Mark = QStringLiteral("%%");

} // namespace

// Replaces in a single pass and returns the number of places. Inserted values are not searched
// again, so a value holding the placeholder cannot loop. With "x" for "%%N%%" in "a%%N%%b", at is
// 1 and from becomes 6, which gives "axb".
int ReplacePlaceholder(const QString &value, const QString &placeholder, QString &text)
{
    // An empty placeholder would be found at the same place again and again, and the loop would
    // not end.
    if (placeholder.isEmpty())
        return 0;
    int count = 0;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(placeholder, from); at >= 0; at = text.indexOf(placeholder, from)) {
        if (count == 0)
            out.reserve(text.size() + value.size());
        out += QStringView(text).mid(from, at - from);
        out += value;
        from = at + placeholder.size();
        ++count;
    }
    // Without a match the text is left untouched.
    if (count > 0) {
        out += QStringView(text).mid(from);
        text = out;
    }
    return count;
}

QString PlaceholderTime(const QDateTime &now)
{
    const QLocale locale;
    // The C locale stands for no region, so a fixed 24-hour format is used in its place.
    if (locale.language() == QLocale::C)
        return now.toString(QStringLiteral("HH:mm"));
    return locale.toString(now.time(), locale.timeFormat(QLocale::ShortFormat));
}

QString PlaceholderDate(const QDateTime &now)
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return now.toString(QStringLiteral("dd.MM.yyyy"));
    // A letter names the whole year: "dd.MM.yy" becomes "dd.MM.yyyy".
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The pattern takes exactly two y: a format that already has "yyyy" is left as it is and does
    // not grow to eight.
    format.replace(shortYear, QStringLiteral("yyyy"));
    return locale.toString(now.date(), format);
}

namespace {

// The date and time a letter shows, for the messages of one second: formatting them costs more
// than filling them in. Kept per thread, as the sessions build their messages side by side.
struct StampTexts
{
    qint64 Second = 0;
    int Offset = 0;
    QLocale Locale;
    QString Time;
    QString Date;
    // False until the first filling, and again after an invalid moment.
    bool Valid = false;
};

// The returned reference is to the thread's one entry, which the next call may overwrite, so
// callers should copy what they need at once.
const StampTexts &stampTexts(const QDateTime &now)
{
    thread_local StampTexts texts;
    const qint64 second = now.toSecsSinceEpoch();
    // The same second reads differently in another zone, so the offset is part of the key.
    const int offset = now.offsetFromUtc();
    // The default locale can be changed while the program runs; comparing it renews the texts.
    const QLocale locale;
    if (!texts.Valid || texts.Second != second || texts.Offset != offset || texts.Locale != locale) {
        texts.Time = PlaceholderTime(now);
        texts.Date = PlaceholderDate(now);
        texts.Second = second;
        texts.Offset = offset;
        texts.Locale = locale;
        // An invalid moment is not kept, so its texts cannot be taken for those of a valid one.
        texts.Valid = now.isValid();
    }
    return texts;
}

// The placeholder names of a result's columns, in upper case, each once and none of the fixed
// ones (empty where a column gives none). A run's recipients share their columns: read once per thread.
const QStringList &columnPlaceholders(const QStringList &columnNames, const QStringList &fixedNames)
{
    thread_local QStringList columns;
    thread_local QStringList fixed;
    thread_local QStringList names;
    thread_local bool known = false;
    // known tells the first call from one with empty lists, which would otherwise look the same.
    if (!known || columns != columnNames || fixed != fixedNames) {
        names.clear();
        // Starting with the fixed names lets them win over columns. The columns City, CITY and
        // Name give "CITY", "" and "".
        QStringList taken = fixedNames;
        for (const QString &column : columnNames) {
            const QString name = column.toUpper();
            // A name that contains the mark could never be read between two marks.
            const bool usable = !name.isEmpty() && !name.contains(Mark) && !taken.contains(name);
            // An unusable column keeps an empty place, so that positions still match those of the
            // column values.
            names << (usable ? name : QString());
            if (usable)
                taken << name;
        }
        columns = columnNames;
        fixed = fixedNames;
        known = true;
    }
    return names;
}

} // namespace

PlaceholderValues::PlaceholderValues(const QDateTime &now, const QString &firstname, const QString &lastname,
                                     const QStringList &columnNames, const QStringList &columnValues)
    : m_now(now)
{
    // The order must match that of the values added below; NAME is the last name.
    static const QStringList fixedNames{QStringLiteral("TIME"), QStringLiteral("DATE"), QStringLiteral("FIRSTNAME"),
                                        QStringLiteral("NAME"), TokenName};
    const QStringList &columns = columnPlaceholders(columnNames, fixedNames);
    m_names = fixedNames;
    m_names.reserve(fixedNames.size() + columns.size());
    m_values.reserve(fixedNames.size() + columns.size());
    const StampTexts &stamp = stampTexts(now);
    // The last, empty value is the token's place until setToken fills it.
    m_values << stamp.Time << stamp.Date << firstname << lastname << QString();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Skipped in both lists, which keeps a name and its value at the same index.
        if (columns.at(i).isEmpty())
            continue;
        m_names << columns.at(i);
        // A column without a value is still a known name, just with an empty value. The checks
        // below build on this, as they pass no values.
        m_values << (i < columnValues.size() ? columnValues.at(i) : QString());
    }
}

void PlaceholderValues::setToken(const QString &token)
{
    // The index is always found, as the constructor puts TokenName among the fixed names. Parsed
    // templates hold no values, so a token set later needs no new reading.
    m_values[m_names.indexOf(TokenName)] = token;
}

bool PlaceholderValues::knows(const QString &name) const
{
    return m_names.contains(name.toUpper());
}

// Expects the name in upper case, unlike knows, which converts it. The pointer leads into m_values
// and must not outlive this object; null means no such field, which is not the same as an empty
// value.
const QString *PlaceholderValues::Value(const QString &upperName) const
{
    const qsizetype found = m_names.indexOf(upperName);
    return found < 0 ? nullptr : &m_values.at(found);
}

namespace {

// The texts of a run are the same for every recipient: each is read once, not once per message.
struct ReadTemplate
{
    QString text;
    QStringList names;
    LetterTemplate::Syntax syntax;
    // Shared, so that a caller can go on rendering while the entry is replaced.
    std::shared_ptr<const LetterTemplate> letter;
};

std::shared_ptr<const LetterTemplate> readTemplate(const QString &text, const QStringList &names, LetterTemplate::Syntax syntax)
{
    // Subject, text, HTML part and List-Unsubscribe of one run, per thread.
    thread_local std::array<ReadTemplate, 4> recent;
    thread_local size_t next = 0;
    // The names belong to the key because they decide what counts as a field: the same text can
    // parse differently for other columns. Entries not yet filled have no letter and are passed
    // over.
    for (const ReadTemplate &entry : recent)
        if (entry.letter && entry.syntax == syntax && entry.text == text && entry.names == names)
            return entry.letter;
    // The slots are reused in turn: a fifth different text replaces the first.
    ReadTemplate &entry = recent[next];
    next = (next + 1) % recent.size();
    entry.text = text;
    entry.names = names;
    entry.syntax = syntax;
    // The callback may hold names by reference, since the template asks it during construction and
    // does not keep it.
    entry.letter = std::make_shared<const LetterTemplate>(
        text, [&names](const QString &name) { return names.contains(name); }, syntax);
    return entry.letter;
}

} // namespace

QString PlaceholderValues::expand(const QString &text, const Encoder &encode, LetterTemplate::Syntax syntax) const
{
    // Text without a mark has nothing to fill in, so it neither needs parsing nor takes up a slot
    // of the cache.
    if (!text.contains(Mark))
        return text;
    return readTemplate(text, m_names, syntax)->Render(*this, encode);
}

QStringList TemplateProblems(const QString &subject, const QString &mailText, const QStringList &columnNames,
                             bool withUnknownNames)
{
    // The names alone matter here, so an invalid moment and empty recipient names will do.
    const PlaceholderValues known(QDateTime(), QString(), QString(), columnNames);
    const LetterTemplate::Known knows = [&known](const QString &name) { return known.knows(name); };
    QStringList problems;
    // where supplies the prefix, as a subject has no line worth naming while the mail text does.
    const auto add = [&](const QString &text, const auto &where) {
        const LetterTemplate letter(text, knows);
        for (const LetterTemplate::Problem &problem : letter.Problems())
            if (withUnknownNames || !problem.UnknownName)
                problems << where(problem) + problem.Text;
    };
    add(subject, [](const LetterTemplate::Problem &) { return QCoreApplication::translate("Placeholders", "Subject: "); });
    add(mailText, [](const LetterTemplate::Problem &problem) { return QCoreApplication::translate("Placeholders", "Line %1: ").arg(problem.Line); });
    return problems;
}

// Lists each unknown placeholder once, in its first spelling: after "%%Foo%%" a later "%%FOO%%" is
// left out. Unknown names in conditions or with a fallback do not appear, as they do not carry
// UnknownName.
QStringList UnknownPlaceholders(const QStringList &texts, const QStringList &columnNames)
{
    const PlaceholderValues known(QDateTime(), QString(), QString(), columnNames);
    const LetterTemplate::Known knows = [&known](const QString &name) { return known.knows(name); };
    QStringList unknown;
    for (const QString &text : texts) {
        const LetterTemplate letter(text, knows);
        for (const LetterTemplate::Problem &problem : letter.Problems())
            if (problem.UnknownName && !unknown.contains(problem.Written, Qt::CaseInsensitive))
                unknown << problem.Written;
    }
    return unknown;
}

QStringList ColumnPlaceholders(const QStringList &columnNames)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    static const QStringList fixed{QStringLiteral("NAME"), QStringLiteral("FIRSTNAME"), QStringLiteral("DATE"),
                                   QStringLiteral("TIME")};
    QStringList placeholders;
    for (const QString &column : columnNames) {
        const QString upper = column.toUpper();
        const QString placeholder = Mark + upper + Mark;
        // Stricter than filling in: City gives "%%CITY%%", while "First Name" is left out for its
        // blank and Name because it is a fixed name.
        if (name.match(column).hasMatch() && !fixed.contains(upper) && !placeholders.contains(placeholder))
            placeholders << placeholder;
    }
    return placeholders;
}

// Two names read "%%A%%, %%B%% match no column ...", one takes the singular. The list should not
// be empty, or the sentence would lack its subject.
QString UnknownPlaceholderWarning(const QStringList &placeholders)
{
    return placeholders.join(QStringLiteral(", "))
           + (placeholders.size() == 1 ? QCoreApplication::translate("Placeholders", " matches no column of the result. Send anyway?")
                                       : QCoreApplication::translate("Placeholders", " match no column of the result. Send anyway?"));
}

QString PersonalisedText(QString text, const QString &firstname, const QString &lastname)
{
    // One reading of the clock, so that time and date belong together even at midnight.
    return PersonalisedText(std::move(text), firstname, lastname, QDateTime::currentDateTime());
}

QString PersonalisedText(QString text, const QString &firstname, const QString &lastname, const QDateTime &now)
{
    // Uses the same reader as whole letters, so fallbacks, conditions and date formats work here
    // too.
    return PlaceholderValues(now, firstname, lastname).expand(text);
}
