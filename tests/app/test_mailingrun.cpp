/*
 * Sends whole mailings through the main window and compares what the server received with what the
 * window, the log file, the journal and the message boxes say. init() makes the windows inside a
 * fresh test scope and connects them; a test then sets server, letter and query, and startRun()
 * presses the send button. Answers to message boxes have to be queued beforehand, because the
 * click returns only when the run has ended. For the same reason, anything to be seen or done
 * during a run hangs on a signal, a timer, a hook or one of the window's run seams.
 */
#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/app/PreviewWindow.h"
#include "gui/app/ProgressDialog.h"
#include "core/journal/FailureReport.h"
#include "core/run/MailingJournal.h"
#include "core/audience/SuppressionList.h"
#include "gui/log/LogWindow.h"
#include "core/platform/AppPaths.h"
#include "core/platform/CallInThread.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/MessageBox.h"
#include "core/smtp/SmtpClient.h"

#include "../smtp/ScriptedServer.h"
#include "DkimCheck.h"
#include "SmtpSink.h"
#include "gui/editor/MailTextEditor.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "PythonSmtpServer.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTimer>
#include <QTextCursor>
#include <QRegularExpression>
#include <QThread>
#include <QProgressBar>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

// Notes what a widget showed each time it was painted: a label's text, a bar's value.
class PaintedState : public QObject
{
public:
    // Watches through an event filter, so the widget needs no change. Qt drops the filter by
    // itself when this object is destroyed.
    explicit PaintedState(QWidget *widget) { widget->installEventFilter(this); }
    // Empty until the first paint. It stays behind the widget's own value for as long as a new
    // text is set but not yet painted, and that delay is what progressFollowsAFastRun() measures.
    QString last;

protected:
    // Reads the value as the paint event arrives, just before the widget draws it. Widgets that
    // are neither label nor progress bar leave the last value as it is.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                last = label->text();
            else if (auto *bar = qobject_cast<QProgressBar *>(watched))
                last = QString::number(bar->value());
        }
        // False passes the event on; with true the watched widget would never be painted.
        return false;
    }
};

// The mailing run through the real main window: recipients from the SQLite demo data
// source over ODBC, mail text fixtures, and real SMTP servers on loopback.
class TestMailingRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    // The test owns the three windows, and AppWindows gets plain pointers to them. They are
    // therefore made before connect() in init() and live until cleanup().
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<LogWindow> m_log;
    std::unique_ptr<ProgressDialog> m_progress;
    // The status bar messages since init() in their order, without the empty ones; tests compare
    // parts of it by position.
    QStringList m_statusTexts;

    QString fixture(const QString &name) const
    {
        return TestSupport::fixturesDir() + QStringLiteral("/mailtext/") + name;
    }

    // Runs a query as a user does: setting the text alone starts nothing, the Return key does. The
    // result is there on return, so callers check the recipient count right away.
    void runQuery(const QString &statement)
    {
        controls(*m_main).cbSql->lineEdit()->setText(statement);
        QTest::keyClick(controls(*m_main).cbSql->lineEdit(), Qt::Key_Return);
    }

    // Setting the name does not read the file; the exit handler does, as when a user leaves the
    // field.
    void loadText(const QString &file)
    {
        controls(*m_main).edTextname->setFileName(file);
        m_main->edTextnameExit();
    }

    // Gives an empty list when the log cannot be opened, which tests take as the sign that no run
    // was begun.
    QStringList logFileLines() const
    {
        QFile f(AppPaths::logFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Each line ends with CR LF, so the split leaves one empty piece behind the last line, and
        // that one is dropped. A blank line written on purpose stays: "a", CR LF, CR LF becomes
        // "a" and "". That is why the expected logs of finished runs end with an empty string.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    // Starts the run as the tool button does, answering "Start mailing?" with Yes.
    void startRun(MessageBox::Answer answer = MessageBox::Answer::Yes)
    {
        // Queued before the click, since the box is asked for while click() is still running.
        // Answers are used in the order they were queued: a test that expects another box first
        // queues its answer before calling this, and the one given here then goes to "Start
        // mailing?".
        MessageBox::queueAnswer(answer);
        // Enabled whatever state the query left it in, so that the click always arrives.
        controls(*m_main).btnSend->setEnabled(true);
        controls(*m_main).btnSend->click();
    }

    // Has the received mails read by a Python script, so that the program's own mail code does not
    // judge its own output. Each dump becomes a file mail0.eml, mail1.eml and so on, and the
    // script's answer holds one object per mail. On any failure the array is empty, which the
    // callers' checks on size or content then report.
    QJsonArray parseMails(const QList<QByteArray> &dumps)
    {
        QStringList files;
        for (int i = 0; i < dumps.size(); ++i) {
            const QString path = m_dir->filePath(QStringLiteral("mail%1.eml").arg(i));
            // The file is closed at the end of each turn of the loop, so its content is complete
            // on disk before Python starts.
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly))
                return {};
            f.write(dumps[i]);
            files << path;
        }
        QProcess py;
        py.start(QStringLiteral("python3"),
                 QStringList{TestSupport::sourceDir() + QStringLiteral("/tests/app/mail_check.py")} + files);
        if (!py.waitForFinished(30000) || py.exitCode() != 0) {
            qWarning() << py.readAllStandardError();
            return {};
        }
        return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    }

