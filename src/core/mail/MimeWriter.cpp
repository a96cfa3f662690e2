#include "core/mail/MimeWriter.h"

#include "core/mail/AttachmentFile.h"
#include "core/mail/ContentTypeOfFile.h"
#include "core/mail/EMessageError.h"
#include "core/mail/EncodeBase64.h"
#include "core/mail/EncodedText.h"
#include "core/mail/MailLine.h"
#include "core/mail/MimeHeaderText.h"
#include "core/mail/QuotedPrintable.h"
#include "core/mail/MailMessage.h"
#include "core/platform/Exceptions.h"
#include "core/platform/NumberedStrings.h"

#include <QIODevice>
#include <QRandomGenerator>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr qsizetype FlushSize = 1 << 20;
// Draws of a boundary before giving up: a random one clashes once in millions.
constexpr int MaxBoundaryDraws = 1000;

const char *const EncodingNames[] = {"7bit", "Base64", "Quoted-Printable"};

// What one pass over the body finds out about its characters (its line lengths aside).
TextScan scanBody(const QStringList &lines)
{
    // Accumulated without branches, eight characters at a time where the processor can.
    char16_t highest = 0;
    bool controls = false;
#ifdef __SSE2__
    __m128i all = _mm_setzero_si128();
    __m128i found = _mm_setzero_si128();
#endif
    for (const QString &line : lines) {
        const char16_t *s = QStringView(line).utf16();
        const qsizetype n = line.size();
        qsizetype i = 0;
#ifdef __SSE2__
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            all = _mm_or_si128(all, v);
            found = _mm_or_si128(found, MailLine::notSevenBitText(v));
        }
#endif
        for (; i < n; ++i) {
            highest |= s[i];
            controls |= !MailLine::isSevenBitText(s[i]);
        }
    }
#ifdef __SSE2__
    alignas(16) char16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), all);
    for (const char16_t lane : lanes)
        highest |= lane;
    controls |= _mm_movemask_epi8(found) != 0;
#endif
    TextScan scan;
    scan.Ascii = highest < 128;
    scan.Controls = controls;
    // Only asked for text outside ASCII, where a second look costs little.
    scan.Latin1 = scan.Ascii || std::all_of(lines.begin(), lines.end(), [](const QString &line) {
        return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 255; });
    });
    return scan;
}

// The lines, each followed by CR LF, as Latin-1 or UTF-8 bytes.
QByteArray joinedText(const QStringList &lines, bool latin1)
{
    if (lines.isEmpty())
        return QByteArray();
    QString text = lines.join(QLatin1String("\r\n"));
    text += QLatin1String("\r\n");
    return latin1 ? text.toLatin1() : text.toUtf8();
}

} // namespace

MimeWriter::MimeWriter(MailMessage &message) : m_message(message)
{
    const QStringList &body = message.Body();
    m_hasLongLines = std::any_of(body.begin(), body.end(), [](const QString &line) { return line.size() >= 256; });
}

QByteArray MimeWriter::NewBoundary()
{
    // The system's source: a boundary nobody can foresee cannot be planted in a value.
    QRandomGenerator *random = QRandomGenerator::system();
    QByteArray boundary(8, '0');
    for (char &digit : boundary)
        digit = char('0' + random->bounded(9));
    return boundary;
}

QByteArray MimeWriter::Boundary(const QByteArrayList &taken)
{
    const auto &generator = m_message.BoundaryGenerator();
    for (int draw = 0; draw < MaxBoundaryDraws; ++draw) {
        const QByteArray boundary = generator ? generator() : NewBoundary();
        const bool clashes = std::any_of(taken.begin(), taken.end(), [&boundary](const QByteArray &other) {
            return other.startsWith(boundary) || boundary.startsWith(other);
        });
        if (!clashes && !PartsHoldDelimiter(boundary))
            return boundary;
    }
    throw EMessageError(QStringLiteral("No multipart boundary found that the message text does not hold"));
}

bool MimeWriter::PartsHoldDelimiter(const QByteArray &boundary) const
{
    // A reader takes any line that begins with "--" and the boundary for a delimiter.
    const QByteArray delimiter = "--" + boundary;
    const QByteArray lineDelimiter = "\n" + delimiter;
    return std::any_of(m_parts.begin(), m_parts.end(), [&](const QByteArray &part) {
        return part.startsWith(delimiter) || part.contains(lineDelimiter);
    });
}

