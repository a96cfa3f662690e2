// The preview window driven through its real widgets (offscreen): stepping through the
// recipients, what it shows, and a test mail whose bytes at smtp-sink are the source shown.
#include "gui/app/PreviewWindow.h"
#include "core/rtf/HtmlLetter.h"
#include "core/rtf/MailTextFile.h"
#include "core/mail/MailMessage.h"
#include "gui/platform/MessageBox.h"
#include "core/smtp/SmtpClient.h"

#include "DkimCheck.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The named fields and the column lists carry the same values. ColumnNames and ColumnValues belong
// together by index, so a new column goes into both at the same place.
Recipient person(const QString &first, const QString &last, const QString &email, const QString &city, const QString &file)
{
    Recipient p;
    p.Firstname = first;
    p.Lastname = last;
    p.Email = email;
    p.ColumnNames = {QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("EMail"), QStringLiteral("City"),
                     QStringLiteral("File")};
    p.ColumnValues = {first, last, email, city, file};
    return p;
}

// The wire's lines (CR LF, dot-stuffed) as smtp-sink stores a message: LF, dots undone, and
// one more line end that its dump adds behind every message.
QByteArray asStored(const QByteArray &wire)
{
    // The wire ends in a line end, so the split leaves an empty last piece that is dropped before
    // joining. "a\r\n..\r\n" becomes the lines "a" and ".", and the result is "a\n.\n\n".
    QList<QByteArray> lines = wire.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Takes off one dot only: "..sig" becomes ".sig", and ".." becomes the single dot the
        // letter had.
        if (line.startsWith('.'))
            line.remove(0, 1);
    }
    // The join sets line ends between lines only, so the first of these two closes the last line
    // and the second is the one the dump adds.
    return lines.join('\n') + "\n\n";
}

// Without the two lines that belong to the moment of building.
QByteArray withoutStamps(const QByteArray &message)
{
    // Looks at every line, body included, so a letter line starting with "Date: " would drop out
    // of the comparison as well. Apply it to both sides.
    QList<QByteArray> kept;
    for (const QByteArray &line : message.split('\n'))
        if (!line.startsWith("Date: ") && !line.startsWith("Message-ID: "))
            kept << line;
    return kept.join('\n');
}

} // namespace

