#include "core/run/PreparedText.h"

#include "core/letter/Placeholders.h"
#include "core/platform/Exceptions.h"

namespace {

// The forms a text part's lines take: 7bit, quoted-printable of Latin-1, of UTF-8.
constexpr int Forms = 3;

int formOf(const EncodedText &text)
{
    return !text.QuotedPrintable ? 0 : text.Latin1 ? 1 : 2;
}

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The end of the line break at i: CR LF is one break.
qsizetype breakEnd(QStringView text, qsizetype i)
{
    return text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n' ? i + 2 : i + 1;
}

constexpr qsizetype LongLine = 256;

} // namespace

// One of the template's own texts, cut where its line breaks are: the characters before the
// first break end the line under way; the whole lines after it are ready in every form; the
// characters after the last break begin the next line.
struct PreparedText::Own
{
    QString Text;
    TextScan Scan;
    bool HasBreak = false;
    qsizetype HeadEnd = 0;
    qsizetype TailBegin = 0;
    // A lone CR at the end: a LF that follows in the next piece belongs to it.
    bool EndsInCr = false;
    QByteArray Lines[Forms];
    bool Ready[Forms] = {};

    explicit Own(const QString &text) : Text(text)
    {
        const QStringView view(text);
        std::vector<std::pair<qsizetype, qsizetype>> lines;
        qsizetype start = 0;
        for (qsizetype i = 0; i < view.size();) {
            if (!isBreak(view.at(i))) {
                ++i;
                continue;
            }
            const QStringView line = view.mid(start, i - start);
            Scan.Add(line);
            if (!HasBreak) {
                HasBreak = true;
                HeadEnd = i;
            } else {
                lines.emplace_back(start, i - start);
                Scan.LongLines |= line.size() >= LongLine;
            }
            i = breakEnd(view, i);
            start = i;
        }
        Scan.Add(view.mid(start));
        TailBegin = HasBreak ? start : 0;
        EndsInCr = text.endsWith(u'\r');
        for (int form = 0; form < Forms; ++form) {
            // A form the text cannot take is never asked for: 7bit with characters beyond
            // printable ASCII, Latin-1 with characters beyond it.
            if ((form == 0 && Scan.Controls) || (form == 1 && !Scan.Latin1))
                continue;
            EncodedText encoded;
            encoded.QuotedPrintable = form > 0;
            encoded.Latin1 = form < 2;
            try {
                for (const auto &[at, size] : lines)
                    encoded.AppendLine(view.mid(at, size));
            } catch (const Exception &) {
                continue; // a line too long: the writer reports it
            }
            Lines[form] = encoded.Bytes;
            Ready[form] = true;
        }
    }
};

// One filling: the pieces in order, then the text part made of them.
struct PreparedText::Filling : LetterTemplate::Pieces
{
    struct Piece
    {
        int Own;
        QString Filled;
    };

    explicit Filling(const std::vector<PreparedText::Own> &own) : OwnTexts(own) { Pieces.reserve(4 * own.size() + 8); }

    void Own(int index) override
    {
        Pieces.push_back({index, QString()});
        const QString &text = OwnTexts.at(size_t(index)).Text;
        Size += text.size();
        Last = text.back();
    }
    void Filled(const QString &text) override
    {
        if (text.isEmpty())
            return;
        Pieces.push_back({-1, text});
        Size += text.size();
        Last = text.back();
    }

    // What the whole text asks of its part: the characters and the length of every line.
    TextScan Scan() const
    {
        TextScan scan;
        qsizetype line = 0;
        bool pendingCr = false;
        for (const Piece &piece : Pieces) {
            if (piece.Own >= 0) {
                const PreparedText::Own &own = OwnTexts.at(size_t(piece.Own));
                scan.Add(own.Scan);
                if (!own.HasBreak) {
                    line += own.Text.size();
                    pendingCr = false;
                    continue;
                }
                if (!(pendingCr && own.Text.startsWith(u'\n')))
                    scan.LongLines |= line + own.HeadEnd >= LongLine;
                line = own.Text.size() - own.TailBegin;
                pendingCr = own.EndsInCr;
                continue;
            }
            WalkFilled(piece.Filled, pendingCr, [&](QStringView chars) {
                scan.Add(chars);
                line += chars.size();
            }, [&] {
                scan.LongLines |= line >= LongLine;
                line = 0;
            });
        }
        scan.LongLines |= line >= LongLine;
        return scan;
    }

