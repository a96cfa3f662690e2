/*
 * Turns the raw bytes of a mail into an IncomingReport. The mail is parsed by GMime, its headers
 * become lists of lower-case names with values, and a top-level multipart/report is then read part
 * by part according to its report-type. Report bodies and quoted headers are themselves
 * header-like text, so they go back through the same parser as small messages of their own. Parse
 * is the entry point and initialises GMime before anything else touches it; the helpers rely on
 * that. Failures are told through Problem, and absent values come out as empty strings.
 */
#include "core/mailbox/IncomingReport.h"

// GLib names a structure member "signals", a keyword of Qt's.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <memory>
#include <mutex>

namespace {

void initialise()
{
    // The flag is shared by the whole process, so g_mime_init runs once however many messages are
    // parsed, and a second thread waits here until the first has finished it.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// GMime objects are reference-counted GObjects, so giving one up means dropping a reference rather
// than deleting it.
struct Unref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
// Holds a reference this code owns. Pointers GMime only lends, such as a part of a multipart or
// the content of a part, stay raw, since unreferencing them would take them from their owner.
template <typename T> using Ref = std::unique_ptr<T, Unref>;

QString text(const char *value)
{
    // A null from GMime becomes an empty string, so callers can test a missing and a blank value
    // alike with isEmpty.
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// The message GMime reads from bytes; null when it reads none.
Ref<GMimeMessage> parseMessage(const QByteArray &bytes)
{
    // The memory stream copies the buffer, so the parsed message does not depend on bytes staying
    // alive.
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return Ref<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// The decoded content of a leaf part, or the text of an embedded message.
QByteArray contentOf(GMimeObject *object)
{
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object));
        if (!content)
            return {};
        // Writing the wrapper undoes the transfer encoding, so a base64 or quoted-printable report
        // body comes out as plain text.
        g_mime_data_wrapper_write_to_stream(content, out.get());
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner)
            return {};
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.get());
    } else {
        return {};
    }
    // The array still belongs to the stream; the QByteArray made from it is a deep copy, needed
    // because out is released on return.
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

using Fields = QList<QPair<QString, QString>>;

Fields fieldsOf(GMimeObject *object)
{
    Fields fields;
    GMimeHeaderList *headers = g_mime_object_get_header_list(object);
    const int count = g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(headers, i);
        // Names are lower-cased because the lookups compare them exactly with lower-case literals.
        // Order and repeated headers are kept.
        fields.append({text(g_mime_header_get_name(header)).toLower(), text(g_mime_header_get_value(header))});
    }
    return fields;
}

// The field groups of a report body (RFC 3464 and 5965: header-like lines, groups apart by
// blank lines), each read by GMime's header parser.
QList<Fields> fieldGroups(QByteArray body)
{
    // With CRLF reduced to LF, a search for two newlines finds the blank line between groups
    // whichever line end the sender used.
    body.replace("\r\n", "\n");
    QList<Fields> groups;
    qsizetype from = 0;
    while (from < body.size()) {
        qsizetype end = body.indexOf("\n\n", from);
        if (end < 0)
            end = body.size();
        // Several blank lines in a row leave a stray newline at the start of a block or a block
        // with nothing in it; trimming and the check below keep either from becoming a group. "A:
        // 1\n\n\nB: 2" thus gives two groups.
        const QByteArray block = body.mid(from, end - from).trimmed();
        from = end + 2;
        if (block.isEmpty())
            continue;
        // The added blank line ends the header block, so the parser sees a message with these
        // headers and an empty body.
        Ref<GMimeMessage> parsed = parseMessage(block + "\n\n");
        if (parsed)
            groups << fieldsOf(GMIME_OBJECT(parsed.get()));
    }
    return groups;
}

QString field(const Fields &fields, const char *name)
{
    // The first field of that name wins. The name must be given in lower case, as fieldsOf stores
    // the keys.
    for (const auto &[key, value] : fields)
        if (key == QLatin1String(name))
            return value;
    return QString();
}

// "rfc822; ada@example.com" -> "ada@example.com".
QString typedAddress(const QString &value)
{
    const int semicolon = value.indexOf(QLatin1Char(';'));
    QString address = (semicolon < 0 ? value : value.mid(semicolon + 1)).trimmed();
    if (address.startsWith(QLatin1Char('<')) && address.endsWith(QLatin1Char('>')))
        address = address.mid(1, address.size() - 2);
    return address;
}

// The mailboxes of an address header value.
QStringList addressesIn(const QString &value)
{
    QStringList addresses;
    InternetAddressList *list = internet_address_list_parse(nullptr, value.toUtf8().constData());
    if (!list)
        return addresses;
    // Only mailboxes are taken; a named group in the list is passed over. The list is owned here
    // and released after the loop, while its entries are only borrowed.
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            addresses << text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
    }
    g_object_unref(list);
    return addresses;
}

// mailto: addresses of a List-Unsubscribe value.
QStringList mailtoIn(const QString &value)
{
    QStringList addresses;
    qsizetype at = 0;
    while ((at = value.indexOf(QLatin1String("<mailto:"), at, Qt::CaseInsensitive)) >= 0) {
        const qsizetype end = value.indexOf(QLatin1Char('>'), at);
        if (end < 0)
            break;
        addresses << value.mid(at + 8, end - at - 8).section(QLatin1Char('?'), 0, 0);
        at = end;
    }
    return addresses;
}

QStringList originalAddresses(const Fields &headers)
{
    // Header order is kept, which matters because the search for a token later stops at the first
    // address that has one.
    QStringList addresses;
    for (const auto &[key, value] : headers) {
        if (key == QLatin1String("return-path") || key == QLatin1String("to"))
            addresses << addressesIn(value);
        else if (key == QLatin1String("list-unsubscribe"))
            addresses << mailtoIn(value);
    }
    return addresses;
}