// Drives PreviewWindow with one job of three recipients, changed by the tests where they need it.
// The attachment files are made once for the whole run, and each test builds its own windows, so
// only the log and the recorded message boxes have to be reset in between.
class TestPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled through the Log seam while a window works, and compared as a whole list, so one line
    // too many fails a test too.
    QStringList m_log;

    // Each recipient stands for one case: Ann has a personal attachment that exists, Bob has none,
    // and Cy names a file that is never created. The paths point into m_dir, so initTestCase must
    // have written the files first.
    MailingJob job(const QString &server)
    {
        MailingJob j;
        // The column is called City, written this way here and as city in the letter. Both must be
        // filled, so the case of a column's placeholder doesn't matter.
        j.Subject = QStringLiteral("News for %%City%%");
        // A line that starts with a dot goes dot-stuffed.
        j.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe news of %%city%%.\n.\n.sig\n");
        j.SenderName = QStringLiteral("Lettrovia Test");
        j.SenderAddress = QStringLiteral("sender@example.net");
        j.Server = server;
        j.Attachment = m_dir.filePath(QStringLiteral("prices.csv"));
        j.AttachmentColumn = QStringLiteral("File");
        j.AttachmentFolder = m_dir.path();
        j.ListUnsubscribe = QStringLiteral("mailto:unsub@example.org https://example.org/u?m=%%EMAIL%%");
        j.Recipients = {person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com"), QStringLiteral("Bonn"),
                               QStringLiteral("ann.txt")),
                        person(QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("two@example.com"), QStringLiteral("Ulm"),
                               QString()),
                        person(QStringLiteral("Cy"), QStringLiteral("Three"), QStringLiteral("three@example.com"), QStringLiteral("Kiel"),
                               QStringLiteral("gone.pdf"))};
        return j;
    }

    // The log function holds this object's pointer, so the seams must not outlive the test object.
    // A test that needs another log replaces the function in its own copy.
    MailingRunSeams seams()
    {
        MailingRunSeams s;
        s.Log = [this](const QString &line) { m_log << line; };
        return s;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile prices(m_dir.filePath(QStringLiteral("prices.csv")));
        QVERIFY(prices.open(QIODevice::WriteOnly));
        // The size matters: 1500 / 1024 is 1.46, the KiB figure the attachment list is expected to
        // show.
        prices.write(QByteArray(1500, 'x'));
        prices.close();
        QFile ann(m_dir.filePath(QStringLiteral("ann.txt")));
        QVERIFY(ann.open(QIODevice::WriteOnly));
        ann.write("hello Ann\n");
        // Has to be set before the first test that raises a message box, as the tests read kinds
        // and texts back from MessageBox afterwards.
        MessageBox::setTestMode(true);
    }

    void init()
    {
        // Qt Test calls this before each test function and each data row, so the log and the
        // recorded boxes hold only what the current one caused.
        m_log.clear();
        MessageBox::clearShownTexts();
    }

    // Previous and Next step within the list; each recipient's own message is shown.
    void stepsThroughTheRecipients()
    {
        // The start index counts from 0, while the label counts from 1: index 1 is shown as
        // "Recipient 2 of 3".
        PreviewWindow preview(job(QStringLiteral("127.0.0.1:1")), 1, seams());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *label = preview.findChild<QLabel *>(QStringLiteral("lblRecipient"));
        auto *next = preview.findChild<QPushButton *>(QStringLiteral("btnNext"));
        auto *previous = preview.findChild<QPushButton *>(QStringLiteral("btnPrevious"));
        auto *text = preview.findChild<QTextBrowser *>(QStringLiteral("txtMessage"));
        auto *headers = preview.findChild<QPlainTextEdit *>(QStringLiteral("memHeaders"));
        auto *attachments = preview.findChild<QTreeWidget *>(QStringLiteral("lvAttachments"));
        auto *sendTest = preview.findChild<QPushButton *>(QStringLiteral("btnSendTest"));
        auto *address = preview.findChild<QLineEdit *>(QStringLiteral("edTestAddress"));
        // findChild gives null for an object name that doesn't exist, so a renamed widget fails
        // here instead of crashing further down.
        QVERIFY(label && next && previous && text && headers && attachments && sendTest && address);

        QCOMPARE(label->text(), QStringLiteral("Recipient 2 of 3: Bob Two <two@example.com>"));
        // The test address starts out as the sender's own address.
        QCOMPARE(address->text(), QStringLiteral("sender@example.net"));
        // The dots appear as the letter has them, not doubled as on the wire, and the line end
        // that closes the letter is gone.
        QCOMPARE(text->toPlainText(), QStringLiteral("Dear Bob Two,\nthe news of Ulm.\n.\n.sig"));
        const QStringList headerLines = headers->toPlainText().split(u'\n');
        QVERIFY(headerLines.contains(QStringLiteral("From: Lettrovia Test <sender@example.net>")));
        QVERIFY(headerLines.contains(QStringLiteral("To: Bob Two <two@example.com>")));
        QVERIFY(headerLines.contains(QStringLiteral("Subject: News for Ulm")));
        // The two addresses, divided by a blank in the job, each get their own angle brackets. The
        // address put into the link is percent-encoded, so its @ becomes %40.
        QVERIFY(headerLines.contains(QStringLiteral("List-Unsubscribe: <mailto:unsub@example.org>, <https://example.org/u?m=two%40example.com>")));
        QVERIFY(headerLines.contains(QStringLiteral("List-Unsubscribe-Post: List-Unsubscribe=One-Click")));
        // Bob's File column is empty, which means no personal attachment and is no error; only the
        // common one is listed.
        QCOMPARE(attachments->topLevelItemCount(), 1);
        QCOMPARE(attachments->topLevelItem(0)->text(0), QStringLiteral("prices.csv"));
        QCOMPARE(attachments->topLevelItem(0)->text(1), QStringLiteral("1.46 KiB"));
        QVERIFY(previous->isEnabled() && next->isEnabled() && sendTest->isEnabled());

        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(label->text(), QStringLiteral("Recipient 1 of 3: Ann One <one@example.com>"));
        QVERIFY(!previous->isEnabled());
        QCOMPARE(attachments->topLevelItemCount(), 2);
        // The common attachment comes first and the personal one behind it. The text written for
        // Ann is 10 bytes long, its line end included.
        QCOMPARE(attachments->topLevelItem(1)->text(0), QStringLiteral("ann.txt"));
        QCOMPARE(attachments->topLevelItem(1)->text(1), QStringLiteral("10 bytes"));

        // The last one's personal attachment is missing: the reason instead of a message.
        QTest::mouseClick(next, Qt::LeftButton);
        // The first click leads from Ann back to Bob, the second to Cy, where Next must be locked.
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(label->text(), QStringLiteral("Recipient 3 of 3: Cy Three <three@example.com>"));
        QVERIFY(!next->isEnabled());
        QCOMPARE(text->toPlainText(), QStringLiteral("Personal attachment not found: ") + m_dir.filePath(QStringLiteral("gone.pdf")));
        // With no message built there is no source either, and the test mail button is locked
        // because nothing could be sent.
        QVERIFY(preview.rawSource().isEmpty());
        QVERIFY(preview.findChild<QPlainTextEdit *>(QStringLiteral("memSource"))->toPlainText().isEmpty());
        QVERIFY(!sendTest->isEnabled());
    }

    // The source shown is what the test mail delivers (but for its Date and Message-ID), to the
    // address typed, with the To header of the recipient shown; the log names it a test.
    // A formatted letter is shown as a reader shows its HTML part: the table as a table, the
    // picture from the message's own part, a name with markup characters as plain text.
    void formattedLetterIsShownAsItsHtmlPart()
    {
        QTextDocument letter;
        QVERIFY(MailTextFile::load(TestSupport::fixturesDir() + QStringLiteral("/mailtext/table_picture_word.rtf"), letter));
        const HtmlLetter html = HtmlLetter::FromDocument(letter, QStringLiteral("example.net"));
        // Without a picture the loop below would check nothing, and first() on the empty list of
        // parts would not be allowed.
        QVERIFY(!html.Pictures.isEmpty());
        MailingJob j = job(QStringLiteral("127.0.0.1:1"));
        // File and column are both cleared, so the message carries no attachments besides the
        // letter's own pictures.
        j.Attachment.clear();
        j.AttachmentColumn.clear();
        j.MailText = MailTextFile::plainText(letter);
        j.MailHtml = html.Html;
        j.MailPictures = html.RelatedParts();
        // The name looks like HTML on purpose. If it went into the letter unescaped, the browser
        // would take the tags as bold type and the plain text compared below would lack them.
        j.Recipients = {person(QStringLiteral("<b>Ann</b>"), QStringLiteral("O'Neil & Sons"), QStringLiteral("one@example.com"),
                               QStringLiteral("Bonn"), QString())};
        PreviewWindow preview(j, 0, seams());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *text = preview.findChild<QTextBrowser *>(QStringLiteral("txtMessage"));
        QVERIFY(text);

        QVERIFY2(text->toPlainText().contains(QStringLiteral("Hallo <b>Ann</b> O'Neil & Sons,")), qPrintable(text->toPlainText()));
        bool hasTable = false;
        // A table is a kind of QTextFrame, so the cast succeeds for tables and gives null for
        // other frames. Only frames directly under the root are looked at.
        for (QTextFrame *frame : text->document()->rootFrame()->childFrames())
            hasTable = hasTable || qobject_cast<QTextTable *>(frame);
        QVERIFY(hasTable);
        const QImage png(TestSupport::fixturesDir() + QStringLiteral("/mailtext/table_picture_word.png"));
        QVERIFY(!png.isNull());
        for (const RelatedPart &part : j.MailPictures) {
            // The picture must be found under its cid address in the shown document. A missing one
            // would give a null image of size 0 x 0, which differs from the fixture's size.
            const QVariant shown = text->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:") + part.ContentId()));
            QCOMPARE(shown.value<QImage>().size(), png.size());
        }
        QVERIFY(text->toHtml().contains(QStringLiteral("cid:") + j.MailPictures.first().ContentId()));
    }

    // The Checklist tab: each point with where to set it, the count of problems in the tab's
    // title; a key that cannot sign shows as the reason the message cannot be built.
    void checklistOfTheMessageShown()
    {
        DkimCheck keys;
        QVERIFY(!keys.makeKey(DkimCheck::Key::Rsa2048, QStringLiteral("dkim.pem")).isEmpty());
        MailingJob j = job(QStringLiteral("127.0.0.1:1"));
        // The signing domain is example.org while the job's sender is at example.net; this
        // mismatch is what the first point reports.
        j.Dkim = {QStringLiteral("example.org"), QStringLiteral("s1"), keys.path() + QStringLiteral("/dkim.pem")};
        PreviewWindow preview(j, 0, seams());
        preview.show();
        auto *list = preview.findChild<QTreeWidget *>(QStringLiteral("lvChecklist"));
        QVERIFY(list);
        QStringList points;
        // Joins the point and the place to set it. A point with nothing to set has an empty second
        // column and so ends in the bare divider.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            points << list->topLevelItem(i)->text(0) + QStringLiteral(" | ") + list->topLevelItem(i)->text(1);
        QCOMPARE(points.size(), 5);
        QCOMPARE(points[0], QStringLiteral("Signed for example.org, but the sender's domain is example.net: receivers that check DMARC "
                                           "do not count the signature | sender address on the EMail page, DKIM domain on the Signing page"));
        QCOMPARE(points[1], QStringLiteral("One-click unsubscribe (List-Unsubscribe) | "));
        // The size is worked out from the source in the system's locale, since the signature and
        // the locale's number format make a fixed text unfit.
        QCOMPARE(points[3], QStringLiteral("Message size %1 | ").arg(QLocale::system().formattedDataSize(preview.rawSource().size(), 1,
                                                                                                           QLocale::DataSizeTraditionalFormat)));
        QVERIFY(points[4].startsWith(QStringLiteral("No bounce address")));
        // Five points are listed but only two are counted, so the title tells the problems and not
        // the length of the list.
        QCOMPARE(preview.pgPreview->tabText(preview.pgPreview->indexOf(list)), QStringLiteral("Checklist (2)"));
        // The source shown is the signed message.
        QVERIFY(preview.rawSource().startsWith("DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org;"));

        j.Dkim.KeyFile = keys.path() + QStringLiteral("/none.pem");
        PreviewWindow broken(j, 0, seams());
        // This window is never shown: the message, or the reason it can't be built, has to be
        // there once the window is constructed.
        QVERIFY(broken.rawSource().isEmpty());
        QVERIFY2(broken.txtMessage->toPlainText().contains(QStringLiteral("The DKIM key file")), qPrintable(broken.txtMessage->toPlainText()));
        QVERIFY(broken.lvChecklist->topLevelItem(0)->text(0).contains(QStringLiteral("cannot be read")));
    }

    void testMailCarriesTheSourceShown()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        PreviewWindow preview(job(sink.server()), 0, seams());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto *source = preview.findChild<QPlainTextEdit *>(QStringLiteral("memSource"));
        auto *address = preview.findChild<QLineEdit *>(QStringLiteral("edTestAddress"));
        auto *sendTest = preview.findChild<QPushButton *>(QStringLiteral("btnSendTest"));
        QVERIFY(source && address && sendTest);
        // The source pane shows the wire's bytes, one text line per wire line.
        const QByteArray shown = preview.rawSource();
        // The text widget knows only LF as a line end, so CR LF is folded before the comparison.
        QCOMPARE(source->toPlainText(), QString::fromUtf8(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Both dotted lines are doubled. A line with a single dot would end the mail in SMTP, and
        // the rest of the letter would be lost.
        QVERIFY(shown.contains("\r\n..\r\n..sig\r\n"));
        // The source keeps the run of blanks behind the header's name, which the header pane shows
        // as a single blank.
        QVERIFY(shown.contains("To:       Ann One <one@example.com>\r\n"));

        // The field already holds the sender's address, and typed keys would be added to it.
        address->clear();
        QTest::keyClicks(address, QStringLiteral("me@example.org"));
        QTest::mouseClick(sendTest, Qt::LeftButton);
        QVERIFY(sink.waitForMessages(1));
        const SmtpSink::Captured mail = SmtpSink::parse(sink.messages().first());
        // Only the typed address is an envelope recipient; Ann stands in the To header but gets no
        // mail.
        QCOMPARE(mail.rcptTo, QList<QByteArray>{"<me@example.org>"});
        // The bytes in shown were taken before the click. Sending stamps the message anew, so Date
        // and Message-ID are left out here, while the comparison below reads the source again and
        // needs no such exception.
        QCOMPARE(withoutStamps(mail.message), withoutStamps(asStored(shown)));
        // After the send the window shows the message just sent, to the byte.
        QCOMPARE(mail.message, asStored(preview.rawSource()));
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Test mail sent to me@example.org")});
        QCOMPARE(m_log, QStringList{QStringLiteral("     Test mail for \"Ann One: one@example.com\" sent to: me@example.org")});
    }

    // Without a sender the preview says so and where to set it, and sends no test mail.
    void withoutASenderNothingGoesOut_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::newRow("none") << "";
        QTest::newRow("blanks") << "   ";
    }
    // Runs once for an empty sender and once for blanks, which must count as no sender too.
    void withoutASenderNothingGoesOut()
    {
        QFETCH(QString, sender);
        SmtpSink sink;
        QVERIFY(sink.started());
        MailingJob j = job(sink.server());
        j.SenderName.clear();
        j.SenderAddress = sender;
        PreviewWindow preview(j, 1, seams());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(preview.lblNoSender->isVisible());
        QCOMPARE(preview.lblNoSender->text(), MailingRun::NoSenderText());
        const QStringList headerLines = preview.memHeaders->toPlainText().split(u'\n');
        // From stays the first header and says in words that the address is missing, instead of
        // showing empty angle brackets.
        QCOMPARE(headerLines.first(), QStringLiteral("From: (no sender address)"));
        QVERIFY(!preview.memHeaders->toPlainText().contains(QStringLiteral("<>")));
        QVERIFY(!preview.btnSendTest->isEnabled());
        QCOMPARE(preview.txtMessage->toPlainText(), QStringLiteral("Dear Bob Two,\nthe news of Ulm.\n.\n.sig"));
        // Calls the handler directly, past the locked button, so the handler itself has to refuse
        // when there is no sender.
        preview.btnSendTestClick();
        QVERIFY(sink.messages().isEmpty());

        // With a sender the notice is gone.
        PreviewWindow withSender(job(sink.server()), 1, seams());
        withSender.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withSender));
        QVERIFY(!withSender.lblNoSender->isVisible());
        QVERIFY(withSender.btnSendTest->isEnabled());
    }

    // The test mail goes out from a thread of its own: the dialog goes on answering, its log
    // lines come in its own thread, and neither Escape nor stepping on disturbs the mail under way.
    void dialogAnswersWhileTheTestMailGoes()
    {
        // Takes the connection but never sends the greeting an SMTP client waits for, so the
        // sending hangs until it times out. Port 0 lets the system pick a free port.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QThread *> logThreads;
        MailingRunSeams s = seams();
        // Besides the text this log notes the thread it is called in, which is compared at the
        // end.
        s.Log = [this, &logThreads](const QString &line) {
            logThreads << QThread::currentThread();
            m_log << line;
        };
        PreviewWindow preview(job(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())), 0, s, nullptr, SmtpTuning{25, 2, QString()});
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // Both flags start with the value that fails the test, so a timer that never fires can't
        // pass unnoticed.
        bool lockedWhileSending = false;
        bool closedWhileSending = true;
        QTimer during;
        during.setSingleShot(true);
        during.setInterval(200);
        // Runs inside the btnSendTestClick call below, which must keep events going while it
        // waits. The locals captured by reference are therefore still alive.
        connect(&during, &QTimer::timeout, &preview, [&] {
            lockedWhileSending = !preview.btnNext->isEnabled() && !preview.btnClose->isEnabled() && !preview.edTestAddress->isEnabled();
            QTest::keyClick(&preview, Qt::Key_Escape);
            // A second click during the sending must be ignored; another mail would show as more
            // log lines and a second warning.
            preview.btnSendTestClick();
            closedWhileSending = !preview.isVisible();
        });
        during.start();
        preview.btnSendTestClick();
        // A single-shot timer is inactive once it has fired, so this proves that events were
        // handled before the call returned.
        QVERIFY(!during.isActive());
        QVERIFY(lockedWhileSending);
        QVERIFY(!closedWhileSending);
        QVERIFY(preview.isVisible());
        // The controls are released again, but Previous stays locked because Ann is the first
        // recipient.
        QVERIFY(preview.btnNext->isEnabled() && preview.btnClose->isEnabled() && !preview.btnPrevious->isEnabled());
        // One test mail, timed out, and its failure told once.
        QCOMPARE(MessageBox::shownKinds(), QList<MessageBox::Kind>{MessageBox::Kind::Warning});
        // One line names the failed mail and one gives the reason. The reason's wording isn't
        // compared.
        QCOMPARE(m_log.size(), 2);
        QCOMPARE(m_log.first(), QStringLiteral("     Error sending test mail for \"Ann One: one@example.com\" to: sender@example.net"));
        // Both lines must arrive in the window's thread, though the mail itself goes out from
        // another.
        QCOMPARE(logThreads, (QList<QThread *>{preview.thread(), preview.thread()}));
    }

    void testMailToNoAddress()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        PreviewWindow preview(job(sink.server()), 1, seams());
        auto *address = preview.findChild<QLineEdit *>(QStringLiteral("edTestAddress"));
        // Without an @ this is no address. It must be refused as typed, with no fallback to Bob's
        // or the sender's address.
        address->setText(QStringLiteral("me at example.org"));
        QTest::mouseClick(preview.findChild<QPushButton *>(QStringLiteral("btnSendTest")), Qt::LeftButton);
        QCOMPARE(MessageBox::shownKinds(), QList<MessageBox::Kind>{MessageBox::Kind::Warning});
        QCOMPARE(MessageBox::shownTexts().first(),
                 QStringLiteral("The test mail was not sent:\nNot a mail address: me at example.org"));
        // The log splits what the box says in one text: first the mail that failed, then the
        // reason, indented further.
        QCOMPARE(m_log, (QStringList{QStringLiteral("     Error sending test mail for \"Bob Two: two@example.com\" to: me at example.org"),
                                     QStringLiteral("          Not a mail address: me at example.org")}));
        // Gives a mail sent by mistake time to reach the sink; checking at once could miss it.
        QTest::qWait(200);
        QVERIFY(sink.messages().isEmpty());
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
