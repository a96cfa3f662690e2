/*
 * Checks a mail message, writes it out as mail text and stores or restores its properties.
 * Validate tests the addresses, while WriteToStream leaves the text to MimeWriter and puts a
 * signature in front when a signer is set. WriteToStream does not call Validate itself.
 * WriteProperties and ReadProperties are a pair that share property names and value types, so a
 * change to one needs the same change in the other.
 */
#include "core/mail/MailMessage.h"

#include "core/mail/ComponentStream.h"
#include "core/mail/ContentTypeOfFile.h"
#include "core/mail/EMessageError.h"
#include "core/mail/MailboxSyntax.h"
#include "core/mail/MessageSigner.h"
#include "core/mail/MessageBuffer.h"
#include "core/mail/MimeWriter.h"
#include "core/platform/NumberedStrings.h"

namespace {

// C0 controls, DEL and the C1 controls.
bool isControl(char16_t c) { return c < 32 || (c >= 127 && c <= 159); }

bool holdsControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (isControl(c.unicode()))
            return true;
    }
    return false;
}

// The address with its control characters made visible, for an error text.
QString visible(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c == u'\r')
            result += QLatin1String("\\r");
        else if (c == u'\n')
            result += QLatin1String("\\n");
        else if (isControl(c.unicode()))
            result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

// The address goes into MAIL FROM / RCPT TO and the header as it is, so it must be one
// mailbox and nothing else: a second address, ESMTP parameters or a line break would
// travel along.
void refuseNonMailbox(const QString &address)
{
    // Tested first so that the error text shows the character in visible form, such as "\r"; the
    // message further down can then quote the address as it is.
    if (holdsControlCharacter(address))
        throw EMessageError(QStringLiteral("The address \"%1\" holds a control character").arg(visible(address)));
    if (!MailboxSyntax::isMailbox(address) && !MailboxSyntax::isInternationalMailbox(address))
        throw EMessageError(QStringLiteral("The address \"%1\" is not a valid mailbox").arg(address));
}

void refuseNonMailboxes(const AddressList &list)
{
    for (int i = 0; i < list.Count(); ++i)
        refuseNonMailbox(list.Item(i).Address());
}

// Entries with an empty address do not count, so a list of names alone is treated as having no
// recipient.
bool hasAddress(const AddressList &list)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (!list.Item(i).Address().isEmpty())
            return true;
    }
    return false;
}

void writeStrings(QDataStream &out, const QStringList &lines)
{
    ComponentStream::writeListBegin(out);
    for (const QString &line : lines)
        ComponentStream::writeString(out, line);
    ComponentStream::writeListEnd(out);
}

QStringList readStrings(QDataStream &in)
{
    ComponentStream::readListBegin(in);
    QStringList lines;
    // Reads until the end mark that writeStrings sets, as no count is stored in front of the
    // strings.
    while (!ComponentStream::atListEnd(in))
        lines.append(ComponentStream::readString(in));
    return lines;
}

} // namespace

MailMessage::MailMessage(QObject *owner) : QObject(owner) {}

MailMessage::~MailMessage() = default;

// Works the type out anew from the attachments and the body at each call and stores it in
// m_contentType, so a value set there earlier does not outlast the call. The order of the tests
// matters: an HTML alternative decides first, then attachments that all have alternative names,
// and only then whether there is a body. A single ordinary attachment without a body gives the
// message its own type; with a body the result is multipart/mixed.
QString MailMessage::ContentType() const
{
    const int count = m_attachments.Count();
    // Starts false without attachments, since "all of none" would otherwise choose
    // multipart/alternative for a plain text message.
    bool allAlternative = count > 0;
    for (int i = 0; i < count && allAlternative; ++i)
        allAlternative = isAlternativeName(m_attachments.Item(i).FileName());
    if (HasHtmlAlternative())
        m_contentType = count > 0 ? QStringLiteral("multipart/mixed") : QStringLiteral("multipart/alternative");
    else if (allAlternative)
        m_contentType = QStringLiteral("multipart/alternative");
    else if (!HasBody())
        m_contentType = count == 1 ? m_attachments.Item(0).ContentType()
                      : count > 1  ? QStringLiteral("multipart/mixed")
                                   : QStringLiteral("text/plain");
    else
        m_contentType = count > 0 ? QStringLiteral("multipart/mixed") : QStringLiteral("text/plain");
    return m_contentType;
}

