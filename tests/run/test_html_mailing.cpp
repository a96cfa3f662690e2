// A formatted mail text through Postfix's smtp-sink: every message carries the plain text and an
// HTML alternative with its pictures, read back by Python's email package and html.parser.
#include "core/run/MailingRun.h"
#include "core/letter/Placeholders.h"
#include "core/rtf/HtmlLetter.h"
#include "core/rtf/MailTextFile.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include "SmtpSink.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextList>
#include <QtTest>

#include <memory>

namespace {

using TestSupport::person;

// The offset of one hour is fixed, so the result does not depend on the machine's time zone. The
// run's clock and the expected texts both use it, which keeps filled-in dates equal.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 22), QTime(9, 30, 15), Qt::OffsetFromUTC, 3600);
}

// Returns empty output when Python does not start, takes longer than 30 seconds or exits with an
// error. Callers parse that into empty JSON, and their comparisons then fail; the script's error
// text goes to the warnings.
QByteArray runPython(const QString &script, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess py;
    py.start(QStringLiteral("python3"), QStringList{TestSupport::sourceDir() + script} + arguments);
    if (!py.waitForStarted())
        return {};
    py.write(input);
    // A script that reads its input to the end would otherwise wait until the time limit.
    py.closeWriteChannel();
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        qWarning() << py.readAllStandardError();
        return {};
    }
    return py.readAllStandardOutput();
}

// Splits at any run of white space, so "a  b\nc" gives a, b and c. Line breaks therefore don't
// count when HTML is compared with plain text.
QStringList wordsOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// A value that is missing or is no array gives an empty list, and an item that is no string gives
// an empty one.
QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out << v.toString();
    return out;
}

// The plain text of a document whose list items are plain paragraphs: the words of its HTML,
// where a list shows its markers itself.
QString plainWithoutLists(const QTextDocument &document)
{
    // Works on a clone because taking blocks out of their lists changes the document, and the
    // caller's must stay as loaded.
    std::unique_ptr<QTextDocument> copy(document.clone());
    // Removing a block from its list leaves the block itself in the document, so stepping on to
    // the next one still works.
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
        if (QTextList *list = block.textList())
            list->remove(block);
    return MailTextFile::plainText(*copy);
}

} // namespace

// A fixture becomes a job in job(), goes through a sink in send() and comes back as JSON from one
// Python script; formattedLettersGoWithHtml() then hands the HTML part to a second one. The
// message and client objects are shared by all runs, so what a run leaves in them reaches the
// next.
class TestHtmlMailing : public QObject
{
    Q_OBJECT

    TestSupport::ScratchFolder m_dir;
    MailMessage m_message;
    SmtpClient m_client;

    // The job as the main window makes it from a formatted mail text.
    MailingJob job(const QString &server, const QString &fixture, bool html)
    {
        QTextDocument document;
        MailTextFile::load(TestSupport::fixturesDir() + QStringLiteral("/mailtext/") + fixture, document);
        MailingJob j;
        // The names carry tags, an ampersand, quotes and an apostrophe on purpose. Put into the
        // HTML part unescaped they would turn into markup, while the plain part must show them as
        // they are.
        j.Recipients = {person(QStringLiteral("<b>Tom</b>"), QStringLiteral("Meier & \"Söhne\""), QStringLiteral("tom@example.org")),
                        person(QStringLiteral("Anna"), QStringLiteral("O'Brien <script>"), QStringLiteral("anna@example.com"))};
        j.Subject = QStringLiteral("Offer");
        // Set with or without HTML, from the same document, so both variants share one plain text.
        j.MailText = MailTextFile::plainText(document);
        if (html) {
            const HtmlLetter letter = HtmlLetter::FromDocument(document, QStringLiteral("example.net"));
            j.MailHtml = letter.Html;
            j.MailPictures = letter.RelatedParts();
        }
        j.SenderName = QStringLiteral("Lettrovia Test");
        j.SenderAddress = QStringLiteral("sender@example.net");
        j.Server = server;
        return j;
    }

