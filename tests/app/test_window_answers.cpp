// The main window keeps answering while a mailing runs at full speed: a private X server
// (Xvfb, no window manager), 5,000 recipients from the SQLite test data source, Postfix's
// smtp-sink over reused connections, and pings through the X server from a connection of
// the test's own. A ping is the window manager's _NET_WM_PING: a client message to the
// top-level window that Qt answers from the window's thread when it gets to it, so its round
// trip is how long an input event waits in that thread. The progress dialog must show the
// run as it goes, and the server must have every message.
#include "core/settings/SettingsFile.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/MessageBox.h"

#include "GuiTestScope.h"
#include "ProgramWindowsInUse.h"
#include "SmtpSink.h"
#include "TestSupport.h"
#include "XServerMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One ping: when it went out, and its round trip in milliseconds (negative: never answered).
struct Ping
{
    Clock::time_point sent;
    double roundTripMs = -1;
};

// Pings a window through the X server from a thread and a connection of its own, one ping
// at a time: the next goes out an interval after the last went, or when its answer came if
// that took longer.
class WindowPinger
{
public:
    WindowPinger(const QByteArray &display, xcb_window_t window) : m_window(window)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        // The answer goes to the root window, to whoever listens there for its own changes (Qt
        // sends it with that mask and the window manager's, which only one client may hold).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~WindowPinger()
    {
        stop();
        xcb_disconnect(m_connection);
    }
    WindowPinger(const WindowPinger &) = delete;
    WindowPinger &operator=(const WindowPinger &) = delete;

    bool connected() const { return !xcb_connection_has_error(m_connection) && m_protocols && m_ping; }

    void start(int intervalMs, int timeoutMs)
    {
        m_stop = false;
        m_finished = false;
        m_thread = std::thread([this, intervalMs, timeoutMs] {
            while (!m_stop) {
                const Ping p = ping(++m_sequence, timeoutMs);
                m_pings.push_back(p);
                std::this_thread::sleep_until(p.sent + std::chrono::milliseconds(intervalMs));
            }
            m_finished = true;
        });
    }
    // Asks for the end of the pings; the one on its way is still waited for, so the window's
    // thread must go on running its events until finished().
    void requestStop() { m_stop = true; }
    bool finished() const { return m_finished; }
    // Ends the pings and hands them over.
    std::vector<Ping> stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return std::move(m_pings);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    Ping ping(uint32_t sequence, int timeoutMs)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = m_protocols;
        message.data.data32[0] = m_ping;
        message.data.data32[1] = sequence; // the time stamp, sent back unchanged
        message.data.data32[2] = m_window;
        Ping p;
        p.sent = Clock::now();
        // With no event mask the message goes to the client that made the window.
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
        const Clock::time_point deadline = p.sent + std::chrono::milliseconds(timeoutMs);
        while (true) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool answer = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && isAnswer(event, sequence);
                std::free(event);
                if (answer) {
                    p.roundTripMs = std::chrono::duration<double, std::milli>(Clock::now() - p.sent).count();
                    return p;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return p;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, int(left));
        }
    }

    bool isAnswer(const xcb_generic_event_t *event, uint32_t sequence) const
    {
        const auto *reply = reinterpret_cast<const xcb_client_message_event_t *>(event);
        return reply->window == m_root && reply->type == m_protocols && reply->data.data32[0] == m_ping
            && reply->data.data32[1] == sequence;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    uint32_t m_sequence = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::vector<Ping> m_pings;
};