void MimeWriter::Encode()
{
    if (!m_stream)
        throw EInOutError(QStringLiteral("No stream to write the message to"));
    if (!m_stream->isSequential() && !m_stream->seek(0))
        throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(m_stream->errorString()));
    m_buffer.clear();

    WriteHeaders();
    const QString type = m_message.ContentType();
    if (m_message.HasHtmlAlternative())
        WriteWithHtml();
    else if (type == QLatin1String("multipart/mixed"))
        WriteMultipart(false);
    else if (type == QLatin1String("text/plain") && m_message.Attachments().Count() == 0)
        WritePlainText();
    else if (type == QLatin1String("multipart/alternative"))
        WriteMultipart(true);
    else
        WriteSingleAttachment();
    Flush();
}

// --- header block -------------------------------------------------------------------

QByteArrayList MimeWriter::AddressLines(const QByteArray &prefix, const QString &rawName,
                                               const QString &rawAddress, bool cutToShortText,
                                               const QByteArray &suffix)
{
    using namespace MimeHeaderText;
    QString name = clean(rawName);
    const QString address = clean(rawAddress);
    if (cutToShortText) {
        // The line is kept to 255 characters by shortening the name, never the address.
        const qsizetype room = ShortText::MaxLength - prefix.size() - address.size() - 3;
        name = name.left(std::max<qsizetype>(room, 0));
    }
    const QByteArray mailbox = "<" + address.toUtf8() + ">" + suffix;
    const bool needsWords = !isAscii(name) || name.contains(QLatin1String("=?"));
    if (!needsWords) {
        const QByteArray phrase = isPlainPhrase(name) ? name.toLatin1() : quoted(name);
        return {prefix + phrase + " " + mailbox};
    }
    QByteArrayList tokens = encodedWords(name, FoldWidth - prefix.size(), FoldWidth - 1);
    tokens.append(mailbox);
    return fold(prefix, tokens);
}

void MimeWriter::WriteHeaders()
{
    using namespace MimeHeaderText;
    const MailAddress &sender = m_message.Sender();
    // A run's messages share their sender: its lines are made once per thread, not per message.
    thread_local QString fromName;
    thread_local QString fromAddress;
    thread_local QByteArrayList fromLines;
    if (fromLines.isEmpty() || sender.Name() != fromName || sender.Address() != fromAddress) {
        fromLines = AddressLines("From:     ", sender.Name(), sender.Address(), true, QByteArray());
        fromName = sender.Name();
        fromAddress = sender.Address();
    }
    WriteLines(fromLines);
    WriteAddressHeader(QStringLiteral("To"), m_message.Recipients());
    WriteAddressHeader(QStringLiteral("CC"), m_message.CC());
    if (m_message.ReturnReceipt())
        WriteLine(("Return-Receipt-To: <" + clean(sender.Address()).toUtf8() + ">").left(ShortText::MaxLength));
    if (m_message.Priority() == ptLow)
        WriteLine("X-Priority: 5");
    else if (m_message.Priority() == ptHigh)
        WriteLine("X-Priority: 1");
    RemoveReservedHeaders();
    for (const QString &header : m_message.Headers())
        WriteLines(foldLongLine(clean(header).toUtf8()));
    const QString subject = clean(m_message.Subject()).left(ShortText::MaxLength - 10);
    if (!subject.isEmpty()) {
        if (isAscii(subject) && !subject.contains(QLatin1String("=?")))
            WriteLine("Subject:  " + subject.toLatin1());
        else
            WriteLines(fold("Subject:  ", encodedWords(subject, FoldWidth - 10, FoldWidth - 1)));
    }
    WriteLine("Mime-Version: 1.0");
}

void MimeWriter::WriteAddressHeader(const QString &label, const AddressList &list)
{
    const int count = list.Count();
    if (count == 0)
        return;
    QString head = label;
    if (!head.endsWith(u':'))
        head += u':';
    while (head.size() < 10)
        head += u' ';
    const QByteArray prefix = head.toLatin1();
    const QByteArray indent(10, ' ');
    for (int i = 0; i < count; ++i) {
        const MailAddress &entry = list.Item(i);
        const QByteArray suffix = i + 1 < count ? QByteArray(",") : QByteArray();
        WriteLines(AddressLines(i == 0 ? prefix : indent, entry.Name(), entry.Address(), i == 0, suffix));
    }
}

