#pragma once

#include <QDateTime>
#include <functional>

// The program's one source of "now": protocol time stamps and the protocol's file name come
// from here, so a test can fix the time and predict both.
//
//   Clock::setSource([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 30)); });
//   ...
//   Clock::setSource({}); // back to the system clock
class Clock {
public:
    using Source = std::function<QDateTime()>;

    // Local date and time (the system clock unless a test set a source).
    static QDateTime now();
    static void setSource(Source source);
};
