#pragma once

#include "core/smtp/DeliveryPool.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// One submission server of a fleet: how its sessions reach it, and its share of the messages.
struct FleetServer
{
    DeliverySettings Settings;
    // Messages are spread in proportion to the weights (1 or more).
    int Weight = 1;
};

// Sends prepared messages over several submission servers, each with a DeliveryPool of its
// own connections, spread by weight (smooth weighted round robin: a message waits for a free
// connection of the server its turn falls to, so the shares follow the weights). A server that refuses
// connections, fails while the connection is opened (TLS, greeting) or answers 421 is set
// aside for a pause that doubles each time (FirstPauseMs up to LongestPauseMs), and the
// message goes to a server it has not tried yet; only when none is left does its outcome come
// back. While every server is set aside the messages go on as to a single server. With one
// server it behaves as that server's DeliveryPool: nothing is set aside.
//
// The same use as DeliveryPool: Start, Enqueue, CloseInput, wait for Finished; every message
// gets exactly one MessageDone.
class ServerFleet : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 FirstPauseMs = 10000;
    static constexpr qint64 LongestPauseMs = 15 * 60 * 1000;

    explicit ServerFleet(QList<FleetServer> servers, QObject *owner = nullptr);
    ~ServerFleet() override;

    void Start();
    void Enqueue(PreparedMessage message);
    void CloseInput();
    void Cancel();
    bool Running() const { return m_running; }
    // Connections of all servers together: as many messages as may be sent at once.
    int Capacity() const;
    // As many messages as the fleet takes at once: the connections and the messages that may
    // wait for them (DeliverySettings::QueuedPerConnection).
    int Window() const;
    // DeliveryPool::Admit and Withhold for messages of any server.
    void Admit(const std::vector<qint64> &ids);
    void Withhold(qint64 id, const QString &reason);
    // True for an outcome that tells of the server rather than the message.
    static bool IsServerTrouble(const DeliveryOutcome &outcome);

signals:
    void MessageTaken(qint64 id);
    // DeliveryPool::MessageReturned; with gated servers also the messages Cancel finds waiting here.
    void MessageReturned(qint64 id);
    void MessageDone(qint64 id, const DeliveryOutcome &outcome);
    // The share of message id's text sent so far, 0..100.
    void MessageProgress(qint64 id, int percent);
    void Finished();
    // server is set aside for pauseMs after the failure reason.
    void ServerSetAside(const QString &server, qint64 pauseMs, const QString &reason);

private:
    struct Member
    {
        FleetServer Config;
        std::unique_ptr<DeliveryPool> Pool;
        int InFlight = 0;
        qint64 AsideUntil = 0;
        qint64 PauseMs = 0;
        // Smooth weighted round robin: the member with the highest goes next.
        qint64 Current = 0;
        bool Running = false;
    };
    struct Travelling
    {
        PreparedMessage Message;
        QSet<int> Tried;
        // The member chosen for it by weight, waiting for a free connection there; -1: none yet.
        int Planned = -1;
        // The member whose pool holds it; -1: none.
        int At = -1;
    };
    // Messages a member takes at once.
    static int WindowOf(const Member &member);

    qint64 Now() const;
    // Hands the waiting messages to members that can take them now.
    void Dispatch();
    // The member by weight for a message that tried these, among those not set aside (all of
    // them when every one is); -1 when none is left.
    int Choose(const QSet<int> &tried, qint64 now);
    // True when a member not tried yet may take the message later (busy or set aside).
    bool Hope(const QSet<int> &tried) const;
    void PoolDone(int member, qint64 id, const DeliveryOutcome &outcome);
    void PoolReturned(int member, qint64 id);
    void PoolFinished(int member);
    void CloseWhenDone();

    std::vector<Member> m_members;
    std::map<qint64, Travelling> m_messages;
    std::deque<qint64> m_waiting;
    QTimer m_wake;
    QElapsedTimer m_steady;
    bool m_running = false;
    bool m_inputClosed = false;
    bool m_poolsClosed = false;
};
