#pragma once

#include "core/smtp/SocketChannel.h"

#include <memory>

class QSocketNotifier;

// A plain TCP stream over a non-blocking IPv4 or IPv6 socket whose readiness QSocketNotifier reports
// through the event loop. Each Watch call yields at most one signal, so a socket that stays
// readable does not keep waking the loop.
class PosixSocketChannel : public SocketChannel
{
    Q_OBJECT
public:
    explicit PosixSocketChannel(QObject *parent = nullptr);
    ~PosixSocketChannel() override;

    int Create() override;
    int Connect(const QHostAddress &address, quint16 port) override;
    int ConnectResult() override;
    qint64 Send(const char *data, qint64 size, int &error) override;
    qint64 SendMore(const char *data, qint64 size, int &error) override;
    qint64 Receive(char *buffer, qint64 size, int &error) override;
    void WatchReadable() override;
    void WatchWritable() override;
    void Close() override;
    qintptr Handle() const override { return m_socket; }

private:
    // Creates the socket for an address family (AF_INET, AF_INET6).
    int CreateFor(int family);
    qint64 SendWithFlags(const char *data, qint64 size, int flags, int &error);

    int m_socket = -1;
    int m_family = 0;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    // A Readable is wanted (WatchReadable since the last one).
    bool m_readWatched = false;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
};
