#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a signal on the GUI thread, so that a session logout or a
// `kill` ends the event loop and the modules stop in order instead of dying mid-way. The program
// ends all the same when the GUI thread does not take the request within seconds (it may be
// stuck where no event loop runs), when the stop takes far too long, or on a second signal.
class TerminationSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignalWatcher(QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