    // Fills text's bytes; false where a piece of the template has no lines in its form. The
    // lines made here wait in pending, each with its CR LF, and are encoded together as the
    // template's next ready lines come or the text ends.
    bool Write(EncodedText &text) const
    {
        const int form = formOf(text);
        QString pending;
        pending.reserve(Size + 2 * 64);
        qsizetype lineStart = 0;
        const auto endLine = [&] {
            pending += QLatin1String("\r\n");
            lineStart = pending.size();
        };
        bool pendingCr = false;
        for (const Piece &piece : Pieces) {
            if (piece.Own >= 0) {
                const PreparedText::Own &own = OwnTexts.at(size_t(piece.Own));
                if (!own.HasBreak) {
                    pending += own.Text;
                    pendingCr = false;
                    continue;
                }
                if (!own.Ready[form])
                    return false;
                if (!(pendingCr && own.Text.startsWith(u'\n'))) {
                    pending += QStringView(own.Text).left(own.HeadEnd);
                    endLine();
                }
                text.AppendLines(pending);
                text.Bytes += own.Lines[form];
                pending.resize(0); // keeps its room, unlike clear()
                pending += QStringView(own.Text).mid(own.TailBegin);
                lineStart = 0;
                pendingCr = own.EndsInCr;
                continue;
            }
            WalkFilled(piece.Filled, pendingCr, [&](QStringView chars) { pending += chars; }, endLine);
        }
        // A final line break adds no empty line.
        if (pending.size() > lineStart)
            endLine();
        text.AppendLines(pending);
        return true;
    }

    // Write, false also for a line too long to encode (the writer reports that).
    bool TryWrite(EncodedText &text) const
    {
        text.Bytes.reserve(Size + Size / 4 + 64);
        try {
            return Write(text);
        } catch (const Exception &) {
            return false;
        }
    }

    // Hands on a filled-in text's characters and its line breaks; a LF right after a CR that
    // ended the piece before is part of that break.
    template <typename Chars, typename Break>
    static void WalkFilled(QStringView text, bool &pendingCr, const Chars &chars, const Break &lineBreak)
    {
        qsizetype start = pendingCr && text.startsWith(u'\n') ? 1 : 0;
        for (qsizetype i = start; i < text.size();) {
            if (!isBreak(text.at(i))) {
                ++i;
                continue;
            }
            chars(text.mid(start, i - start));
            lineBreak();
            i = breakEnd(text, i);
            start = i;
        }
        chars(text.mid(start));
        pendingCr = text.endsWith(u'\r');
    }

    const std::vector<PreparedText::Own> &OwnTexts;
    std::vector<Piece> Pieces;
    qsizetype Size = 0;
    // The text's last character.
    QChar Last;
};

PreparedText::PreparedText(const QString &text, const PlaceholderValues &sample, LetterTemplate::Syntax syntax)
    : m_names(sample.Names()),
      m_template(text, [this](const QString &name) { return m_names.contains(name); }, syntax)
{
    for (const QString &own : m_template.OwnTexts())
        m_own.emplace_back(own);
}

PreparedText::~PreparedText() = default;

std::optional<EncodedText> PreparedText::Fill(const PlaceholderValues &values, BodyCharset wanted) const
{
    if (values.Names() != m_names)
        return std::nullopt;
    Filling filling(m_own);
    m_template.Render(values, {}, filling);
    if (filling.Size == 0)
        return std::nullopt;
    EncodedText text = EncodedText::For(filling.Scan(), wanted);
    if (!filling.TryWrite(text))
        return std::nullopt;
    return text;
}

std::optional<QByteArray> PreparedText::FillHtml(const PlaceholderValues &values, const LetterTemplate::Encoder &encode) const
{
    if (values.Names() != m_names)
        return std::nullopt;
    Filling filling(m_own);
    m_template.Render(values, encode, filling);
    // The writer's HTML has CR LF, CR or LF end its lines like the text's, but takes a CR at
    // its very end for a character.
    if (filling.Size == 0 || filling.Last == u'\r')
        return std::nullopt;
    EncodedText html;
    html.QuotedPrintable = true;
    html.Latin1 = false;
    if (!filling.TryWrite(html))
        return std::nullopt;
    return html.Bytes;
}
