#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What a letter's fields stand for: a value by (upper-case) name and the moment of the letter.
class TemplateValues
{
public:
    virtual ~TemplateValues() = default;
    // The value of the field, or null when no field has this name.
    virtual const QString *Value(const QString &upperName) const = 0;
    virtual QDateTime Now() const = 0;
};

// A mail text, subject or HTML part with its fields and conditions:
//   %%COLUMN%%                  the value
//   %%COLUMN|fallback%%         the value, or the fallback when it is empty (or blank)
//   %%IF COLUMN%% a %%ELSE%% b %%ENDIF%%      a when the value is not empty, else b
//   %%IF COLUMN = value%% ...   a when the value equals value, without regard to case
//   %%DATE:yyyy-MM-dd%%, %%TIME:HH.mm%%       the moment in a Qt date or time format
// Names and keywords are matched without regard to case; blocks nest. A value is inserted as it
// is and never read as template text. Text between marks that is none of the above stays as it
// stands ("50%% off, 20%%").
class LetterTemplate
{
public:
    // The form of the text: in HTML the directives' own words may carry entities (&amp;, &nbsp;).
    enum class Syntax { Text, Html };
    // Turns a value into the form it takes in the text (HTML-escaped, percent-encoded, ...).
    using Encoder = std::function<QString(const QString &value)>;
    // True when a field of this (upper-case) name exists.
    using Known = std::function<bool(const QString &upperName)>;

    // One fault of the text, on the line where it stands (from 1).
    struct Problem
    {
        int Line = 0;
        QString Text;
        // A plain %%NAME%% of no field: the text may mean it literally. Every other problem
        // leaves the letter without a sure meaning.
        bool UnknownName = false;
        // That placeholder as it is written ("%%Foo%%").
        QString Written;
    };

    LetterTemplate(const QString &text, const Known &known, Syntax syntax = Syntax::Text);
    ~LetterTemplate();
    LetterTemplate(LetterTemplate &&) noexcept;
    LetterTemplate &operator=(LetterTemplate &&) noexcept;

    // Open or stray blocks and names of no field, in the order they stand.
    const QList<Problem> &Problems() const { return m_problems; }
    // The text for these values. A faulty text still renders: an open block runs to the end,
    // a stray %%ELSE%% or %%ENDIF%% is dropped, an unknown name stays as written.
    QString Render(const TemplateValues &values, const Encoder &encode = {}) const;

    // Takes a rendering piece by piece, in order: the template's own text (numbered as
    // OwnTexts lists it) and what the values put in (values, fallbacks, dates).
    class Pieces
    {
    public:
        virtual ~Pieces() = default;
        virtual void Own(int index) = 0;
        virtual void Filled(const QString &text) = 0;
    };
    // The same rendering as Render, handed to pieces.
    void Render(const TemplateValues &values, const Encoder &encode, Pieces &pieces) const;
    // The template's own texts, each once: what a rendering may take over as it stands.
    const QStringList &OwnTexts() const { return m_ownTexts; }

    struct Node;

private:
    std::vector<Node> m_nodes;
    QList<Problem> m_problems;
    QStringList m_ownTexts;
    // The text's length: room for a rendering, so that it grows in one step, not per piece.
    qsizetype m_size = 0;
};