// The round trip that share of the pings stayed within (nearest rank).
double percentile(std::vector<double> sorted, double share)
{
    std::sort(sorted.begin(), sorted.end());
    const size_t rank = size_t(std::ceil(share * double(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

void report(const char *what, const std::vector<double> &roundTrips)
{
    if (roundTrips.empty())
        return;
    std::printf("%s: %zu pings answered, min %.2f ms, median %.2f ms, 90th percentile %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
                what, roundTrips.size(), percentile(roundTrips, 0), percentile(roundTrips, 0.5), percentile(roundTrips, 0.9),
                percentile(roundTrips, 0.99), percentile(roundTrips, 1));
    std::printf("%s, each in ms:", what);
    for (const double ms : roundTrips)
        std::printf(" %.1f", ms);
    std::printf("\n");
    std::fflush(stdout);
}

constexpr int Recipients = 5000;
constexpr int PingIntervalMs = 20;
// What the window must stay within: 9 pings out of 10 answered within AnswerMs; a ping
// unanswered for NoAnswerMs counts as lost. An unoptimised or sanitizer build only has to
// answer every ping.
constexpr double AnswerMs = 20;
constexpr int NoAnswerMs = 10000;
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr bool TimedBuild = false;
#else
constexpr bool TimedBuild = true;
#endif

// Runs the window's event loop for ms, as the program's own loop runs when nothing happens
// (QTest::qWait sleeps between its turns, which a ping would wait out).
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the pinger has had the answer to its last ping.
bool stopPinging(WindowPinger &pinger)
{
    pinger.requestStop();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&pinger, &loop] {
        if (pinger.finished())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(2 * NoAnswerMs, &loop, &QEventLoop::quit);
    loop.exec();
    return pinger.finished();
}

// The values a progress bar showed when it was painted.
class PaintedValues : public QObject
{
public:
    explicit PaintedValues(QProgressBar *bar) : m_bar(bar) { bar->installEventFilter(this); }
    QList<int> values;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar && event->type() == QEvent::Paint)
            values << m_bar->value();
        return false;
    }

private:
    QProgressBar *m_bar;
};

} // namespace

class TestWindowAnswers : public QObject
{
    Q_OBJECT

private slots:
    void answersWhileAMailingRuns()
    {
        GuiTestScope scope;
        SmtpSink sink;
        QVERIFY(sink.started());
        const QString letter = scope.filePath(QStringLiteral("letter.txt"));
        {
            QFile file(letter);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Dear %%FIRSTNAME%% %%NAME%%,\n\nthe price list for March.\n");
        }
        {
            SettingsFile file(AppPaths::settingsFile());
            MailSettings mail;
            mail.Server = sink.server();
            mail.SenderName = QStringLiteral("Lettrovia Test");
            mail.SenderAddress = QStringLiteral("sender@example.net");
            mail.Datasource = QStringLiteral("TestSQLite");
            mail.FieldFirstname = QStringLiteral("Firstname");
            mail.FieldLastname = QStringLiteral("Lastname");
            mail.FieldEmail = QStringLiteral("EMail");
            mail.FieldInfo = QStringLiteral("Info");
            // As fast as the server takes them: reused connections, side by side.
            mail.Delivery.MessagesPerConnection = 0;
            mail.Delivery.Connections = 4;
            file.writeSettings(mail);
            file.writeSubjects({{QStringLiteral("Price list"), letter, QString()}});
            file.writeSqlHistory({QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                                 "select 'person' || i || '@example.com' as EMail, 'First' || i as Firstname, "
                                                 "'Last' || i as Lastname, 'Newsletter' as Info from n")
                                      .arg(Recipients)});
        }

        ProgramWindowsInUse windows;
        QWidget *window = windows.window(QStringLiteral("frmMain"));
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *sql = window->findChild<QComboBox *>(QStringLiteral("cbSql"));
        auto *list = window->findChild<QListView *>(QStringLiteral("lbxResult"));
        auto *send = window->findChild<QToolButton *>(QStringLiteral("btnSend"));
        QVERIFY(sql && list && send);
        QTest::keyClick(sql->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), Recipients, 60000);

        QWidget *progress = windows.window(QStringLiteral("frmProgress"));
        QVERIFY(progress);
        auto *bar = progress->findChild<QProgressBar *>(QStringLiteral("pb"));
        QVERIFY(bar);
        PaintedValues painted(bar);

        WindowPinger pinger(qgetenv("DISPLAY"), xcb_window_t(window->winId()));
        QVERIFY2(pinger.connected(), "no connection of its own to the X server");
        // At rest: the window answers at all, and how fast this machine answers now.
        pinger.start(PingIntervalMs, NoAnswerMs);
        runEventLoop(20 * PingIntervalMs);
        QVERIFY(stopPinging(pinger));
        std::vector<double> idle;
        for (const Ping &p : pinger.stop()) {
            QVERIFY2(p.roundTripMs >= 0, "the window does not answer a ping at rest");
            idle.push_back(p.roundTripMs);
        }
        report("at rest", idle);

        // The run goes on in its own thread while the window's thread waits in an event loop of
        // Start Mailing's: pings from the start of the click to the end of the run.
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        pinger.start(PingIntervalMs, NoAnswerMs);
        const Clock::time_point start = Clock::now();
        send->click();
        const double runMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        QVERIFY(stopPinging(pinger));
        const std::vector<Ping> pings = pinger.stop();
        QCOMPARE(MessageBox::shownTexts().size(), 1);

        std::vector<double> running;
        int unanswered = 0;
        for (const Ping &p : pings) {
            if (p.roundTripMs < 0)
                ++unanswered;
            else
                running.push_back(p.roundTripMs);
        }
        std::printf("run of %d messages: %.0f ms, %zu pings, %d unanswered within %d ms\n", Recipients, runMs, pings.size(),
                    unanswered, NoAnswerMs);
        for (const Ping &p : pings) {
            if (p.roundTripMs < 0 || p.roundTripMs > AnswerMs)
                std::printf("  slow: the ping sent %.0f ms after the click took %.1f ms\n",
                            std::chrono::duration<double, std::milli>(p.sent - start).count(), p.roundTripMs);
        }
        report("during the run", running);

        // What arrived, counted at the server: every recipient once.
        QVERIFY(sink.waitForMessages(Recipients, 60000));
        QSet<QByteArray> addresses;
        for (const QByteArray &dump : sink.messages())
            for (const QByteArray &to : SmtpSink::parse(dump).rcptTo)
                addresses.insert(to);
        QCOMPARE(addresses.size(), Recipients);

        QCOMPARE(unanswered, 0);
        // The window does more than answer: the progress dialog shows the run as it goes.
        const int midway = int(std::count_if(painted.values.cbegin(), painted.values.cend(),
                                              [](int value) { return value > 0 && value < Recipients; }));
        std::printf("the progress bar was painted %d times during the run, %d of them midway\n", int(painted.values.size()), midway);
        QVERIFY(midway > 0);
        // Enough pings for a share to mean something: the run is not over before it began.
        QVERIFY2(running.size() >= 10, qPrintable(QStringLiteral("only %1 pings during the run").arg(running.size())));
        if (TimedBuild) {
            const double p90 = percentile(running, 0.9);
            QVERIFY2(p90 <= AnswerMs, qPrintable(QStringLiteral("9 pings out of 10 were answered within %1 ms, not %2 ms")
                                                     .arg(p90, 0, 'f', 1).arg(AnswerMs)));
        }
    }
};

int main(int argc, char **argv)
{
    return TestSupport::execOnPrivateXServer<TestWindowAnswers>(argc, argv);
}

#include "test_window_answers.moc"
