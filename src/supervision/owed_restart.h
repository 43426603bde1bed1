// The restart owed after an automatic close-down, as the data file tells it:
// the keys it rests on, when it is due, and its record there, which outlives
// the program that waits for it.
#pragma once

#include <cstddef>

#include "base/environment.h"
#include "files/data_file.h"
#include "files/data_file_write.h"
#include "supervision/due_moment.h"
#include "supervision/restart_schedule.h"

// Every key the scheduled restart rests on, from one read of the file.
struct ScheduleKeys {
    char closeDay[kCapLastClose];  // "" for "NONE"
    char closeTime[kCapLastCloseTime];
    char period[kCapRestartPeriod];
    char lastStart[kCapLastStart];
    char lastStartDate[kCapLastStartDate];
    char closedAt[kCapClosedTimeShown];  // as shown, "" when absent
    char record[kCapRestartDue];         // "" when none
    char recordHwnd[kCapRestartDueHwnd];
    char recordUtc[kCapRestartDue];      // the record's moment on the absolute clock, "" when none
    char recordBy[kCapRestartDueBy];     // who recorded it, "" when no one said (an older version)
    char hwnd[kCapRestartDueHwnd];
};

void ReadScheduleKeys(const DataFileRead& read, ScheduleKeys* keys);
bool SameScheduleKeys(const ScheduleKeys& a, const ScheduleKeys& b);

// A close time or period that is empty or "NONE".
bool IsKeyMissing(const char* text);

// What the keys make of the restart: when it is due, and whether a record of
// an earlier wait says so. The due moment is local time, as the status line
// shows it; when it is known on the absolute clock too, that decides when it
// has come, so that a change of the clocks neither delays nor hastens it.
struct OwedRestart {
    RestartSchedule schedule;
    DueMoment due;
    bool universalKnown;
    DueMoment dueUniversal;
    bool recordCounts;  // the record owes a restart: its own, or a later close-down's in its place
    bool fromRecord;    // the due moment is the record's
    bool madeToday;     // today's restart was made: the next is a week away
};
// waitBegan: when the wait for it began. The restart day counts from that
// day, so a file first read after midnight (a backup held it, the machine
// slept) does not move the restart to next week.
OwedRestart WorkOutOwedRestart(const ScheduleKeys& keys, const LocalTime& now, const LocalTime& waitBegan);

// Whether the due moment has come: on the absolute clock when it is known
// there, else on the local one (a record written without it).
bool IsOwedRestartDue(const OwedRestart& owed, const LocalTime& now, const LocalTime& universalNow);

// A record counts only for the server that closed down (its handle is the one
// published now), for one of the schedule's moments not after today's, and
// while no restart has been made on or after its day: a record whose removal
// did not take is settled by the restart it names.
bool RecordCounts(const ScheduleKeys& keys, const DueMoment& recorded, const DueMoment& todays,
                  const RestartSchedule& schedule);

// The record's moment on the absolute clock, when its key holds one that the
// local moment converts to (a record rewritten without it by an older
// version holds a stale one, or none).
bool RecordedUniversalMoment(const ScheduleKeys& keys, const DueMoment& recorded, DueMoment* universal);

// The backup monitor records the due moment once two reads agree, for the
// server that closed down: not while a server's window or its program is
// there (the program still closing writes its file), nor once the published
// handle differs from the one this process first read (a server has run
// since). Nothing else records it. The record counts as written only once a
// read (read, the one its decision rests on) shows it; each call whose read
// does not show it (not yet, or lost since to another writer) writes it again
// on read's bytes (read then names the new bytes).
void RecordOwedRestart(const OwedRestart& owed, const ScheduleKeys& keys, DataFileRead* read);
// True once a read has shown the record of this due moment written.
bool OwedRecordShown(const OwedRestart& owed);
// Each read: the handle of the first read that agreed with the one before (a
// torn first read may lack it).
void NoteOwedRecordRead(const ScheduleKeys& keys, bool agreed);
// The record's keys, removed, added to a write (when a read found it there).
void AddOwedRecordRemoval(DataWrite* write);
// The record is gone: a read showed the write that removed it.
void NoteOwedRecordRemoved();
// The record leaves the file now: written and read back, tried a few times.
// True when a read showed it gone (or no record was there). sayFailure: the
// program ends now, and a record that stands is said at once.
bool RemoveOwedRecordNow(bool sayFailure);

// True when the read records a restart still owed: the crash watch then
// brings a backup monitor back for it, and the auto start makes it rather
// than start the server at once. recordText gets the record.
bool IsRestartOwed(const DataFileRead& read, const LocalTime& now, char* recordText, size_t capacity);

// The owed restart is settled (the server started or found by hand, or an
// operator said no): its record leaves the data file. Not in the crash watch,
// which owes nothing of its own.
void SettleOwedRestart();

// The crash watch found the server back after it resumed an owed restart,
// with no backup monitor to settle it: the record leaves the data file. False
// when a read did not show it gone: the next check tries again.
bool RemoveSettledRecord();

// Back to the state at process start (for the tests' fresh runs).
void ResetOwedRestart();
