// Dates for the owed restart: counted as days since 1970-01-01 in the
// proleptic Gregorian calendar, in 32 bits, which hold every date the
// records can name.
#include "supervision/due_moment.h"

#include <cstring>

#include "base/format.h"
#include "base/text.h"
#include "files/restart_log.h"

namespace {
// Period hours past this many days are never reached: the moment stays a
// four-digit year away.
const int32_t kMostDaysAhead = 2900000;

// Past any date a clock gives, and never written down.
const int32_t kNeverYear = 99999;

// Floor division for a positive divisor.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int32_t DaysFromDate(int32_t year, int32_t month, int32_t day) {
    year -= month <= 2 ? 1 : 0;
    const int32_t era = FloorDiv(year, 400);
    const int32_t yearOfEra = year - era * 400;
    const int32_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void DateFromDays(int32_t days, DueMoment* moment) {
    days += 719468;
    const int32_t era = FloorDiv(days, 146097);
    const int32_t dayOfEra = days - era * 146097;
    const int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int32_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    moment->day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    moment->month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    moment->year = yearOfEra + era * 400 + (moment->month <= 2 ? 1 : 0);
}

bool ReadDigits(const char* text, int count, int32_t* value) {
    *value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}
}  // namespace

int CompareMoments(const DueMoment& a, const DueMoment& b) {
    const int32_t left[5] = {a.year, a.month, a.day, a.hour, a.minute};
    const int32_t right[5] = {b.year, b.month, b.day, b.hour, b.minute};
    for (int i = 0; i < 5; ++i)
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    return 0;
}

DueMoment MomentOf(const LocalTime& t) { return DueMoment{t.year, t.month, t.day, t.hour, t.minute}; }

DueMoment AddDays(const DueMoment& moment, int32_t days) {
    DueMoment result = moment;
    DateFromDays(DaysFromDate(moment.year, moment.month, moment.day) + days, &result);
    return result;
}

int DayOfWeekOf(const DueMoment& moment) {
    // 1970-01-01 was a Thursday.
    const int32_t days = DaysFromDate(moment.year, moment.month, moment.day);
    return static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);
}

DueMoment ComputeDueMoment(const LocalTime& today, const RestartSchedule& schedule) {
    DueMoment due = {today.year, today.month, today.day, schedule.hour, schedule.minute};
    int32_t days = 0;
    const int restartDay = DayOfUpperName(schedule.day);
    if (restartDay < 0 && schedule.day[0] != '\0') {
        due.year = kNeverYear;
        return due;
    }
    if (restartDay >= 0) {
        // The weekday from the date itself, so that a record always agrees with its date.
        days = (restartDay - DayOfWeekOf(due) + 7) % 7;
    } else if (due.hour >= 24) {
        days = due.hour / 24;
        due.hour %= 24;
    }
    if (days > kMostDaysAhead) days = kMostDaysAhead;
    return AddDays(due, days);
}

bool IsNeverDue(const DueMoment& moment) { return moment.year == kNeverYear; }

bool IsOwedOccurrence(const DueMoment& recorded, const DueMoment& todays, const RestartSchedule& schedule) {
    if (IsNeverDue(todays) || recorded.hour != todays.hour || recorded.minute != todays.minute) return false;
    const int restartDay = DayOfUpperName(schedule.day);
    if (restartDay >= 0 && DayOfWeekOf(recorded) != restartDay) return false;
    return CompareMoments(recorded, todays) <= 0;
}

void FormatMoment(const DueMoment& moment, char (&out)[kMomentTextCapacity]) {
    char date[kLogDateCapacity];
    FormatLogDate(moment.year, moment.month, moment.day, date);
    FormatText(out, sizeof out, "%s %02d:%02d", date, static_cast<int>(moment.hour), static_cast<int>(moment.minute));
}

