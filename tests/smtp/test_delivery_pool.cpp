// DeliveryPool: parallel worker sessions over one queue, against Postfix's smtp-sink (each
// message delivered once, counted at the server), against the scripted peer for connections
// that break between messages, and Cancel during a run stalled at the server; a gated pool's
// text waiting for its admission.

#include "ScriptedServer.h"
#include "SmtpSink.h"

#include "core/platform/Exceptions.h"
#include "core/smtp/DeliveryPool.h"

#include "TestSupport.h"

#include <QHostInfo>
#include <QMutex>
#include <QProcess>
#include <QTcpServer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// The message with the id in its first line, size bytes of CR LF lines in all.
QByteArray textFor(qint64 id, int size = 600)
{
    QByteArray text = "Subject: message " + QByteArray::number(id) + "\r\n\r\n";
    while (text.size() < size)
        text += "A line of the message text that fills it up to its size, no dots here.\r\n";
    return text;
}

PreparedMessage prepared(qint64 id, int size = 600)
{
    return {id, {QStringLiteral("sender@example.org"), {QStringLiteral("to%1@example.org").arg(id)}}, textFor(id, size), {}};
}

// Collects every MessageDone of a pool.
struct Outcomes
{
    explicit Outcomes(DeliveryPool &pool)
    {
        QObject::connect(&pool, &DeliveryPool::MessageDone, &pool,
                         [this](qint64 id, const DeliveryOutcome &outcome) { byId.insert(id, outcome); ++reports; });
    }
    QMap<qint64, DeliveryOutcome> byId;
    int reports = 0;

    int accepted() const
    {
        return int(std::count_if(byId.cbegin(), byId.cend(), [](const DeliveryOutcome &o) { return o.Accepted(); }));
    }
};

// The ids of the messages the server received, as many times as it received each.
QList<qint64> idsIn(const QList<QByteArray> &texts)
{
    static const QRegularExpression subject(QStringLiteral("Subject: message (\\d+)"));
    QList<qint64> ids;
    for (const QByteArray &text : texts) {
        const QRegularExpressionMatch m = subject.match(QString::fromLatin1(text));
        ids << (m.hasMatch() ? m.captured(1).toLongLong() : -1);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<qint64> range(int count)
{
    QList<qint64> ids;
    for (int i = 0; i < count; ++i)
        ids << i;
    return ids;
}

// aiosmtpd (no PIPELINING) that refuses recipients holding "refused" and prints what it saw.
class CountingServer
{
public:
    CountingServer()
    {
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {TestSupport::sourceDir() + QStringLiteral("/tests/smtp/counting_smtpd.py"), QString::number(m_port)});
        m_ready = m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "ready";
    }
    ~CountingServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Every event line printed so far.
    QStringList events()
    {
        m_process.waitForReadyRead(100);
        while (m_process.canReadLine())
            m_events << QString::fromUtf8(m_process.readLine().trimmed());
        return m_events;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
    QStringList m_events;
};

} // namespace

class TestDeliveryPool : public QObject
{
    Q_OBJECT
private slots:
    void eachMessageOnceAtTheSink_data();
    void eachMessageOnceAtTheSink();
    void brokenReusedConnectionLosesNothing_data();
    void brokenReusedConnectionLosesNothing();
    void cancelStopsEveryWorker();
    void messagesBuiltInTheSessions();
    void serverWithoutPipeliningTakesASeries();
    void gatedTextWaitsForItsAdmission_data();
    void gatedTextWaitsForItsAdmission();
};

void TestDeliveryPool::eachMessageOnceAtTheSink_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("perConnection");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("sinkOptions");
    QTest::newRow("16 connections, one message each") << 16 << 1 << 1000 << QStringList();
    QTest::newRow("16 reused connections") << 16 << 0 << 1000 << QStringList();
    QTest::newRow("4 connections of 7 messages") << 4 << 7 << 200 << QStringList();
    QTest::newRow("one reused connection") << 1 << 0 << 100 << QStringList();
    // Pipelined, QUIT going with each end of data; and the same with a server that does not pipeline.
    QTest::newRow("one message per connection") << 1 << 1 << 100 << QStringList();
    QTest::newRow("one message per connection, no PIPELINING") << 1 << 1 << 100 << QStringList{QStringLiteral("-p")};
    QTest::newRow("4 connections of 7 messages, no PIPELINING") << 4 << 7 << 200 << QStringList{QStringLiteral("-p")};
}

