#pragma once

#include "core/mail/RelatedPart.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QTextDocument;

// The formatted mail text as a small, self-contained HTML document for the text/html part of a
// message: inline styles only, no scripts, no remote content; pictures become cid: references to
// parts of their own. Made once per run; the placeholders stay in the text and are filled in per
// recipient with values escaped by Escape. Every attribute value is the writer's own or drawn from
// an allow-list of characters without '%', so a placeholder can only stand in the text, never
// inside a tag.
struct HtmlLetter
{
    struct Picture
    {
        QString ContentId; // without the angle brackets
        QString MimeType;
        QByteArray Data;
    };

    QString Html;
    QList<Picture> Pictures;

    // idDomain is the right-hand side of the pictures' Content-IDs (e.g. the sender's domain).
    static HtmlLetter FromDocument(const QTextDocument &document, const QString &idDomain);
    // True for an address a letter may link to: http, https or mailto.
    static bool IsSendableLink(const QString &address);
    // The pictures as the message's related parts.
    QList<RelatedPart> RelatedParts() const;
    // The text escaped for HTML content and attribute values ('<', '>', '&', '"' and '\'').
    static QString Escape(const QString &text);
};