namespace {

// True when the upper-cased line begins with the upper-cased prefix. Upper-casing can change
// the length of some letters and turn a few others into ASCII ones, so the quick
// letter-by-letter comparison serves only where the line's first characters are ASCII.
bool beginsWithUpper(const QString &line, const QString &upperPrefix)
{
    const qsizetype n = upperPrefix.size();
    if (line.size() >= n) {
        bool ascii = true;
        bool equal = true;
        for (qsizetype i = 0; i < n && ascii; ++i) {
            const char16_t c = line.at(i).unicode();
            ascii = c < 128;
            const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
            equal = equal && upper == upperPrefix.at(i).unicode();
        }
        if (ascii)
            return equal;
    }
    return line.toUpper().startsWith(upperPrefix);
}

// The first header line of upperPrefix ("NAME:") and the lines that continue it go.
void removeHeaderOfPrefix(QStringList &list, const QString &prefix)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (beginsWithUpper(list.at(i), prefix)) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    list.removeAt(index);
    while (index < list.size() && (list.at(index).startsWith(u' ') || list.at(index).startsWith(u'\t')))
        list.removeAt(index);
}

} // namespace

void RemoveHeader(QStringList &list, const QString &name)
{
    if (list.isEmpty())
        return;
    QString prefix = name;
    if (!prefix.endsWith(u':'))
        prefix += u':';
    removeHeaderOfPrefix(list, prefix.toUpper());
}

void MimeWriter::RemoveReservedHeaders()
{
    // Made once: every message is written through this.
    static const QStringList reserved{QStringLiteral("FROM:"), QStringLiteral("TO:"), QStringLiteral("CC:"),
                                      QStringLiteral("BCC:"), QStringLiteral("RETURN-RECEIPT-TO:"),
                                      QStringLiteral("X-PRIORITY:"), QStringLiteral("SUBJECT:"),
                                      QStringLiteral("MIME-VERSION:"), QStringLiteral("CONTENT-TYPE:"),
                                      QStringLiteral("X-ENCODING:")};
    for (const QString &prefix : reserved)
        removeHeaderOfPrefix(m_message.Headers(), prefix);
}

// --- text body ----------------------------------------------------------------------

void MimeWriter::EncodeBody()
{
    // Decides the text part's labels and encoding once per write (see EncodedText::For).
    if (const EncodedText *encoded = m_message.EncodedBody()) {
        m_text = *encoded;
        return;
    }
    const QStringList &body = m_message.Body();
    QByteArray lines;
    if (m_message.CharSet() != csISO8859 && !m_hasLongLines && MailLine::appendAsciiLines(lines, body)) {
        // The usual mail text: written as it is, found so in the same pass.
        m_text = EncodedText::For(TextScan(), m_message.CharSet());
        m_text.Bytes = std::move(lines);
        return;
    }
    TextScan scan = scanBody(body);
    scan.LongLines = m_hasLongLines;
    m_text = EncodedText::For(scan, m_message.CharSet());
    if (m_text.QuotedPrintable) {
        const QByteArray text = joinedText(body, m_text.Latin1);
        QuotedPrintable::EncodeToMailLines(m_text.Bytes, text.constData(), text.size());
    }
}

void MimeWriter::WriteTextPartHeaders()
{
    WriteLine(m_text.TypeLine);
    WriteLine(m_text.EncodingLine);
}

void MimeWriter::WritePlainText()
{
    EncodeBody();
    WriteTextPartHeaders();
    WriteLine(QByteArray());
    WriteBlock(m_text.Bytes);
}

// --- multipart ----------------------------------------------------------------------

QByteArray MimeWriter::ContentTypeHead(const QString &type) const
{
    return ("Content-Type: " + MimeHeaderText::clean(type).toUtf8()).left(ShortText::MaxLength);
}

QByteArrayList MimeWriter::EncodeAttachmentParts()
{
    const AttachmentList &attachments = m_message.Attachments();
    QByteArrayList contents;
    for (int i = 0; i < attachments.Count(); ++i) {
        contents.append(EncodedContent(attachments.Item(i)));
        // Base64 lines hold no "-".
        if (EffectiveEncoding(attachments.Item(i)) != etBase64)
            m_parts.append(contents.last());
    }
    m_parts.append(LoadStr(NumberedStrings::MultipartPreamble).toLatin1());
    return contents;
}

