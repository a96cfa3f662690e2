#pragma once

#include "core/settings/Settings.h"

#include <QWidget>

class QSpinBox;
class ServerList;

// The "Delivery" page of the configuration dialog: how many messages go over one connection,
// connections at once, the rate limit, retries of temporary failures and the pause after
// failures in a row. Each box is held to its range.
class DeliveryPage : public QWidget
{
    Q_OBJECT
public:
    explicit DeliveryPage(QWidget *parent = nullptr);

    void setOptions(const DeliveryOptions &options);
    DeliveryOptions options() const;

    QSpinBox *sbMessagesPerConnection;
    QSpinBox *sbConnections;
    QSpinBox *sbPerMinute;
    QSpinBox *sbPerHour;
    QSpinBox *sbRetries;
    QSpinBox *sbRetryDelay;
    QSpinBox *sbPauseAfter;
    // More submission servers beside the main one.
    ServerList *lstServers;

    // The largest values the boxes take (0 in the first three is "no limit").
    static constexpr int MaxMessagesPerConnection = 10000;
    static constexpr int MaxRate = 1000000;
    static constexpr int MaxRetryDelay = 24 * 3600;
    static constexpr int MaxPauseAfter = 10000;
};