    // The run's messages as mail_check.py reads them.
    QJsonArray send(const MailingJob &j)
    {
        // A sink of its own for each call means that the dumps belong to this run alone.
        SmtpSink sink;
        if (!sink.started())
            return {};
        // The job is constant and its callers leave the server empty, so the sink's address goes
        // into a copy.
        MailingJob withServer = j;
        withServer.Server = sink.server();
        MailingRunSeams seams;
        seams.Clock = [] { return fixedNow(); };
        MailingRun run(withServer, m_client, m_message, seams);
        // Each failure in here returns an empty array, which the callers notice by comparing the
        // number of mails.
        if (!run.Prepare())
            return {};
        run.Run();
        if (run.Standing().Sent != j.Recipients.size() || !sink.waitForMessages(int(j.Recipients.size())))
            return {};
        QStringList files;
        const QList<QByteArray> dumps = sink.messages();
        // A later call reuses the names mail0.eml and mail1.eml; opening them for writing
        // truncates the old content. The file object closes at the end of each pass, before Python
        // reads the files.
        for (int i = 0; i < dumps.size(); ++i) {
            const QString path = m_dir.filePath(QStringLiteral("mail%1.eml").arg(i));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return {};
            f.write(dumps[i]);
            files << path;
        }
        return QJsonDocument::fromJson(runPython(QStringLiteral("/tests/app/mail_check.py"), files)).array();
    }

private slots:
    void initTestCase() { m_client.SetTimeOut(20); }

    // Every RTF fixture: the plain part exactly as without HTML, the HTML part word for word the
    // same text, its markup, table cells and pictures, the names escaped in HTML only.
    void formattedLettersGoWithHtml_data()
    {
        // An empty cells list or an empty colour skips that check for the row.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("colour");
        QTest::newRow("writer") << "letter_writer.rtf" << QStringList{QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("u")}
                                << QStringList() << QString();
        QTest::newRow("pandoc") << "note_pandoc.rtf" << QStringList{QStringLiteral("b")} << QStringList() << QString();
        QTest::newRow("richedit") << "richedit_1252.rtf" << QStringList{QStringLiteral("b"), QStringLiteral("i")} << QStringList()
                                  << QStringLiteral("#ff0000");
        // The cell at index 6, counted from 0, holds %1 where the letter has a placeholder for the
        // first name; the test fills it in per recipient.
        QTest::newRow("word table and picture")
            << "table_picture_word.rtf" << QStringList{QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("table"), QStringLiteral("img")}
            << QStringList{QStringLiteral("Artikel"), QStringLiteral("Menge"), QStringLiteral("Preis"),
                           QStringLiteral("Kaffee \u201CHochland\u201D"), QStringLiteral("2"), QStringLiteral("12,50 \u20AC"),
                           QStringLiteral("Tee f\u00FCr %1"), QStringLiteral("1zzgl. Versand"), QStringLiteral("3,90 \u20AC")}
            << QStringLiteral("#c00000");
    }