void MimeWriter::WriteMultipart(bool alternative)
{
    // Every part is encoded before a boundary is drawn, so that none of their lines can
    // pass for a delimiter.
    const AttachmentList &attachments = m_message.Attachments();
    m_parts.clear();
    if (m_message.HasBody()) {
        EncodeBody();
        m_parts.append(m_text.Bytes);
    }
    const QByteArrayList contents = EncodeAttachmentParts();

    QByteArray boundary = Boundary({});
    QByteArray outer;
    WriteLine(ContentTypeHead(m_message.ContentType()) + "; boundary=\"" + boundary + "\"");
    WriteLine("X-Encoding: MIME");
    WriteLine(QByteArray());
    WriteLine(LoadStr(NumberedStrings::MultipartPreamble).toLatin1());
    WriteLine(QByteArray());
    WriteLine("--" + boundary);

    bool inAlternative = attachments.Count() > 0 && isAlternativeName(attachments.Item(0).FileName());
    if (inAlternative) {
        outer = boundary;
        boundary = Boundary({outer});
        WriteLine("Content-Type:  multipart/alternative; boundary=\"" + boundary + "\"");
        WriteLine("Content-Transfer-Encoding: 7bit");
        WriteLine(QByteArray());
        WriteLine("--" + boundary);
    }
    if (m_message.HasBody()) {
        WriteTextPartHeaders();
        WriteLine(QByteArray());
        WriteBlock(m_text.Bytes);
        WriteLine(QByteArray());
        WriteLine("--" + boundary);
    }
    const int count = attachments.Count();
    for (int i = 0; i < count; ++i) {
        const Attachment &item = attachments.Item(i);
        if (i > 0) {
            WriteLine(QByteArray());
            WriteLine("--" + boundary);
        }
        WriteAttachmentHeaders(item, !(alternative || inAlternative));
        WriteLine(QByteArray());
        WriteContent(item, contents.at(i));
        WriteLine(QByteArray());
        if (i == count - 1) {
            WriteLine("--" + boundary + "--");
            if (inAlternative) {
                WriteLine(QByteArray());
                WriteLine("--" + outer + "--");
            }
        } else if (inAlternative && !isAlternativeName(attachments.Item(i + 1).FileName())) {
            inAlternative = false;
            WriteLine("--" + boundary + "--");
            boundary = outer;
        }
    }
}

