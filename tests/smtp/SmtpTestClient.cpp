/*
 * Logs each event of an SmtpClient as text and lets a test replace the message or its temporary
 * file. The constructor installs the handlers, and the overridden PrepareMessage() and
 * CreateTempStream() fall back to the base class when no replacement is set. outcomeOf() turns
 * exceptions into strings, so a test can compare failures like any other value.
 */
#include "SmtpTestClient.h"

#include "core/mail/EMessageError.h"
#include "core/mail/MessageBuffer.h"

SmtpTestClient::SmtpTestClient()
{
    auto record = [this](const char *name) {
        return [this, name](QObject *) { events << QString::fromLatin1(name); };
    };
    OnOpen = record("open");
    OnPrepare = record("prepare");
    OnSending = record("sending");
    OnMailSent = record("mailsent");
    OnClosing = record("closing");
    OnClosed = record("closed");
    OnCancel = record("cancel");
    OnError = [this](QObject *, QString &msg) {
        events << QStringLiteral("error:") + msg;
        errors << msg;
    };
    OnProgress = [this](QObject *, int perc) {
        events << QStringLiteral("progress:%1").arg(perc);
        progress << perc;
    };
}

void SmtpTestClient::PrepareMessage()
{
    // The base method is bypassed here, so OnPrepare has to be called by hand to keep the event
    // log complete.
    if (fixedText) {
        if (OnPrepare)
            OnPrepare(this);
        MessageText()->write(*fixedText);
    } else {
        SmtpClient::PrepareMessage();
    }
    // What SendBody will read, from the start (it seeks there itself).
    MessageText()->seek(0);
    written = MessageText()->readAll();
}

std::unique_ptr<TempFileStream> SmtpTestClient::CreateTempStream()
{
    return tempStreamFactory ? tempStreamFactory() : SmtpClient::CreateTempStream();
}

QByteArray messageText(int size)
{
    QByteArray text(size, 'x');
    // Column 78 of each 80-octet line holds the CR. For size 200 the pairs sit at 78, 158 and,
    // from the step below, 198.
    for (int i = 78; i + 1 < size; i += 80) {
        text[i] = '\r';
        text[i + 1] = '\n';
    }
    if (size >= 2) {
        text[size - 2] = '\r';
        text[size - 1] = '\n';
    }
    return text;
}

QString outcomeOf(const std::function<void()> &f)
{
    // Handlers are tried in order, so the general Exception must come last. Types not listed here
    // pass through to the caller.
    try {
        f();
    } catch (const ETimedOutError &e) {
        return QStringLiteral("timeout: ") + e.message();
    } catch (const ECanceledError &e) {
        return QStringLiteral("canceled: ") + e.message();
    } catch (const ESocketError &e) {
        return QStringLiteral("socket: ") + e.message();
    } catch (const EMessageError &e) {
        return QStringLiteral("message: ") + e.message();
    } catch (const EInOutError &e) {
        return QStringLiteral("io: ") + e.message();
    } catch (const Exception &e) {
        return QStringLiteral("other: ") + e.message();
    }
    return QStringLiteral("ok");
}