    void formattedLettersGoWithHtml()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, tags);
        QFETCH(QStringList, cells);
        QFETCH(QString, colour);
        const MailingJob j = job(QString(), fixture, true);
        // Loaded a second time because the job keeps the text and markup but not the document,
        // which is needed to work out the words without list markers.
        QTextDocument letter;
        MailTextFile::load(TestSupport::fixturesDir() + QStringLiteral("/mailtext/") + fixture, letter);
        const QString listless = plainWithoutLists(letter);
        const QJsonArray mails = send(j);
        QCOMPARE(mails.size(), j.Recipients.size());
        // The expected bytes of a picture, read in every row but compared only where the HTML
        // shows images.
        const QByteArray png = TestSupport::readFile(TestSupport::fixturesDir() + QStringLiteral("/mailtext/table_picture_word.png"));
        for (int i = 0; i < mails.size(); ++i) {
            // Anything not addressed to the first recipient is taken to be for the second, which
            // holds because the job has just two.
            const QJsonObject mail = mails.at(i).toObject();
            // The sink's files need not come in the order of sending.
            const Recipient &p = j.Recipients.at(mail.value(QStringLiteral("to")).toString().contains(j.Recipients.at(0).Email) ? 0 : 1);
            QCOMPARE(strings(mail.value(QStringLiteral("defects"))), QStringList());
            // The plain part is the plain-text mail of old, placeholders filled in unescaped.
            const QString text = PersonalisedText(j.MailText, p.Firstname, p.Lastname, fixedNow());
            // The mail's text comes back with plain line feeds, so the CRLF pairs are replaced
            // first. This happens on a copy because text is used again below.
            QCOMPARE(mail.value(QStringLiteral("text")).toString(), QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
            // Shows that the name really got into the expected text; the comparison above would
            // also pass if both sides had lost it.
            QVERIFY(text.contains(p.Lastname));

            const QString html = mail.value(QStringLiteral("html")).toString();
            // The script gets the HTML on standard input and no arguments.
            const QJsonObject read = QJsonDocument::fromJson(runPython(QStringLiteral("/tests/editor/html_check.py"), {}, html.toUtf8())).object();
            QCOMPARE(strings(read.value(QStringLiteral("problems"))), QStringList());
            // The expected words leave out list markers, since in HTML these come from the list
            // elements and are not part of the text. Names appear unescaped here because the
            // parser has already resolved the entities.
            QCOMPARE(strings(read.value(QStringLiteral("words"))), wordsOf(PersonalisedText(listless, p.Firstname, p.Lastname, fixedNow())));
            // Escaped in the HTML source: the names are text there, never markup.
            QVERIFY(!html.contains(p.Lastname));
            QVERIFY(html.contains(HtmlLetter::Escape(p.Lastname)));
            QVERIFY(!html.contains(QLatin1String("<script")));
            const QStringList seen = strings(read.value(QStringLiteral("tags")));
            // The tags named in the row must occur, but others may occur as well.
            for (const QString &tag : tags)
                QVERIFY2(seen.contains(tag), qPrintable(tag));
            if (!colour.isEmpty())
                QVERIFY(strings(read.value(QStringLiteral("colours"))).contains(colour));
            if (!cells.isEmpty()) {
                QStringList expected = cells;
                // For the first recipient this becomes "Tee für <b>Tom</b>", with the tags as
                // visible text in the cell.
                expected[6] = expected[6].arg(p.Firstname);
                QCOMPARE(strings(read.value(QStringLiteral("cells"))), expected);
            }

            const QJsonArray inline_ = mail.value(QStringLiteral("inline")).toArray();
            const QStringList images = strings(read.value(QStringLiteral("images")));
            // Each image in the markup needs one inline part, no more and no fewer, and the loop
            // below relies on both lists having the same length and order.
            QCOMPARE(inline_.size(), images.size());
            // The expected structure has a single image/png, so it fits a letter with exactly one
            // picture; a fixture with two would need another string.
            QCOMPARE(mail.value(QStringLiteral("structure")).toString(),
                     images.isEmpty() ? QStringLiteral("multipart/alternative(text/plain,text/html)")
                                      : QStringLiteral("multipart/alternative(text/plain,multipart/related(text/html,image/png))"));
            for (int k = 0; k < images.size(); ++k) {
                const QJsonObject part = inline_.at(k).toObject();
                // The Content-ID header wraps the id in angle brackets and the markup does not.
                // Cutting the first and last character turns "<a@b>" into "a@b", and "cid:" in
                // front gives the image source.
                QCOMPARE(QStringLiteral("cid:") + part.value(QStringLiteral("content_id")).toString().mid(1).chopped(1), images.at(k));
                // Equal hashes show that the picture's bytes came through encoding and transport
                // unchanged.
                QCOMPARE(part.value(QStringLiteral("sha256")).toString(),
                         QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex()));
            }
        }
    }

    // With the HTML part switched off (or a plain-text mail text) the message is text/plain alone;
    // with an attachment the alternative goes inside multipart/mixed.
    void layouts()
    {
        // The same fixture has a table and a picture, yet without HTML neither leaves a trace in
        // the structure.
        QJsonArray mails = send(job(QString(), QStringLiteral("table_picture_word.rtf"), false));
        QCOMPARE(mails.size(), 2);
        QCOMPARE(mails.at(0).toObject().value(QStringLiteral("structure")).toString(), QStringLiteral("text/plain"));
        QVERIFY(mails.at(0).toObject().value(QStringLiteral("html")).isNull());

        const QString attachment = m_dir.filePath(QStringLiteral("prices.csv"));
        QFile f(attachment);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Item;Price\r\nTea;3.90\r\n");
        // Closed before sending, so that the buffered rows are on disk when the run reads the
        // attachment.
        f.close();
        MailingJob j = job(QString(), QStringLiteral("table_picture_word.rtf"), true);
        j.Attachment = attachment;
        mails = send(j);
        QCOMPARE(mails.size(), 2);
        const QJsonObject mail = mails.at(0).toObject();
        // Keeps the first two comma-separated fields, which end at "text/html". The types of the
        // picture and the attachment come later and are left out of the comparison.
        QCOMPARE(mail.value(QStringLiteral("structure")).toString().section(QLatin1Char(','), 0, 1),
                 QStringLiteral("multipart/mixed(multipart/alternative(text/plain,multipart/related(text/html"));
        QCOMPARE(mail.value(QStringLiteral("attachments")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("prices.csv"));
        QCOMPARE(strings(mail.value(QStringLiteral("defects"))), QStringList());
        // The message object is shared with the other runs, so the attachment must not stay in it.
        m_message.Attachments().Clear();
    }
};

// Needs a GUI application object, not just a core one, because QTextDocument works with fonts.
QTEST_MAIN(TestHtmlMailing)
#include "test_html_mailing.moc"