void MimeWriter::WriteWithHtml()
{
    const AttachmentList &attachments = m_message.Attachments();
    const QList<RelatedPart> &related = m_message.RelatedParts();
    EncodeBody();
    QByteArray html = m_message.EncodedHtml();
    if (html.isEmpty()) {
        QString htmlText = m_message.HtmlBody();
        htmlText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        htmlText.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        const QByteArray htmlBytes = htmlText.toUtf8();
        QuotedPrintable::EncodeToMailLines(html, htmlBytes.constData(), htmlBytes.size());
    }

    m_parts.clear();
    m_parts << m_text.Bytes << html;
    const QByteArrayList contents = EncodeAttachmentParts();

    const bool mixed = attachments.Count() > 0;
    QByteArrayList taken;
    const QByteArray outer = mixed ? Boundary(taken) : QByteArray();
    if (mixed)
        taken << outer;
    const QByteArray alternative = Boundary(taken);
    taken << alternative;
    const QByteArray relatedBoundary = related.isEmpty() ? QByteArray() : Boundary(taken);

    WriteLine(ContentTypeHead(m_message.ContentType()) + "; boundary=\"" + (mixed ? outer : alternative) + "\"");
    WriteLine("X-Encoding: MIME");
    WriteLine(QByteArray());
    WriteLine(LoadStr(NumberedStrings::MultipartPreamble).toLatin1());
    WriteLine(QByteArray());
    if (mixed) {
        WriteLine("--" + outer);
        WriteLine("Content-Type: multipart/alternative; boundary=\"" + alternative + "\"");
        WriteLine(QByteArray());
    }
    WriteLine("--" + alternative);
    WriteTextPartHeaders();
    WriteLine(QByteArray());
    WriteBlock(m_text.Bytes);
    WriteLine(QByteArray());
    WriteLine("--" + alternative);
    if (!related.isEmpty()) {
        WriteLine("Content-Type: multipart/related; boundary=\"" + relatedBoundary + "\"; type=\"text/html\"");
        WriteLine(QByteArray());
        WriteLine("--" + relatedBoundary);
    }
    WriteLine("Content-Type: text/html; charset=\"utf-8\"");
    WriteLine("Content-Transfer-Encoding: quoted-printable");
    WriteLine(QByteArray());
    WriteBlock(html);
    WriteLine(QByteArray());
    for (const RelatedPart &part : related) {
        using namespace MimeHeaderText;
        WriteLine("--" + relatedBoundary);
        WriteLine(ContentTypeHead(part.MimeType()));
        WriteLine("Content-Transfer-Encoding: base64");
        WriteLine(("Content-ID: <" + clean(part.ContentId()).toUtf8() + ">").left(ShortText::MaxLength));
        WriteLine("Content-Disposition: inline");
        WriteLine(QByteArray());
        WriteBlock(part.EncodedContent());
        WriteLine(QByteArray());
    }
    if (!related.isEmpty()) {
        WriteLine("--" + relatedBoundary + "--");
        WriteLine(QByteArray());
    }
    WriteLine("--" + alternative + "--");
    if (!mixed)
        return;
    for (int i = 0; i < attachments.Count(); ++i) {
        WriteLine(QByteArray());
        WriteLine("--" + outer);
        WriteAttachmentHeaders(attachments.Item(i), true);
        WriteLine(QByteArray());
        WriteContent(attachments.Item(i), contents.at(i));
    }
    WriteLine(QByteArray());
    WriteLine("--" + outer + "--");
}

void MimeWriter::WriteSingleAttachment()
{
    const Attachment &item = m_message.Attachments().Item(0);
    WriteAttachmentHeaders(item, true);
    WriteLine(QByteArray());
    WriteContent(item, EncodedContent(item));
}

bool MimeWriter::GoesAsOctets(const Attachment &item)
{
    // A message/rfc822 part may only be 7bit, 8bit or binary (RFC 2046 5.2.1); a file that is no
    // 7-bit mail (NUL, 8-bit bytes, over-long lines) would travel raw and break on the way.
    const QString type = item.ContentType().section(QLatin1Char(';'), 0, 0).trimmed();
    return type.compare(QLatin1String("message/rfc822"), Qt::CaseInsensitive) == 0
        && (item.File() || !item.HoldsSevenBitMail());
}

QByteArray MimeWriter::AttachmentTypeHead(const Attachment &item) const
{
    if (GoesAsOctets(item))
        return ContentTypeHead(QStringLiteral("application/octet-stream"));
    // Readers take text without a charset for ASCII (or guess) and show "Ã¤" for a UTF-8 "ä".
    const QString type = item.ContentType().toLower();
    const bool namesCharset = type.contains(QLatin1String("charset="));
    QByteArray head = ContentTypeHead(item.ContentType());
    if (type.startsWith(QLatin1String("text/")) && !namesCharset && item.HoldsUtf8Text())
        head += "; charset=\"utf-8\"";
    return head;
}

void MimeWriter::WriteAttachmentHeaders(const Attachment &item, bool withName)
{
    using namespace MimeHeaderText;
    const QByteArray head = AttachmentTypeHead(item);
    const QString fileName = clean(FileNamePart(item.FileName()));
    const QByteArray encodingLine = QByteArray("Content-Transfer-Encoding: ") + EncodingNames[EffectiveEncoding(item)];
    if (!withName) {
        WriteLine(head);
        WriteLine(encodingLine);
        return;
    }
    // A plain name holding "=?" would be read as an encoded word: it is encoded like the others.
    if (isAscii(fileName) && !fileName.contains(QLatin1String("=?"))) {
        const QByteArray name = quoted(fileName);
        WriteLine(head + "; name=" + name);
        WriteLine(encodingLine);
        WriteLine("Content-Disposition: attachment; filename=" + name);
        return;
    }
    // Other names: RFC 2047 words in name= for older readers, RFC 2231 in the disposition.
    WriteLine(head + ";");
    QByteArrayList words = encodedWords(fileName, FoldWidth - 8, FoldWidth - 2);
    words.first().prepend("name=\"");
    words.last().append('"');
    WriteLines(fold(" ", words));
    WriteLine(encodingLine);
    WriteLine("Content-Disposition: attachment;");
    WriteLines(rfc2231Parameter("filename", fileName));
}

