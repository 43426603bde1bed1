// The moment a restart is due, as a date and a time: days counted across
// months and years, and the text it is recorded as.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/environment.h"
#include "supervision/restart_schedule.h"

struct DueMoment {
    int32_t year, month, day, hour, minute;
};

// Negative, 0 or positive as a is before, at or after b.
int CompareMoments(const DueMoment& a, const DueMoment& b);

// The local time to the minute.
DueMoment MomentOf(const LocalTime& t);

// The same time of day, days later (or earlier, for a negative count).
DueMoment AddDays(const DueMoment& moment, int32_t days);

// 0 for Sunday.
int DayOfWeekOf(const DueMoment& moment);

// When the restart is due, seen from today: the next date on or after today
// whose weekday is the schedule's day, at its time. Without a day the
// schedule's hours past midnight count from today. A day that is no day name
// never comes: the moment then lies past every clock (IsNeverDue).
DueMoment ComputeDueMoment(const LocalTime& today, const RestartSchedule& schedule);
bool IsNeverDue(const DueMoment& moment);

// True when a recorded moment is one of the schedule's (its weekday and its
// time) and not after the moment today's rule gives: a restart owed since
// then. A record of other keys, or of a later week, is none.
bool IsOwedOccurrence(const DueMoment& recorded, const DueMoment& todays, const RestartSchedule& schedule);

// Minutes from a to b, for moments less than four thousand years apart.
int32_t MinutesBetween(const DueMoment& a, const DueMoment& b);
DueMoment AddMinutes(const DueMoment& moment, int32_t minutes);

// The first moment of the absolute clock (UTC) at which the local clock reads
// `local` or later: a time the clocks repeat when summer time ends is its
// first pass, a time they skip when it begins is the moment of the jump. Asks
// the platform's conversions; false when they fail.
bool FirstUniversalMoment(const DueMoment& local, DueMoment* universal);

// "YYYY/MM/DD HH:MM", the date as the log writes it.
const size_t kMomentTextCapacity = 17;
void FormatMoment(const DueMoment& moment, char (&out)[kMomentTextCapacity]);

// The form above exactly, and a date and time that exist; false otherwise.
bool ParseMoment(const char* text, DueMoment* moment);
