// Messages built on drafts of one prepared message, several threads at once as the pooled run
// builds them, their text filled into the run's prepared text, against each recipient's message
// built from nothing: the bytes must be the same.
#include "core/run/MailingRun.h"
#include "core/run/RecipientMessage.h"
#include "core/mail/DkimSigner.h"
#include "core/mail/MailMessage.h"

#include "DkimCheck.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

// Builds each recipient's message twice and demands equal bytes: once on a fresh message, once on
// a prepared message or one of its two drafts, in three threads sharing one builder. The data
// function describes jobs, recipients and the indexes at which filling in is expected to stand
// back for the writer. The test method builds the reference first, then prepares, drafts, starts
// the threads and compares after the join. Clock, Message-ID and boundaries are fixed, since a
// difference in one of them would hide what is tested. Signed jobs are verified as well, and a
// last test compares the failure texts.
Q_DECLARE_METATYPE(MailingJob)

namespace {

// The offset of 3600 seconds is part of the value, so the time does not depend on the clock or
// time zone of the machine.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 22), QTime(9, 30, 15), Qt::OffsetFromUTC, 3600);
}

// ColumnNames and ColumnValues are parallel lists: a value belongs to the name at the same index,
// so Code is at 3 and File at 4. The address comes from a hash of the name. Two people may share
// one, which does no harm, because both ways of building get the same Recipient.
Recipient person(const QString &first, const QString &last, const QString &code, const QString &file = {})
{
    Recipient p;
    p.Firstname = first;
    p.Lastname = last;
    p.Email = QStringLiteral("r%1@example.net").arg(qHash(first + last) % 1000);
    p.ColumnNames = {QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("EMail"),
                     QStringLiteral("Code"), QStringLiteral("File")};
    p.ColumnValues = {first, last, p.Email, code, file};
    return p;
}

// Boundaries drawn the same way for each message: the first two clash with a line of the
// common text attachment, so the writer draws again.
std::function<QByteArray()> boundaries()
{
    // The counter lives in the returned function, so each call of boundaries() starts again at
    // 11111111. It goes on with 22222222 up to 99999999, and the tenth draw is 11111111 again.
    return [n = 0]() mutable { return QByteArray(8, char('1' + n++ % 9)); };
}

using TestSupport::writeFile;

QByteArray png()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

} // namespace

// QtTest runs initTestCase before the data functions, and the rows rely on that: they copy m_key
// and name files that must exist by then.
class TestPreparedMessage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    // Makes the signing key and later checks the signatures against the record published to it, so
    // the same object has to serve both steps.
    DkimCheck m_check;
    // Set once in initTestCase. The signed row copies it into its job, so it must be filled before
    // the data function runs.
    QString m_key;

    // Gives the path only; the file itself has to be written in initTestCase.
    QString file(const QString &name) const { return m_files.filePath(name); }