TransferEncoding MimeWriter::EffectiveEncoding(const Attachment &item)
{
    // An open file is read once, as it is written: Base64 needs no look at it beforehand (its
    // lines can hold no delimiter), and any content travels in it.
    if (item.File() || GoesAsOctets(item))
        return etBase64;
    // Lines beyond 998 octets may not travel as 7bit; such text goes quoted-printable.
    if (item.Encoding() == et7Bit && item.HoldsOverlongLine())
        return etQuotedPrintable;
    return item.Encoding();
}

void MimeWriter::EncodeAhead(const AttachmentList &attachments)
{
    for (int i = 0; i < attachments.Count(); ++i) {
        const Attachment &item = attachments.Item(i);
        if (item.File())
            continue; // read as it is written, never kept
        // The answers are kept with the item like its encoded content (and copied with it).
        item.HoldsUtf8Text();
        item.HoldsSevenBitMail();
        item.HoldsOverlongLine();
        EncodedContent(item);
    }
}

QByteArray MimeWriter::EncodedContent(const Attachment &item)
{
    // The encoded content is kept with the item, so every message of a mailing run
    // carries the whole attachment without encoding it again.
    if (item.File())
        return QByteArray(); // written by WriteContent straight from the file
    const TransferEncoding encoding = EffectiveEncoding(item);
    QByteArray block = item.CachedContent(encoding);
    if (block.isNull()) {
        // Encoded from a shared (implicitly copied) view of the item's bytes.
        const QByteArray data = item.Data();
        block = QByteArray("");
        switch (encoding) {
        case etBase64:
            AppendBase64Lines(block, data.constData(), data.size());
            break;
        case etQuotedPrintable:
            QuotedPrintable::EncodeToMailLines(block, data.constData(), data.size());
            break;
        case et7Bit:
            MailLine::appendText(block, data.constData(), data.size());
            break;
        }
        item.StoreCachedContent(encoding, block);
    }
    return block;
}

void MimeWriter::WriteContent(const Attachment &item, const QByteArray &encoded)
{
    if (!item.File()) {
        WriteBlock(encoded);
        return;
    }
    // Pieces of whole 57-byte groups give the same lines as the whole file would; each but the
    // last loses the empty line that ends a group-sized block.
    constexpr qint64 Piece = 57 * 4096;
    const AttachmentFile &file = *item.File();
    Flush();
    QByteArray bytes(Piece, Qt::Uninitialized);
    QByteArray lines;
    qint64 at = 0;
    do {
        const qint64 n = std::min(Piece, file.Size() - at);
        if (!file.ReadAt(at, bytes.data(), n))
            throw EInOutError(QStringLiteral("Cannot read the attachment %1: it changed or could not be read").arg(file.Path()));
        at += n;
        lines.clear();
        AppendBase64Lines(lines, bytes.constData(), n);
        if (at < file.Size())
            lines.chop(2);
        if (m_stream->write(lines) != lines.size())
            throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(m_stream->errorString()));
    } while (at < file.Size());
}

// --- output -------------------------------------------------------------------------

void MimeWriter::WriteLine(const QByteArray &text)
{
    MailLine::append(m_buffer, text);
    if (m_buffer.size() >= FlushSize)
        Flush();
}

void MimeWriter::WriteLines(const QByteArrayList &lines)
{
    for (const QByteArray &line : lines)
        WriteLine(line);
}

void MimeWriter::WriteBlock(const QByteArray &block)
{
    if (block.size() < FlushSize) {
        m_buffer += block;
        if (m_buffer.size() >= FlushSize)
            Flush();
        return;
    }
    Flush();
    if (m_stream->write(block) != block.size())
        throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(m_stream->errorString()));
}

void MimeWriter::Flush()
{
    if (m_buffer.isEmpty())
        return;
    if (m_stream->write(m_buffer) != m_buffer.size())
        throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(m_stream->errorString()));
    m_buffer.clear();
}
