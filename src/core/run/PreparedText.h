#pragma once

#include "core/letter/LetterTemplate.h"
#include "core/mail/EncodedText.h"

#include <QStringList>

#include <optional>
#include <vector>

class PlaceholderValues;

// A run's mail text prepared once: its template read, and every whole line of the template's
// own text encoded ahead in each form a text part can take. A recipient's text part is then
// the values filled in between those lines, only the lines that hold a value encoded anew:
// the same bytes as the MIME writer makes of the whole filled-in text.
class PreparedText
{
public:
    // sample: the values of one of the run's recipients, whose names the others share. An HTML
    // part is read as HTML (see LetterTemplate::Syntax).
    PreparedText(const QString &text, const PlaceholderValues &sample,
                 LetterTemplate::Syntax syntax = LetterTemplate::Syntax::Text);
    ~PreparedText();

    // The text part for these values in the wanted character set; none where the writer must
    // have the lines (an empty text, values of other names than the sample's, a line too long
    // to encode).
    std::optional<EncodedText> Fill(const PlaceholderValues &values, BodyCharset wanted) const;
    // The HTML part's finished mail lines (quoted-printable of UTF-8, as the MIME writer makes
    // them of the filled-in HTML), each value turned into HTML by encode; none where the writer
    // must have the text (an empty one, one ending in a lone CR, other names, a line too long).
    std::optional<QByteArray> FillHtml(const PlaceholderValues &values, const LetterTemplate::Encoder &encode) const;

    struct Own;
    struct Filling;

private:
    QStringList m_names;
    LetterTemplate m_template;
    std::vector<Own> m_own;
};