bool ParseMoment(const char* text, DueMoment* moment) {
    if (std::strlen(text) != kMomentTextCapacity - 1) return false;
    if (text[4] != '/' || text[7] != '/' || text[10] != ' ' || text[13] != ':') return false;
    DueMoment m;
    if (!ReadDigits(text, 4, &m.year) || !ReadDigits(text + 5, 2, &m.month) || !ReadDigits(text + 8, 2, &m.day) ||
        !ReadDigits(text + 11, 2, &m.hour) || !ReadDigits(text + 14, 2, &m.minute))
        return false;
    if (m.month < 1 || m.month > 12 || m.day < 1 || m.hour > 23 || m.minute > 59) return false;
    // A day past its month's end comes back as another date.
    if (CompareMoments(AddDays(m, 0), m) != 0) return false;
    *moment = m;
    return true;
}

int32_t MinutesBetween(const DueMoment& a, const DueMoment& b) {
    const int32_t days = DaysFromDate(b.year, b.month, b.day) - DaysFromDate(a.year, a.month, a.day);
    return days * 1440 + (b.hour - a.hour) * 60 + (b.minute - a.minute);
}

DueMoment AddMinutes(const DueMoment& moment, int32_t minutes) {
    const int32_t ofDay = moment.hour * 60 + moment.minute + minutes;
    const int32_t days = FloorDiv(ofDay, 1440);
    DueMoment result = AddDays(moment, days);
    result.hour = (ofDay - days * 1440) / 60;
    result.minute = (ofDay - days * 1440) % 60;
    return result;
}

namespace {
// A change of the clocks is looked for this far either side of the
// platform's own answer, which lies within a summer time's shift of the one
// wanted; zones change their clocks months apart.
const int32_t kZoneSearchMinutes = 180;

LocalTime TimeOf(const DueMoment& m) { return LocalTime{m.year, m.month, m.day, m.hour, m.minute, 0, 0}; }

// How far the local clock stands ahead of the absolute one at a moment of it.
bool ZoneOffsetAt(const DueMoment& universal, int32_t* minutes) {
    LocalTime local;
    if (!UniversalToLocal(TimeOf(universal), &local)) return false;
    *minutes = MinutesBetween(universal, MomentOf(local));
    return true;
}

// Whether the local clock, at a moment of the absolute one, reads the local time or later.
bool ReadsAtOrPast(const DueMoment& universal, const DueMoment& local) {
    LocalTime reading;
    return UniversalToLocal(TimeOf(universal), &reading) && CompareMoments(MomentOf(reading), local) >= 0;
}
}  // namespace

bool FirstUniversalMoment(const DueMoment& local, DueMoment* universal) {
    // A time before the day began (a negative period, no close day) is no
    // time of day: the platform would read its fields modulo their width.
    const bool timeOfDay = local.hour >= 0 && local.hour <= 23 && local.minute >= 0 && local.minute <= 59;
    LocalTime guessTime;
    if (IsNeverDue(local) || !timeOfDay || !LocalToUniversal(TimeOf(local), &guessTime)) return false;
    const DueMoment guess = MomentOf(guessTime);
    DueMoment low = AddMinutes(guess, -kZoneSearchMinutes);
    DueMoment high = AddMinutes(guess, kZoneSearchMinutes);
    int32_t before, after;
    if (!ZoneOffsetAt(low, &before) || !ZoneOffsetAt(high, &after)) return false;
    DueMoment found = AddMinutes(local, -before);
    if (before != after) {
        // One change between: the first minute of the new offset, by halving.
        while (MinutesBetween(low, high) > 1) {
            const DueMoment middle = AddMinutes(low, MinutesBetween(low, high) / 2);
            int32_t offset;
            if (!ZoneOffsetAt(middle, &offset)) return false;
            if (offset == before)
                low = middle;
            else
                high = middle;
        }
        const DueMoment change = high;
        // The local clock reads it before the change (its first pass); else
        // only under the new offset, or, skipped, at the jump itself.
        if (CompareMoments(found, change) >= 0) {
            const DueMoment underNew = AddMinutes(local, -after);
            found = CompareMoments(underNew, change) < 0 ? change : underNew;
        }
    }
    // A zone that changes by more than the search covers (a day skipped) gets
    // no answer rather than a wrong one: the local clock then decides.
    if (!ReadsAtOrPast(found, local) || ReadsAtOrPast(AddMinutes(found, -1), local)) return false;
    *universal = found;
    return true;
}