private slots:
    // A check that fails here makes QtTest skip the test methods, so they need not ask again
    // whether the files and the key are there.
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_key = m_check.makeKey(DkimCheck::Key::Rsa2048, QStringLiteral("prepared.pem"));
        QVERIFY(!m_key.isEmpty());
        // Bytes above 127 and a long run of control characters: content that cannot travel as 7bit
        // text.
        QVERIFY(writeFile(file(QStringLiteral("prices.pdf")), QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") + QByteArray(5000, '\x01')));
        // 7bit text whose lines could pass for delimiters of the first boundaries drawn.
        QVERIFY(writeFile(file(QStringLiteral("notes.txt")), "Notes\n--11111111\n--22222222--\n.\n..two dots\n"));
        // 998 octets is the longest line a mail may have without its line end. The line after it
        // begins with two dashes like a delimiter and ends in a blank.
        QVERIFY(writeFile(file(QStringLiteral("long.txt")), "short\n" + QByteArray(998, 'L') + "\n-- \n"));
        // UTF-8 text with a line that begins with a dot, which SMTP needs doubled on the wire.
        QVERIFY(writeFile(file(QStringLiteral("own0.txt")), "Ihre Rechnung f\xc3\xbcr Januar\n.dot\n"));
        // The byte 0xFE occurs in no UTF-8 text, so this file can only be taken as binary.
        QVERIFY(writeFile(file(QStringLiteral("own1.bin")), QByteArray(3000, '\xfe')));
    }

    // A row holds a job, its recipients and what is expected of the filling in. Each row's first
    // recipient is also the one PrepareText gets, so the order of the people matters. From the
    // fourth person on a message is used a second time, which is why most rows have at least three
    // or four.
    void sameBytesAsFromScratch_data()
    {
        // The order of the columns is the order of the values in each row below; QFETCH then finds
        // them by name.
        QTest::addColumn<MailingJob>("job");
        QTest::addColumn<QList<Recipient>>("people");
        // The recipients whose text the prepared text leaves to the writer.
        QTest::addColumn<QList<int>>("wholeText");
        // True asks for ISO-8859-1, false leaves the messages at US-ASCII.
        QTest::addColumn<bool>("latin1");
        // The recipients whose HTML part the prepared HTML leaves to the writer.
        QTest::addColumn<QList<int>>("wholeHtml");

        // Returns a new job at each call, so a row can change its own without touching another's.
        // The placeholders read Firstname, Lastname and the Code column of person().
        const auto base = [] {
            MailingJob j;
            j.Subject = QStringLiteral("News for %%FIRSTNAME%%");
            j.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nyour code is %%Code%%.\n");
            j.SenderName = QStringLiteral("Lettrovia Test");
            j.SenderAddress = QStringLiteral("sender@example.net");
            return j;
        };
        // The codes are 2, 3, 4 and 5 characters long, so a place in the text that was right for
        // one recipient is wrong for the next. With three messages, Tom and Eve are built on the
        // same one, one after the other.
        const QList<Recipient> plain = {person(QStringLiteral("Tom"), QStringLiteral("Smith"), QStringLiteral("A1")),
                                        person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("B22")),
                                        person(QStringLiteral("Bo"), QStringLiteral("Wu"), QStringLiteral("C333")),
                                        person(QStringLiteral("Eve"), QStringLiteral("Hall"), QStringLiteral("D4444"))};

        // Values of 0 to 12 characters put the placeholder before, on and after the place of
        // a soft line break (76 characters), an "=" and a UTF-8 letter on either side of it.
        MailingJob qp = base();
        // After 70 letters a value of 5 characters fills the line to 75, and the "=" of a soft
        // break takes the 76th place. In the second line the letter before the placeholder takes
        // six characters encoded, 73 + 6 = 79, so a break falls near it. The two blanks after that
        // placeholder end a line and have to be encoded. The third line is the value alone, and so
        // is empty for the empty code.
        qp.MailText = QString(70, u'x') + QStringLiteral("%%Code%%=\u00e4") + QString(20, u'y') + QStringLiteral("\n")
                    + QString(73, u'z') + QStringLiteral("\u00fc%%Code%%  \n%%Code%%\n");
        QList<Recipient> lengths;
        // The length encoded is what counts, not the number of characters: the four of "=ä=ä"
        // become 3 + 6 + 3 + 6 = 18.
        for (const QString &code : {QString(), QStringLiteral("1"), QStringLiteral("12345"), QStringLiteral("123456"),
                                    QStringLiteral("1234567"), QStringLiteral("=\u00e4=\u00e4"), QStringLiteral("x\u20acyz1234567")})
            lengths << person(QStringLiteral("Q"), code, code);
        QTest::newRow("placeholders at quoted-printable line ends") << qp << lengths << QList<int>() << false << QList<int>();

        MailingJob international = base();
        // The 40 letters after the names push the subject beyond the 75 characters one encoded
        // word may have, so where it is divided depends on the names.
        international.Subject = QStringLiteral("Gr\u00fc\u00dfe f\u00fcr %%FIRSTNAME%% %%NAME%%, ") + QString(40, u'w');
        international.SenderName = QStringLiteral("B\u00fcro K\u00f6ln");
        // Sixty accented letters are 120 octets in UTF-8, too many for one encoded word. The last
        // recipient's first name already looks like an encoded word, and the last name brings its
        // own quotation marks.
        QTest::newRow("non-ASCII subject and names")
            << international
            << QList<Recipient>{person(QStringLiteral("J\u00fcrgen"), QStringLiteral("M\u00fc\u00dfig"), QStringLiteral("1")),
                                person(QStringLiteral("Tom"), QStringLiteral("Smith"), QStringLiteral("2")),
                                person(QStringLiteral("\u5c71\u7530"), QString(60, u'\u00e9'), QStringLiteral("3")),
                                person(QStringLiteral("=?utf-8?q?x?="), QStringLiteral("\"Quoted\""), QStringLiteral("4"))} << QList<int>() << false << QList<int>();

        MailingJob html = base();
        html.MailHtml = QStringLiteral("<p>Hallo <b>%%FIRSTNAME%%</b> <img src=\"cid:logo@example.org\"></p>\n<p>%%Code%%</p>");
        // The content ID must equal the one after "cid:" in the HTML, or the image would refer to
        // no part of the message.
        html.MailPictures = {RelatedPart(QStringLiteral("logo@example.org"), QStringLiteral("image/png"), png())};
        QList<Recipient> htmlPeople = plain;
        // Characters with a meaning in HTML, which both ways have to treat alike in the HTML part
        // as well as in the text.
        htmlPeople << person(QStringLiteral("<b>Tom & Co</b>"), QStringLiteral("O'Neil"), QStringLiteral("\u00e4"));
        QTest::newRow("HTML part with a picture") << html << htmlPeople << QList<int>() << false << QList<int>();

        MailingJob attachments = base();
        attachments.Attachment = file(QStringLiteral("prices.pdf"));
        attachments.AttachmentColumn = QStringLiteral("File");
        attachments.AttachmentFolder = m_files.path();
        // The first and the fourth recipient are built on the same message, so the second personal
        // file must take the place of the first and not join it. The second recipient has none
        // beside the common attachment.
        const QList<Recipient> withFiles = {
            person(QStringLiteral("Tom"), QStringLiteral("Smith"), QStringLiteral("1"), QStringLiteral("own0.txt")),
            person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("2")),
            person(QStringLiteral("Bo"), QStringLiteral("Wu"), QStringLiteral("3"), QStringLiteral("own1.bin")),
            person(QStringLiteral("Eve"), QStringLiteral("Hall"), QStringLiteral("4"), QStringLiteral("own0.txt"))};
        QTest::newRow("common and personal attachment") << attachments << withFiles << QList<int>() << false << QList<int>();

        MailingJob text = base();
        text.Attachment = file(QStringLiteral("notes.txt"));
        QTest::newRow("common text attachment with delimiter-like lines") << text << plain << QList<int>() << false << QList<int>();
        // The row before keeps its own copy of the job, so the variable can be changed for the
        // next one.
        text.Attachment = file(QStringLiteral("long.txt"));
        QTest::newRow("common text attachment with a line of 998 octets") << text << plain << QList<int>() << false << QList<int>();

        // Starts from the HTML job with its picture, so that the signature covers nested parts,
        // both kinds of attachment and two text forms at once.
        MailingJob signedHtml = html;
        signedHtml.Attachment = file(QStringLiteral("prices.pdf"));
        signedHtml.AttachmentColumn = QStringLiteral("File");
        signedHtml.AttachmentFolder = m_files.path();
        signedHtml.Dkim = {QStringLiteral("example.org"), QStringLiteral("prepared"), m_key};
        QTest::newRow("DKIM-signed, HTML and attachments") << signedHtml << withFiles << QList<int>() << false << QList<int>();

        MailingJob conditions = base();
        // Of the four percent signs in a row, two close the placeholder and two open the next
        // mark. The blocks decide which text is there at all, so a recipient may need other pieces
        // than the first one did.
        conditions.Subject = QStringLiteral("%%IF Code%%Your code %%Code%%%%ELSE%%No code%%ENDIF%%");
        conditions.MailText = QStringLiteral("Hello %%FIRSTNAME|friend%%,\n%%IF Code = b22%%Special.\n%%ELSE%%Usual:\n"
                                             "%%IF NAME%%%%NAME%%%%ENDIF%%\n%%ENDIF%%Bye.\n");
        // The codes "B22" and "b22" differ in case only, and the first names include an empty one
        // and one of a single blank. The row does not say which branch is right, just that both
        // ways must take the same one.
        QTest::newRow("IF blocks and empty values")
            << conditions
            << QList<Recipient>{person(QString(), QString(), QString()), person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("B22")),
                                person(QStringLiteral(" "), QStringLiteral("Wu"), QStringLiteral("C")),
                                person(QStringLiteral("Eve"), QString(), QStringLiteral("b22"))} << QList<int>() << false << QList<int>();

        MailingJob dots = base();
        // The dot that begins a line may come from the letter, from the value or from both. For
        // the first recipient the text is ".NET team", "..", "." and ". end" on four lines; the
        // value with a line break in it makes a line of its own begin with a dot.
        dots.MailText = QStringLiteral("%%FIRSTNAME%%\n.%%NAME%%\n.\n%%Code%% end\n");
        QTest::newRow("lines a value makes begin with a dot")
            << dots
            << QList<Recipient>{person(QStringLiteral(".NET team"), QStringLiteral("."), QStringLiteral(".")),
                                person(QStringLiteral("Tom"), QString(), QStringLiteral("..")),
                                person(QString(), QStringLiteral(".x"), QStringLiteral(".\n.")),
                                person(QStringLiteral("\u00e4"), QStringLiteral("Lee"), QStringLiteral(". \u00fc"))} << QList<int>() << false << QList<int>();
        MailingJob breaks = base();
        // A line break may be put together from both sides. The CR after the first name and the LF
        // that begins the first recipient's code make one CRLF, not two breaks. For the recipient
        // with empty values the CR and LF of the letter itself come to stand side by side.
        breaks.MailText = QStringLiteral("Hello %%FIRSTNAME%%\r%%Code%%\nA\r\n%%NAME%%\r\n\n%%Code%%\rEnd");
        QTest::newRow("line breaks in values and beside them")
            << breaks
            << QList<Recipient>{person(QStringLiteral("Tom"), QStringLiteral("Smith"), QStringLiteral("\nX")),
                                person(QStringLiteral("A\r\nB"), QStringLiteral("c\r"), QStringLiteral("\r")),
                                person(QStringLiteral("\n"), QStringLiteral("\n\r"), QStringLiteral("x\r\n")),
                                person(QString(), QString(), QString())}
            << QList<int>() << false << QList<int>();

        MailingJob ends = base();
        // The last person has an empty last name, so that text ends in a blank with no line break
        // after it.
        ends.MailText = QStringLiteral("\n\n%%FIRSTNAME%%\n\nlast words %%NAME%%");
        QTest::newRow("a text that begins with line breaks and ends without one")
            << ends << plain + QList<Recipient>{person(QStringLiteral("Al"), QString(), QString())} << QList<int>() << false << QList<int>();

        MailingJob longValue = base();
        // With the five characters of "Dear " the lines become 255, 256 and 305 characters long.
        // The fourth recipient comes back to a short line on the message that has just held the
        // first one's long line.
        longValue.MailText = QStringLiteral("Dear %%Code%%\nok\n");
        QTest::newRow("a value that makes a line long")
            << longValue
            << QList<Recipient>{person(QStringLiteral("A"), QStringLiteral("B"), QString(250, u'c')),
                                person(QStringLiteral("A"), QStringLiteral("B"), QString(251, u'c')),
                                person(QStringLiteral("A"), QStringLiteral("B"), QString(300, u'\u00e4')),
                                person(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("c"))}
            << QList<int>() << false << QList<int>();

        MailingJob longOwn = base();
        // Here the 300 letters belong to the letter, so the long line is there whatever the values
        // are.
        longOwn.MailText = QStringLiteral("short %%FIRSTNAME%%\n") + QString(300, u'L') + QStringLiteral("\nend %%Code%%\n");
        QTest::newRow("a long line of the letter itself") << longOwn << plain << QList<int>() << false << QList<int>();

        MailingJob latin = base();
        latin.MailText = QStringLiteral("Gr\u00fc\u00dfe %%FIRSTNAME%%\nplain line\n\u00e0 bient\u00f4t\n");
        // The letters of the text exist in ISO-8859-1, but the "Ł" of the second recipient does
        // not. That one text cannot keep the wanted character set, and the choice must not carry
        // over to the others.
        const QList<Recipient> latinPeople = {person(QStringLiteral("J\u00fcrgen"), QStringLiteral("M"), QStringLiteral("1")),
                                              person(QStringLiteral("\u0141ukasz"), QStringLiteral("M"), QStringLiteral("2")),
                                              person(QStringLiteral("Tom"), QStringLiteral("M"), QStringLiteral("3"))};
        QTest::newRow("ISO-8859-1 wanted") << latin << latinPeople << QList<int>() << true << QList<int>();
        // The wanted character set is not needed by a single character here, which is a case of
        // its own for the choice of the header.
        MailingJob asciiLatin = base();
        QTest::newRow("ISO-8859-1 wanted, ASCII text") << asciiLatin << plain << QList<int>() << true << QList<int>();

        MailingJob controls = base();
        // Tabs, an escape and a delete character, once in the letter and otherwise in values,
        // since either could change how the text has to be encoded.
        controls.MailText = QStringLiteral("Tab\there %%FIRSTNAME%%\nCode: %%Code%%\n");
        QTest::newRow("control characters")
            << controls
            << QList<Recipient>{person(QStringLiteral("Tom"), QStringLiteral("S"), QStringLiteral("esc\x1b")),
                                person(QStringLiteral("T\tab"), QStringLiteral("S"), QStringLiteral("1")),
                                person(QStringLiteral("Del\x7f"), QStringLiteral("S"), QStringLiteral("nul"))}
            << QList<int>() << false << QList<int>();

        MailingJob empty = base();
        // Recipient 1 has an empty code and so an empty text, which is left to the writer: hence
        // the {1}. A text of a lone line break, as recipient 2 gets, is not empty and is filled
        // in.
        empty.MailText = QStringLiteral("%%Code%%");
        QTest::newRow("a text that comes out empty")
            << empty
            << QList<Recipient>{person(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("x")),
                                person(QStringLiteral("A"), QStringLiteral("B"), QString()),
                                person(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("\n"))}
            << QList<int>{1} << false << QList<int>();

        MailingJob htmlBreaks = base();
        // Uses CRLF, CR and LF as breaks in the letter, while the values add more of them, an
        // accented run of 80 letters after a long line and the characters HTML reserves.
        htmlBreaks.MailHtml = QStringLiteral("<p>Hallo %%FIRSTNAME%%,</p>\r\n<p>%%Code%%</p>\r<p>.dot</p>\n") + QString(90, u'w')
                            + QStringLiteral(" %%NAME%%\n<p>Gr\u00fc\u00dfe</p>");
        QTest::newRow("HTML part with line breaks in values and beside them")
            << htmlBreaks
            << QList<Recipient>{person(QStringLiteral("Tom"), QStringLiteral("Smith"), QStringLiteral("\nX")),
                                person(QStringLiteral("A\r\nB"), QStringLiteral("c\r"), QStringLiteral("\r")),
                                person(QStringLiteral(".x"), QString(80, u'\u00e9'), QStringLiteral("<&>'\""))}
            << QList<int>() << false << QList<int>();
        // A CR at the very end is a character to the writer's HTML, not a line end.
        MailingJob htmlCr = base();
        // The name ends the HTML. "B\r" leaves a lone CR there, so recipient 0 is expected in
        // wholeHtml; "B\r\n" ends in a whole line break and is filled in. The plain text has a
        // comma after the name and is filled in for each of the three.
        htmlCr.MailHtml = QStringLiteral("<p>%%Code%%</p>%%NAME%%");
        QTest::newRow("HTML part ending in a lone CR")
            << htmlCr
            << QList<Recipient>{person(QStringLiteral("A"), QStringLiteral("B\r"), QStringLiteral("1")),
                                person(QStringLiteral("A"), QStringLiteral("B\r\n"), QStringLiteral("2")),
                                person(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("3"))}
            << QList<int>() << false << QList<int>{0};

        // The extra column goes to the front of both lists, which moves Code from index 3 to 4. A
        // place remembered from the first recipient would now give the address, so this
        // recipient's text is left to the writer.
        Recipient otherColumns = person(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Z9"));
        otherColumns.ColumnNames.insert(0, QStringLiteral("Extra"));
        otherColumns.ColumnValues.insert(0, QStringLiteral("%%Code%%"));
        QTest::newRow("a recipient of other columns")
            << base() << QList<Recipient>{plain.at(0), otherColumns, plain.at(1)} << QList<int>{1} << false << QList<int>();
    }

    void sameBytesAsFromScratch()
    {
        QFETCH(MailingJob, job);
        QFETCH(QList<Recipient>, people);
        QFETCH(QList<int>, wholeText);
        QFETCH(bool, latin1);
        QFETCH(QList<int>, wholeHtml);
        // Applied to the reference and to the prepared message alike; the drafts get it through
        // the prepared one.
        const BodyCharset charset = latin1 ? csISO8859 : csUSASCII;
        const QDateTime when = fixedNow();
        // The ID depends on the recipient's index alone, so the order in which the threads get
        // there does not show in the bytes.
        const auto idLine = [](int i) { return QStringLiteral("Message-ID: <%1.prepared@example.net>").arg(i); };

        // The reference: a new message and a new builder for each recipient, without PrepareText
        // and without a draft, so nothing can be left over from the recipient before.
        QList<QByteArray> expected;
        for (int i = 0; i < people.size(); ++i) {
            MailMessage scratch;
            const RecipientMessage builder(job);
            builder.Prepare(scratch);
            scratch.SetCharSet(charset);
            // A new generator for each message. One generator for the whole loop would make the
            // boundaries depend on how many messages came before.
            scratch.SetBoundaryGenerator(boundaries());
            builder.Build(scratch, people.at(i), when, idLine(i));
            expected << RecipientMessage::WireBytes(scratch);
        }

        // The prepared message and two drafts of it, each building every third recipient in a
        // thread of its own, one after the other on the same draft as a session does.
        RecipientMessage builder(job);
        MailMessage prepared;
        builder.Prepare(prepared);
        // Done before the threads start, because they share this builder and from then on just
        // call Build on it. The first recipient stands for the columns of the others.
        builder.PrepareText(people.first());
        // Must come before the drafts are made: the threads set the boundaries of their message,
        // but not its character set.
        prepared.SetCharSet(charset);
        std::vector<std::unique_ptr<MailMessage>> drafts;
        drafts.push_back(RecipientMessage::Draft(prepared));
        drafts.push_back(RecipientMessage::Draft(prepared));
        // The prepared message takes part itself. The drafts stay owned by the vector above, and
        // these plain pointers are valid as long as it is.
        std::vector<MailMessage *> messages = {&prepared, drafts[0].get(), drafts[1].get()};
        // The lists have their full size before the threads start. Each thread writes elements no
        // other one touches, so no lock is needed; appending instead would move the elements under
        // the other threads.
        QList<QByteArray> got(people.size());
        QList<bool> filledIn(people.size());
        QList<bool> htmlFilledIn(people.size());
        QStringList errors(int(messages.size()));
        std::vector<std::thread> threads;
        for (size_t t = 0; t < messages.size(); ++t) {
            // The thread number is captured by value, because the loop goes on changing it while
            // the threads run.
            threads.emplace_back([&, t] {
                // An exception that leaves a thread's function ends the whole program, so its text
                // is kept and compared after the join.
                try {
                    // Steps by the number of messages: with seven people the first thread builds
                    // 0, 3 and 6, the second 1 and 4, the third 2 and 5.
                    for (int i = int(t); i < people.size(); i += int(messages.size())) {
                        messages[t]->SetBoundaryGenerator(boundaries());
                        builder.Build(*messages[t], people.at(i), when, idLine(i));
                        // Tells whether Build filled in the prepared text. Null means that the
                        // writer has to encode the text itself.
                        filledIn[i] = messages[t]->EncodedBody() != nullptr;
                        htmlFilledIn[i] = !messages[t]->EncodedHtml().isEmpty();
                        got[i] = RecipientMessage::WireBytes(*messages[t]);
                    }
                } catch (const Exception &e) {
                    errors[int(t)] = e.message();
                }
            });
        }
        // Joins before the first check: a failing QCOMPARE returns from the method, and destroying
        // a thread that has not been joined ends the program.
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(errors.join(QString()), QString());
        // Turns the marks into the form the rows use: true, false, true gives {1}.
        const auto notFilledIn = [](const QList<bool> &filled) {
            QList<int> indexes;
            for (int i = 0; i < filled.size(); ++i)
                if (!filled.at(i))
                    indexes << i;
            return indexes;
        };
        // Equal bytes alone would not show that the prepared text was used, since a builder that
        // left each text to the writer would pass too.
        QCOMPARE(notFilledIn(filledIn), wholeText);
        if (!job.MailHtml.isEmpty())
            QCOMPARE(notFilledIn(htmlFilledIn), wholeHtml);
        for (int i = 0; i < people.size(); ++i) {
            // Two empty messages would compare equal, so the reference must hold something.
            QVERIFY2(!expected.at(i).isEmpty(), qPrintable(QString::number(i)));
            QCOMPARE(got.at(i), expected.at(i));
        }
        if (job.Dkim.Wanted()) {
            // Held in a variable so that the signer lives as long as the plain pointer taken from
            // it.
            const std::shared_ptr<const MessageSigner> signer = builder.Signer();
            const auto *dkim = dynamic_cast<const DkimSigner *>(signer.get());
            QVERIFY(dkim);
            // The record has to be published before verify, which needs the public key it carries.
            m_check.publish(dkim->DnsName(), dkim->DnsRecord());
            for (const DkimCheck::Verdict &verdict : m_check.verify(got, true))
                QVERIFY2(verdict.ok, qPrintable(verdict.reason));
        }
    }

    // A line quoted-printable cannot take fails as the writer fails it, prepared text or not.
    void lineTooLongFailsAsFromScratch()
    {
        // The writer is to refuse this letter. Both passes use the same job and recipient, and
        // differ in whether PrepareText was called.
        MailingJob job;
        job.Subject = QStringLiteral("Long");
        job.MailText = QStringLiteral("Dear %%FIRSTNAME%%,\n%%Code%%\nBye\n");
        job.SenderAddress = QStringLiteral("sender@example.net");
        // Each letter is two octets in UTF-8 and six characters encoded, so the one line comes to
        // 180000 characters.
        const Recipient longCode = person(QStringLiteral("Tom"), QStringLiteral("Smith"), QString(30000, u'\u00e4'));
        QStringList failures;
        // The pass without prepared text comes first, which makes failures.first() the reference.
        for (const bool prepareText : {false, true}) {
            RecipientMessage builder(job);
            MailMessage message;
            builder.Prepare(message);
            if (prepareText)
                builder.PrepareText(longCode);
            // Outside the try block on purpose of the test: building has to succeed, and the
            // failure belongs to the writing below.
            builder.Build(message, longCode, fixedNow(), QStringLiteral("Message-ID: <1@example.net>"));
            try {
                RecipientMessage::WireBytes(message);
                // Marks a pass without an exception, so that the list has one entry for each pass.
                failures << QStringLiteral("no failure");
            } catch (const Exception &e) {
                failures << e.message();
            }
        }
        // Without this check two passes that both succeeded would compare equal.
        QVERIFY(!failures.first().isEmpty() && failures.first() != QLatin1String("no failure"));
        QCOMPARE(failures.last(), failures.first());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// after it because the Q_OBJECT class stands in a source file.
QTEST_GUILESS_MAIN(TestPreparedMessage)
#include "test_prepared_message.moc"