// The headers of the reported message: a message/rfc822 part or text/rfc822-headers.
Fields reportedHeaders(GMimeObject *part)
{
    if (GMIME_IS_MESSAGE_PART(part)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
        return inner ? fieldsOf(GMIME_OBJECT(inner)) : Fields();
    }
    // A text/rfc822-headers part holds headers alone, so it is decoded and closed with a blank
    // line before it is parsed as a message.
    Ref<GMimeMessage> parsed = parseMessage(contentOf(part) + "\n\n");
    return parsed ? fieldsOf(GMIME_OBJECT(parsed.get())) : Fields();
}

bool isType(GMimeObject *object, const char *type, const char *subtype)
{
    // GMime compares type and subtype without regard to case; an object with no content type
    // matches nothing.
    GMimeContentType *contentType = g_mime_object_get_content_type(object);
    return contentType && g_mime_content_type_is_type(contentType, type, subtype);
}

} // namespace

// Type stays Other until a known report-type is seen, so each early return leaves a usable result
// with the fields filled up to that point.
IncomingReport IncomingReport::Parse(const QByteArray &message)
{
    initialise();
    IncomingReport report;
    Ref<GMimeMessage> parsed = parseMessage(message);
    if (!parsed) {
        report.Problem = QStringLiteral("not a message");
        return report;
    }
    GMimeObject *top = GMIME_OBJECT(parsed.get());
    report.MessageId = text(g_mime_message_get_message_id(parsed.get()));
    report.Subject = text(g_mime_message_get_subject(parsed.get()));
    const Fields headers = fieldsOf(top);
    for (const auto &[key, value] : headers) {
        // The first From header that yields a mailbox gives the sender; value(0) is empty when a
        // header yields none. The recipient headers are collected from every occurrence.
        if (key == QLatin1String("from") && report.From.isEmpty())
            report.From = addressesIn(value).value(0);
        else if (key == QLatin1String("to") || key == QLatin1String("cc") || key == QLatin1String("delivered-to")
                 || key == QLatin1String("x-original-to") || key == QLatin1String("envelope-to"))
            report.SentTo << addressesIn(value);
    }

    GMimeObject *body = g_mime_message_get_mime_part(parsed.get());
    // Only a multipart/report at the top of the message counts as a report. An ordinary mail, or
    // one that wraps a report deeper, returns here as Other without a Problem.
    if (!body || !GMIME_IS_MULTIPART(body) || !isType(body, "multipart", "report"))
        return report;
    const QString reportType =
        text(g_mime_content_type_get_parameter(g_mime_object_get_content_type(body), "report-type")).toLower();
    GMimeMultipart *parts = GMIME_MULTIPART(body);
    const int count = g_mime_multipart_get_count(parts);
    if (reportType == QLatin1String("delivery-status")) {
        report.Type = Kind::DeliveryStatus;
        for (int i = 0; i < count; ++i) {
            GMimeObject *part = g_mime_multipart_get_part(parts, i);
            if (isType(part, "message", "delivery-status") || isType(part, "message", "global-delivery-status")) {
                const QList<Fields> groups = fieldGroups(contentOf(part));
                // The first group is about the message, each further one about one recipient.
                for (int g = 1; g < groups.size(); ++g) {
                    RecipientStatus status;
                    status.Address = typedAddress(field(groups[g], "final-recipient"));
                    // Final-Recipient is preferred; Original-Recipient stands in only when it is
                    // missing or empty.
                    if (status.Address.isEmpty())
                        status.Address = typedAddress(field(groups[g], "original-recipient"));
                    // A comment after the code is cut off: "5.1.1 (unknown user)" becomes "5.1.1".
                    status.Status = field(groups[g], "status").section(QLatin1Char(' '), 0, 0);
                    status.Action = field(groups[g], "action").toLower();
                    status.Diagnostic = field(groups[g], "diagnostic-code");
                    // An entry needs both an address and a status to be acted on; one without
                    // either is dropped, and if none remains the report gets a Problem below.
                    if (!status.Address.isEmpty() && !status.Status.isEmpty())
                        report.Recipients << status;
                }
            } else if (i > 0 && (isType(part, "message", "rfc822") || isType(part, "text", "rfc822-headers"))) {
                // Part 0 is never taken as the returned message, since a multipart/report begins
                // with the explanation meant for people.
                report.OriginalAddresses << originalAddresses(reportedHeaders(part));
            }
        }
        if (report.Recipients.isEmpty())
            report.Problem = QStringLiteral("a delivery report without a recipient and status");
    } else if (reportType == QLatin1String("feedback-report")) {
        report.Type = Kind::Complaint;
        bool found = false;
        for (int i = 0; i < count; ++i) {
            GMimeObject *part = g_mime_multipart_get_part(parts, i);
            if (isType(part, "message", "feedback-report")) {
                found = true;
                const QList<Fields> groups = fieldGroups(contentOf(part));
                // A feedback report is one block of fields, so the first group is enough. Without
                // Original-Rcpt-To the address stays empty and this is no Problem: a token in
                // OriginalAddresses can still name the recipient.
                if (!groups.isEmpty())
                    report.ComplainedAddress = typedAddress(field(groups.first(), "original-rcpt-to"));
            } else if (i > 0 && (isType(part, "message", "rfc822") || isType(part, "text", "rfc822-headers"))) {
                report.OriginalAddresses << originalAddresses(reportedHeaders(part));
            }
        }
        if (!found)
            report.Problem = QStringLiteral("a feedback report without its message/feedback-report part");
    }
    return report;
}