void TestDeliveryPool::eachMessageOnceAtTheSink()
{
    QFETCH(int, connections);
    QFETCH(int, perConnection);
    QFETCH(int, count);
    QFETCH(QStringList, sinkOptions);
    SmtpSink sink(sinkOptions);
    QVERIFY(sink.started());
    DeliverySettings settings;
    settings.Server = sink.server();
    settings.TimeOut = 20;
    settings.Connections = connections;
    settings.MessagesPerConnection = perConnection;
    DeliveryPool pool(settings);
    Outcomes outcomes(pool);
    QSignalSpy finished(&pool, &DeliveryPool::Finished);
    pool.Start();
    for (int i = 0; i < count; ++i)
        pool.Enqueue(prepared(i));
    pool.CloseInput();
    QVERIFY(finished.wait(60000));
    QCOMPARE(outcomes.reports, count);
    QCOMPARE(outcomes.accepted(), count);
    QVERIFY(!pool.Running());
    QVERIFY(sink.waitForMessages(count, 20000));
    QList<QByteArray> texts;
    for (const QByteArray &dump : sink.messages()) {
        const SmtpSink::Captured captured = SmtpSink::parse(dump);
        texts << captured.message;
        // The envelope went with its own message.
        const qint64 id = idsIn({captured.message}).value(0);
        QCOMPARE(captured.rcptTo, QList<QByteArray>{QStringLiteral("<to%1@example.org>").arg(id).toLatin1()});
    }
    QCOMPARE(idsIn(texts), range(count));
}

// A message left to its session to build arrives as built; one whose build fails is reported
// failed, final, and costs the server nothing.
void TestDeliveryPool::messagesBuiltInTheSessions()
{
    SmtpSink sink;
    QVERIFY(sink.started());
    DeliverySettings settings;
    settings.Server = sink.server();
    settings.TimeOut = 20;
    settings.Connections = 4;
    settings.MessagesPerConnection = 0;
    DeliveryPool pool(settings);
    Outcomes outcomes(pool);
    QSignalSpy finished(&pool, &DeliveryPool::Finished);
    constexpr int count = 200;
    constexpr qint64 unbuildable = 77;
    QSet<QThread *> builders;
    QMutex buildersMutex;
    pool.Start();
    for (int i = 0; i < count; ++i) {
        PreparedMessage message;
        message.Id = i;
        message.Build = [&builders, &buildersMutex](PreparedMessage &m) {
            {
                QMutexLocker lock(&buildersMutex);
                builders.insert(QThread::currentThread());
            }
            if (m.Id == unbuildable)
                throw Exception(QStringLiteral("no address for message %1").arg(m.Id));
            m = prepared(m.Id);
        };
        pool.Enqueue(std::move(message));
    }
    pool.CloseInput();
    QVERIFY(finished.wait(60000));
    QCOMPARE(outcomes.reports, count);
    QCOMPARE(outcomes.accepted(), count - 1);
    const DeliveryOutcome failed = outcomes.byId.value(unbuildable);
    QCOMPARE(failed.Result, DeliveryOutcome::DeliveryResult::Failed);
    QVERIFY(!failed.IsTemporary());
    QCOMPARE(failed.Message, QStringLiteral("no address for message 77"));
    QVERIFY(!builders.contains(QThread::currentThread()));
    QVERIFY(sink.waitForMessages(count - 1, 20000));
    QList<QByteArray> texts;
    for (const QByteArray &dump : sink.messages())
        texts << SmtpSink::parse(dump).message;
    QList<qint64> expected = range(count);
    expected.removeOne(unbuildable);
    QCOMPARE(idsIn(texts), expected);
}

void TestDeliveryPool::brokenReusedConnectionLosesNothing_data()
{
    const QStringList transaction{"C: MAIL FROM:<sender@example.org>", "S: 250 Ok", "C: RCPT TO:<*", "S: 250 Ok", "C: DATA",
                                  "S: 354 go ahead", "D:", "S: 250 2.0.0 Ok: queued"};
    // "C: *" takes the EHLO; an accepted message's successor needs no RSET before its MAIL FROM.
    const QStringList opening{"S: 220 peer ready", "C: *", "S: 250 peer"};
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("connections"); // the server sees, for five messages
    QTest::addColumn<QList<qint64>>("uncertain");
    QTest::newRow("dropped after the second message")
        << opening + transaction + transaction + QStringList{"C: *", "X:"} << 3
        << QList<qint64>{};
    QTest::newRow("dropped at the second's RCPT TO")
        << opening + transaction + transaction.mid(0, 3) + QStringList{"X:"} << 5
        << QList<qint64>{};
    // The client cannot tell a server that never read the data from one that lost its reply.
    QTest::newRow("dropped after the second's 354: uncertain, never sent again")
        << opening + transaction + transaction.mid(0, 6) + QStringList{"X:"} << 3
        << QList<qint64>{1, 3};
    QTest::newRow("dropped after the second's end of data: uncertain, never sent again")
        << opening + transaction + transaction.mid(0, 7) + QStringList{"X:"} << 3
        << QList<qint64>{1, 3};
    QTest::newRow("421 at the second MAIL FROM")
        << opening + transaction
               + QStringList{"C: MAIL FROM:<sender@example.org>", "S: 421 4.3.2 closing", "X:"}
        << 5 << QList<qint64>{};
}

