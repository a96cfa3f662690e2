#include "MailTestCases.h"

#include <QBuffer>

namespace MailTestCases {

std::function<QByteArray()> fixedBoundaries(quint32 first)
{
    auto next = std::make_shared<quint32>(first);
    return [next] { return QByteArray::number((*next)++); };
}

std::unique_ptr<TmsMessage> workedExample()
{
    auto message = std::make_unique<TmsMessage>();
    message->Sender().SetName(QStringLiteral("Anna Berg"));
    message->Sender().SetAddress(QStringLiteral("anna.berg@example.com"));
    message->Recipients().AddAddress(QStringLiteral("tom.meier@example.org"), QStringLiteral("Tom Meier"));
    message->SetSubject(QStringLiteral("Offer"));
    message->Body() << QStringLiteral("Hello Tom,") << QStringLiteral("here is our price list.");
    message->Attachments().Add(attachment(QStringLiteral("D:\\Offers\\prices.pdf"), QByteArrayLiteral("%PDF-1.4")));
    message->SetBoundaryGenerator(fixedBoundaries());
    return message;
}

TmsAttItem *attachment(const QString &path, const QByteArray &data)
{
    auto *item = new TmsAttItem;
    item->SetFileName(path);
    item->SetData(data);
    return item;
}

QByteArray written(TmsMessage &message)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    message.WriteToStream(buffer);
    return buffer.data();
}

} // namespace MailTestCases
