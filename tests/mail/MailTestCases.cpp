#include "MailTestCases.h"

#include "core/mail/ContentTypeOfFile.h"
#include "core/mail/MimeHeaderText.h"

#include <QBuffer>
#include <QJsonArray>

namespace MailTestCases {

std::function<QByteArray()> fixedBoundaries(quint32 first)
{
    auto next = std::make_shared<quint32>(first);
    return [next] { return QByteArray::number((*next)++); };
}

namespace {

std::unique_ptr<MailMessage> basic(const QString &subject = QStringLiteral("Offer"))
{
    auto message = std::make_unique<MailMessage>();
    message->Sender().SetName(QStringLiteral("Anna Berg"));
    message->Sender().SetAddress(QStringLiteral("anna.berg@example.com"));
    message->Recipients().AddAddress(QStringLiteral("tom.meier@example.org"), QStringLiteral("Tom Meier"));
    message->SetSubject(subject);
    message->SetBoundaryGenerator(fixedBoundaries());
    return message;
}

QStringList helloBody()
{
    return {QStringLiteral("Hello Tom,"), QStringLiteral("here is our price list.")};
}

const QByteArray HtmlText = "<html><body><p>Hello Tom,</p>\r\n<p>here is our price list.</p></body></html>\r\n";

QByteArray binary(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 37 + 11) & 0xFF);
    return data;
}

} // namespace

std::unique_ptr<MailMessage> workedExample()
{
    auto message = basic();
    message->SetBody(helloBody());
    message->Attachments().Add(attachment(QStringLiteral("D:\\Offers\\prices.pdf"), QByteArrayLiteral("%PDF-1.4")));
    return message;
}

Attachment *attachment(const QString &path, const QByteArray &data)
{
    auto *item = new Attachment;
    item->SetFileName(path);
    item->SetData(data);
    return item;
}

QByteArray written(MailMessage &message)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    message.WriteToStream(buffer);
    return buffer.data();
}

