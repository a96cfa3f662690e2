#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, the terminal closing) into
// the signal requested() inside the event loop, so that the program can end the way a
// closed window does and keep its settings. A second signal, after the first was reported,
// ends the program the default way (when it cannot end now, e.g. during a mailing run).
// One object at a time; the destructor restores the default handling. Throws Exception when the signal pipe cannot be made.
class TerminationRequest : public QObject
{
    Q_OBJECT

public:
    explicit TerminationRequest(QObject *parent = nullptr);
    ~TerminationRequest() override;

signals:
    void requested();

private:
    void readSignal();
    QSocketNotifier *m_notifier = nullptr;
};
