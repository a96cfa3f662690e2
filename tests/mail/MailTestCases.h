#pragma once

#include "core/mail/MailMessage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace MailTestCases {

// A boundary generator that hands out 40718263, then 40718264, ...
std::function<QByteArray()> fixedBoundaries(quint32 first = 40718263);

// The message of the worked example: Anna Berg to Tom Meier, subject Offer, two body
// lines and prices.pdf (8 bytes "%PDF-1.4").
std::unique_ptr<MailMessage> workedExample();

// An attachment item with the given path (type and encoding derived from it) and content.
Attachment *attachment(const QString &path, const QByteArray &data);

// The whole message as written by WriteToStream.
QByteArray written(MailMessage &message);

// One message layout with a fixed boundary, kept as a golden file data/<name>.eml.
struct LayoutCase
{
    QString name;
    std::function<std::unique_ptr<MailMessage>()> build;
};
QList<LayoutCase> layoutCases();

// What a reader must find in the written message (for mime_check.py).
QJsonObject expectationOf(const MailMessage &message);

} // namespace MailTestCases
