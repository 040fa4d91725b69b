#pragma once

#include <QtGlobal>

// The clock of the account page's polls and cool-downs, in milliseconds since the epoch. Wall
// time, so that a code cool-down can be stored and outlive a restart; tests set it by hand.
class AccountClock
{
public:
    AccountClock() = delete;

    static qint64 nowMs();

    // A fixed time for tests; a negative value returns to the real clock.
    static void setNowForTests(qint64 msSinceEpoch);
    static void advanceForTests(qint64 ms);
};
