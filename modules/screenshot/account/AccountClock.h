#pragma once

#include <QtGlobal>

// The clock of the account page's QR age and code cool-downs, in milliseconds. Monotonic, so
// that setting the system time neither ends nor stretches a wait. It counts from the machine's
// start, for every process alike: a stored cool-down end outlives a restart of the program and
// is dropped after a reboot (it then lies impossibly far ahead). Tests set it by hand.
class AccountClock
{
public:
    AccountClock() = delete;

    static qint64 nowMs();

    // A fixed time for tests; a negative value returns to the real clock.
    static void setNowForTests(qint64 ms);
    static void advanceForTests(qint64 ms);
};
