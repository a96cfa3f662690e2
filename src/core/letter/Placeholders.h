#pragma once

#include "core/letter/LetterTemplate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Replaces every exact, case-sensitive occurrence of placeholder in text by value and
// returns the number of replacements. The search resumes behind each inserted value,
// so a value is never searched again.
int ReplacePlaceholder(const QString &value, const QString &placeholder, QString &text);

// The values a mail text's placeholders stand for: %%TIME%%, %%DATE%%, %%FIRSTNAME%% and
// %%NAME%% as always, then %%COLUMN%% for every column of the recipient's row. Names are
// matched without regard to case; the four fixed names win over a column of the same name.
// The texts are letter templates (LetterTemplate): fallbacks, conditions and date formats.
class PlaceholderValues : public TemplateValues
{
public:
    // Turns a value into the form it takes in the text (e.g. percent-encoded in a URL).
    using Encoder = std::function<QString(const QString &value)>;

    PlaceholderValues(const QDateTime &now, const QString &firstname, const QString &lastname,
                      const QStringList &columnNames = {}, const QStringList &columnValues = {});

    // %%TOKEN%%: the recipient's token in the mailing (empty until set); a fixed name as well.
    void setToken(const QString &token);

    // True when %%name%% has a value.
    bool knows(const QString &name) const;
    // The text with every known placeholder replaced in one pass from the left: an inserted
    // value is never searched again, so a value holding "%%...%%" arrives as it is.
    // Unknown placeholders stay as they are.
    QString expand(const QString &text, const Encoder &encode = {},
                   LetterTemplate::Syntax syntax = LetterTemplate::Syntax::Text) const;

    // The names with values (upper case), in the order they are searched.
    const QStringList &Names() const { return m_names; }
    const QString *Value(const QString &upperName) const override;
    QDateTime Now() const override { return m_now; }

private:
    inline static const QString TokenName = QStringLiteral("TOKEN");
    QDateTime m_now;
    // Upper-case names and their values; a handful of entries, searched in order.
    QStringList m_names;
    QStringList m_values;
};

// The placeholders of the texts that name no column and none of the four fixed names, each once,
// in the order they first appear ("%%FOO%%"). Only letters, digits and '_' count as a name, so
// "50%% off, 20%%" is no placeholder.
QStringList UnknownPlaceholders(const QStringList &texts, const QStringList &columnNames);
// "%%FOO%% matches no column of the result. Send anyway?" (the names joined when there are more).
QString UnknownPlaceholderWarning(const QStringList &placeholders);

// The placeholders of the columns of a result, "%%COLUMN%%" in upper case, in the columns'
// order and each once: not for a name that cannot stand in a placeholder (only letters, digits
// and '_') nor for one of the four fixed names, which win over a column of that name.
QStringList ColumnPlaceholders(const QStringList &columnNames);

// The mail text of one recipient: %%TIME%%, %%DATE%%, %%FIRSTNAME%%, %%NAME%% replaced,
// the time and the date from one reading of the clock.
QString PersonalisedText(QString text, const QString &firstname, const QString &lastname);
// The same at the given moment.
QString PersonalisedText(QString text, const QString &firstname, const QString &lastname, const QDateTime &now);

// The faults of a mailing's texts before it starts, each "Subject: ..." or "Line n: ..." (of the
// mail text). withUnknownNames: also plain %%NAME%% placeholders of no column, which a text may
// mean literally (the window asks about those apart).
QStringList TemplateProblems(const QString &subject, const QString &mailText, const QStringList &columnNames,
                             bool withUnknownNames);

// The time and the date as %%TIME%% and %%DATE%% show them: in the short formats of the locale
// (QLocale()), with the year in four digits; "HH:mm" and "dd.MM.yyyy" under the C locale.
QString PlaceholderTime(const QDateTime &now);
QString PlaceholderDate(const QDateTime &now);