private slots:
    void init()
    {
        // The scope has to exist before the windows, and it is the last to go in cleanup().
        m_dir = std::make_unique<GuiTestScope>();
        m_main = std::make_unique<MainWindow>();
        m_log = std::make_unique<LogWindow>();
        m_progress = std::make_unique<ProgressDialog>();
        // Only the three windows that a run needs are named; the editor is added by the one test
        // that opens it.
        AppWindows::Windows windows;
        windows.main = m_main.get();
        windows.log = m_log.get();
        windows.progress = m_progress.get();
        AppWindows::connect(windows);
        m_main->setSenderName(QStringLiteral("Lettrovia Test"));
        m_main->setSenderAddress(QStringLiteral("sender@example.net"));
        controls(*m_main).cbSubject->setEditText(QStringLiteral("Hello %%NAME%%"));
        // A letter that says something (an empty one asks first).
        controls(*m_main).memMail->setPlainText(QStringLiteral("Hi"));
        // Cleared after the setup, so position 0 is the first message of the test itself.
        m_statusTexts.clear();
        connect(controls(*m_main).StatusBar, &QStatusBar::messageChanged, this, [this](const QString &text) {
            // The signal also comes with an empty text when the bar is cleared; such calls would
            // shift the positions that the tests compare.
            if (!text.isEmpty())
                m_statusTexts << text;
        });
    }

    void cleanup()
    {
        // The reverse order of init(), with the scope last.
        m_progress.reset();
        m_log.reset();
        m_main.reset();
        m_dir.reset();
    }

    void threeRecipientsEndToEnd()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        loadText(fixture(QStringLiteral("letter_writer.rtf")));
        // 102,407 bytes, a length that 3 does not divide (the remainder is 2), so an encoding in
        // Base64 has to end in padding.
        QByteArray attachment(100 * 1024 + 7, '\0');
        // As 7919 is odd, each stretch of 256 bytes holds every byte value once: 0, 239, 222 and
        // so on. Zero bytes and line ends are thus among them, and a transfer that treated the
        // file as text would change its hash.
        for (int i = 0; i < attachment.size(); ++i)
            attachment[i] = char((i * 7919) % 256);
        const QString attachmentPath = m_dir->filePath(QStringLiteral("price list.bin"));
        {
            QFile f(attachmentPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(attachment);
        }
        controls(*m_main).edAttachmentName->setFileName(attachmentPath);
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt' or Lastname like 'Smith' "
                                "or EMail like 'jurgen%'"));
        QCOMPARE(m_main->recipients().Count(), 3);

        // The progress dialog as each message leaves: the recipient and the counts so far.
        QStringList standings;
        // The bar reaches 100 when a message has gone but is not counted yet, so the first entry
        // reads "Sent: 0" and the third "Sent: 2". valueChanged comes only on a change, so three
        // entries also show that the bar went back between messages.
        const auto sent = connect(m_progress->pbMessage, &QProgressBar::valueChanged, this, [&](int percent) {
            if (percent == 100)
                standings << m_progress->lblRecipient->text() + QStringLiteral(" | ") + m_progress->lblCounts->text();
        });
        const QDateTime before = QDateTime::currentDateTime();
        startRun();
        // The lambda writes to a list of this function and must not be called later.
        disconnect(sent);
        QCOMPARE(standings, (QStringList{QStringLiteral("Recipient 1 of 3 | Sent: 0   Failed: 0"),
                                         QStringLiteral("Recipient 2 of 3 | Sent: 1   Failed: 0"),
                                         QStringLiteral("Recipient 3 of 3 | Sent: 2   Failed: 0")}));
        // The server may still be storing the last message when the run returns, so the test waits
        // for it instead of reading at once.
        QVERIFY(sink.waitForMessages(3));
        QVERIFY(m_main->isEnabled());
        QVERIFY(controls(*m_main).btnSend->isEnabled());
        QVERIFY(!m_progress->isVisible());
        // A wait cursor still in force here would stay over the whole program.
        QVERIFY(!QGuiApplication::overrideCursor());
        // A run without errors ends with its summary.
        QCOMPARE(m_statusTexts.mid(m_statusTexts.size() - 2),
                 (QStringList{QStringLiteral("Sending mail ... OK"), QStringLiteral("3 sent, 0 failed")}));
        QCOMPARE(controls(*m_main).StatusBar->currentMessage(), QStringLiteral("3 sent, 0 failed"));

        const QJsonArray mails = parseMails(sink.messages());
        QCOMPARE(mails.size(), 3);
        QStringList seen;
        for (const QJsonValue &v : mails) {
            const QJsonObject m = v.toObject();
            QCOMPARE(m[QStringLiteral("defects")].toArray().size(), 0);
            QCOMPARE(m[QStringLiteral("envelope")][QStringLiteral("mail_from")].toString(),
                     QStringLiteral("<sender@example.net>"));
            const QString rcpt = m[QStringLiteral("envelope")][QStringLiteral("rcpt_to")].toArray().first().toString();
            seen << rcpt;
            const QString text = m[QStringLiteral("text")].toString();
            QVERIFY(!text.contains(QStringLiteral("%%")));
            QVERIFY2(text.contains(before.toString(QStringLiteral("dd.MM.yyyy"))), qPrintable(text));
            QVERIFY(m[QStringLiteral("date_ok")].toBool());
            // The part behind the @ is the domain of the sender's address, and the part before it
            // may hold neither spaces nor brackets.
            QVERIFY(QRegularExpression(QStringLiteral("^<[^<>@ ]+@example\\.net>$"))
                        .match(m[QStringLiteral("message_id")].toString())
                        .hasMatch());
            const QJsonArray atts = m[QStringLiteral("attachments")].toArray();
            QCOMPARE(atts.size(), 1);
            QCOMPARE(atts[0][QStringLiteral("name")].toString(), QStringLiteral("price list.bin"));
            // The script reports a hash instead of the content, so it is compared with the hash of
            // the bytes that were written to the file.
            QCOMPARE(atts[0][QStringLiteral("sha256")].toString(),
                     QString::fromLatin1(QCryptographicHash::hash(attachment, QCryptographicHash::Sha256).toHex()));
            // This recipient has letters outside ASCII in the name, so header and text both have
            // to come back from their encodings unchanged.
            if (rcpt == QStringLiteral("<jurgen.muller@example.org>")) {
                QCOMPARE(m[QStringLiteral("to")].toString(), QString::fromUtf8("Jürgen Müller <jurgen.muller@example.org>"));
                QCOMPARE(m[QStringLiteral("subject")].toString(), QString::fromUtf8("Hello Müller"));
                QVERIFY2(text.contains(QString::fromUtf8("Jürgen")) && text.contains(QString::fromUtf8("Müller")),
                         qPrintable(text));
            }
        }
        // Sorted, so the check does not depend on the order in which the query returns its rows.
        seen.sort();
        QCOMPARE(seen, (QStringList{QStringLiteral("<anna.schmidt@example.com>"),
                                    QStringLiteral("<john.smith@example.com>"),
                                    QStringLiteral("<jurgen.muller@example.org>")}));
        // Message-IDs differ from mail to mail.
        QVERIFY(mails[0][QStringLiteral("message_id")] != mails[1][QStringLiteral("message_id")]);

        const QStringList log = logFileLines();
        // Nine lines: the time heading, three lines about the mailing, one for each of the three
        // recipients, the result and a blank line. Later tests skip the first four with mid(4).
        QCOMPARE(log.size(), 9);
        QVERIFY(QRegularExpression(QStringLiteral("^###### .+ ######$")).match(log[0]).hasMatch());
        QCOMPARE(log[1], QStringLiteral("  Trying to Execute ..."));
        // The log names the subject with its placeholder, as the line stands for the whole mailing
        // and not for one recipient.
        QCOMPARE(log[2], QStringLiteral("     Subject: \"Hello %%NAME%%\""));
        QCOMPARE(log[3], QStringLiteral("     SQL: \"") + controls(*m_main).cbSql->currentText() + QLatin1Char('"'));
        QCOMPARE(log.mid(4, 3), (QStringList{QStringLiteral("     Sent to: \"Anna Schmidt: anna.schmidt@example.com\""),
                                             QString::fromUtf8("     Sent to: \"Jürgen Müller: jurgen.muller@example.org\""),
                                             QStringLiteral("     Sent to: \"John Smith: john.smith@example.com\"")}));
        QCOMPARE(log[7], QStringLiteral("  OK - Operation successfull"));
        QCOMPARE(log[8], QString());
        QCOMPARE(m_statusTexts.first(), QStringLiteral("Sending mail ..."));
        QCOMPARE(m_statusTexts[1], QStringLiteral("Mail 1 of 3: Anna Schmidt: anna.schmidt@example.com   Errors: 0"));
        // Only the question, which names the recipients and the server, with the sender checklist below it.
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        // The box holds the question and the checklist with a blank line between them; section 0
        // is the part before that line.
        QCOMPARE(MessageBox::shownTexts().first().section(QStringLiteral("\n\n"), 0, 0),
                 QStringLiteral("Start mailing?\n3 recipients through ") + sink.server());
        const QString checklist = MessageBox::shownTexts().first().section(QStringLiteral("\n\n"), 1);
        QVERIFY2(checklist.contains(QStringLiteral("\u26a0 The messages are not signed (DKIM) (Configuration, Signing page)"))
                     && checklist.contains(QStringLiteral("\u2713 Plain text with its HTML alternative"))
                     && checklist.contains(QStringLiteral("\u2713 Message size 1")),
                 qPrintable(checklist));
    }

    // Only a signature that cannot be made stops a mailing at its start, with the reason; a
    // good key is named in the question with the domain it signs for.
    void signingAtTheStart_data()
    {
        QTest::addColumn<QString>("keyFile");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("sent");
        QTest::newRow("no key") << QStringLiteral("missing.pem")
                                << QStringLiteral("\u2717 The DKIM key file") << 0;
        QTest::newRow("good key") << QStringLiteral("dkim.pem")
                                  << QStringLiteral("\u2713 Signed for example.net, the sender's domain") << 1;
    }
    void signingAtTheStart()
    {
        QFETCH(QString, keyFile);
        QFETCH(QString, shown);
        QFETCH(int, sent);
        // Only "dkim.pem" is made in this folder, so the row with "missing.pem" points to a file
        // that does not exist.
        DkimCheck keys;
        QVERIFY(!keys.makeKey(DkimCheck::Key::Ed25519, QStringLiteral("dkim.pem")).isEmpty());
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        // Starts from the settings in force and changes only the signing, so the server set above
        // stays.
        MailSettings settings = m_main->settingsInForce();
        settings.Dkim = {QStringLiteral("example.net"), QStringLiteral("s1"), keys.path() + QLatin1Char('/') + keyFile};
        m_main->applySettings(settings);
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt'"));
        MessageBox::clearShownTexts();
        startRun();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        // With no usable key the only box is the refusal: "Start mailing?" is not reached and the
        // log file is not begun.
        if (sent == 0) {
            QVERIFY2(MessageBox::shownTexts().first().startsWith(QStringLiteral("The mailing cannot start:\n")), qPrintable(MessageBox::shownTexts().first()));
            QVERIFY2(MessageBox::shownTexts().first().contains(shown), qPrintable(MessageBox::shownTexts().first()));
            QVERIFY(logFileLines().isEmpty());
            return;
        }
        QVERIFY2(MessageBox::shownTexts().first().contains(shown), qPrintable(MessageBox::shownTexts().first()));
        QVERIFY(sink.waitForMessages(sent));
        // The signature has to be the very first header, in front of the ones it signs; its
        // algorithm follows from the kind of key made above.
        QVERIFY(SmtpSink::parse(sink.messages().first()).message.startsWith("DKIM-Signature: v=1; a=ed25519-sha256;"));
    }

    void rtfTextGoesOutAsPlainText()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        loadText(fixture(QStringLiteral("richedit_1252.rtf")));
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt'"));
        startRun();
        QVERIFY(sink.waitForMessages(1));
        const QJsonArray mails = parseMails(sink.messages());
        QCOMPARE(mails.size(), 1);
        const QString text = mails[0][QStringLiteral("text")].toString();
        // Control words left in the text would mean that the RTF source had been sent in place of
        // its content.
        QVERIFY2(!text.contains(QStringLiteral("\\rtf")) && !text.contains(QStringLiteral("\\par")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Anna")) && text.contains(QStringLiteral("Schmidt")), qPrintable(text));
        // The umlauts show that the characters of the RTF file were decoded and did not get lost
        // on their way to the mail.
        QVERIFY(text.contains(QString::fromUtf8("Preisliste für März")));
    }

    // An RTF text goes with its HTML alternative; switched off in the settings, or with a
    // plain-text file, the message is the plain text alone.
    void formattedTextGoesWithHtmlUnlessSwitchedOff()
    {
        // One query serves all three runs below, as only letter, subject and settings change
        // between them.
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt'"));
        // Returns an empty object when a step fails, because QVERIFY cannot be used in a function
        // that returns a value; the comparison of the structure then fails instead. Each run has
        // its own server, so waiting for one message means the message of that run.
        const auto structureOfRun = [&](const QString &file, bool html) {
            SmtpSink sink;
            if (!sink.started())
                return QJsonObject();
            MailSettings s = m_main->settingsInForce();
            s.Server = sink.server();
            s.HtmlPart = html;
            m_main->takeSettings(s);
            loadText(fixture(file));
            // A subject of its own per run: the send journal would otherwise ask about a mailing sent before.
            controls(*m_main).cbSubject->setEditText(QStringLiteral("Hello %1 %2").arg(file).arg(html));
            startRun();
            if (!sink.waitForMessages(1))
                return QJsonObject();
            return parseMails(sink.messages()).at(0).toObject();
        };
        const QJsonObject withHtml = structureOfRun(QStringLiteral("table_picture_word.rtf"), true);
        // The picture belongs to the HTML part and is grouped with it; the plain text stands
        // outside that group as the other choice for the reader's mail program.
        QCOMPARE(withHtml[QStringLiteral("structure")].toString(),
                 QStringLiteral("multipart/alternative(text/plain,multipart/related(text/html,image/png))"));
        QVERIFY(withHtml[QStringLiteral("html")].toString().contains(QStringLiteral("<td")));
        QVERIFY(withHtml[QStringLiteral("html")].toString().contains(QStringLiteral("Hallo Anna Schmidt")));
        QCOMPARE(structureOfRun(QStringLiteral("table_picture_word.rtf"), false)[QStringLiteral("structure")].toString(),
                 QStringLiteral("text/plain"));
        // HTML is switched on here, but a plain text file has no format to send, so the message
        // stays one part.
        QCOMPARE(structureOfRun(QStringLiteral("plain_utf8.txt"), true)[QStringLiteral("structure")].toString(),
                 QStringLiteral("text/plain"));
    }

    // A word made bold with the editor's tool bar is bold in the HTML part the server receives,
    // and the tool bar shows the format at the caret.
    void boldThroughTheToolBarReachesTheHtmlPart()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        MailSettings s = m_main->settingsInForce();
        s.Server = sink.server();
        m_main->takeSettings(s);
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt'"));
        QFile letter(m_dir->filePath(QStringLiteral("letter.txt")));
        QVERIFY(letter.open(QIODevice::WriteOnly));
        letter.write("Dear %%FIRSTNAME%%, a warm welcome from us.\n");
        letter.close();
        loadText(letter.fileName());

        MailTextEditor editor(m_main.get());
        AppWindows::Windows windows;
        windows.main = m_main.get();
        windows.editor = &editor;
        AppWindows::connect(windows);
        bool boldShown = false;
        bool plainShown = true;
        // EditTextClick() comes back only after the editor has closed, so the editing has to be
        // set up before it. The timer fires once the editor's event loop runs, and closing the
        // editor at its end lets the test go on.
        QTimer::singleShot(0, &editor, [&] {
            auto *bar = editor.findChild<QToolBar *>(QStringLiteral("tbFormat"));
            auto *bold = editor.findChild<QAction *>(QStringLiteral("actBold"));
            if (!bar || !bold)
                return;
            QTextCursor cursor = editor.memMail->document()->find(QStringLiteral("warm"));
            editor.memMail->setTextCursor(cursor);
            // Clicked through the button on the bar, with the word found above still selected, so
            // the button's own path is tested and not just the action.
            QTest::mouseClick(bar->widgetForAction(bold), Qt::LeftButton);
            // Setting the position drops the selection and puts the caret between "w" and "a",
            // inside the bold word. The button has to show the format there without a further
            // click.
            cursor.setPosition(cursor.selectionStart() + 1);
            editor.memMail->setTextCursor(cursor);
            boldShown = bold->isChecked();
            // The start of the letter was never made bold, so the button has to go back to
            // unchecked.
            cursor.movePosition(QTextCursor::Start);
            editor.memMail->setTextCursor(cursor);
            plainShown = bold->isChecked();
            // Kept for this mailing, not saved into the file.
            MessageBox::queueAnswer(MessageBox::Answer::No);
            editor.actClose->trigger();
        });
        m_main->EditTextClick();
        QVERIFY(boldShown);
        QVERIFY(!plainShown);

        controls(*m_main).cbSubject->setEditText(QStringLiteral("Bold welcome"));
        startRun();
        QVERIFY(sink.waitForMessages(1));
        const QJsonObject mail = parseMails(sink.messages()).at(0).toObject();
        QCOMPARE(mail[QStringLiteral("structure")].toString(), QStringLiteral("multipart/alternative(text/plain,text/html)"));
        const QString html = mail[QStringLiteral("html")].toString();
        // Bold may be written as a tag or as a style, and both are accepted.
        QVERIFY2(QRegularExpression(QStringLiteral("<b[ >][^<]*warm</b>|font-weight[^>]*>warm<")).match(html).hasMatch(), qPrintable(html));
        // The word after the bold one must not have become bold as well.
        QVERIFY2(!html.contains(QStringLiteral("<b>welcome")), qPrintable(html));
        QCOMPARE(mail[QStringLiteral("text")].toString().trimmed(), QStringLiteral("Dear Anna, a warm welcome from us."));
    }

    void secondRecipientRefused()
    {
        PythonSmtpServer server(QStringLiteral("tests/app/refusing_smtpd.py"));
        QVERIFY(server.started());
        m_main->setSmtpServer(server.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        // The rows are written into the statement itself, so addresses and names are fixed here
        // and do not come from the demo table.
        runQuery(QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info "
                                "union all select 'refused@example.com', 'Bob', 'Two', '' "
                                "union all select 'three@example.com', 'Cy', 'Three', ''"));
        QCOMPARE(m_main->recipients().Count(), 3);
        // The box that ends the run comes once the dialog has closed, the status bar in its last
        // state, not one held back while the messages went fast.
        bool lastStateShown = false;
        // The hook is called as a box is shown, which is the only moment when the order of dialog
        // and box can be seen; after startRun() the dialog would be hidden in either case.
        MessageBox::setShownHook([this, &lastStateShown](const QString &text) {
            if (text == QLatin1String("Mailing done: 2 messages sent, 1 failed."))
                lastStateShown = !m_progress->isVisible() && controls(*m_main).StatusBar->updatesEnabled();
        });
        startRun();
        // Taken out before the variable it refers to goes out of scope, as the hook is a static
        // setting.
        MessageBox::setShownHook(nullptr);
        QVERIFY(lastStateShown);

        const QStringList log = logFileLines();
        // A refusal does not end the run: the third recipient still gets the mail, and the
        // server's own words stand indented below the refused one.
        QCOMPARE(log.mid(4), (QStringList{QStringLiteral("     Sent to: \"Ann One: one@example.com\""),
                                          QStringLiteral("     Error sending: \"Bob Two: refused@example.com\""),
                                          QStringLiteral("          550 5.1.1 <refused@example.com>: Recipient address rejected"),
                                          QStringLiteral("     Sent to: \"Cy Three: three@example.com\""),
                                          QStringLiteral("  ERROR - 1 Errors while sending mail!"), QString()}));
        // The error count in a line is the one before its message: the refused recipient is still
        // announced with 0, and the next one with 1. No closing summary follows here, as a box
        // reports a run with errors.
        QCOMPARE(m_statusTexts.mid(1),
                 (QStringList{QStringLiteral("Mail 1 of 3: Ann One: one@example.com   Errors: 0"),
                              QStringLiteral("Mail 2 of 3: Bob Two: refused@example.com   Errors: 0"),
                              QStringLiteral("550 5.1.1 <refused@example.com>: Recipient address rejected"),
                              QStringLiteral("Mail 3 of 3: Cy Three: three@example.com   Errors: 1")}));
        QCOMPARE(MessageBox::shownTexts().last(), QStringLiteral("Mailing done: 2 messages sent, 1 failed."));
        // The bar counts the recipients dealt with, refused ones included, so it ends at 3
        // although only 2 messages were sent.
        QCOMPARE(m_progress->pb->value(), 3);
        QCOMPARE(m_progress->lblRecipient->text(), QStringLiteral("Recipient 3 of 3"));
        QCOMPARE(m_progress->lblCounts->text(), QStringLiteral("Sent: 2   Failed: 1"));
        QCOMPARE(m_progress->lblTimeLeft->text(), QStringLiteral("Time left: 0:00"));
    }

    // A run of many messages a second: half way through, what the progress dialog has painted
    // (not merely holds) is at most a tenth of the run behind what the server has accepted.
    void progressFollowsAFastRun()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        constexpr int total = 200;
        runQuery(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                "select 'r' || i || '@example.com' as EMail, 'R' || i as Firstname, 'Test' as Lastname, "
                                "'' as Info from n")
                     .arg(total));
        QCOMPARE(m_main->recipients().Count(), total);
        // Made before the run, so that every paint during the run is noted.
        PaintedState recipient(m_progress->lblRecipient), counts(m_progress->lblCounts), timeLeft(m_progress->lblTimeLeft),
            bar(m_progress->pb);
        QElapsedTimer run;
        QStringList halfWay;
        qint64 halfWayMs = 0;
        // At most about a hundred messages a second: a run of a known pace, whatever the machine.
        // The run builds each message in its own thread, so the pause holds back nothing here.
        int built = 0;
        // Called for each message as it is built. The pause of 8 ms makes 200 messages last at
        // least 1.6 seconds, and the counter gives each one an ID of its own.
        m_main->runSeams().MessageId = [&built](const QString &) {
            QThread::usleep(8000);
            return QStringLiteral("Message-ID: <fast-%1@example.net>").arg(++built);
        };
        // Half way by what the server has, looked at while the window follows the run.
        QTimer watch;
        // The timer belongs to the window's thread, so it fires only if that thread goes on
        // handling events during the run.
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            // Taken once, at the first look that finds 100 messages or more at the server. If that
            // never happens the list stays empty and the size check below fails.
            if (halfWay.isEmpty() && sink.messages().size() >= total / 2) {
                halfWay = QStringList{recipient.last, counts.last, timeLeft.last, bar.last};
                halfWayMs = run.elapsed();
            }
        });
        watch.start();
        run.start();
        startRun();
        watch.stop();
        // The seam refers to a counter of this function, so it is taken back before the function
        // can end.
        m_main->runSeams().MessageId = nullptr;
        QVERIFY(sink.waitForMessages(total));
        QCOMPARE(sink.messages().size(), total);
        qInfo("%d messages in %lld ms to half way", total / 2, halfWayMs);

        QCOMPARE(halfWay.size(), 4);
        const QRegularExpressionMatch shown =
            QRegularExpression(QStringLiteral("^Recipient (\\d+) of %1$").arg(total)).match(halfWay[0]);
        QVERIFY2(shown.hasMatch(), qPrintable(halfWay[0]));
        // For 200 messages the recipient shown may be 80 to 120. It can be ahead as well as
        // behind, since it names the message being worked on while the server counts the finished
        // ones.
        QVERIFY2(qAbs(shown.captured(1).toInt() - total / 2) <= total / 10, qPrintable(halfWay.join(QLatin1String(" | "))));
        const QRegularExpressionMatch sent = QRegularExpression(QStringLiteral("^Sent: (\\d+)   Failed: 0$")).match(halfWay[1]);
        QVERIFY2(sent.hasMatch() && sent.captured(1).toInt() >= total / 2 - total / 10, qPrintable(halfWay[1]));
        // Half way through the run the time left has to be a real figure, no longer the text shown
        // while there is nothing to reckon with.
        QVERIFY2(halfWay[2].startsWith(QStringLiteral("Time left: ")) && !halfWay[2].contains(QStringLiteral("estimating")),
                 qPrintable(halfWay[2]));
        // The painted value of the bar is held to the same limit as the count of sent messages, at
        // least 80.
        QVERIFY2(halfWay[3].toInt() >= total / 2 - total / 10, qPrintable(halfWay[3]));
    }

    // The dialog keeps its size through a run, and every label shows its whole text: the
    // labels are sized for the longest texts of the run at its start.
    void progressLabelsHoldEveryTextOfTheRun()
    {
        m_progress->show();
        MailingStanding standing;
        standing.Total = 120000;
        standing.Current = 1;
        m_progress->ShowStanding(standing);
        // Lets the layout finish, so the size taken next is the one that the dialog has to keep.
        QCoreApplication::processEvents();
        const QSize size = m_progress->size();

        // A label's size hint is the room that its whole text needs; if that is more than its
        // width, the text is cut.
        const auto fits = [this] {
            for (QLabel *label : {m_progress->lblRecipient, m_progress->lblCounts, m_progress->lblTimeLeft})
                if (label->sizeHint().width() > label->width())
                    return false;
            return true;
        };
        QVERIFY(fits());
        // Texts of different lengths for the time left: one without a usable time, one of a few
        // seconds and one of 250 hours.
        for (const qint64 msLeft : {qint64(-1), qint64(5000), qint64(3600000) * 250}) {
            // Sent and failed both get the full total, more than any run could reach, so the
            // labels meet their widest numbers.
            standing.Current = standing.Sent = standing.Failed = standing.Total;
            standing.MsLeft = msLeft;
            m_progress->ShowStanding(standing);
            QCoreApplication::processEvents();
            QVERIFY2(fits(), qPrintable(m_progress->lblTimeLeft->text()));
            QCOMPARE(m_progress->size(), size);
        }
    }

    void resumeQuestion_data()
    {
        QTest::addColumn<bool>("everybody"); // the third recipient had it before as well
        QTest::addColumn<MessageBox::Answer>("answer");
        QTest::addColumn<QStringList>("delivered");
        // In alphabetical order, because the test sorts the addresses it has seen before it
        // compares them.
        const QStringList all{QStringLiteral("<anna.schmidt@example.com>"), QStringLiteral("<john.smith@example.com>"),
                              QStringLiteral("<jurgen.muller@example.org>")};
        QTest::newRow("Yes: only the one without it") << false << MessageBox::Answer::Yes
                                                      << QStringList{QStringLiteral("<jurgen.muller@example.org>")};
        QTest::newRow("No: all again") << false << MessageBox::Answer::No << all;
        QTest::newRow("Cancel: nothing") << false << MessageBox::Answer::Cancel << QStringList();
        QTest::newRow("nobody left, Yes: all again") << true << MessageBox::Answer::Yes << all;
        QTest::newRow("nobody left, No: nothing") << true << MessageBox::Answer::No << QStringList();
    }

    // A mailing the journal knows: one recipient accepted before, one left uncertain by a run
    // that died (and, with everybody, the third accepted too). The question comes before "Start
    // mailing?", counts and names the uncertain one; with nobody left it offers only all again.
    void resumeQuestion()
    {
        QFETCH(bool, everybody);
        QFETCH(MessageBox::Answer, answer);
        QFETCH(QStringList, delivered);
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        // Sorted by address so that the positions used for the journal are fixed: 0 is Anna
        // Schmidt, 1 is John Smith and 2 is Jürgen Müller.
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt' or Lastname like 'Smith' "
                                "or EMail like 'jurgen%' order by EMail"));
        QCOMPARE(m_main->recipients().Count(), 3);
        // Taken from the window after letter, server and query are set, so the journal entries
        // made below belong to the same mailing that the run will look up.
        const MailingJob job = m_main->mailingJob();
        const QDateTime earlier(QDate(2026, 12, 20), QTime(10, 0));
        {
            // The block closes the journal again before the run opens the same file.
            SendJournal journal(AppPaths::journalFile());
            MailingJournal mailing(journal, job);
            RecipientOutcome accepted;
            accepted.Person = job.Recipients[0];
            accepted.Result = RecipientOutcome::Kind::Accepted;
            accepted.When = earlier;
            mailing.MarkOutcome(accepted, QStringLiteral("250 2.0.0 Ok: queued"));
            // An entry that sending has begun, with no outcome after it, is what a run leaves
            // behind when it dies before the server's answer.
            mailing.MarkSending(job.Recipients[1], QStringLiteral("<x@example.net>"), earlier);
            if (everybody) {
                accepted.Person = job.Recipients[2];
                mailing.MarkOutcome(accepted, QStringLiteral("250 2.0.0 Ok: queued"));
            }
        }
        QCOMPARE(job.Recipients[1].Email, QStringLiteral("john.smith@example.com"));

        // Answers the question about the earlier mailing; the Yes that startRun() adds is left for
        // "Start mailing?".
        MessageBox::queueAnswer(answer);
        startRun();
        const QStringList shown = MessageBox::shownTexts();
        QVERIFY(!shown.isEmpty());
        // Written in the system's short format, as the question shows it, so the test does not
        // depend on the locale of the machine.
        const QString date = QLocale::system().toString(earlier.date(), QLocale::ShortFormat);
        // Without everybody the question counts 1 accepted and 1 uncertain of 3, so 1 is left.
        // With everybody those two numbers make up the whole list, and Yes then means sending to
        // all again.
        if (everybody)
            QCOMPARE(shown.first(), QStringLiteral("Everybody on the list (3 recipients) already has this mailing, sent on %1.\n"
                                                   "Nobody knows whether these received it, the connection broke before the "
                                                   "server's answer:\n\"John Smith: john.smith@example.com\"\n"
                                                   "Send it to all of them again?")
                                        .arg(date));
        else
            QCOMPARE(shown.first(), QStringLiteral("1 of 3 recipients already received this mailing on %1, and 1 may have "
                                                   "received it. Send only to the other 1?\n"
                                                   "Nobody knows whether these received it, the connection broke before the "
                                                   "server's answer; Yes skips them too:\n\"John Smith: john.smith@example.com\"")
                                        .arg(date));
        // An empty list stands for a run that never starts: the second question is not asked and
        // nothing is logged.
        if (delivered.isEmpty()) {
            QCOMPARE(shown.size(), 1);
            QVERIFY(logFileLines().isEmpty());
            // Time for a message sent by mistake to arrive before the server is found empty.
            QTest::qWait(200);
            QVERIFY(sink.messages().isEmpty());
            return;
        }
        // The second question counts only those who will get the mail, 1 or 3.
        QCOMPARE(shown.at(1).section(QStringLiteral("\n\n"), 0, 0),
                 MailingRun::ConfirmationText(int(delivered.size()), sink.server(), SmtpSecurity::None));
        QVERIFY(sink.waitForMessages(int(delivered.size())));
        QStringList seen;
        for (const QByteArray &dump : sink.messages())
            seen << QString::fromLatin1(SmtpSink::parse(dump).rcptTo.join());
        seen.sort();
        QCOMPARE(seen, delivered);
        const QStringList log = logFileLines();
        // Only in this case are recipients left out. They are logged as skipped, the uncertain one
        // too, and the bar is set to the 1 that remains.
        if (answer == MessageBox::Answer::Yes && !everybody) {
            QCOMPARE(log.mid(4, 3), (QStringList{QStringLiteral("     Skipped, sent before: \"Anna Schmidt: anna.schmidt@example.com\""),
                                                 QStringLiteral("     Skipped, sent before: \"John Smith: john.smith@example.com\""),
                                                 QString::fromUtf8("     Sent to: \"Jürgen Müller: jurgen.muller@example.org\"")}));
            QCOMPARE(m_progress->pb->maximum(), 1);
        } else {
            QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("Skipped")));
        }
        // Afterwards everyone has it: no recipient is uncertain any more unless skipped.
        SendJournal journal(AppPaths::journalFile());
        MailingJournal mailing(journal, job);
        // After skipping, 2 are accepted: Anna from before and Jürgen from this run, while John
        // stays uncertain. When everyone was sent to again, all 3 are.
        QCOMPARE(mailing.Before(job.Recipients).Accepted, answer == MessageBox::Answer::Yes && !everybody ? 2 : 3);
    }

    // After a run with a refusal: the failure report through the tool button's menu, and a run
    // over the refused recipient only, through the server as set now.
    void failureReportAndRetry()
    {
        PythonSmtpServer server(QStringLiteral("tests/app/refusing_smtpd.py"));
        QVERIFY(server.started());
        m_main->setSmtpServer(server.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        // The refused recipient's last name holds a comma and quotation marks, so the report has
        // to quote the field and double the marks inside it.
        runQuery(QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info "
                                "union all select 'refused@example.com', 'Bob', 'Two, \"Jr.\"', '' "
                                "union all select 'three@example.com', 'Cy', 'Three', ''"));
        // There has been no run yet, so there is nothing to report or to send again.
        QVERIFY(!controls(*m_main).btnFailures->isEnabled());
        startRun();
        QVERIFY(controls(*m_main).btnFailures->isEnabled());
        // The journal lives beside the log file, readable by its owner only.
        const QFileInfo journalFile(AppPaths::journalFile());
        QVERIFY(journalFile.exists());
        QCOMPARE(journalFile.absolutePath(), QFileInfo(AppPaths::logFile()).absolutePath());
        QCOMPARE(journalFile.completeBaseName(), QFileInfo(AppPaths::logFile()).completeBaseName());
        QCOMPARE(journalFile.suffix(), QStringLiteral("journal"));
        // Masks out all but the reading rights of group and others, and those have to be off.
        QCOMPARE(journalFile.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        auto *exportAction = m_main->findChild<QAction *>(QStringLiteral("ExportFailures1"));
        auto *retryAction = m_main->findChild<QAction *>(QStringLiteral("RetryFailures1"));
        QVERIFY(exportAction && retryAction);
        QVERIFY(controls(*m_main).btnFailures->menu()->actions().contains(exportAction));
        const QString report = m_dir->filePath(QStringLiteral("failed.csv"));
        // Gives the file name in place of the dialog that would ask for it.
        m_main->setFailureReportQuestion([&report] { return report; });
        exportAction->trigger();
        const QList<QByteArray> lines = TestSupport::readFile(report).split('\n');
        // Header and one row make two lines, and the split adds an empty piece behind the last
        // line end. The CR stays on each line, as the split is at LF only.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QByteArray("address,first name,last name,info,state,reason,time\r"));
        // Compared up to the reason only, because the time in the last column differs from run to
        // run.
        QVERIFY2(lines[1].startsWith("refused@example.com,Bob,\"Two, \"\"Jr.\"\"\",,refused,550 5.1.1 <refused@example.com>: "
                                     "Recipient address rejected,"),
                 lines[1].constData());

        SmtpSink sink;
        QVERIFY(sink.started());
        // The server is changed between the run and the retry; the message has to arrive at the
        // new one, not at the one that refused it.
        m_main->setSmtpServer(sink.server());
        MessageBox::clearShownTexts();
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        retryAction->trigger();
        QCOMPARE(MessageBox::shownTexts().first().section(QStringLiteral("\n\n"), 0, 0),
                 MailingRun::ConfirmationText(1, sink.server(), SmtpSecurity::None));
        QVERIFY(sink.waitForMessages(1));
        // Waits for a second message that must not come, since the two accepted recipients are not
        // part of the retry.
        QTest::qWait(200);
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(SmtpSink::parse(sink.messages().first()).rcptTo, QList<QByteArray>{"<refused@example.com>"});
        // The retry went through, so no failed recipient is left and the button is disabled again.
        QVERIFY(!controls(*m_main).btnFailures->isEnabled());
    }

    // A server that drops the line after every end of data: the summary box names the uncertain
    // recipients, the failure report lists them, and nobody is sent to again.
    void uncertainRecipientsAreNamedAndNotSentAgain()
    {
        PythonSmtpServer server(QStringLiteral("tests/app/dropping_smtpd.py"),
                                {QStringLiteral("any"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0")});
        QVERIFY(server.started());
        m_main->setSmtpServer(server.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        runQuery(QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info "
                                "union all select 'three@example.com', 'Cy', 'Three', ''"));
        startRun();
        // Neither sent nor failed: both are counted apart and named, because the message may have
        // arrived although no answer came.
        QCOMPARE(MessageBox::shownTexts().last(),
                 QStringLiteral("Mailing done: 0 messages sent, 0 failed, 2 uncertain.\n2 recipients may have received the mail: the connection broke "
                                "before the server's answer, so they are not sent again:\n"
                                "\"Ann One: one@example.com\"\n\"Cy Three: three@example.com\""));
        // The server took each message once, so the broken connection led to no second try within
        // the run.
        QCOMPARE(server.said().filter(QStringLiteral("kept ")).size(), 2);

        const QString report = m_dir->filePath(QStringLiteral("failed.csv"));
        m_main->setFailureReportQuestion([&report] { return report; });
        m_main->findChild<QAction *>(QStringLiteral("ExportFailures1"))->trigger();
        const QList<QByteArray> lines = TestSupport::readFile(report).split('\n');
        // Header, two rows and the empty piece behind the last line end.
        QCOMPARE(lines.size(), 4);
        const QByteArray reason = MailingRun::UncertainText(QStringLiteral("Connection closed by server")).toUtf8();
        QVERIFY2(lines[1].startsWith("one@example.com,Ann,One,,uncertain,\"" + reason + "\","), lines[1].constData());

        MessageBox::clearShownTexts();
        // No answer is queued, as there is nothing to ask: uncertain recipients do not count as
        // failed, and the retry ends with a notice.
        m_main->findChild<QAction *>(QStringLiteral("RetryFailures1"))->trigger();
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("No failed recipients to send to again.")});
        QTest::qWait(200);
        // Earlier lines of the server were read above, so this looks for new ones, which would
        // mean that a message was sent again.
        QVERIFY(server.said().filter(QStringLiteral("kept ")).isEmpty());
    }

    // Suppressed addresses are left out of a window run and of "Send again", each with its log
    // line, and "Start mailing?" says how many.
    void suppressedAddressesAreSkipped()
    {
        {
            // The block ends the list's life before the run reads the same file.
            SuppressionList list(AppPaths::suppressionFile());
            SuppressionEntry bounced;
            // Written in another case than the address in the query, so the match has to ignore
            // case.
            bounced.Address = QStringLiteral("Refused@Example.com");
            bounced.Reason = SuppressionReason::HardBounce;
            list.Add(bounced);
            SuppressionEntry gone;
            gone.Address = QStringLiteral("three@example.com");
            gone.Reason = SuppressionReason::Unsubscribed;
            list.Add(gone);
        }
        const QString recipients = QStringLiteral(
            "select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info "
            "union all select 'refused@example.com', 'Bob', 'Two', '' union all select 'three@example.com', 'Cy', 'Three', ''");
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        runQuery(recipients);
        MessageBox::clearShownTexts();
        startRun();
        // The question, then the sender checklist after a blank line.
        const QString question = MessageBox::shownTexts().first().section(QStringLiteral("\n\n"), 0, 0);
        // One recipient is left to send to, and the last argument tells the question that 2 were
        // suppressed.
        QCOMPARE(question, MailingRun::ConfirmationText(1, sink.server(), SmtpSecurity::None, 2));
        QVERIFY(question.endsWith(QStringLiteral("\n2 suppressed addresses skipped")));
        QVERIFY(sink.waitForMessages(1));
        QTest::qWait(200);
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(SmtpSink::parse(sink.messages().first()).rcptTo, QList<QByteArray>{"<one@example.com>"});
        const QStringList log = logFileLines();
        QVERIFY(log.contains(QStringLiteral("     Skipped, hard bounce: refused@example.com")));
        QVERIFY(log.contains(QStringLiteral("     Skipped, unsubscribed: three@example.com")));

        // A first run through a refusing server, then the address bounces: "Send again" skips it.
        PythonSmtpServer refusing(QStringLiteral("tests/app/refusing_smtpd.py"));
        QVERIFY(refusing.started());
        // Taken off the list so that the next run really tries this address and has it refused;
        // the other suppressed address stays on it.
        SuppressionList(AppPaths::suppressionFile()).Remove(QStringLiteral("refused@example.com"));
        m_main->setSmtpServer(refusing.server());
        // A changed letter makes this a new mailing for the journal. With the same one the
        // question about the earlier run would come first and use up the queued answer.
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%, again"));
        runQuery(recipients);
        startRun();
        QVERIFY(controls(*m_main).btnFailures->isEnabled());
        SuppressionEntry bounced;
        bounced.Address = QStringLiteral("refused@example.com");
        bounced.Reason = SuppressionReason::HardBounce;
        // Added after the refusal, so the retry finds an address that is both failed and
        // suppressed.
        SuppressionList(AppPaths::suppressionFile()).Add(bounced);
        m_main->setSmtpServer(sink.server());
        MessageBox::clearShownTexts();
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        m_main->findChild<QAction *>(QStringLiteral("RetryFailures1"))->trigger();
        // Nobody is left to send to and 1 is suppressed; the question is asked all the same.
        QCOMPARE(MessageBox::shownTexts().first().section(QStringLiteral("\n\n"), 0, 0),
                 MailingRun::ConfirmationText(0, sink.server(), SmtpSecurity::None, 1));
        QTest::qWait(200);
        // Still the one message of the first run, as the retry sent nothing.
        QCOMPARE(sink.messages().size(), 1);
        // One line comes from the first run and one from the retry. The run in between adds none,
        // because the address was off the list then.
        QCOMPARE(logFileLines().count(QStringLiteral("     Skipped, hard bounce: refused@example.com")), 2);
    }

    // Any column of the result fills its placeholder in subject and text; names of no column
    // are named in a warning before "Start mailing?", and No there sends nothing.
    void columnPlaceholdersAndTheWarning()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        // The column is called City, while subject and text write it in different cases; both have
        // to be filled.
        controls(*m_main).cbSubject->setEditText(QStringLiteral("News for %%city%% %%Bar%%"));
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%% from %%City%%, %%FOO%% %%bar%%"));
        runQuery(QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info, "
                                "'Bonn' as City"));
        QCOMPARE(m_main->recipients().Count(), 1);
        // Compared in capitals on both sides, so the check is about finding the column and not
        // about the case of its value.
        QCOMPARE(m_main->recipients().Item(0).Column(QStringLiteral("CITY")).toUpper(), QStringLiteral("BONN"));

        MessageBox::clearShownTexts();
        // This answer goes to the warning, which comes first, so "Start mailing?" is never
        // reached.
        startRun(MessageBox::Answer::No);
        // %%Bar%% in the subject and %%bar%% in the text count as one name, listed once as first
        // written.
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{QStringLiteral("%%Bar%%, %%FOO%% match no column of the result. Send anyway?")});
        QVERIFY(logFileLines().isEmpty());
        QVERIFY(m_main->isEnabled());

        MessageBox::clearShownTexts();
        // Two boxes come this time, so two answers are needed: this one for the warning and the
        // one from startRun() for "Start mailing?".
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        startRun();
        QCOMPARE(MessageBox::shownTexts().size(), 2);
        QVERIFY(MessageBox::shownTexts().at(1).startsWith(QStringLiteral("Start mailing?")));
        QVERIFY(sink.waitForMessages(1));
        const QJsonArray mails = parseMails(sink.messages());
        QCOMPARE(mails.size(), 1);
        // A placeholder without a column is sent as it was written, not replaced by nothing.
        QCOMPARE(mails[0][QStringLiteral("subject")].toString().toUpper(), QStringLiteral("NEWS FOR BONN %%BAR%%"));
        QVERIFY(mails[0][QStringLiteral("text")].toString().toUpper().contains(QStringLiteral("DEAR ANN FROM BONN, %%FOO%% %%BAR%%")));
    }

    // A letter whose blocks are open or stray is named with its lines before "Start mailing?" and
    // nothing goes out; mended, its conditions and fallbacks fill from the row.
    void faultyLetterIsNamedBeforeTheRun()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        controls(*m_main).cbSubject->setEditText(QStringLiteral("News %%IF City = bonn%%for Bonn%%ENDIF%%"));
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%Title|friend%%,\n%%IF City%%\nfrom %%City%%\n%%ELSE%%x%%ELSE%%"));
        // Title is NULL, so the placeholder has to fall back to the word after the bar, "friend".
        runQuery(QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info, "
                                "'Bonn' as City, NULL as Title"));
        MessageBox::clearShownTexts();
        startRun();
        QCOMPARE(MessageBox::shownTexts(),
                 QStringList{QStringLiteral("The letter cannot be sent as it stands:\n"
                                            "Line 2: %%IF CITY%% is not closed with %%ENDIF%%.\n"
                                            "Line 4: A second %%ELSE%% for the %%IF%% of line 2.")});
        QVERIFY(logFileLines().isEmpty());
        QVERIFY(m_main->isEnabled());

        // Now the condition is closed. City has a value, so the first branch is kept and the "x"
        // after %%ELSE%% is dropped.
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%Title|friend%%,\n%%IF City%%from %%City%%%%ELSE%%x%%ENDIF%%"));
        MessageBox::clearShownTexts();
        startRun();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY(sink.waitForMessages(1));
        const QJsonArray mails = parseMails(sink.messages());
        // The subject compares City with "bonn" while the row holds "Bonn"; the condition is still
        // met, so case does not count.
        QCOMPARE(mails[0][QStringLiteral("subject")].toString(), QStringLiteral("News for Bonn"));
        QCOMPARE(mails[0][QStringLiteral("text")].toString().trimmed(), QStringLiteral("Dear friend,\nfrom Bonn"));
    }

    // The tool button opens the preview of the selected line's recipient, or of the first.
    void previewOfTheSelectedLine()
    {
        runQuery(QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info "
                                "union all select 'two@example.com', 'Bob', 'Two', '' "
                                "union all select 'three@example.com', 'Cy', 'Three', ''"));
        QCOMPARE(m_main->recipients().Count(), 3);
        QVERIFY(controls(*m_main).btnPreview->isEnabled());
        // No line has been selected yet, so the preview has to open on the first recipient.
        controls(*m_main).btnPreview->click();
        auto *preview = m_main->findChild<PreviewWindow *>(QStringLiteral("frmPreview"));
        QVERIFY(preview);
        QTRY_VERIFY(preview->isVisible());
        QCOMPARE(preview->findChild<QLabel *>(QStringLiteral("lblRecipient"))->text().toUpper(),
                 QStringLiteral("RECIPIENT 1 OF 3: ANN ONE <ONE@EXAMPLE.COM>"));
        QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
        // Waits until the closed window is gone, because a second window of the same name is
        // looked up below and the old one must not be found.
        QTRY_VERIFY(!m_main->findChild<PreviewWindow *>(QStringLiteral("frmPreview")));

        // Searches the whole list from its first line for the address. This kind of match ignores
        // case, and asking for all hits lets the next check prove that just one line fits.
        const QModelIndexList bob = controls(*m_main).lbxResult->model()->match(controls(*m_main).lbxResult->model()->index(0, 0), Qt::DisplayRole,
                                                                      QStringLiteral("TWO@EXAMPLE.COM"), -1, Qt::MatchContains);
        QCOMPARE(bob.size(), 1);
        controls(*m_main).lbxResult->setCurrentIndex(bob.first());
        controls(*m_main).btnPreview->click();
        preview = m_main->findChild<PreviewWindow *>(QStringLiteral("frmPreview"));
        QVERIFY(preview);
        // The index counts from 0 and the label from 1, so index 1 reads "RECIPIENT 2 OF 3".
        QCOMPARE(preview->index(), 1);
        QCOMPARE(preview->findChild<QLabel *>(QStringLiteral("lblRecipient"))->text().toUpper(),
                 QStringLiteral("RECIPIENT 2 OF 3: BOB TWO <TWO@EXAMPLE.COM>"));
        preview->close();
    }

    // A run without a sender is refused with a word on where to set it; an empty letter goes
    // only on Yes. Nothing reaches the server otherwise.
    void noSenderOrEmptyTextStopsBeforeAnyMail_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("answer");  // to the first box; then "Start mailing?" gets Yes
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("sent");
        const QString question = MainWindow::emptyTextQuestion();
        const int yes = int(MessageBox::Answer::Yes);
        // A missing sender is refused whatever the text is: with both empty the box is still the
        // one about the sender. A sender or a letter of nothing but blanks counts as empty.
        QTest::newRow("no sender") << "" << "Hi" << yes << MailingRun::NoSenderText() << 0;
        QTest::newRow("blank sender") << "  " << "Hi" << yes << MailingRun::NoSenderText() << 0;
        QTest::newRow("no sender, empty text") << "" << "" << yes << MailingRun::NoSenderText() << 0;
        QTest::newRow("empty text, No") << "sender@example.net" << "" << int(MessageBox::Answer::No) << question << 0;
        QTest::newRow("blank text, Cancel") << "sender@example.net" << " \n\t" << int(MessageBox::Answer::Cancel)
                                            << question << 0;
        QTest::newRow("empty text, Yes") << "sender@example.net" << "" << yes << question << 2;
    }
    void noSenderOrEmptyTextStopsBeforeAnyMail()
    {
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(int, answer);
        QFETCH(QString, shown);
        QFETCH(int, sent);
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        m_main->setSenderAddress(sender);
        controls(*m_main).memMail->setPlainText(text);
        runQuery(QStringLiteral("select * from mailing where Lastname in ('Schmidt', 'Smith')"));
        QCOMPARE(m_main->recipients().Count(), 2);
        MessageBox::clearShownTexts();
        // The first box gets the answer of the row, and the Yes from startRun() is there for
        // "Start mailing?" should the run get that far.
        MessageBox::queueAnswer(MessageBox::Answer(answer));
        startRun();
        QCOMPARE(MessageBox::shownTexts().first(), shown);
        // The missing sender is told as a warning, as there is nothing to decide; the empty letter
        // is a question.
        QCOMPARE(MessageBox::shownKinds().first(),
                 shown == MailingRun::NoSenderText() ? MessageBox::Kind::Warning : MessageBox::Kind::Question);
        if (sent == 0) {
            // A single box shows that the run ended before "Start mailing?".
            QCOMPARE(MessageBox::shownTexts().size(), 1);
            QVERIFY(logFileLines().isEmpty());
        } else {
            QVERIFY(sink.waitForMessages(sent));
        }
        QCOMPARE(sink.messages().size(), sent);
        QVERIFY(m_main->isEnabled());
        QVERIFY(controls(*m_main).btnSend->isEnabled());
    }

    void emptyListAndMissingAttachmentAndNo()
    {
        runQuery(QStringLiteral("select * from mailing where 1 = 0"));
        // An empty result still leaves the button enabled, so a run without recipients can be
        // started by a user.
        QVERIFY(controls(*m_main).btnSend->isEnabled());
        // No at the start leaves no trace, not even the heading in the log file.
        startRun(MessageBox::Answer::No);
        QVERIFY(logFileLines().isEmpty());
        QVERIFY(m_main->isEnabled());

        // With Yes the same empty list makes a complete run: heading and result are logged, and
        // the summary counts 0.
        startRun();
        QCOMPARE(logFileLines().mid(4), (QStringList{QStringLiteral("  OK - Operation successfull"), QString()}));
        QCOMPARE(controls(*m_main).StatusBar->currentMessage(), QStringLiteral("0 sent, 0 failed"));

        controls(*m_main).edAttachmentName->setFileName(m_dir->filePath(QStringLiteral("gone.pdf")));
        MessageBox::clearShownTexts();
        startRun();
        // The run stops at this line, so neither a result nor a blank line follows it in the log.
        QCOMPARE(logFileLines().last(), QStringLiteral("     ERROR: Attachmentfile not found!"));
        QCOMPARE(MessageBox::shownTexts().last(),
                 QStringLiteral("The attachment file was not found:\n%1\nNothing was sent.").arg(m_dir->filePath(QStringLiteral("gone.pdf"))));
        QVERIFY(m_main->isEnabled());
        // The stop on an error has to undo what the start of a run sets up: the window is enabled
        // again, the cursor restored and the dialog hidden.
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(!m_progress->isVisible());
    }

    void cancelBetweenRecipients()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Hi"));
        runQuery(QStringLiteral("select * from mailing"));
        QCOMPARE(m_main->recipients().Count(), 12);
        bool logUsable = false;
        bool restLocked = false;
        // As the first message has gone.
        const auto sent = connect(m_progress->pbMessage, &QProgressBar::valueChanged, this, [&](int percent) {
            if (percent != 100)
                return;
            // During the run only the log button is usable and the window does not close.
            logUsable = controls(*m_main).btnLog->isEnabled();
            restLocked = !controls(*m_main).cbSql->isEnabled() && !controls(*m_main).btnConfig->isEnabled() && !controls(*m_main).btnSend->isEnabled();
            controls(*m_main).btnLog->click();
            // The window has to ignore this; the test later makes sure that not even the question
            // about quitting was asked.
            m_main->close();
            // Pressed after the first message has gone, so that one still counts as sent and the
            // run stops before the second.
            m_progress->btnCancel->click();
        });
        startRun();
        disconnect(sent);
        QVERIFY(logUsable);
        QVERIFY(restLocked);
        QVERIFY(m_log->isVisible());
        QVERIFY(!MessageBox::shownTexts().contains(QStringLiteral("Do you really want to quit?")));
        const QStringList tail = logFileLines().mid(4);
        QCOMPARE(tail.size(), 4);
        QVERIFY(tail[0].startsWith(QStringLiteral("     Sent to: ")));
        QCOMPARE(tail.mid(1), (QStringList{QStringLiteral("  CANCELED - Mailing stopped by user"),
                                           QStringLiteral("  OK - Operation successfull"), QString()}));
        QCOMPARE(sink.messages().size(), 1);
        // One sent and 11 not tried make up the 12 recipients of the demo table.
        QCOMPARE(MessageBox::shownTexts().last(), QStringLiteral("Mailing stopped: 1 message sent, 0 failed, 11 not tried."));
    }

    void cancelDuringStalledSend()
    {
        ScriptedServer stalled;
        stalled.setScript({QStringLiteral("S: 220 slow.example ESMTP"), QStringLiteral("C: *"), QStringLiteral("H:")});
        m_main->setSmtpServer(stalled.address());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Hi"));
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt' or Lastname like 'Smith'"));
        // Pressed from a timer because startRun() does not return while the server keeps the
        // client waiting. Half a second gives the run time to reach that point, and Escape has to
        // act as the Cancel button does.
        QTimer::singleShot(500, m_progress.get(), [this] { QTest::keyClick(m_progress.get(), Qt::Key_Escape); });
        QElapsedTimer t;
        t.start();
        bool dialogClosed = false;
        // Called for every box, so the value that remains is that of the last one, the closing
        // report.
        MessageBox::setShownHook([this, &dialogClosed](const QString &) { dialogClosed = !m_progress->isVisible(); });
        startRun();
        MessageBox::setShownHook(nullptr);
        // The limit tells a cancelled send from one that merely ran into a long timeout.
        QVERIFY2(t.elapsed() < 30000, "the stalled send was not cancelled");
        // The message cut off in mid-send counts as failed and the recipient after it as not
        // tried: 0 + 1 + 1 are the 2 of the query.
        QCOMPARE(MessageBox::shownTexts().last(), QStringLiteral("Mailing stopped: 0 messages sent, 1 failed, 1 not tried."));
        QVERIFY(dialogClosed);
        QCOMPARE(logFileLines().mid(4),
                 (QStringList{QStringLiteral("     Error sending: \"Anna Schmidt: anna.schmidt@example.com\""),
                              QStringLiteral("          Operation has been canceled"),
                              QStringLiteral("  CANCELED - Mailing stopped by user"),
                              QStringLiteral("  ERROR - 1 Errors while sending mail!"), QString()}));
        QVERIFY(m_main->isEnabled());
    }

    void unwritableLogStopsTheRun()
    {
        {
            // Creates the log file and closes it at the end of the block, so that its rights can
            // then be taken away.
            QFile f(AppPaths::logFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Readable but not writable, so the run finds the file and fails when it opens it for
        // writing. The rights bind an ordinary user; root could write all the same.
        chmod(QFile::encodeName(AppPaths::logFile()).constData(), 0444);
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt'"));
        startRun();
        // The box has to name the file, so that the user knows which one to look after.
        QVERIFY(MessageBox::shownTexts().last().contains(AppPaths::logFile()));
        QVERIFY(m_main->isEnabled());
        QVERIFY(controls(*m_main).btnSend->isEnabled());
        QVERIFY(!m_progress->isVisible());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A run over two connections at 2 messages a minute (a simulated clock): the status bar
    // tells the wait, every recipient is sent once and the progress counts each.
    void rateLimitedRunShowsTheWait()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        m_main->setSmtpServer(sink.server());
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        MailSettings delivery = m_main->settingsInForce();
        // With 2 a minute and 3 recipients, two messages go at time 0 and the third has to wait
        // until the minute is over. A second connection must not get round the limit, which holds
        // for the run as a whole.
        delivery.Delivery.Connections = 2;
        delivery.Delivery.PerMinute = 2;
        m_main->applySettings(delivery);
        qint64 simulated = 0;
        // The run reads its time from this variable, and only the wait below moves it on, so the
        // test takes no real minute.
        m_main->runSeams().Steady = [&simulated] { return simulated; };
        // What the dialog holds as the run waits.
        QStringList dialog;
        // Called by the run in place of sleeping, with the time it wants to wait. The clock then
        // moves on by just that amount.
        m_main->runSeams().Wait = [&](qint64 ms) {
            // Asked in the window's thread, behind what the run has told the window so far.
            callInThread<void>(m_progress.get(), [&] {
                dialog << m_progress->lblWait->text() + QStringLiteral(" | ") + m_progress->lblTimeLeft->text();
            });
            simulated += ms;
        };
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt' or Lastname like 'Smith' "
                                "or EMail like 'jurgen%'"));
        QCOMPARE(m_main->recipients().Count(), 3);
        startRun();

        QVERIFY(sink.waitForMessages(3));
        QCOMPARE(sink.messages().size(), 3);
        // One wait of a minute in all: no time passes before the second message, and none is added
        // after the third.
        QCOMPARE(simulated, qint64(60000));
        // The wait is told again as it shrinks, from 60 seconds down to 1, so the run waits in
        // small steps and not in one piece.
        QVERIFY(m_statusTexts.contains(QStringLiteral("Waiting for the rate limit: next message in 60 s")));
        QVERIFY(m_statusTexts.contains(QStringLiteral("Waiting for the rate limit: next message in 1 s")));
        QVERIFY(!dialog.isEmpty());
        QCOMPARE(dialog.first(), QStringLiteral("Waiting for the rate limit: next message in 60 s | Time left: 1:00"));
        // With only the rate limit holding up the last message, the time left equals the wait: 30
        // seconds read as 0:30.
        QVERIFY(dialog.contains(QStringLiteral("Waiting for the rate limit: next message in 30 s | Time left: 0:30")));
        QCOMPARE(m_progress->lblWait->text(), QString());
        QCOMPARE(controls(*m_main).StatusBar->currentMessage(), QStringLiteral("3 sent, 0 failed"));
        QCOMPARE(m_progress->pb->value(), 3);
        QCOMPARE(logFileLines().filter(QStringLiteral("     Sent to: ")).size(), 3);
        QVERIFY(m_main->isEnabled());
    }

    // Two failures in a row ask with a Yes/No box; No ends the run as Cancel does.
    void failuresInARowAskWhetherToGoOn()
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. Once the probe is closed nobody listens
        // there, so each connection is refused at once.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        m_main->setSmtpServer(QStringLiteral("127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        MailSettings delivery = m_main->settingsInForce();
        delivery.Delivery.PauseAfterFailures = 2;
        m_main->applySettings(delivery);
        runQuery(QStringLiteral("select * from mailing where Lastname like 'Schmidt' or Lastname like 'Smith' "
                                "or EMail like 'jurgen%'"));
        QCOMPARE(m_main->recipients().Count(), 3);
        // Two answers in the order of the boxes: Yes to "Start mailing?" and No to going on.
        // startRun() is not used here because it would add its own Yes behind them.
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        MessageBox::queueAnswer(MessageBox::Answer::No);
        controls(*m_main).btnSend->setEnabled(true);
        controls(*m_main).btnSend->click();

        QVERIFY(MessageBox::shownTexts().contains(QStringLiteral("2 messages in a row could not be sent.\nGo on with the mailing?")));
        const QStringList log = logFileLines();
        // The question comes right after the second failure, so the third recipient is neither
        // tried nor logged; the summary counts it as not tried.
        QCOMPARE(log.filter(QStringLiteral("     Error sending: ")).size(), 2);
        QVERIFY(log.contains(QStringLiteral("  CANCELED - Mailing stopped by user")));
        QCOMPARE(MessageBox::shownTexts().last(), QStringLiteral("Mailing stopped: 0 messages sent, 2 failed, 1 not tried."));
        QVERIFY(m_main->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestMailingRun)
#include "test_mailingrun.moc"