void TestDeliveryPool::brokenReusedConnectionLosesNothing()
{
    QFETCH(QStringList, script);
    QFETCH(int, connections);
    QFETCH(QList<qint64>, uncertain);
    // The peer accepts "RCPT TO:<" followed by anything.
    for (QString &step : script)
        step.replace("C: RCPT TO:<*", "C: *");
    ScriptedServer server;
    server.setScript(script);
    DeliverySettings settings;
    settings.Server = server.address();
    settings.TimeOut = 10;
    settings.MessagesPerConnection = 0;
    DeliveryPool pool(settings);
    Outcomes outcomes(pool);
    QSignalSpy finished(&pool, &DeliveryPool::Finished);
    pool.Start();
    for (int i = 0; i < 5; ++i)
        pool.Enqueue(prepared(i));
    pool.CloseInput();
    QVERIFY(finished.wait(30000));
    QCOMPARE(outcomes.reports, 5);
    QCOMPARE(outcomes.accepted(), 5 - uncertain.size());
    // A message the server read to its end before it dropped the line is there once, never twice.
    const bool readToTheEnd = script.at(script.size() - 2) == "D:";
    QList<qint64> expected = range(5);
    for (const qint64 id : std::as_const(uncertain)) {
        QCOMPARE(outcomes.byId.value(id).Result, DeliveryOutcome::DeliveryResult::Uncertain);
        QCOMPARE(outcomes.byId.value(id).Retry(), DeliveryOutcome::RetryKind::Final);
        if (!readToTheEnd)
            expected.removeOne(id);
    }
    QCOMPARE(idsIn(server.data()), expected);
    QCOMPARE(server.connections(), connections);
}

void TestDeliveryPool::cancelStopsEveryWorker()
{
    // The sink sits on every DATA for a minute: each worker waits in a stalled send.
    SmtpSink sink({QStringLiteral("-w"), QStringLiteral("60")}, false);
    QVERIFY(sink.started());
    DeliverySettings settings;
    settings.Server = sink.server();
    settings.TimeOut = 120;
    settings.Connections = 8;
    settings.MessagesPerConnection = 0;
    DeliveryPool pool(settings);
    Outcomes outcomes(pool);
    QSignalSpy finished(&pool, &DeliveryPool::Finished);
    pool.Start();
    for (int i = 0; i < 40; ++i)
        pool.Enqueue(prepared(i, 100 * 1024));
    // The input stays open: Cancel also ends workers that wait for more.
    QTRY_COMPARE(pool.Pending(), 32);
    QTest::qWait(300);
    pool.Cancel();
    QVERIFY(finished.wait(10000));
    QCOMPARE(outcomes.reports, 40);
    QCOMPARE(outcomes.accepted(), 0);
    for (const DeliveryOutcome &outcome : std::as_const(outcomes.byId))
        QCOMPARE(outcome.Result, DeliveryOutcome::DeliveryResult::Canceled);
}