void MailMessage::Validate() const
{
    if (m_sender.Address().isEmpty())
        throw EMessageError(LoadStr(NumberedStrings::SenderRequired));
    // Bcc alone is not enough: a message needs an address in the recipients or in CC, although Bcc
    // addresses are checked below like the others.
    if (!hasAddress(m_recipients) && !hasAddress(m_cc))
        throw EMessageError(LoadStr(NumberedStrings::RecipientRequired));
    refuseNonMailbox(m_sender.Address());
    // The envelope sender is optional, so only one that is set has to be a mailbox.
    if (!m_envelopeSender.isEmpty())
        refuseNonMailbox(m_envelopeSender);
    refuseNonMailboxes(m_recipients);
    refuseNonMailboxes(m_cc);
    refuseNonMailboxes(m_bcc);
}

void MailMessage::WriteToStream(QIODevice &stream)
{
    // Without a signer nothing has to precede the text, so the encoder writes straight to the
    // stream.
    if (!m_signer) {
        MimeWriter encoder(*this);
        encoder.SetStream(&stream);
        encoder.Encode();
        return;
    }
    // The signature is taken over the finished text, then goes in front of it.
    MessageBuffer text;
    MimeWriter encoder(*this);
    encoder.SetStream(&text);
    encoder.Encode();
    const QByteArray signature = m_signer->SignatureLines(text);
    // A stream that can seek is written from its beginning; a sequential one, such as a socket,
    // has no position to set and takes the bytes where it stands.
    if (!stream.isSequential() && !stream.seek(0))
        throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(stream.errorString()));
    // The text is rewound because encoding and signing have moved its position; without that the
    // copy below could miss its beginning. A short write counts as a failure.
    if (stream.write(signature) != signature.size() || !text.seek(0))
        throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(stream.errorString()));
    // Copied in pieces of 64 KB, so the copy needs no second block as large as the message. A
    // negative read is an error and 0 is the end.
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = text.read(chunk.data(), chunk.size());
        if (got < 0)
            throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(text.errorString()));
        if (got == 0)
            break;
        if (stream.write(chunk.constData(), got) != got)
            throw EInOutError(QStringLiteral("Cannot write the message: %1").arg(stream.errorString()));
    }
}

