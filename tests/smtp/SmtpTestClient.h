#pragma once

#include "core/mail/TempFileStream.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include <QStringList>

#include <functional>
#include <memory>

// SmtpClient with every event recorded ("open", "progress:41", "error:<text>", ...), the
// temporary file's bytes kept, and two test seams: a fixed message text of a given size in
// place of the MIME writer, and a replaceable temporary file.
class SmtpTestClient : public SmtpClient
{
public:
    SmtpTestClient();

    QStringList events;
    QList<int> progress;
    QStringList errors;
    // The message text as the transfer began.
    QByteArray written;
    // When set, the message text is these bytes instead of the MIME writer's output.
    std::optional<QByteArray> fixedText;
    std::function<std::unique_ptr<TempFileStream>()> tempStreamFactory;

    using SmtpClient::MessageText;
    using SmtpClient::TempStream;

protected:
    void PrepareMessage() override;
    std::unique_ptr<TempFileStream> CreateTempStream() override;
};

// size bytes of text in CR LF lines of 80 octets, ending with CR LF.
QByteArray messageText(int size);

// Runs f; "ok" or "<kind>: <message>" of what it raised.
QString outcomeOf(const std::function<void()> &f);