void TestDeliveryPool::serverWithoutPipeliningTakesASeries()
{
    CountingServer server;
    QVERIFY(server.ready());
    DeliverySettings settings;
    settings.Server = server.server();
    settings.TimeOut = 20;
    settings.Connections = 2;
    settings.MessagesPerConnection = 0;
    DeliveryPool pool(settings);
    Outcomes outcomes(pool);
    QSignalSpy finished(&pool, &DeliveryPool::Finished);
    pool.Start();
    QStringList expected;
    for (int i = 0; i < 30; ++i) {
        PreparedMessage message = prepared(i);
        // Every third recipient is refused; the connection goes on with the next message.
        if (i % 3 == 2)
            message.Envelope.Recipients = QStringList{QStringLiteral("refused%1@example.org").arg(i)};
        else
            expected << QStringLiteral("message to%1@example.org").arg(i);
        pool.Enqueue(message);
    }
    pool.CloseInput();
    QVERIFY(finished.wait(30000));
    QCOMPARE(outcomes.reports, 30);
    for (auto it = outcomes.byId.cbegin(); it != outcomes.byId.cend(); ++it) {
        if (it.key() % 3 == 2) {
            QCOMPARE(it->Result, DeliveryOutcome::DeliveryResult::Refused);
            QCOMPARE(it->Reply.Code, 550);
            QCOMPARE(it->Retry(), DeliveryOutcome::RetryKind::Final);
        } else {
            QVERIFY2(it->Accepted(), qPrintable(it->Message));
        }
    }
    QStringList messages;
    QTRY_VERIFY((messages = server.events().filter(QRegularExpression("^message "))).size() >= expected.size());
    messages.sort();
    expected.sort();
    QCOMPARE(messages, expected);
    // One connection per worker that got a message, greeted with EHLO; RSET after each refused
    // message that another one followed on its connection, and after no accepted one.
    const int connections = int(server.events().count(QStringLiteral("ehlo")));
    QVERIFY(connections >= 1 && connections <= 2);
    const int resets = int(server.events().count(QStringLiteral("rset")));
    QVERIFY2(resets <= 10 && resets >= 10 - connections, qPrintable(QString::number(resets)));
}


void TestDeliveryPool::gatedTextWaitsForItsAdmission_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("admitted: the text goes") << "admit";
    QTest::newRow("withheld: it fails, the text never goes") << "withhold";
    QTest::newRow("canceled: it comes back untried") << "cancel";
}

void TestDeliveryPool::gatedTextWaitsForItsAdmission()
{
    QFETCH(QString, answer);
    const QStringList transaction{"C: MAIL FROM:<sender@example.org>", "S: 250 Ok", "C: *", "S: 250 Ok", "C: DATA",
                                  "S: 354 go ahead", "D:", "S: 250 2.0.0 Ok: queued"};
    ScriptedServer server;
    server.setScript(QStringList{"S: 220 peer ready", "C: *", "S: 250 peer"} + transaction + transaction
                     + QStringList{"C: QUIT", "S: 221 bye"});
    DeliverySettings settings;
    settings.Server = server.address();
    settings.TimeOut = 10;
    settings.MessagesPerConnection = 0;
    settings.Gated = true;
    DeliveryPool pool(settings);
    Outcomes outcomes(pool);
    QSignalSpy taken(&pool, &DeliveryPool::MessageTaken);
    QSignalSpy returned(&pool, &DeliveryPool::MessageReturned);
    QSignalSpy finished(&pool, &DeliveryPool::Finished);
    pool.Start();
    pool.Enqueue(prepared(6));
    pool.Enqueue(prepared(7));
    pool.CloseInput();
    // Nothing goes, not even a connection, before the first message is admitted.
    QTRY_COMPARE(taken.size(), 1);
    QTest::qWait(100);
    QCOMPARE(server.connections(), 0);
    pool.Admit({6});
    QTRY_COMPARE(taken.size(), 2);
    QCOMPARE(taken.last().first().toLongLong(), qint64(7));
    QTRY_COMPARE(outcomes.accepted(), 1);
    // The second's envelope goes on the open connection while the owner writes its note; its text waits.
    QTRY_COMPARE(server.received().count(QStringLiteral("DATA")), 2);
    QTest::qWait(200);
    QCOMPARE(idsIn(server.data()), QList<qint64>{6});

    if (answer == "admit")
        pool.Admit({7});
    else if (answer == "withhold")
        pool.Withhold(7, QStringLiteral("The journal could not be written"));
    else
        pool.Cancel();
    QVERIFY(finished.wait(10000));
    if (answer == "admit") {
        QCOMPARE(outcomes.accepted(), 2);
        QCOMPARE(idsIn(server.data()), (QList<qint64>{6, 7}));
        return;
    }
    QCOMPARE(idsIn(server.data()), QList<qint64>{6});
    if (answer == "withhold") {
        QCOMPARE(outcomes.reports, 2);
        QCOMPARE(outcomes.byId.value(7).Result, DeliveryOutcome::DeliveryResult::Failed);
        QCOMPARE(outcomes.byId.value(7).Message, QStringLiteral("The journal could not be written"));
    } else {
        QCOMPARE(outcomes.reports, 1);
        QCOMPARE(returned.size(), 1);
        QCOMPARE(returned.first().first().toLongLong(), qint64(7));
    }
}

QTEST_GUILESS_MAIN(TestDeliveryPool)
#include "test_delivery_pool.moc"