// Splits at CR LF, CR or LF. A break at the very end adds no empty line, but one in the middle
// does: "a\r\n\r\nb\n" gives "a", "" and "b", and an empty text gives no lines.
QStringList MailMessage::SplitTextLines(const QString &text)
{
    QStringList lines;
    // Only an estimate to save reallocations: four CR LF breaks reserve 4 + 2 + 1 = 7 places, and
    // the list grows if more are needed.
    lines.reserve(text.count(u'\n') + text.count(u'\r') / 2 + 1);
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            ++i;
            // Takes the LF of a CR LF pair along, which would otherwise count as a second break
            // and add an empty line.
            if (c == u'\r' && i < size && text.at(i) == u'\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a line too, though nothing ends it.
    if (start < size)
        lines.append(text.mid(start));
    return lines;
}

// Writes each property as its name followed by its value. Empty texts and lists, normal priority
// and the us-ascii character set are left out, while ContentType and ReturnReceipt are always
// written.
void MailMessage::WriteProperties(QDataStream &out) const
{
    using namespace ComponentStream;
    if (m_attachments.Count() > 0) {
        writePropertyName(out, QStringLiteral("Attachments.Items"));
        m_attachments.WriteItems(out);
    }
    writePropertyName(out, QStringLiteral("ContentType"));
    writeString(out, ContentType());
    if (!m_sender.Name().isEmpty()) {
        writePropertyName(out, QStringLiteral("Sender.Name"));
        writeString(out, m_sender.Name());
    }
    if (!m_sender.Address().isEmpty()) {
        writePropertyName(out, QStringLiteral("Sender.Address"));
        writeString(out, m_sender.Address());
    }
    if (m_recipients.Count() > 0) {
        writePropertyName(out, QStringLiteral("Recipients.Items"));
        m_recipients.WriteItems(out);
    }
    writePropertyName(out, QStringLiteral("ReturnReceipt"));
    writeBool(out, m_returnReceipt);
    if (m_priority != ptNormal) {
        writePropertyName(out, QStringLiteral("Priority"));
        writeInt(out, m_priority);
    }
    if (!m_subject.isEmpty()) {
        writePropertyName(out, QStringLiteral("Subject"));
        writeString(out, m_subject);
    }
    if (m_cc.Count() > 0) {
        writePropertyName(out, QStringLiteral("CC.Items"));
        m_cc.WriteItems(out);
    }
    if (m_bcc.Count() > 0) {
        writePropertyName(out, QStringLiteral("BCC.Items"));
        m_bcc.WriteItems(out);
    }
    if (!m_headers.isEmpty()) {
        writePropertyName(out, QStringLiteral("Headers.Strings"));
        writeStrings(out, m_headers);
    }
    if (m_charSet != csUSASCII) {
        writePropertyName(out, QStringLiteral("CharSet"));
        writeInt(out, m_charSet);
    }
    if (!m_body.isEmpty()) {
        writePropertyName(out, QStringLiteral("Body.Strings"));
        writeStrings(out, m_body);
    }
    // The empty name marks the end; ReadProperties stops at it.
    writePropertyName(out, QString());
}

// Takes the properties in whatever order they come. One that is absent from the stream keeps the
// value the message already has, so defaults come back only in a fresh message. An exception
// leaves the properties read before it in place.
void MailMessage::ReadProperties(QDataStream &in)
{
    using namespace ComponentStream;
    for (;;) {
        const QString name = readPropertyName(in);
        if (name.isEmpty())
            break;
        if (name == QLatin1String("Attachments.Items")) {
            m_attachments.ReadItems(in);
        } else if (name == QLatin1String("ContentType")) {
            SetContentType(readString(in));
        } else if (name == QLatin1String("Sender.Name")) {
            m_sender.SetName(readString(in));
        } else if (name == QLatin1String("Sender.Address")) {
            m_sender.SetAddress(readString(in));
        } else if (name == QLatin1String("Recipients.Items")) {
            m_recipients.ReadItems(in);
        } else if (name == QLatin1String("ReturnReceipt")) {
            m_returnReceipt = readBool(in);
        } else if (name == QLatin1String("Priority")) {
            const qint32 value = readInt(in);
            // Checked before the cast, which would accept other numbers as well: 0 to 2 pass,
            // while -1 or 3 throws.
            if (value < ptLow || value > ptHigh)
                throw Exception(QStringLiteral("Invalid property value"));
            m_priority = MessagePriority(value);
        } else if (name == QLatin1String("Subject")) {
            SetSubject(readString(in));
        } else if (name == QLatin1String("CC.Items")) {
            m_cc.ReadItems(in);
        } else if (name == QLatin1String("BCC.Items")) {
            m_bcc.ReadItems(in);
        } else if (name == QLatin1String("Headers.Strings")) {
            m_headers = readStrings(in);
        } else if (name == QLatin1String("CharSet")) {
            const qint32 value = readInt(in);
            if (value < csUSASCII || value > csISO8859)
                throw Exception(QStringLiteral("Invalid property value"));
            m_charSet = BodyCharset(value);
        } else if (name == QLatin1String("Body.Strings")) {
            SetBody(readStrings(in));
        } else {
            // An unknown name ends the reading with an error, because nothing here tells how its
            // value is to be read.
            throw Exception(QStringLiteral("Property %1 does not exist").arg(name));
        }
    }
    // Called after the loop, when all attachment entries have been read.
    Loaded();
}

void MailMessage::Loaded()
{
    for (int i = 0; i < m_attachments.Count(); ++i) {
        // A reference, so that LoadFromFile works on the entry in the list and not on a copy.
        Attachment &item = m_attachments.Item(i);
        item.LoadFromFile(item.FileName());
    }
}