QList<LayoutCase> layoutCases()
{
    QList<LayoutCase> cases;
    cases.append({QStringLiteral("worked_example"), workedExample});
    cases.append({QStringLiteral("body_only"), [] {
        auto m = basic();
        m->SetBody(helloBody());
        return m;
    }});
    cases.append({QStringLiteral("body_long_line_qp"), [] {
        auto m = basic();
        m->SetBody({QStringLiteral("short line"), QString(150, u'a') + u' ' + QString(105, u'b'), QStringLiteral(".dot")});
        return m;
    }});
    cases.append({QStringLiteral("body_iso8859"), [] {
        auto m = basic();
        m->SetCharSet(csISO8859);
        m->SetBody({QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln"), QStringLiteral("tab\there = sign")});
        return m;
    }});
    cases.append({QStringLiteral("body_utf8"), [] {
        auto m = basic();
        m->SetBody({QStringLiteral("Gr\u00fc\u00dfe, 5 \u20ac"), QStringLiteral("\u65e5\u672c\u8a9e \U0001F600")});
        return m;
    }});
    cases.append({QStringLiteral("single_pdf_no_body"), [] {
        auto m = basic();
        m->Attachments().Add(attachment(QStringLiteral("/home/anna/price.pdf"), binary(60)));
        return m;
    }});
    cases.append({QStringLiteral("single_text_no_body"), [] {
        auto m = basic();
        m->Attachments().Add(attachment(QStringLiteral("notes.txt"), QByteArrayLiteral("first line\r\n.second line\r\n")));
        return m;
    }});
    cases.append({QStringLiteral("two_attachments_no_body"), [] {
        auto m = basic();
        m->Attachments().Add(attachment(QStringLiteral("a.pdf"), binary(10)));
        m->Attachments().Add(attachment(QStringLiteral("b.bin"), binary(57)));
        return m;
    }});
    cases.append({QStringLiteral("alternative_html"), [] {
        auto m = basic();
        m->SetBody(helloBody());
        m->Attachments().Add(attachment(QStringLiteral("C:\\Mail\\_alt.htm"), HtmlText));
        return m;
    }});
    cases.append({QStringLiteral("alternative_then_pdf"), [] {
        auto m = basic();
        m->SetBody(helloBody());
        m->Attachments().Add(attachment(QStringLiteral("_alt.htm"), HtmlText));
        m->Attachments().Add(attachment(QStringLiteral("offer.pdf"), binary(58)));
        return m;
    }});
    cases.append({QStringLiteral("headers_priority_receipt"), [] {
        auto m = basic();
        m->Recipients().AddAddress(QStringLiteral("eva@example.org"), QString());
        m->Recipients().AddAddress(QStringLiteral("max@example.org"), QStringLiteral("Max Muster"));
        m->CC().AddAddress(QStringLiteral("boss@example.com"), QStringLiteral("The Boss"));
        m->BCC().AddAddress(QStringLiteral("hidden@example.com"), QStringLiteral("Hidden"));
        m->SetPriority(ptLow);
        m->SetReturnReceipt(true);
        m->Headers() << QStringLiteral("X-Mailer: a") << QStringLiteral("subject: old") << QStringLiteral(" continued");
        m->SetBody(helloBody());
        return m;
    }});
    cases.append({QStringLiteral("high_priority_dots"), [] {
        auto m = basic();
        m->SetPriority(ptHigh);
        m->SetBody({QStringLiteral("."), QStringLiteral(".leading dot"), QString(), QStringLiteral("..two")});
        return m;
    }});
    cases.append({QStringLiteral("rfc822_attachment"), [] {
        auto m = basic();
        m->SetBody(helloBody());
        m->Attachments().Add(attachment(QStringLiteral("forward.eml"),
                                        QByteArrayLiteral("From: x@example.com\r\nSubject: old\r\n\r\nold text\r\n.\r\n")));
        return m;
    }});
    cases.append({QStringLiteral("base64_sizes"), [] {
        auto m = basic();
        m->SetBody(helloBody());
        m->Attachments().Add(attachment(QStringLiteral("empty.bin"), QByteArray()));
        m->Attachments().Add(attachment(QStringLiteral("exact.bin"), binary(57)));
        m->Attachments().Add(attachment(QStringLiteral("more.bin"), binary(58)));
        return m;
    }});
    cases.append({QStringLiteral("non_ascii_names"), [] {
        auto m = basic(QStringLiteral("Angebot f\u00fcr K\u00f6ln \u2013 Preise 2024, bitte bis Freitag pr\u00fcfen und Bescheid geben \U0001F600"));
        m->Sender().SetName(QStringLiteral("Anna B\u00e9rg"));
        m->Recipients().Item(0).SetName(QStringLiteral("J\u00fcrgen M\u00fcller-L\u00fcdenscheidt von und zu Gro\u00df-Umstadt am Main"));
        m->Recipients().AddAddress(QStringLiteral("meier@example.org"), QStringLiteral("Meier, Tom"));
        m->SetBody(helloBody());
        m->Attachments().Add(attachment(QStringLiteral("Preisliste f\u00fcr \u00d6sterreich und die Schweiz 2024 (endg\u00fcltig).pdf"),
                                        binary(20)));
        return m;
    }});
    cases.append({QStringLiteral("long_header_line"), [] {
        auto m = basic();
        QString words;
        for (int i = 0; i < 150; ++i)
            words += QStringLiteral(" word%1").arg(i);
        m->Headers() << QStringLiteral("X-Long:") + words;
        m->SetBody(helloBody());
        return m;
    }});
    // Formatted letters: the plain text with an HTML alternative, its pictures beside it.
    const QString letterHtml = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n<body>\n"
        "<p style=\"margin:0\">Hello <b>Tom</b> &amp; Gr\u00fc\u00dfe, 5 \u20ac</p>\n"
        "<table><tr><td>.dot cell</td><td>--40718263</td></tr></table>\n</body></html>\n");
    const QByteArray png("\x89PNG\r\n\x1a\n" + binary(200));
    cases.append({QStringLiteral("html_alternative"), [letterHtml] {
        auto m = basic();
        m->SetBody(helloBody());
        m->SetHtmlBody(letterHtml);
        return m;
    }});
    cases.append({QStringLiteral("html_related_pictures"), [letterHtml, png] {
        auto m = basic();
        m->SetBody({QStringLiteral("Hello Tom & Gr\u00fc\u00dfe, 5 \u20ac")});
        QString html = letterHtml;
        html.replace(QStringLiteral("</body>"), QStringLiteral("<img src=\"cid:p1.x@example.com\"> <img src=\"cid:p2.x@example.com\">"
                                                                "<p>") + QString(1200, u'w') + QStringLiteral("</p></body>"));
        m->SetHtmlBody(html);
        m->SetRelatedParts({RelatedPart(QStringLiteral("p1.x@example.com"), QStringLiteral("image/png"), png),
                            RelatedPart(QStringLiteral("p2.x@example.com"), QStringLiteral("image/jpeg"), "\xFF\xD8\xFF" + binary(100))});
        return m;
    }});
    cases.append({QStringLiteral("html_mixed_with_attachments"), [letterHtml, png] {
        auto m = basic();
        m->SetBody(helloBody());
        QString html = letterHtml;
        html.replace(QStringLiteral("</body>"), QStringLiteral("<img src=\"cid:p1.x@example.com\"></body>"));
        m->SetHtmlBody(html);
        m->SetRelatedParts({RelatedPart(QStringLiteral("p1.x@example.com"), QStringLiteral("image/png"), png)});
        m->Attachments().Add(attachment(QStringLiteral("D:\\Offers\\prices.pdf"), binary(300)));
        m->Attachments().Add(attachment(QStringLiteral("/tmp/notes.txt"), QByteArrayLiteral("--40718263\r\n.dot\r\n")));
        return m;
    }});
    return cases;
}

namespace {

QJsonArray addresses(const AddressList &list)
{
    QJsonArray result;
    for (int i = 0; i < list.Count(); ++i) {
        result.append(QJsonObject{{QStringLiteral("name"), MimeHeaderText::clean(list.Item(i).Name())},
                                  {QStringLiteral("address"), list.Item(i).Address()}});
    }
    return result;
}

bool isAlternative(const Attachment &item)
{
    return FileNamePart(item.FileName()).toLower().startsWith(QLatin1String("_alt."));
}

} // namespace

QJsonObject expectationOf(const MailMessage &message)
{
    QJsonObject result;
    result[QStringLiteral("subject")] = MimeHeaderText::clean(message.Subject()).left(245);
    result[QStringLiteral("from")] = QJsonObject{{QStringLiteral("name"), MimeHeaderText::clean(message.Sender().Name())},
                                                 {QStringLiteral("address"), message.Sender().Address()}};
    result[QStringLiteral("to")] = addresses(message.Recipients());
    result[QStringLiteral("cc")] = addresses(message.CC());
    if (!message.Body().isEmpty()) {
        QString body = message.Body().join(u'\n') + u'\n';
        body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
        result[QStringLiteral("body")] = body;
    }
    const AttachmentList &list = message.Attachments();
    const bool alternative = message.ContentType() == QLatin1String("multipart/alternative");
    const bool single = list.Count() == 1 && message.Body().isEmpty() && !alternative;
    // Beside an HTML alternative every attachment is one of the mixed parts, with its name.
    const bool html = message.HasHtmlAlternative();
    bool inAlternative = list.Count() > 0 && isAlternative(list.Item(0)) && !single && !html;
    bool nonAscii = false;
    QJsonArray attachments;
    for (int i = 0; i < list.Count(); ++i) {
        const Attachment &item = list.Item(i);
        QJsonObject entry;
        entry[QStringLiteral("content_type")] = item.ContentType();
        const QString fileName = MimeHeaderText::clean(FileNamePart(item.FileName()));
        if (!(alternative || inAlternative) || html)
            entry[QStringLiteral("filename")] = fileName;
        else
            entry[QStringLiteral("filename")] = QJsonValue::Null;
        // Names outside ASCII or holding "=?" travel as encoded words inside name="...".
        nonAscii = nonAscii || !MimeHeaderText::isAscii(fileName) || fileName.contains(QLatin1String("=?"));
        entry[QStringLiteral("data")] = QString::fromLatin1(item.Data().toBase64());
        entry[QStringLiteral("text")] = item.Encoding() != etBase64;
        entry[QStringLiteral("skip_content")] = item.Encoding() == et7Bit;
        attachments.append(entry);
        if (inAlternative && i + 1 < list.Count() && !isAlternative(list.Item(i + 1)))
            inAlternative = false;
    }
    result[QStringLiteral("attachments")] = attachments;
    result[QStringLiteral("non_ascii_file_names")] = nonAscii;
    if (html) {
        QString text = message.HtmlBody();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (!text.endsWith(u'\n'))
            text += u'\n';
        result[QStringLiteral("html")] = text;
        QJsonArray related;
        QStringList relatedTypes;
        for (const RelatedPart &part : message.RelatedParts()) {
            related.append(QJsonObject{{QStringLiteral("content_id"), part.ContentId()},
                                       {QStringLiteral("content_type"), part.MimeType()},
                                       {QStringLiteral("data"), QString::fromLatin1(part.Data().toBase64())}});
            relatedTypes << part.MimeType();
        }
        result[QStringLiteral("related")] = related;
        QString structure = QStringLiteral("text/plain,");
        structure += relatedTypes.isEmpty()
                         ? QStringLiteral("text/html")
                         : QStringLiteral("multipart/related(text/html,") + relatedTypes.join(u',') + u')';
        structure = QStringLiteral("multipart/alternative(") + structure + u')';
        if (list.Count() > 0) {
            QStringList types{structure};
            for (int i = 0; i < list.Count(); ++i)
                types << list.Item(i).ContentType().toLower();
            structure = QStringLiteral("multipart/mixed(") + types.join(u',') + u')';
        }
        result[QStringLiteral("structure")] = structure;
    }
    return result;
}

} // namespace MailTestCases
