/*
 * Shows the delivery limits as seven bounded number boxes above a table of further servers. The
 * constructor builds the boxes with their ranges and tool tips, then fills them with the default
 * limits. setOptions and options carry the values between a DeliveryOptions and the boxes, which
 * are the page's only store for them. The server table takes no part in that exchange and is
 * reached through the public lstServers.
 */
#include "gui/config/DeliveryPage.h"

#include "gui/config/ServerList.h"

#include <QFormLayout>
#include <QSpinBox>

namespace {

// Builds one box under the given object name, by which findChild or a style sheet can pick it out.
// Acceleration makes the steps faster while an arrow is held down, which matters for ranges that
// run to a million.
QSpinBox *spinBox(QWidget *parent, const char *name, int minimum, int maximum, const QString &toolTip)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setToolTip(toolTip);
    box->setAccelerated(true);
    return box;
}

} // namespace

DeliveryPage::DeliveryPage(QWidget *parent) : QWidget(parent)
{
    sbMessagesPerConnection = spinBox(this, "sbMessagesPerConnection", 0, MaxMessagesPerConnection,
        tr("Messages sent over one connection before a new one is opened. 1: a connection of its own "
                       "for every message; 0: no limit. Providers often allow 50 to 100 per connection."));
    // QSpinBox shows this text instead of the number while the value is the minimum, here 0;
    // value() still returns 0.
    sbMessagesPerConnection->setSpecialValueText(QStringLiteral("unlimited"));
    sbConnections = spinBox(this, "sbConnections", 1, DeliveryOptions::MaxConnections,
        tr("Connections to the Mail-Server at the same time. Many providers allow 2 to 5 per account; "
                       "your own server may take up to 16."));
    sbPerMinute = spinBox(this, "sbPerMinute", 0, MaxRate,
        tr("Messages sent in any minute at most; 0: no limit. Typical provider limits lie between "
                       "20 and 100 per minute."));
    sbPerMinute->setSpecialValueText(tr("no limit"));
    sbPerHour = spinBox(this, "sbPerHour", 0, MaxRate,
        tr("Messages sent in any hour at most; 0: no limit. Providers often allow 100 to 500 per hour, "
                       "bulk mail services several thousand."));
    sbPerHour->setSpecialValueText(tr("no limit"));
    sbRetries = spinBox(this, "sbRetries", 0, DeliveryOptions::MaxRetries,
        tr("How often a temporary failure (a 4xx reply such as greylisting, no connection, a time-out) "
                       "is tried again while the other recipients go on; a 5xx refusal is final. 3 is common."));
    sbRetryDelay = spinBox(this, "sbRetryDelay", 1, MaxRetryDelay,
        tr("Seconds before the first retry; each further retry waits twice as long. Greylisting "
                       "servers usually accept again after 1 to 5 minutes."));
    // The suffix is for display: a box that reads "60 s" still gives 60 from value().
    sbRetryDelay->setSuffix(tr(" s"));
    sbPauseAfter = spinBox(this, "sbPauseAfter", 0, MaxPauseAfter,
        tr("After this many failed messages in a row the mailing stops and asks whether to go on; "
                       "a provider that blocks you fails every message. 0: never ask."));
    sbPauseAfter->setSpecialValueText(QStringLiteral("never"));

    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Messages per connection:"), sbMessagesPerConnection);
    layout->addRow(tr("Parallel connections:"), sbConnections);
    layout->addRow(tr("Messages per minute:"), sbPerMinute);
    layout->addRow(tr("Messages per hour:"), sbPerHour);
    layout->addRow(tr("Retries:"), sbRetries);
    layout->addRow(tr("First retry after:"), sbRetryDelay);
    layout->addRow(tr("Pause after failures in a row:"), sbPauseAfter);
    lstServers = new ServerList(this);
    lstServers->setObjectName(QStringLiteral("lstServers"));
    layout->addRow(tr("Servers:"), lstServers);
    // Comes last because setOptions writes to all seven boxes, which must exist by then.
    setOptions(DeliveryOptions());
}

// Bounds a copy, so the caller's options stay as they were. The boxes clamp to their own ranges as
// well, so options() may return other numbers than were passed in: a PerMinute of 2000000 can't
// read back above 1000000.
void DeliveryPage::setOptions(const DeliveryOptions &options)
{
    const DeliveryOptions d = options.Bounded();
    sbMessagesPerConnection->setValue(d.MessagesPerConnection);
    sbConnections->setValue(d.Connections);
    sbPerMinute->setValue(d.PerMinute);
    sbPerHour->setValue(d.PerHour);
    sbRetries->setValue(d.Retries);
    sbRetryDelay->setValue(d.RetryDelay);
    sbPauseAfter->setValue(d.PauseAfterFailures);
}

// Starts from the defaults and overwrites the seven values that have a box. No range check is
// needed here, since a box can't hold a number outside its range.
DeliveryOptions DeliveryPage::options() const
{
    DeliveryOptions d;
    d.MessagesPerConnection = sbMessagesPerConnection->value();
    d.Connections = sbConnections->value();
    d.PerMinute = sbPerMinute->value();
    d.PerHour = sbPerHour->value();
    d.Retries = sbRetries->value();
    d.RetryDelay = sbRetryDelay->value();
    d.PauseAfterFailures = sbPauseAfter->value();
    return d;
}
