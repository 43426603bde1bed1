// A deterministic simulation: the program's real decision code, through the
// tests' fake edge, against a simulated fax server, backup, machine, session
// and operator, with faults drawn from a seed and the properties that must
// always hold checked at every step. A failing seed prints itself and the last
// steps; --seed replays it.
//
//   simulation                 the fixed seeds of every run mode
//   simulation --seeds N       N seeds of every run mode (from 1)
//   simulation --seed S        one seed (its run mode and nights follow from it)
//   simulation --from S        with --seeds: N seeds of every run mode from S on
//   SIM_TRACE=1 simulation ...  a failure prints its last 4000 steps, not 60
//   SIM_TRACE=ticks ...         those steps with every tick's look at the world
//
// The data file fails as Windows' files do: writes refused while another
// program holds it, a removal that does not take, a read that gets only the
// first part, the file empty or missing a while, and another writer putting
// back its own older copy right after ours. Each seed draws which of these it
// meets; the run's summary counts what they did to our writes.
//
// One program of ours runs at a time: the process state is global. The crash
// watch that would run beside a backup monitor is started afresh whenever the
// backup monitor ends, and gives way to one when it brings one back. The
// log-on after a restart of the machine starts what the operator set up: the
// crash watch, the auto start, or both (the auto start first, with the crash
// watch's role taken, and the crash watch once the auto start ends).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "app/restart_now.h"
#include "fake_edge.h"
#include "supervision/front_end.h"
#include "supervision/other_copies.h"
#include "supervision/owed_restart.h"
#include "supervision/run_mode.h"
#include "supervision/scheduled_restart.h"
#include "supervision/session.h"
#include "supervision/tick.h"

namespace {

// ---- the faults and how often they come (per simulated second unless said)
struct Rates {
    double crash = 1.0 / 2500;           // window and program gone at once, no mark
    double lingeringCrash = 1.0 / 5000;  // window gone, no mark, the program ends later
    double properClose = 1.0 / 1500;     // mark written, then the window, the program lingers
    double slowCall = 0.05;              // of the edge's calls, the share that take up to 100 ms
    double closeAsRead = 0.02;           // of reads while the window is up, the share the server closes during
    double busySpell = 1.0 / 1200;       // another program holds the data file a while
    double rewrite = 0.2;                // of those, the share that rewrite it: empty a while
    double missing = 1.0 / 40000;        // another program replaces the file: missing 1-5 s
    double midTickQuery = 1.0 / 60000;   // of the edge's calls, the share during which a log-off query comes
    double otherUser = 0.15;             // of log-ons after a restart of the machine, the share by another user
    double logOffQuery = 1.0 / 30000;    // Windows asks whether the session may end
    double logOffEnds = 0.3;             // of those, the share that end it
    double logOffInWait = 1.0 / 400;     // of the pauses inside a wait, the share a log-off query comes in
    double restartNow = 1.0 / 40000;     // the operator presses Restart now
    double slowWindow = 0.3;             // of starts, the share whose window comes late
    double launchDies = 0.05;            // of starts, the share that end without a window
    double backupHoldsProgram = 0.5;     // of nights, the share whose backup holds the program
    double holdPastRestart = 0.3;        // of holds, the share that last past the restart time
    double longFirstHold = 0.05;         // of nights, the share whose backup copies the data file first, at length
    // The backup seeds: the schedule, then per night what happens during the wait.
    double weekly = 0.4;                 // of seeds, the share that close down on one weekday only
    double reboot = 0.1;                 // Windows restarts during the wait
    double sleep = 0.1;                  // the machine sleeps a while, perhaps across midnight
    double kill = 0.08;                  // the backup monitor is ended by force
    double longLinger = 0.08;            // the server's program outlives its window past the restart
    double handStart = 0.02;             // someone starts the server during the wait
    double operatorSaysNo = 0.03;        // an operator closes the backup monitor (Yes, or WM_CLOSE)
    double rebootAfterFailedLaunch = 0.3;  // of restarts whose launch failed, a reboot before the retry
    double rebootAtStart = 0.03;         // Windows restarts in the backup monitor's first second or two
    double acrossChange = 0.5;           // of restarts due in the hour the clocks repeat, the share that the
                                         // backup's hold of the file or a reboot keeps back past the change
    double removalFails = 0.1;           // of restarts made, the share whose record's removal does not take
    double resumeFails = 0.2;            // of the crash watch's starts of a backup monitor, the share that
                                         // begin a spell in which our program cannot be started
    double markAfterWindow = 0.5;        // of proper close-downs, the share whose program marks it as it
                                         // ends, a moment after its window has gone
};
const Rates kRates;

const int64_t kSecond = 1000;
const int64_t kMinute = 60 * kSecond;
const int64_t kHour = 60 * kMinute;
const int64_t kDay = 24 * kHour;
const int64_t kNever = INT64_MAX;

// How long after a crash that could be restarted the restart may come: the
// crash watch's cadence (15 ticks), its second look, and a tick of slack.
const int64_t kCrashRestartBound = 18 * kSecond;
const int64_t kCrashCheckCadence = 15 * kSecond;
// How long after a due restart could be made it may come, when a backup
// monitor has been running past its warm-up: the confirming read, a failed
// launch's five-tick retry, and slack.
const int64_t kDueRestartBound = 12 * kSecond;
// The same from a program that starts only then: the crash watch's warm-up and
// cadence, the backup monitor it brings back, that one's warm-up, and slack.
const int64_t kOwedRestartBound = 30 * kSecond;
// How long an owed record lost to another writer may stay lost: the backup
// monitor's next two reads that agree, with slack for a held file.
const int64_t kRecordLostGraceMs = 6 * kSecond;

const char kProgramWithoutWindowLine[] =
    "log Autostart finds the fax server program running without its window - waiting...";
const char kResumingLine[] = "log Autostart is resuming the restart after an automatic close-down...";
const char kCannotWriteLine[] = "log Autostart cannot write the fax server data file - retrying...";
const char kCannotResumeLine[] = "log Autostart could not resume the restart - retrying...";
const char kUserSid[] = "S-1-5-21-1-2-3-1001";
const char kOtherUserSid[] = "S-1-5-21-1-2-3-1002";
// Windows waits about 5 s for a session's answers; the program answers any message within a second.
const int64_t kAnswerBound = kSecond;

enum class Mode { CrashWatch, BackupMonitor, AutoStart };
const char* const kModeNames[] = {"crash watch", "backup monitor", "auto start"};
const char* const kDayNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

int64_t FloorMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// "hh:mm", as the server writes its close time and period.
std::string ClockText(int64_t minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return text;
}

// "YYYY/MM/DD HH:MM" of a local time, as the record names its moment.
std::string MomentText(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    return text;
}

int WeekdayOf(int year, int month, int day) {
    return static_cast<int>(FloorMod(DaysFromCivil(year, month, day) + 4, 7));  // 1970-01-01: Thursday
}

struct Failure {
    std::string invariant;
    std::string detail;
};

// How often the rarer turns of the world came, so that a run shows it reached them.
struct Met {
    int acrossChange = 0;       // restarts due in a repeated hour's first pass, made after the change
    int autoStartResumes = 0;   // owed restarts made by an auto start at log-on
    int sessionEndRecords = 0;  // records written as the session ended, after one read
    int staleRecords = 0;       // records left behind, met again under their window number
    int resumeFailures = 0;     // backup monitors the crash watch could not start
    int sessionEndsInWaits = 0;  // log-off queries answered inside a wait for the server
    int sessionEndsInTicks = 0;  // log-off queries that came inside a tick
    void Add(const Met& m) {
        sessionEndsInTicks += m.sessionEndsInTicks;
        acrossChange += m.acrossChange, autoStartResumes += m.autoStartResumes;
        sessionEndRecords += m.sessionEndRecords, staleRecords += m.staleRecords;
        resumeFailures += m.resumeFailures, sessionEndsInWaits += m.sessionEndsInWaits;
    }
};

// What the data file did to our writes, by the kind of fault that met them.
enum FaultKind {
    kBackupHold,
    kOtherHold,
    kRemovalLost,
    kTornRead,
    kEmptyFile,
    kMissingFile,
    kOlderCopy,
    kServerCopy,
    kChangedFile,
    kFaultKinds
};
const char* const kFaultNames[] = {
    "held by the backup", "held by another program", "a removal that did not take", "a torn read (a prefix)",
    "the file empty 1-10 s", "the file missing 1-5 s", "another writer's older copy", "the server's own copy",
    "changed since the read"};
struct FaultCounts {
    int refused = 0, lost = 0, madeAgain = 0, held = 0;
};
struct FaultTable {
    FaultCounts kinds[kFaultKinds];
    void Add(const FaultTable& t) {
        for (int k = 0; k < kFaultKinds; ++k) {
            kinds[k].refused += t.kinds[k].refused, kinds[k].lost += t.kinds[k].lost;
            kinds[k].madeAgain += t.kinds[k].madeAgain, kinds[k].held += t.kinds[k].held;
        }
    }
};

// Which file faults a seed meets, and how often.
struct FileFaults {
    double removalLost = 0;  // of writes that remove keys, the share whose removals do not take
    double torn = 0;         // of reads, the share that get only a prefix (never two within 10 s)
    bool longEmpty = false;  // a rewrite empties the file for 1-10 s, not 1-3 s
    bool missing = false;    // another program replaces the file now and then
    double olderCopy = 0;    // of our writes, the share another writer undoes with its older copy
    bool serverCopy = false;  // the server's start-up and closing writes put back its own copy
};

class Simulation {
public:
    Simulation(uint64_t seed, Mode kind, int nights) : seed_(seed), kind_(kind), nights_(nights), rng_(seed) {}

    // Runs every night; false with the failure printed when an invariant broke.
    bool Run() {
        DrawFileFaults();
        ResetWorld(RunModeOf(kind_));
        SetCalendar();
        ConnectWorld();
        StartServer(0, 0);
        for (night_ = 1; night_ <= nights_; ++night_) {
            switch (kind_) {
            case Mode::CrashWatch: CrashWatchNight(); break;
            case Mode::BackupMonitor: BackupNight(); break;
            case Mode::AutoStart: AutoStartNight(); break;
            }
            if (failed_) break;
        }
        if (failed_) Report();
        return !failed_;
    }

    // Simulated time as it passed, the machine's sleep included.
    int64_t simulatedMs() const { return g_world.nowMs + sleptMs_; }
    // The nights run whole: a failing night does not count.
    int nightsRun() const { return failed_ ? night_ - 1 : nights_; }
    int64_t longestOutageMs() const { return longestOutage_; }
    int64_t longestDueToWindowMs() const { return longestDueToWindow_; }
    int64_t longestReadyToWindowMs() const { return longestReadyToWindow_; }
    const Met& met() const { return met_; }
    const FaultTable& faults() const { return table_; }
    int64_t longestQueryWaitMs() const { return longestQueryWait_; }

private:
    void DrawFileFaults() {
        faults_.removalLost = Chance(0.6) ? 0.1 + 0.2 * Between(0, 100) / 100.0 : 0;
        faults_.torn = Chance(0.6) ? 0.005 + 0.02 * Between(0, 100) / 100.0 : 0;
        faults_.longEmpty = Chance(0.5);
        faults_.missing = Chance(0.5);
        faults_.olderCopy = Chance(0.6) ? 0.02 + 0.1 * Between(0, 100) / 100.0 : 0;
        faults_.serverCopy = Chance(0.6);
    }

    // ---- randomness
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int64_t Between(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }

    // ---- the calendar: a start some weeks before a turn of the year, a leap
    // day or a change of the clocks, which come as the EU has them, at 01:00
    // UTC on the last Sunday of March (02:00 goes to 03:00) and of October
    // (03:00 back to 02:00). Only the local clock moves then.
    void SetCalendar() {
        const int year = static_cast<int>(Between(2026, 2032));
        int month = 1, day = 1;
        clockChangeSeed_ = false;
        switch (Between(0, 3)) {
        case 0: month = 3, day = 31 - WeekdayOf(year, 3, 31), clockChangeSeed_ = true; break;
        case 1: month = 10, day = 31 - WeekdayOf(year, 10, 31), clockChangeSeed_ = true; break;
        case 2: month = 12, day = 31; break;
        default: month = 2, day = year % 4 == 0 ? 29 : 28; break;
        }
        const int64_t startDays = DaysFromCivil(year, month, day) - Between(0, 60);
        g_world.start = {1970, 1, 1, 9, 0, 0, 4};
        const LocalTime date = LocalTimeAt((startDays - DaysFromCivil(1970, 1, 1)) * kDay);
        g_world.start = {date.year, date.month, date.day, 9, 0, 0, WeekdayOf(date.year, date.month, date.day)};
        const int64_t startDay = DaysFromCivil(date.year, date.month, date.day);
        auto lastSunday = [](int y, int m) { return DaysFromCivil(y, m, 31 - WeekdayOf(y, m, 31)); };
        const bool summer = startDay >= lastSunday(date.year, 3) && startDay < lastSunday(date.year, 10);
        g_world.utcOffsetMs = summer ? 2 * kHour : kHour;
        // The absolute clock reads the local one's 09:00 at start less the offset then.
        const int64_t startUtc = startDay * kDay + 9 * kHour - g_world.utcOffsetMs;
        for (int y = date.year; y <= date.year + 3; ++y) {
            for (const auto& change : {std::make_pair(3, kHour), std::make_pair(10, -kHour)}) {
                const int64_t at = lastSunday(y, change.first) * kDay + kHour - startUtc;
                if (at > 0) g_world.zoneSteps[at] = change.second;
            }
        }
    }
    int64_t LocalMs() { return SimulatedLocalMs(); }

    // ---- the world's clock: due world events fire as time passes, also inside a tick
    void At(int64_t when, std::string what, std::function<void()> action) {
        due_.emplace(when, std::make_pair(std::move(what), std::move(action)));
    }
    void FireDue() {
        while (!due_.empty() && due_.begin()->first <= g_world.nowMs) {
            auto event = due_.begin()->second;
            due_.erase(due_.begin());
            Trace("world: " + event.first);
            event.second();
        }
        NoteDueMoment();
    }
    // Time passes with no program of ours running.
    void AdvanceTo(int64_t when) {
        while (!failed_ && !due_.empty() && due_.begin()->first <= when) {
            g_world.nowMs = std::max(g_world.nowMs, due_.begin()->first);
            FireDue();
            NoteWindow();
            CheckRecord();
        }
        g_world.nowMs = std::max(g_world.nowMs, when);
        NoteDueMoment();
        // Nothing could be made meanwhile: the bounds count from the next program.
        restartableSince_ = owedRestartableSince_ = silentSince_ = -1;
    }
    // Each call of the edge takes a moment, in which the world may move on.
    void Step() {
        g_world.nowMs += Chance(kRates.slowCall) ? Between(0, 100) : Between(0, 2);
        FireDue();
        CheckAnswering(g_world.nowMs);
        MaybeQueryInsideTick();
    }

    // ---- the messages the program must answer within a second: it answers
    // only between ticks and inside its pauses
    void AnswerChance() { lastAnswerMs_ = g_world.nowMs; }
    void CheckAnswering(int64_t at) {
        if (!inTick_ || failed_ || at - lastAnswerMs_ <= kAnswerBound) return;
        Fail("never frozen", "the program took no message for " + std::to_string(at - lastAnswerMs_) + " ms");
    }
    // Windows may ask whether the session may end at any moment of a tick: the
    // system says so at once (SM_SHUTTINGDOWN), the query waits for the
    // program's next chance to answer.
    void MaybeQueryInsideTick() {
        if (!inTick_ || !running_ || sessionQueried_ || sessionEnded_ || queryArrivedAt_ >= 0 ||
            !Chance(kRates.midTickQuery))
            return;
        queryArrivedAt_ = g_world.nowMs;
        queryEnds_ = Chance(kRates.logOffEnds);
        g_world.windowsEndsSessionAt = std::min(g_world.windowsEndsSessionAt, g_world.nowMs);
        Trace(std::string("world: inside a tick, Windows asks whether the session may end") +
              (queryEnds_ ? "" : " (it will not)"));
    }
    // The query that came inside the tick is answered now.
    void DeliverQueryFromTick(int64_t answeredAt) {
        if (queryArrivedAt_ < 0) return;
        const int64_t waited = answeredAt - queryArrivedAt_;
        longestQueryWait_ = std::max(longestQueryWait_, waited);
        queryArrivedAt_ = -1;
        ++met_.sessionEndsInTicks;
        if (waited > kAnswerBound) {
            Fail("never frozen", "a log-off query waited " + std::to_string(waited) + " ms for its answer");
            return;
        }
        QueryAnswered(queryEnds_);
    }

    // A proper close-down may begin just as the file is read: the mark and the
    // window then change before the program's next look.
    void ReadStep() {
        Step();
        lastReadState_ = g_world.dataFileState;
        lastReadMs_ = g_world.nowMs;
        lastReadTorn_ = false;
        lastReadShowsRecord_ = RecordCountsNow();
        ++readsThisTick_;
        if (kind_ != Mode::CrashWatch || !WindowUp() || properlyClosed_ || !Chance(kRates.closeAsRead)) return;
        Trace("world: the server closes down properly as its file is read");
        properlyClosed_ = true;
        At(g_world.nowMs, "the server marks its proper close-down", [this] { SetKey("FAXSERVERMAIN/VALIDCLOSEDOWN", "1"); });
        At(g_world.nowMs, "its window goes", [this] { StopServer(Linger()); });
        ScheduleRestartByHand();
    }

    // ---- the data file: held by the backup or another program, or emptied a
    // moment by a rewrite
    void HoldFile(bool byBackup = true) {
        ++fileHolds_;
        if (byBackup) ++backupHolds_;
        UpdateFileState();
    }
    void LetFileGo(bool byBackup = true) {
        --fileHolds_;
        if (byBackup) --backupHolds_;
        UpdateFileState();
    }
    void UpdateFileState() {
        const DataFileState before = g_world.dataFileState;
        g_world.dataFileState = fileHolds_ > 0                   ? DataFileState::Busy
                                : missing_                        ? DataFileState::Missing
                                : g_world.nowMs < fileEmptyUntil_ ? DataFileState::Empty
                                                                  : DataFileState::Readable;
        if (before == DataFileState::Readable && g_world.dataFileState != DataFileState::Readable)
            fileUnreadableSince_ = g_world.nowMs;
    }
    bool FileReadable() const { return g_world.dataFileState == DataFileState::Readable; }

    // ---- the server
    // How long a closing server's program outlives its window: often not at all.
    int64_t Linger() { return Chance(0.5) ? 0 : Between(0, 20 * kSecond); }
    bool WindowUp() const { return g_world.nowMs >= g_world.serverAppearsAt && g_world.nowMs < g_world.serverGoesAt; }
    bool ProgramUp() const {
        return WindowUp() || (g_world.nowMs >= g_world.programStartsAt && g_world.nowMs < g_world.programEndsAt);
    }
    void StartServer(int64_t windowAfter, int64_t diesAfter) {
        const int64_t now = g_world.nowMs;
        g_world.programStartsAt = now;
        g_world.programEndsAt = diesAfter > 0 ? now + diesAfter : kNever;
        g_world.serverAppearsAt = diesAfter > 0 ? kNever : now + windowAfter;
        g_world.serverGoesAt = kNever;
        SetKey("FAXSERVERMAIN/VALIDCLOSEDOWN", "0");
        crashedAt_ = -1;  // whoever started it, the server is back
        // It reads its file as it starts, and writes it back from that copy
        // until its window comes.
        serverCopy_ = g_world.data;
        writesSinceServerCopy_.clear();
        // Each run of the server publishes the handle of its window as the
        // window comes, numbered from the machine's start: after a reboot the
        // numbers come round again, and a record of an earlier run may name
        // the new one's.
        const int run = ++serverStarts_;
        if (diesAfter == 0) At(now + windowAfter, "its window comes, and its handle is published", [this, run] {
            if (run != serverStarts_ || !WindowUp()) return;
            const std::string hwnd = std::to_string(1000 + (++serverRuns_) * 4);
            SetKey("SERVER/HWND", hwnd);
            if (ValueOf("AUTOCLOSE/RESTARTDUEHWND") == hwnd && !ValueOf("AUTOCLOSE/RESTARTDUE").empty()) {
                numberCameRound_ = ValueOf("AUTOCLOSE/RESTARTDUE");
                Trace("world: the server's window number comes round again, named by the record of " +
                      numberCameRound_);
            }
        });
        properlyClosed_ = false;
        // A server that ends before its window is one more crash for the crash watch.
        if (diesAfter > 0 && kind_ != Mode::AutoStart)
            At(now + diesAfter, "the new server ends without its window", [this] {
                if (crashedAt_ < 0) crashedAt_ = g_world.nowMs;
            });
    }
    // The window goes now; the program ends lingerMs later.
    void StopServer(int64_t lingerMs) {
        const int64_t now = g_world.nowMs;
        if (g_world.serverAppearsAt > now) g_world.serverAppearsAt = kNever;
        g_world.serverGoesAt = now;
        g_world.programStartsAt = std::min(g_world.programStartsAt, now);
        g_world.programEndsAt = now + lingerMs;
    }
    // Someone starts the server from its icon, or comes back later while its
    // program is still there. Once its window comes, the server has run since
    // the close-down: nothing is owed any more.
    void StartServerByHand() {
        if (WindowUp()) return;
        if (machineUpAt_ > g_world.nowMs) {
            At(machineUpAt_ + Between(kSecond, 5 * kMinute), "someone starts the server after the log-on",
               [this] { StartServerByHand(); });
            return;
        }
        if (ProgramUp()) {
            At(g_world.nowMs + 10 * kMinute, "someone tries again to start the server", [this] { StartServerByHand(); });
            return;
        }
        Trace("world: someone starts the server by hand");
        StartServer(Between(300, 20 * kSecond), 0);
    }

    // ---- the program's launches: every invariant about a launch is checked here
    bool OnLaunch(bool byOperator) {
        Trace("program: launch" + std::string(byOperator ? " (Restart now)" : ""));
        // A launch the shell cannot make starts nothing: only a start can break a rule.
        if (g_world.nowMs < programHeldUntil_) {
            Trace("world: the shell cannot open the held program");
            // A reboot may come before the retry, with the restart still owed.
            if (!byOperator && program_ == Mode::BackupMonitor && owed_ && !rebootPending_ &&
                Chance(kRates.rebootAfterFailedLaunch)) {
                rebootPending_ = true;
                At(g_world.nowMs + Between(0, 3500), "Windows restarts before the retry",
                   [this] { rebootDue_ = true; });
            }
            return false;
        }
        ++launchAttempts_;
        if (ProgramUp()) return Fail("never two servers", "a launch while the server's window or program is there");
        if (g_world.programStartsAt > g_world.nowMs && g_world.programStartsAt != kNever)
            return Fail("never two servers", "a launch while the program launched before is still coming up");
        if (sessionQueried_) return Fail("the session's end", "a launch between a log-off's query and its end");
        // An auto start at log-on in the backup's night launches as a backup
        // monitor would once it has said it resumes the owed restart; before
        // that it may start the server only when no restart is known to be owed.
        const bool resuming = program_ == Mode::AutoStart && resumedAt_ >= 0;
        if (!byOperator && kind_ == Mode::BackupMonitor && program_ == Mode::AutoStart && !resuming && Recorded())
            return Fail("owed restarts", "the auto start launched beside a recorded restart not made yet");
        if (!byOperator && (program_ == Mode::BackupMonitor || resuming)) {
            if (!FileReadable() && fileUnreadableSince_ <= lastReadMs_)
                return Fail("the backup", "a launch on a read of a data file that was not readable");
            NoteDueMoment();
            if (!dueReached_)
                return Fail("the restart time", "a launch " +
                                                    std::to_string((dueAbsolute_ - SimulatedAbsoluteMs()) / kSecond) +
                                                    " s before the restart time");
            if (!owed_) return Fail("owed restarts", "a restart that was not owed (made or given up before)");
        }
        if (!byOperator && program_ == Mode::CrashWatch && properlyClosed_)
            return Fail("crash restarts", "a crash restart after a proper close-down");
        started_ = true;
        if (crashedAt_ >= 0 && outageFrom_ < 0 && kind_ == Mode::CrashWatch) outageFrom_ = crashedAt_;
        crashedAt_ = -1;
        // A launch that started the program is a restart made: one still owed after
        // (the new program ends without its window) counts from then.
        restartableSince_ = owedRestartableSince_ = -1;
        // Restart now in a backup monitor or an auto start settles the owed
        // restart, and that program removes its record; any other start
        // settles it once the server's window comes.
        if (owed_ && (program_ == Mode::BackupMonitor || resuming || (byOperator && program_ == Mode::AutoStart))) {
            // Made once its window comes: a run ended before that leaves its record owing it still.
            Trace("world: the owed restart is made");
            if (byOperator) owed_ = false;
            restartInRun_ = true;
            if (!byOperator && changeAfterDue_ >= 0 && SimulatedAbsoluteMs() > changeAfterDue_) {
                Trace("world: made after the clocks went back, due before");
                ++met_.acrossChange;
            }
            if (resuming) ++met_.autoStartResumes;
        }
        // The restart's window may come of a later launch, should this one end without it.
        if (dueReached_ && !byOperator && (program_ == Mode::BackupMonitor || resuming) && !awaitingDueWindow_) {
            awaitingDueWindow_ = true;
            readySinceForWindow_ = owedRestartableSince_ >= 0 ? owedRestartableSince_ : g_world.nowMs;
        }
        const int64_t diesAfter = Chance(kRates.launchDies) ? Between(500, 5000) : 0;
        if (diesAfter > 0) readySinceForWindow_ = -1;
        StartServer(Chance(kRates.slowWindow) ? Between(12 * kSecond, 40 * kSecond) : Between(300, 3000), diesAfter);
        // The process list shows the new program a moment after the shell says it started.
        const int64_t shows = Between(50, 300);
        g_world.programStartsAt = g_world.nowMs + shows;
        g_world.serverAppearsAt = std::max(g_world.serverAppearsAt, g_world.programStartsAt);
        return true;
    }

    // The crash watch brings a backup monitor back: it takes over from the next tick.
    bool OnStartBackupMonitor() {
        Trace("program: starts a backup monitor");
        if (program_ != Mode::CrashWatch) Fail("owed restarts", "a backup monitor started by another than the crash watch");
        OwedAgainIfCancelUndone();
        if (!owed_) Fail("owed restarts", "a backup monitor brought back for a restart that is not owed");
        if (!RecordIsThisUsers())
            Fail("owed restarts", "a crash watch of " + userSid_ + " took up the record of " +
                                      ValueOf("AUTOCLOSE/RESTARTDUEBY"));
        if (g_world.nowMs >= ourStartsFailUntil_ && Chance(kRates.resumeFails))
            ourStartsFailUntil_ = g_world.nowMs + Between(kSecond, 5 * kMinute);
        if (g_world.nowMs < ourStartsFailUntil_) {
            Trace("world: the backup monitor cannot be started");
            resumeFailedThisTick_ = true;
            ++met_.resumeFailures;
            return false;
        }
        resumeFailureSaid_ = tornWithoutRecord_ = false;  // the spell of failures is over
        switchToBackup_ = true;
        return true;
    }

    // The record's removal after a restart made may not take (the file taken
    // between the program's calls): its keys stay, settled by the restart's
    // LASTSTART, and no longer count for the world.
    bool OnRemoval(const std::string& key) {
        if (removalDrawnFor_ != g_world.dataWrites) {
            removalDrawnFor_ = g_world.dataWrites;
            removalFails_ = Chance(faults_.removalLost);
            if (removalFails_) Trace("world: the removals of this write do not take (" + key + ")");
        }
        return !removalFails_;
    }

    // ---- our writes, and what the file does to them
    // A write takes a moment; a file held is refused, as Windows' locks refuse it.
    void BeforeWrite() {
        Step();
        writeKind_ = kChangedFile;
        if (fileHolds_ > 0) {
            writeKind_ = backupHolds_ > 0 ? kBackupHold : kOtherHold;
            g_world.dataWriteResults.push_front(DataWriteResult::Busy);
        } else if (g_world.dataFileState == DataFileState::Empty) {
            writeKind_ = kEmptyFile;  // the rewriter has it open
            g_world.dataWriteResults.push_front(DataWriteResult::Busy);
        } else if (lastReadTorn_) {
            writeKind_ = kTornRead;
        } else if (missing_) {
            writeKind_ = kMissingFile;
        }
        dataBeforeWrite_ = g_world.data;
    }
    static std::string SignatureOf(const DataKeyEdit* edits, size_t count) {
        std::string sig;
        for (size_t i = 0; i < count; ++i)
            sig += std::string(edits[i].value ? "" : "-") + edits[i].section + "/" + edits[i].key + " ";
        return sig;
    }
    void AfterWrite(DataWriteResult result, const DataKeyEdit* edits, size_t count) {
        const std::string sig = SignatureOf(edits, count);
        // Another writer's keys are never lost to ours.
        for (const auto& key : dataBeforeWrite_) {
            bool ours = false;
            for (size_t i = 0; i < count; ++i)
                ours = ours || key.first == std::string(edits[i].section) + "/" + edits[i].key;
            const auto now = g_world.data.find(key.first);
            if (!ours && (now == g_world.data.end() || now->second != key.second))
                Fail("the data file", "our write of " + sig + "took away " + key.first + "=" + key.second);
        }
        if (result != DataWriteResult::Written) {
            ++table_.kinds[writeKind_].refused;
            openFaults_[sig].push_back(writeKind_);
            return;
        }
        // Made: whatever met this set before is made again.
        for (int kind : openFaults_[sig]) {
            ++table_.kinds[kind].madeAgain;
            landedFaults_[sig].push_back(kind);
        }
        openFaults_.erase(sig);
        if (removalFails_ && removalDrawnFor_ == g_world.dataWrites) LoseWrite(sig, kRemovalLost);
        if (missing_) writesWhileMissing_.push_back(sig);
        writesSinceServerCopy_.push_back(sig);
        // Another writer that read the file just before ours writes back its own copy.
        // Only this write is raced: a later one of ours would have found the copy in place.
        // Nor one after the server wrote: its copy would undo the server's own
        // keys (a start's unmarked close-down), and no program could tell a crash.
        if (Chance(faults_.olderCopy)) {
            auto copy = dataBeforeWrite_;
            const int write = g_world.dataWrites, serverWrites = serverWrites_;
            At(g_world.nowMs + Between(1, 50), "another program writes back its older copy of the file",
               [this, copy, sig, write, serverWrites] {
                   if (missing_ || g_world.data == copy || write != g_world.dataWrites ||
                       serverWrites != serverWrites_)
                       return;
                   g_world.data = copy;
                   LoseWrite(sig, kOlderCopy);
               });
        }
        // The server starting writes its file from the copy it read at its start.
        if (faults_.serverCopy && ProgramUp() && !WindowUp() && g_world.serverAppearsAt != kNever &&
            g_world.serverGoesAt == kNever) {
            const int run = serverStarts_;
            At(g_world.nowMs + Between(1, 50), "the starting server writes its file from its own copy", [this, run] {
                if (run != serverStarts_ || WindowUp() || !ProgramUp() || missing_) return;
                PutBackServerCopy();
            });
        }
    }
    // The server's copy replaces the file: every write of ours since it was
    // taken that the file no longer holds is lost.
    void PutBackServerCopy() {
        if (g_world.data == serverCopy_) return;
        g_world.data = serverCopy_;
        ++serverWrites_;
        for (const std::string& sig : writesSinceServerCopy_) LoseWrite(sig, kServerCopy);
        writesSinceServerCopy_.clear();
    }
    void LoseWrite(const std::string& sig, int kind) {
        Trace("world: our write of " + sig + "is lost (" + kFaultNames[kind] + ")");
        if (!owed_ && !cancelledRecord_.empty() && sig.rfind("-AUTOCLOSE/RESTARTDUE ", 0) == 0) cancelUndone_ = true;
        ++table_.kinds[kind].lost;
        auto landed = landedFaults_.find(sig);
        if (landed != landedFaults_.end()) {
            for (int k : landed->second) openFaults_[sig].push_back(k);
            landedFaults_.erase(landed);
        }
        openFaults_[sig].push_back(kind);
    }
    // A run of ours is over: the faults whose set was made again and held count as held.
    void SettleFaultCounts() {
        for (const auto& landed : landedFaults_)
            for (int kind : landed.second) ++table_.kinds[kind].held;
        landedFaults_.clear();
        openFaults_.clear();
    }
    // A read may get only the first part of the file, never twice within 10 s.
    void TearRead(std::string* text) {
        if (text->empty() || g_world.nowMs < noTornReadUntil_ || !Chance(faults_.torn)) return;
        noTornReadUntil_ = g_world.nowMs + 10 * kSecond;
        text->resize(static_cast<size_t>(Between(0, static_cast<int64_t>(text->size()) - 1)));
        lastReadTorn_ = true;
        lastReadShowsRecord_ = false;
        // A torn read decides nothing: the crash watch looks again a cadence later.
        if (program_ == Mode::CrashWatch) {
            if (owedRestartableSince_ >= 0) owedRestartBound_ += kCrashCheckCadence;
            if (restartableSince_ >= 0) crashRestartBound_ += kCrashCheckCadence;
        }
        // A prefix that shows the proper close-down lacks the server's handle,
        // the file's last key, without which no record counts: it shows no
        // restart owed, and the crash watch may say a spell of failures that
        // follows once more.
        if (program_ == Mode::CrashWatch && text->find("VALIDCLOSEDOWN=1") != std::string::npos)
            tornWithoutRecord_ = true;
        Trace("world: a read gets only the first " + std::to_string(text->size()) + " bytes");
        if (std::getenv("SIM_TRACE") != nullptr && std::strcmp(std::getenv("SIM_TRACE"), "ticks") == 0) Trace("  " + *text);
    }
    // Another program replaces the file: gone 1-5 s, then its copy comes,
    // without what we wrote meanwhile.
    void MissingSpell() {
        if (missing_) return;
        Trace("world: another program replaces the data file: it is missing a while");
        missing_ = true;
        missingSaved_ = g_world.data;
        g_world.data.clear();
        writesWhileMissing_.clear();
        UpdateFileState();
        At(g_world.nowMs + Between(kSecond, 5 * kSecond), "the replaced data file is there again", [this] { EndMissing(); });
    }
    void EndMissing() {
        if (!missing_) return;
        missing_ = false;
        const bool ours = !g_world.data.empty();
        g_world.data = missingSaved_;
        ++serverWrites_;
        if (ours)
            for (const std::string& sig : writesWhileMissing_) LoseWrite(sig, kMissingFile);
        if (!owed_ && !cancelledRecord_.empty() && ValueOf("AUTOCLOSE/RESTARTDUE") == cancelledRecord_)
            cancelUndone_ = true;
        writesWhileMissing_.clear();
        UpdateFileState();
    }
    // The world's own writes: while the file is missing they go to the copy that comes back.
    void SetKey(const std::string& key, const std::string& value) {
        g_world.Set(key, value);
        ++serverWrites_;
        if (missing_) missingSaved_[key] = value;
    }
    // The record of tonight's owed restart stands in the file as one that counts.
    bool RecordCountsNow() const {
        return kind_ == Mode::BackupMonitor && ValueOf("AUTOCLOSE/RESTARTDUE") == expectedRecord_ &&
               ValueOf("AUTOCLOSE/RESTARTDUEHWND") == ValueOf("SERVER/HWND") &&
               !ValueOf("AUTOCLOSE/RESTARTDUEHWND").empty();
    }
    // The record names this user, or no one (an older version's).
    bool RecordIsThisUsers() const {
        const std::string by = ValueOf("AUTOCLOSE/RESTARTDUEBY");
        return by.empty() || by.compare(0, userSid_.size() + 1, userSid_ + ":") == 0;
    }
    static std::string ValueOf(const std::string& key) {
        const auto found = g_world.data.find(key);
        return found == g_world.data.end() ? std::string() : found->second;
    }

    // ---- running the program a second at a time
    // One tick, then the checks that hold between ticks. False once the program has ended.
    bool Tick() {
        const size_t before = g_world.events.size();
        FireDue();
        DeliverSessionAnswer();
        if (failed_) return false;
        readsThisTick_ = 0;
        resumeFailedThisTick_ = false;
        faultsBefore_ = FaultsSoFar();
        programSeenInTick_ = ProgramUp();
        inTick_ = true;
        if (g_world.nowMs < NextTickMs()) g_world.nowMs = NextTickMs();
        AnswerChance();  // the loop takes the timer's message
        const int ran = RunTicks(1);
        CheckAnswering(g_world.nowMs);
        inTick_ = false;
        AnswerChance();
        DeliverQueryFromTick(g_world.nowMs);
        FireDue();  // a tick that asked the edge nothing still lets the world move on
        TraceTick(before);
        ReadProgramEvents(before);
        ForgetFakeRecords();
        if (resumeFailedThisTick_ && !resumeFailureSaid_)
            Fail("the restart log", "a backup monitor that could not be started, and no line says so");
        NoteReads();
        NoteWindow();
        // An ending is judged first: its exit code says more than the record it left.
        const bool endedNow = ran == 0 || g_world.exitCode >= 0 || g_world.timerStopped;
        if (endedNow) EndOfProgram();
        CheckRecord();
        if (failed_ || endedNow) return false;
        if (switchToBackup_) {
            switchToBackup_ = false;
            StartProgram(Mode::BackupMonitor);
            return true;
        }
        Operator();
        Session();
        return !failed_;
    }

    // SIM_TRACE=ticks: every tick's look at the world and all it did, for a replay.
    void TraceTick(size_t from) {
        static const bool ticks = std::getenv("SIM_TRACE") != nullptr && std::strcmp(std::getenv("SIM_TRACE"), "ticks") == 0;
        if (!ticks) return;
        static const char* const kStates[] = {"readable", "missing", "busy", "empty"};
        std::string line = std::string("tick: window ") + (WindowUp() ? "up" : "down") + ", program " +
                           (ProgramUp() ? "up" : "down") + ", file " + kStates[static_cast<int>(g_world.dataFileState)] +
                           ", reads " + std::to_string(readsThisTick_) + ", mark " +
                           ValueOf("FAXSERVERMAIN/VALIDCLOSEDOWN") + ", record " + ValueOf("AUTOCLOSE/RESTARTDUE");
        for (size_t i = from; i < g_world.events.size(); ++i) line += "; " + g_world.events[i];
        Trace(line);
    }

    void ReadProgramEvents(size_t from) {
        for (size_t i = from; i < g_world.events.size(); ++i) {
            const std::string& e = g_world.events[i];
            // Its line for the session's end is the program's last word.
            if (saidClosingWithWindows_ && (e.rfind("log ", 0) == 0 || e.rfind("launch ", 0) == 0))
                Fail("the session's end", "\"" + e + "\" after the line for the session's end");
            if (e == "log Autostart is closing down with Windows...") saidClosingWithWindows_ = true;
            if (e.rfind("log ", 0) == 0 || e.rfind("quit", 0) == 0 || e == "closedown" || e.rfind("remove ", 0) == 0 ||
                e.rfind("write AUTOCLOSE/RESTARTDUE", 0) == 0 || e.rfind("write AUTOCLOSE/LASTSTART", 0) == 0 ||
                e == "refused write")
                Trace("program: " + e);
            if (e.rfind("write AUTOCLOSE/LASTSTART=", 0) == 0) lastStartWritten_ = e.substr(26);
            if (e.rfind("write AUTOCLOSE/LASTSTARTDATE=", 0) == 0) lastStartDateWritten_ = e.substr(30);
            if (e == "log Autostart HAS restarted fax server successfully..." ||
                e == "log Autostart HAS started fax server successfully...") {
                if (!started_) Fail("the restart log", "a success line without a launch that started the server");
            }
            if (e == kProgramWithoutWindowLine && (program_ == Mode::BackupMonitor || resumedAt_ >= 0)) {
                if (programSaidInSpell_)
                    Fail("the restart log", "the program without its window said twice while it stayed");
                programSaidInSpell_ = true;
            }
            if (e == kResumingLine && program_ == Mode::AutoStart) {
                OwedAgainIfCancelUndone();
                if (resumedAt_ >= 0) Fail("the restart log", "the auto start said twice that it resumes the restart");
                resumedAt_ = g_world.nowMs;
            }
            if (e == kCannotResumeLine) {
                if (!resumeFailedThisTick_) Fail("the restart log", "a resumption said to fail that did not");
                if (resumeFailureSaid_ && !tornWithoutRecord_)
                    Fail("the restart log", "a spell of failed resumptions said twice");
                resumeFailureSaid_ = true;
                tornWithoutRecord_ = false;
            }
        }
    }
    void ForgetFakeRecords() {
        g_world.events.clear();
        g_world.probeTicks.clear();
        g_world.responseLookTicks.clear();
        g_world.dataFileReadTicks.clear();
        g_world.handleLookupTicks.clear();
        g_world.programLookupTicks.clear();
        g_world.reportedEvents.clear();
    }

    // The program ended: its exit code must say what happened.
    bool EndOfProgram() {
        const int code = g_world.exitCode;
        Trace("program: ended with " + std::to_string(code));
        if (code == 1 && !started_) Fail("exit codes", "exit code 1 without a launch that started the server");
        if (code == 2 && !startedByOperator_) Fail("exit codes", "exit code 2 without Restart now");
        if ((program_ == Mode::BackupMonitor || resumedAt_ >= 0) && code == 0 && !sessionEnded_ && !operatorSaidNo_ &&
            owed_)
            Fail("due restarts", std::string("the ") + kModeNames[static_cast<int>(program_)] +
                                     " gave up the restart it owed");
        // A restart made ends its run only once a read has shown it in the file.
        if (code == 1 && (program_ == Mode::BackupMonitor || resumedAt_ >= 0) && !lastStartDateWritten_.empty() &&
            !missing_) {
            keptLastStart_ = lastStartWritten_;
            keptLastStartDate_ = lastStartDateWritten_;
            CheckRestartMadeInFile("as it ended");
            restartKeysToKeep_ = true;
        }
        restartInRun_ = false;
        NoteRecordLeftBehind();
        SettleFaultCounts();
        ended_ = true;
        running_ = false;
        g_world.serverStartRoleTaken = false;
        // A log-off asked of a program that has ended since: Windows goes on
        // without its answer, and ends the session, or not, all the same.
        if (sessionQueried_ && sessionAnswer_.pending) {
            Trace(std::string("world: the log-off asked of the program goes on without it") +
                  (sessionAnswer_.ends ? ": the session will end" : ": it is cancelled"));
            if (sessionAnswer_.ends) rebootDue_ = true;
            sessionQueried_ = false;
            sessionAnswer_ = {};
            g_world.windowsEndsSessionAt = kNever;
        }
        return false;
    }

    // The keys that say our restart was made stand in the file, and the record is gone.
    void CheckRestartMadeInFile(const std::string& when) {
        if (ValueOf("AUTOCLOSE/LASTSTART") != keptLastStart_ || ValueOf("AUTOCLOSE/LASTSTARTDATE") != keptLastStartDate_)
            Fail("the restart made", "the file holds LASTSTART=" + ValueOf("AUTOCLOSE/LASTSTART") + " LASTSTARTDATE=" +
                                         ValueOf("AUTOCLOSE/LASTSTARTDATE") + " " + when + ", the program wrote " +
                                         keptLastStart_ + " " + keptLastStartDate_);
        else if (!ValueOf("AUTOCLOSE/RESTARTDUE").empty())
            Fail("the restart made", "the record of " + ValueOf("AUTOCLOSE/RESTARTDUE") + " still stands " + when);
    }
    // A record still there once nothing is owed is left behind: settled by the
    // restart made, whatever handle it names.
    void NoteRecordLeftBehind() {
        if (owed_ || ValueOf("AUTOCLOSE/RESTARTDUE").empty()) return;
        staleRecord_ = ValueOf("AUTOCLOSE/RESTARTDUE");
        staleRecordHwnd_ = ValueOf("AUTOCLOSE/RESTARTDUEHWND");
    }
    int FaultsSoFar() const {
        int n = 0;
        for (const FaultCounts& k : table_.kinds) n += k.refused + k.lost;
        return n;
    }

    // The stand-in's hooks into this world, and the handle the server publishes;
    // a new run of the program starts with a fresh stand-in.
    void ConnectWorld() {
        g_world.beforeProbe = [this](int) { Step(); };
        g_world.duringPause = [this] {
            // The pause takes messages from its start: one waiting since the tick began is answered there.
            const int64_t pauseBegan = g_world.nowMs - (g_world.pausedMs - pausedSeen_);
            pausedSeen_ = g_world.pausedMs;
            CheckAnswering(pauseBegan);
            AnswerChance();
            DeliverQueryFromTick(pauseBegan);
            DeliverSessionAnswer();
            SessionInWait();
        };
        pausedSeen_ = g_world.pausedMs;
        g_world.beforeDataWrite = [this](int) { BeforeWrite(); };
        g_world.afterDataWrite = [this](DataWriteResult result, const DataKeyEdit* edits, size_t count) {
            AfterWrite(result, edits, count);
        };
        g_world.readText = [this](std::string* text) { TearRead(text); };
        g_world.userSid = userSid_;
        g_world.sessionId = sessionId_;
        g_world.beforeDataFileRead = [this](int) { ReadStep(); };
        g_world.beforeProgramLookup = [this] { Step(); };
        g_world.onLaunch = [this] { return OnLaunch(false); };
        g_world.onStartBackupMonitor = [this] { return OnStartBackupMonitor(); };
        g_world.beforeDataKeyRemoval = [this](const std::string& key) { return OnRemoval(key); };
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x2A;
    }

    // A new process on the same machine: what the fake starts afresh but
    // belongs to the machine (the server's program, the file's state) stays.
    void StartProgram(Mode mode) {
        const int64_t programStartsAt = g_world.programStartsAt, programEndsAt = g_world.programEndsAt;
        const DataFileState fileState = g_world.dataFileState;
        StartProgramAgain(RunModeOf(mode));
        g_world.programStartsAt = programStartsAt;
        g_world.programEndsAt = programEndsAt;
        g_world.dataFileState = fileState;
        ConnectWorld();
        lastStartWritten_.clear();
        lastStartDateWritten_.clear();
        launchAttempts_ = recordChances_ = 0;
        queryArrivedAt_ = -1;
        program_ = mode;
        running_ = true;
        g_world.serverStartRoleTaken = mode != Mode::CrashWatch;
        programStartedAt_ = g_world.nowMs;
        started_ = startedByOperator_ = sessionQueried_ = sessionEnded_ = false;
        sessionAnswer_ = {};  // an answer still to come went with the program it was for
        ended_ = operatorSaidNo_ = switchToBackup_ = programSaidInSpell_ = resumeFailureSaid_ = false;
        saidClosingWithWindows_ = false;
        readableReadsInARow_ = 0;
        resumedAt_ = -1;
        Trace("world: the program starts (" + std::string(kModeNames[static_cast<int>(mode)]) + ")");
    }
    static int RunModeOf(Mode mode) {
        switch (mode) {
        case Mode::CrashWatch: return static_cast<int>(RunMode::PermanentMonitor);
        case Mode::BackupMonitor: return static_cast<int>(RunMode::BackupMonitor);
        case Mode::AutoStart: break;
        }
        return static_cast<int>(RunMode::AutoServerStart);
    }

    // ---- the operator and the session, between ticks
    void Operator() {
        if (!Chance(kRates.restartNow)) return;
        Trace("world: the operator presses Restart now");
        g_world.onLaunch = [this] {
            const bool started = OnLaunch(true);
            startedByOperator_ = startedByOperator_ || started;
            return started;
        };
        const bool wasProperlyClosed = properlyClosed_;
        inTick_ = true;
        AnswerChance();
        RestartServerNow();
        CheckAnswering(g_world.nowMs);
        inTick_ = false;
        AnswerChance();
        DeliverQueryFromTick(g_world.nowMs);
        if (startedByOperator_ && wasProperlyClosed) properlyClosed_ = false;
        g_world.onLaunch = [this] { return OnLaunch(false); };
        ReadProgramEvents(0);
        ForgetFakeRecords();
    }

    // An operator closes the backup monitor: Yes to the close question, or a
    // close sent from outside. The restart it owed is given up with it.
    void OperatorSaysNo() {
        Trace("world: an operator closes the backup monitor");
        operatorSaidNo_ = true;
        owed_ = false;
        cancelledRecord_ = ValueOf("AUTOCLOSE/RESTARTDUE");
        if (missing_) cancelledRecord_ = SavedRecord();
        cancelUndone_ = false;
        SettleOwedRestart();
        EndMessageLoop(kExitWithoutStart);
        CheckCancelTook();
        ReadProgramEvents(0);
        ForgetFakeRecords();
        At(g_world.nowMs + Between(5 * kMinute, 60 * kMinute), "someone starts the server", [this] { StartServerByHand(); });
    }

    // The operator's no removes the record. A removal refused (another program
    // holds the file) must be said; one shown by a torn read, or undone after
    // it was shown (another writer's older copy, the file's replacement), no
    // program could see. Either
    // way a program of ours may find the record later and make its restart.
    void CheckCancelTook() {
        if (cancelledRecord_.empty()) return;
        if (missing_ && !SavedRecord().empty()) {
            Trace("world: the operator's no is undone by the file's replacement");
            cancelUndone_ = true;
            return;
        }
        if (ValueOf("AUTOCLOSE/RESTARTDUE").empty()) return;
        // A torn read may have shown the removal, as a whole file without the record would.
        bool said = lastReadTorn_;
        for (const std::string& e : g_world.events) said = said || e == kCannotWriteLine;
        if (!said)
            Fail("the restart log", "the record of " + cancelledRecord_ +
                                        " stands after an operator's no, and no line says so");
        cancelUndone_ = true;
    }
    // The record in the copy that comes back once a replaced file is there again.
    std::string SavedRecord() const {
        const auto found = missingSaved_.find("AUTOCLOSE/RESTARTDUE");
        return found == missingSaved_.end() ? std::string() : found->second;
    }
    // A record the operator's no did not remove owes its restart again once a
    // program of ours finds it: the log told why it may follow.
    void OwedAgainIfCancelUndone() {
        if (owed_ || !cancelUndone_ || cancelledRecord_.empty() || ValueOf("AUTOCLOSE/RESTARTDUE") != cancelledRecord_)
            return;
        Trace("world: the operator's no did not take: the restart of " + cancelledRecord_ + " is owed again");
        owed_ = true;
        cancelUndone_ = false;
        if (staleRecord_ == cancelledRecord_) staleRecord_.clear();  // not left behind: it counts again
    }

    void Session() {
        if (!sessionQueried_) {
            if (!Chance(kRates.logOffQuery)) return;
            EndSession(Chance(kRates.logOffEnds), Between(0, 20 * kSecond));
        }
    }
    // The program answers the system while it waits for the server: a log-off
    // may be asked for, and may end the session, inside the wait. What the tick
    // writes meanwhile is read when the tick ends, so the records stay as they are.
    void SessionInWait() {
        if (sessionQueried_ || sessionEnded_ || !Chance(kRates.logOffInWait)) return;
        const bool ends = Chance(kRates.logOffEnds);
        Trace(std::string("world: inside a wait, Windows asks whether the session may end") +
              (ends ? "" : " (it will not)"));
        ++met_.sessionEndsInWaits;
        g_world.windowsEndsSessionAt = g_world.nowMs;
        QueryAnswered(ends);
    }
    // The program takes a log-off's query: it records what it owes, and
    // Windows ends the session, or not, a while later.
    void QueryAnswered(bool ends) {
        const int faultsBefore = FaultsSoFar();
        const bool readOnce = program_ == Mode::BackupMonitor && readableReadsInARow_ >= 1;
        const bool programWasUp = ProgramUp() || programSeenInTick_;
        readsThisTick_ = 0;
        OnSessionEnding();
        RecordOwedRestartBeforeSessionEnds();
        NoteSessionEndRecord(readOnce, programWasUp, faultsBefore);
        sessionQueried_ = true;
        sessionAnswer_ = {true, g_world.nowMs + Between(0, 3 * kSecond), ends};
    }
    // A backup monitor that has read the file whole once records its restart
    // before it answers, if a whole read then agrees and the old program has ended.
    void NoteSessionEndRecord(bool readOnce, bool programWasUp, int faultsBefore) {
        if (!owed_ || durable_) return;
        if (RecordCountsNow() && !missing_) {
            durable_ = true;
            ++met_.sessionEndRecords;
            Trace("world: the owed restart is known (recorded as the session ends)");
            return;
        }
        const bool whole = readsThisTick_ > 0 && lastReadState_ == DataFileState::Readable && !lastReadTorn_;
        if (readOnce && whole && !programWasUp && !ProgramUp() && FaultsSoFar() == faultsBefore &&
            !missing_ && launchAttempts_ == 0)
            Fail("the record", "the owed restart of " + expectedRecord_ + " is not recorded as the session ends");
    }

    // Windows ends the session, or cancels its end, by a message sent to the
    // program: it is taken only where the program answers, in a pause or
    // between ticks, never in the middle of another call.
    void DeliverSessionAnswer() {
        if (!sessionAnswer_.pending || g_world.nowMs < sessionAnswer_.at) return;
        sessionAnswer_.pending = false;
        sessionQueried_ = false;
        if (sessionAnswer_.ends) {
            Trace("world: the session ends");
            sessionEnded_ = true;
            OnSessionEnded();
        } else {
            Trace("world: the log-off is cancelled");
            g_world.windowsEndsSessionAt = kNever;
            OnSessionEndCancelled();
        }
    }

    // Windows asks whether the session may end, and ends it or not a while
    // later. A backup monitor that has read the file once records its restart
    // before it answers, if a read then agrees.
    void EndSession(bool ends, int64_t afterMs) {
        Trace(std::string("world: Windows asks whether the session may end") + (ends ? "" : " (it will not)"));
        g_world.windowsEndsSessionAt = g_world.nowMs;
        programSeenInTick_ = ProgramUp();
        QueryAnswered(ends);
        sessionAnswer_.at = g_world.nowMs + afterMs;
        ReadProgramEvents(0);
        ForgetFakeRecords();
    }

    // A spell in which another program holds the data file, or rewrites it.
    void MaybeBusySpell() {
        if (faults_.missing && busyUntil_ <= g_world.nowMs && Chance(kRates.missing)) {
            MissingSpell();
            busyUntil_ = g_world.nowMs + 10 * kSecond;
            return;
        }
        if (busyUntil_ > g_world.nowMs || !Chance(kRates.busySpell)) return;
        if (Chance(kRates.rewrite)) {
            // Never two in a row; in some seeds longer than the program's wait for an empty file.
            busyUntil_ = g_world.nowMs + Between(1, faults_.longEmpty ? 10 * kSecond : 3 * kSecond);
            fileEmptyUntil_ = busyUntil_;
            UpdateFileState();
            At(busyUntil_, "the rewrite is done", [this] { UpdateFileState(); });
            busyUntil_ += 10 * kSecond;
            Trace("world: another program rewrites the data file");
            return;
        }
        busyUntil_ = g_world.nowMs + Between(kSecond, 90 * kSecond);
        HoldFile(false);
        At(busyUntil_, "the data file is free", [this] { LetFileGo(false); });
        Trace("world: another program holds the data file");
    }

    // ---- the crash watch's night: crashes, proper close-downs, slow ends, busy files
    void CrashWatchNight() {
        if (night_ == 1 || ended_) StartProgram(Mode::CrashWatch);
        const int64_t nightEnd = g_world.nowMs + 2 * kHour;
        while (g_world.nowMs < nightEnd) {
            if (WindowUp() && !properlyClosed_ && crashedAt_ < 0) {
                if (Chance(kRates.crash)) {
                    Crash(0);
                } else if (Chance(kRates.lingeringCrash)) {
                    Crash(Between(kSecond, 30 * kSecond));
                } else if (Chance(kRates.properClose)) {
                    ProperClose();
                }
            }
            MaybeBusySpell();
            CheckCrashRestartInTime();
            if (!Tick()) {
                if (failed_) return;
                StartProgram(Mode::CrashWatch);  // a new log-on starts the crash watch again
            }
        }
    }

    void Crash(int64_t lingerMs) {
        Trace("world: the server crashes" + (lingerMs ? ", its program ends " + std::to_string(lingerMs) + " ms later"
                                                      : std::string()));
        StopServer(lingerMs);
        crashedAt_ = g_world.nowMs;
    }

    // At some moment of the coming second the mark, then the window a few ms
    // later; or the window first, and the mark a moment later as the program
    // ends. Someone starts the server again later.
    void ProperClose() {
        const int64_t firstAt = g_world.nowMs + Between(0, 999);
        properlyClosed_ = true;
        auto mark = [this] { SetKey("FAXSERVERMAIN/VALIDCLOSEDOWN", "1"); };
        if (Chance(kRates.markAfterWindow)) {
            const int64_t markAt = firstAt + Between(0, 3 * kSecond);
            const int64_t endsAt = markAt + Between(0, 5);
            At(firstAt, "its window goes",
               [this, endsAt] { StopServer(std::max<int64_t>(0, endsAt - g_world.nowMs)); });
            At(markAt, "the server marks its proper close-down as its program ends", mark);
        } else {
            At(firstAt, "the server marks its proper close-down", mark);
            At(firstAt + Between(0, 30), "its window goes", [this] { StopServer(Linger()); });
        }
        ScheduleRestartByHand();
    }

    void ScheduleRestartByHand() {
        At(g_world.nowMs + Between(60 * kSecond, 900 * kSecond), "someone starts the server", [this] {
            if (!ProgramUp()) StartServer(Between(300, 20 * kSecond), 0);
        });
    }

    // A crash must be restarted once it can be: a crash watch runs, the file
    // readable, the program gone, the program not held, no log-off under way.
    void CheckCrashRestartInTime() {
        if (crashedAt_ < 0 || !running_ || program_ != Mode::CrashWatch) {
            restartableSince_ = -1;
            return;
        }
        // A mark that could not be written holds the launch back until the check after the warm-up.
        // A crash whose file holds the proper close-down mark (an older program's, written as it
        // ended after this server had started) looks like a proper close-down to any program.
        const auto mark = g_world.data.find("FAXSERVERMAIN/VALIDCLOSEDOWN");
        const bool markedProper = mark != g_world.data.end() && mark->second == "1";
        const bool restartable = !ProgramUp() && FileReadable() && g_world.nowMs >= programHeldUntil_ &&
                                 !sessionQueried_ && FaultsSoFar() == faultsBefore_ && !markedProper;
        if (!restartable) {
            restartableSince_ = -1;
            return;
        }
        if (restartableSince_ < 0) {
            restartableSince_ = g_world.nowMs;
            crashRestartBound_ = kCrashRestartBound;
        }
        if (g_world.nowMs - restartableSince_ > crashRestartBound_)
            Fail("crash restarts", "a crash still not restarted " +
                                       std::to_string((g_world.nowMs - restartableSince_) / kSecond) +
                                       " s after it could be");
    }

    // ---- the backup's night: the close, the keys one at a time, the holds,
    // the wait with its reboots, sleeps, kills and slow programs, the restart
    void BackupNight() {
        // The backup closes the server at the same time every day, or on one weekday, for the same period:
        // in the evening, often past midnight with the period, or in the small hours, where the clocks
        // change (on a Sunday).
        if (night_ == 1) {
            weekly_ = Chance(kRates.weekly);
            closeWeekday_ = clockChangeSeed_ ? 0 : static_cast<int>(Between(0, 6));
            closeMinute_ = clockChangeSeed_ ? Between(0, 2 * 60 + 59) : Between(21 * 60, 23 * 60 + 59);
            periodMinutes_ = Between(1, 150);
            if (clockChangeSeed_ && Chance(0.5)) {
                // Often the restart itself falls in the hour the clocks repeat or skip.
                const int64_t dueMinute = Between(2 * 60, 2 * 60 + 59);
                periodMinutes_ = Between(1, std::min<int64_t>(150, dueMinute));
                closeMinute_ = dueMinute - periodMinutes_;
            }
            const int64_t setUp = Between(0, 2);  // what the log-on starts: crash watch, auto start, both
            logOnCrashWatch_ = setUp != 1;
            logOnAutoStart_ = setUp != 0;
        }
        CloseDown();
        StartProgram(Mode::BackupMonitor);
        const int64_t closedAt = g_world.nowMs;
        while (!failed_) {
            BetweenTicks();
            if (failed_) return;
            NoteWindow();
            CheckOwedRestartInTime();
            CheckCrashRestartInTime();
            CheckProgramWithoutWindowSaid();
            if (failed_) return;
            if (NightOver()) break;
            if (g_world.nowMs - closedAt > kDay) {
                Fail("due restarts", "the night never ended: a day after the close-down " +
                                         std::string(owed_ ? "the restart is still owed" : "the server is not back"));
                return;
            }
            MaybeBusySpell();
            if (!running_) {
                Idle();
                continue;
            }
            if (!Tick()) {
                if (failed_) return;
                if (sessionEnded_) {
                    MachineRestarts();
                    if (!failed_) LogOn();
                } else if (logOnCrashWatch_) {
                    StartProgram(Mode::CrashWatch);
                }
            }
        }
        // The day moves on to the next night's close-down; the server runs meanwhile.
        EndMissing();
        if (restartKeysToKeep_ && !failed_) CheckRestartMadeInFile("once the night is over");
        restartKeysToKeep_ = false;
        due_.clear();
        fileHolds_ = 0;
        fileEmptyUntil_ = 0;
        UpdateFileState();
        programHeldUntil_ = 0;
        rebootPending_ = rebootDue_ = sleepDue_ = killDue_ = noDue_ = false;
        logOnNotBefore_ = 0;
    }

    // A second in which no program of ours runs, until the log-on or the next close-down.
    void Idle() {
        g_world.nowMs += kSecond;
        FireDue();
        NoteWindow();
        CheckRecord();
    }

    // The log-on after a restart of the machine starts what the operator set
    // up; with both, the auto start runs first, the crash watch's role taken.
    void LogOn() {
        const bool other = Chance(kRates.otherUser);
        userSid_ = other ? kOtherUserSid : kUserSid;
        sessionId_ = other ? 2 : 1;
        if (other) Trace("world: another user logs on");
        StartProgram(logOnAutoStart_ ? Mode::AutoStart : Mode::CrashWatch);
        g_world.crashWatchRoleTaken = logOnAutoStart_ && logOnCrashWatch_;
    }

    // The server writes its close-down keys at the close time on the local
    // clock (at the change of the clocks, should that skip it), closes, and
    // starts the backup monitor.
    void CloseDown() {
        const int64_t localNow = LocalMs();
        const LocalTime now = LocalTimeAt(localNow);
        const int64_t msOfDay = (now.hour * 3600 + now.minute * 60 + now.second) * kSecond + FloorMod(localNow, kSecond);
        int64_t target = localNow - msOfDay + closeMinute_ * kMinute + Between(0, 59 * kSecond);
        while (target < localNow + kHour || (weekly_ && LocalTimeAt(target).dayOfWeek != closeWeekday_)) target += kDay;
        g_world.nowMs += std::max<int64_t>(0, target - localNow - 4 * kHour);
        while (LocalMs() < target) g_world.nowMs += std::min(target - LocalMs(), kMinute);

        const int64_t closeLocal = LocalMs();
        const int64_t closeAbsolute = SimulatedAbsoluteMs();
        const LocalTime close = LocalTimeAt(closeLocal);
        const int64_t closeMinuteLocal = closeLocal - close.second * kSecond - FloorMod(closeLocal, kSecond);
        dueLocal_ = closeMinuteLocal + periodMinutes_ * kMinute;
        // Due at the first moment the local clock reads the restart time or
        // later: a repeated time's first pass, a skipped time's jump. The two
        // clocks differ by whole hours, so their minutes begin together.
        dueAbsolute_ = closeAbsolute - (closeLocal - closeMinuteLocal);
        while (LocalMsAtAbsolute(dueAbsolute_) < dueLocal_) dueAbsolute_ += kMinute;
        expectedRecord_ = MomentText(LocalTimeAt(dueLocal_));
        expectedRecordUtc_ = MomentText(LocalTimeAt(dueAbsolute_ - g_world.utcOffsetMs));
        const std::string day = kDayNames[close.dayOfWeek];
        const std::string time = ClockText(close.hour * 60 + close.minute);
        const std::string period = ClockText(periodMinutes_);
        Trace("world: the server writes its close-down keys " + day + " " + time + " " + period + ", due " +
              expectedRecord_);
        // The keys one call at a time, a few ms apart, then the mark and the close.
        const bool longLinger = Chance(kRates.longLinger);
        const int64_t waitMs = std::max<int64_t>(dueAbsolute_ - closeAbsolute, 0);
        int64_t t = g_world.nowMs;
        At(t += Between(0, 5), "LASTCLOSE", [this, day] { SetKey("AUTOCLOSE/LASTCLOSE", day); });
        At(t += Between(0, 5), "LASTCLOSETIME", [this, time] { SetKey("AUTOCLOSE/LASTCLOSETIME", time); });
        At(t += Between(0, 5), "RESTARTPERIOD", [this, period] { SetKey("AUTOCLOSE/RESTARTPERIOD", period); });
        At(t += Between(0, 5), "the mark and the close", [this, longLinger, waitMs] {
            SetKey("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
            properlyClosed_ = true;
            // A program that will not finish its exit outlives the restart time, by up to an hour and a half.
            StopServer(longLinger ? std::max(kSecond, waitMs + Between(-10 * kMinute, 90 * kMinute))
                                  : Between(0, 20 * kSecond));
            ClosingServerRewrites();
        });
        while (g_world.nowMs < t) {
            g_world.nowMs += 1;
            FireDue();
        }
        FireDue();
        owed_ = true;
        cancelledRecord_.clear();
        durable_ = dueReached_ = awaitingDueWindow_ = handStartComing_ = false;
        owedRestartableSince_ = silentSince_ = -1;
        if (!staleRecord_.empty() && ValueOf("AUTOCLOSE/RESTARTDUE") == staleRecord_ &&
            ValueOf("AUTOCLOSE/RESTARTDUEHWND") == staleRecordHwnd_ && ValueOf("SERVER/HWND") == staleRecordHwnd_) {
            Trace("world: a record left behind names the server's window number again");
            ++met_.staleRecords;
        }

        // The backup: holds of the data file and perhaps of the program, some past the restart time.
        const int64_t dueAt = g_world.nowMs + waitMs;
        const int64_t holdsEnd = Chance(kRates.holdPastRestart)
                                     ? dueAt + Between(kSecond, 600 * kSecond)
                                     : g_world.nowMs + Between(kSecond, waitMs / 2 + kSecond);
        int64_t from = g_world.nowMs + Between(0, 30 * kSecond);
        if (Chance(kRates.longFirstHold)) {
            const int64_t until = g_world.nowMs + Between(10 * kMinute, 90 * kMinute);
            At(g_world.nowMs, "the backup copies the data file", [this] { HoldFile(); });
            At(until, "the backup has copied the data file", [this] { LetFileGo(); });
            from = until + Between(0, 30 * kSecond);
        }
        for (; from < holdsEnd; from += Between(5 * kSecond, 300 * kSecond)) {
            const int64_t until = std::min(holdsEnd, from + Between(kSecond, 120 * kSecond));
            At(from, "the backup holds the data file", [this] { HoldFile(); });
            At(until, "the backup lets the data file go", [this] { LetFileGo(); });
        }
        programHeldUntil_ = Chance(kRates.backupHoldsProgram) ? holdsEnd : 0;

        // What else the night brings, at some moment of the wait.
        auto during = [this, waitMs] { return g_world.nowMs + Between(0, waitMs + 10 * kMinute); };
        if (Chance(kRates.reboot)) At(during(), "Windows is to restart", [this] { rebootDue_ = true; });
        if (Chance(kRates.sleep)) At(during(), "the machine is to sleep", [this] { sleepDue_ = true; });
        if (Chance(kRates.kill)) At(during(), "the backup monitor is to be ended by force", [this] { killDue_ = true; });
        if (Chance(kRates.operatorSaysNo)) At(during(), "an operator is to close the backup monitor", [this] { noDue_ = true; });
        if (Chance(kRates.handStart)) At(during(), "someone is to start the server", [this] { StartServerByHand(); });
        if (Chance(kRates.rebootAtStart))
            At(g_world.nowMs + Between(500, 1500), "Windows is to restart as the backup monitor starts",
               [this] { rebootDue_ = true; });
        KeepBackAcrossChange();
    }

    // The closing server writes its file anew as its program ends, from the
    // copy it holds: its close keys gone a moment first, then its copy in
    // place of whatever was written meanwhile.
    void ClosingServerRewrites() {
        const int64_t endsAt = g_world.programEndsAt;
        if (!faults_.serverCopy || endsAt - g_world.nowMs < 2 * kSecond) return;
        auto copy = g_world.data;
        const int run = serverStarts_;
        const int64_t from = endsAt - Between(kSecond, std::min<int64_t>(10 * kSecond, endsAt - g_world.nowMs - kSecond));
        At(from, "the closing server empties its close keys to write its file anew", [this, run] {
            if (run != serverStarts_ || missing_) return;
            g_world.data.erase("AUTOCLOSE/LASTCLOSETIME");
            g_world.data.erase("AUTOCLOSE/RESTARTPERIOD");
            ++serverWrites_;
        });
        const int64_t restoredAt = endsAt - Between(1, 5);
        At(restoredAt, "the closing server writes its file from its own copy", [this, run, copy] {
            if (run != serverStarts_ || missing_) return;
            std::map<std::string, std::string> kept = copy;
            const bool ours = g_world.data.count("AUTOCLOSE/RESTARTDUE") != 0 || g_world.data.count("AUTOCLOSE/RESTARTDUEHWND") != 0;
            for (const auto& key : g_world.data)
                if (key.first.rfind("AUTOCLOSE/", 0) != 0 || key.first == "AUTOCLOSE/LASTCLOSETIME") kept[key.first] = key.second;
            for (const char* key : {"AUTOCLOSE/LASTCLOSETIME", "AUTOCLOSE/RESTARTPERIOD"}) {
                const auto found = copy.find(key);
                if (found != copy.end()) kept[key] = found->second;
            }
            g_world.data = kept;
            ++serverWrites_;
            if (ours) LoseWrite("the record ", kServerCopy);
        });
    }

    // A restart due in the hour the clocks repeat, in its first pass, may be
    // kept back past the change: by the backup's hold of the data file, or by
    // a reboot that lasts until after it. It is due all the same.
    void KeepBackAcrossChange() {
        changeAfterDue_ = -1;
        for (const auto& step : g_world.zoneSteps)
            if (step.second < 0 && step.first > dueAbsolute_ && step.first <= dueAbsolute_ - step.second)
                changeAfterDue_ = step.first;
        if (changeAfterDue_ < 0 || !Chance(kRates.acrossChange)) return;
        const int64_t toTickCount = g_world.nowMs - SimulatedAbsoluteMs();
        const int64_t from =
            std::max(g_world.nowMs + 5 * kSecond, dueAbsolute_ + toTickCount - Between(0, 10 * kMinute));
        const int64_t until = changeAfterDue_ + toTickCount + Between(kMinute, 40 * kMinute);
        if (Chance(0.5)) {
            At(from, "the backup holds the data file across the change of the clocks", [this] { HoldFile(); });
            At(until, "the backup lets the data file go", [this] { LetFileGo(); });
        } else {
            At(from, "Windows is to restart, and to take until after the change of the clocks", [this, until] {
                rebootDue_ = true;
                logOnNotBefore_ = until;
            });
        }
    }

    // What happens to the machine between two ticks of the program.
    void BetweenTicks() {
        if (rebootDue_ && running_ && !sessionQueried_) {
            rebootDue_ = false;
            rebootPending_ = false;
            // Windows ends the session a few seconds after it asks; a server still up goes with it.
            if (!WindowUp()) EndSession(true, Between(0, 10 * kSecond));
        }
        if (sleepDue_) {
            sleepDue_ = false;
            Sleep(Between(10 * kMinute, 9 * kHour));
        }
        if (killDue_) {
            killDue_ = false;
            if (running_ && program_ == Mode::BackupMonitor) Kill();
        }
        if (noDue_) {
            noDue_ = false;
            if (running_ && program_ == Mode::BackupMonitor && !sessionQueried_) OperatorSaysNo();
        }
        // With nothing of ours running Windows asks no one whether the session may end.
        if (rebootDue_ && !running_) {
            rebootDue_ = false;
            rebootPending_ = false;
            if (!WindowUp()) {
                MachineRestarts();
                if (!failed_) LogOn();
            }
        }
        // A restart no program of ours knows is lost, and so is one, or a
        // server down, with none of ours running or to come (no crash watch set
        // up): someone starts the server in the morning.
        const bool unknown = owed_ && (!durable_ || !RecordIsThisUsers()) && !(running_ && program_ == Mode::BackupMonitor);
        const bool noneToCome = !running_ && !logOnCrashWatch_ && (owed_ || crashedAt_ >= 0);
        if ((unknown || noneToCome) && !handStartComing_) {
            handStartComing_ = true;
            Trace(unknown ? "world: the restart is known to no program of ours"
                          : "world: no program of ours runs to bring the server back");
            At(g_world.nowMs + Between(10 * kMinute, 60 * kMinute), "someone starts the server", [this] {
                StartServerByHand();
            });
        }
    }

    // The machine restarts after the session ended: processes go, a pause, then
    // the log-on. A server still starting goes too: one that had not marked a
    // close-down is a crash for the crash watch.
    void MachineRestarts() {
        Trace("world: the machine restarts");
        if (ProgramUp()) {
            StopServer(0);
            readySinceForWindow_ = -1;
            if (ValueOf("FAXSERVERMAIN/VALIDCLOSEDOWN") == "0") crashedAt_ = g_world.nowMs;
        }
        g_world.windowsEndsSessionAt = kNever;
        serverRuns_ = 0;  // window numbers start over: the first server of each boot gets the same
        machineUpAt_ = std::max(g_world.nowMs + Between(kMinute, 20 * kMinute), logOnNotBefore_);
        AdvanceTo(machineUpAt_);
        logOnNotBefore_ = 0;
    }

    // The program is ended by force: no handler runs. A crash watch, if set
    // up, starts later.
    void Kill() {
        Trace("world: the backup monitor is ended by force");
        restartInRun_ = false;
        NoteRecordLeftBehind();
        SettleFaultCounts();
        ended_ = true;
        running_ = false;
        g_world.serverStartRoleTaken = false;
        AdvanceTo(g_world.nowMs + Between(kSecond, 30 * kMinute));
        if (!failed_ && logOnCrashWatch_) StartProgram(Mode::CrashWatch);
    }

    // The machine sleeps: no tick runs and the tick count stands, while both
    // clocks move on (a change of the clocks met meanwhile shows at the wake).
    void Sleep(int64_t lengthMs) {
        Trace("world: the machine sleeps " + std::to_string(lengthMs / kMinute) + " minutes");
        g_world.clockOffsetMs += lengthMs;
        sleptMs_ += lengthMs;
        NoteDueMoment();
    }

    // The due moment on the absolute clock, once reached, stays reached: the
    // clocks put back make no restart less due.
    void NoteDueMoment() {
        if (!owed_ || dueReached_ || SimulatedAbsoluteMs() < dueAbsolute_) return;
        dueReached_ = true;
        dueAt_ = g_world.nowMs;
    }

    // The server's window after the close settles what was owed, and ends the
    // wait of a restart made by us.
    void NoteWindow() {
        if (!WindowUp()) {
            if (!ProgramUp()) programSaidInSpell_ = false;
            return;
        }
        programSaidInSpell_ = false;
        handStartComing_ = false;
        cancelledRecord_.clear();  // the server's window settles what the no left standing
        if (outageFrom_ >= 0) {
            longestOutage_ = std::max(longestOutage_, g_world.nowMs - outageFrom_);
            outageFrom_ = -1;
        }
        if (awaitingDueWindow_) {
            longestDueToWindow_ = std::max(longestDueToWindow_, g_world.nowMs - dueAt_);
            if (readySinceForWindow_ >= 0)
                longestReadyToWindow_ = std::max(longestReadyToWindow_, g_world.nowMs - readySinceForWindow_);
            awaitingDueWindow_ = false;
        }
        if (owed_ && kind_ == Mode::BackupMonitor) {
            Trace("world: the server's window settles the owed restart");
            owed_ = false;
        }
    }

    // The backup monitor has read the keys twice in a row: from then on it knows
    // the restart it owes, and so must the data file.
    // The backup monitor knows the restart it owes once a whole read shows
    // its record; it must write it once two whole reads agree with the old
    // server's program gone, and write it again until a read shows it.
    void NoteReads() {
        if (!running_ || program_ != Mode::BackupMonitor || readsThisTick_ == 0) return;
        const bool whole = lastReadState_ == DataFileState::Readable && !lastReadTorn_;
        readableReadsInARow_ = whole ? readableReadsInARow_ + 1 : 0;
        if (owed_ && !durable_ && whole && lastReadShowsRecord_) {
            durable_ = true;
            Trace("world: the owed restart is known: a read shows its record");
        }
        const bool couldWrite = owed_ && !durable_ && readableReadsInARow_ >= 2 && !programSeenInTick_ &&
                                !ProgramUp() && FaultsSoFar() == faultsBefore_ && !missing_ && launchAttempts_ == 0;
        recordChances_ = couldWrite ? recordChances_ + 1 : 0;
        if (recordChances_ > 4)
            Fail("the record", "the owed restart of " + expectedRecord_ + " is not recorded " +
                                   std::to_string(recordChances_) + " ticks after it could be");
    }

    // The record in the data file: while the restart is owed and known it names
    // its moment on both clocks and the server's handle; no record counts once
    // nothing is owed. One left behind by a removal that did not take is
    // settled by the restart made, whatever handle it names. A server started
    // since whose number came round again after a reboot has one name its
    // handle: the program tells it from a live one by its moment, which must
    // then not stand for tonight's restart.
    void CheckRecord() {
        if (kind_ != Mode::BackupMonitor || missing_) return;
        const std::string record = ValueOf("AUTOCLOSE/RESTARTDUE");
        const std::string recordHwnd = ValueOf("AUTOCLOSE/RESTARTDUEHWND");
        const bool leftBehind = record == staleRecord_ && recordHwnd == staleRecordHwnd_;
        if (!record.empty() && !leftBehind && record == numberCameRound_) {
            if (owed_ && durable_)
                Fail("the record", "the owed restart of " + expectedRecord_ + " is not recorded: the record of " +
                                       record + ", settled by a server started since under the same window "
                                       "number, stands in its place");
            return;
        }
        const bool counts =
            !record.empty() && !recordHwnd.empty() && recordHwnd == ValueOf("SERVER/HWND") && !leftBehind;
        // Another writer's older copy may take the record away at any moment;
        // the backup monitor writes it again on its next agreed reads.
        if (counts || !owed_ || !durable_) recordMissingSince_ = -1;
        else if (recordMissingSince_ < 0) recordMissingSince_ = g_world.nowMs;
        if (owed_ && durable_ && !counts && g_world.nowMs - recordMissingSince_ > kRecordLostGraceMs) {
            Fail("the record", "the owed restart of " + expectedRecord_ + " has no record that counts");
        } else if (counts && !owed_ && !restartInRun_) {
            Fail("the record", "a record of " + record + " counts with nothing owed");
        } else if (counts && owed_ && record != expectedRecord_) {
            Fail("the record", "the record names " + record + ", the restart is due " + expectedRecord_);
        } else if (counts && owed_ && ValueOf("AUTOCLOSE/RESTARTDUEUTC") != expectedRecordUtc_) {
            Fail("the record", "the record names " + ValueOf("AUTOCLOSE/RESTARTDUEUTC") +
                                   " UTC, the restart is first due " + expectedRecordUtc_ + " UTC");
        }
    }

    // The owed restart is in the file for any program of ours to find: recorded,
    // and the server not started since its proper close-down (a start marks
    // the close-down undone, and its end is a crash).
    bool Recorded() const {
        return owed_ && durable_ && ValueOf("FAXSERVERMAIN/VALIDCLOSEDOWN") == "1";
    }

    // How long a program that can make the owed restart has waited as a
    // backup monitor waits: the backup monitor from its start, the auto start
    // from when it said it resumes the restart.
    int64_t WaitedAsBackupMonitor() const {
        if (!running_) return -1;
        if (program_ == Mode::BackupMonitor) return g_world.nowMs - programStartedAt_;
        if (program_ == Mode::AutoStart && resumedAt_ >= 0) return g_world.nowMs - resumedAt_;
        return -1;
    }

    // An owed restart must be made once it can be: due, a program of ours runs
    // that knows of it (a backup monitor, or a crash watch or an auto start
    // with its record to find), the file readable, nothing of the server there,
    // the program not held, no log-off under way, and for the crash watch,
    // a backup monitor that can be started.
    void CheckOwedRestartInTime() {
        const bool knows = running_ && (program_ == Mode::BackupMonitor || (Recorded() && (program_ != Mode::CrashWatch || RecordIsThisUsers())));
        const bool canStartOurs = program_ != Mode::CrashWatch || g_world.nowMs >= ourStartsFailUntil_;
        const bool canBeMade = owed_ && dueReached_ && knows && canStartOurs && FileReadable() && !ProgramUp() &&
                               g_world.nowMs >= programHeldUntil_ && !sessionQueried_;
        if (!canBeMade) {
            owedRestartableSince_ = -1;
            return;
        }
        if (owedRestartableSince_ < 0) {
            owedRestartableSince_ = g_world.nowMs;
            owedRestartBound_ = WaitedAsBackupMonitor() >= kDueRestartBound ? kDueRestartBound : kOwedRestartBound;
        }
        if (g_world.nowMs - owedRestartableSince_ > owedRestartBound_)
            Fail("due restarts", "the restart due " + expectedRecord_ + " had not come " +
                                     std::to_string((g_world.nowMs - owedRestartableSince_) / kSecond) +
                                     " s after it could (" + kModeNames[static_cast<int>(program_)] + ")");
    }

    // A backup monitor, or an auto start making the owed restart, that waits
    // past the restart time for the server's program to end says so.
    void CheckProgramWithoutWindowSaid() {
        const bool waiting = owed_ && !restartInRun_ && dueReached_ && WaitedAsBackupMonitor() >= kDueRestartBound && ProgramUp() &&
                             !WindowUp() && FileReadable() && !sessionQueried_ && !programSaidInSpell_;
        if (!waiting) {
            silentSince_ = -1;
            return;
        }
        if (silentSince_ < 0) silentSince_ = g_world.nowMs;
        if (g_world.nowMs - silentSince_ > kDueRestartBound)
            Fail("the restart log", "the backup monitor waits for the server's program without saying so");
    }

    // The night is over once the server runs, nothing is owed, and no program
    // of ours that waits as a backup monitor is left to end with its record.
    // An auto start that found nothing owed watches the server beside it until
    // the next close-down, as the crash watch does.
    bool NightOver() const {
        return !owed_ && WaitedAsBackupMonitor() < 0 && WindowUp() && crashedAt_ < 0 && !sessionQueried_;
    }

    // ---- the auto start's night: a server to start, slow, held, or already there
    void AutoStartNight() {
        if (ProgramUp()) StopServer(Chance(0.5) ? 0 : Between(kSecond, 30 * kSecond));
        programHeldUntil_ = Chance(0.3) ? g_world.nowMs + Between(kSecond, 60 * kSecond) : 0;
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", "NONE");
        StartProgram(Mode::AutoStart);
        const int64_t nightEnd = g_world.nowMs + 1800 * kSecond;
        while (g_world.nowMs < nightEnd && !ended_) {
            MaybeBusySpell();
            if (!Tick()) break;
        }
        if (failed_) return;
        if (!ended_ && !sessionQueried_) Fail("the auto start", "the program never ended");
        EndMissing();
        due_.clear();
        fileHolds_ = 0;
        fileEmptyUntil_ = 0;
        UpdateFileState();
        programHeldUntil_ = 0;
        g_world.nowMs += Between(60 * kSecond, 3600 * kSecond);
    }

    // ---- failures and their story
    bool Fail(const std::string& invariant, const std::string& detail) {
        if (!failed_) failure_ = Failure{invariant, detail};
        failed_ = true;
        Trace("BROKEN: " + invariant + ": " + detail);
        return false;
    }
    void Trace(const std::string& what) {
        const LocalTime t = SimulatedLocalTime();
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%11.3f s  %04d/%02d/%02d %02d:%02d:%02d  ",
                      static_cast<double>(g_world.nowMs) / 1000, t.year, t.month, t.day, t.hour, t.minute, t.second);
        trace_.push_back(stamp + what);
        if (trace_.size() > (std::getenv("SIM_TRACE") != nullptr ? 4000u : 60u)) trace_.pop_front();
    }
    void Report() const {
        std::printf("FAILED seed %" PRIu64 " (%s), night %d, at %.3f s: %s: %s\n", seed_,
                    kModeNames[static_cast<int>(kind_)], night_, static_cast<double>(g_world.nowMs) / 1000,
                    failure_.invariant.c_str(), failure_.detail.c_str());
        if (kind_ == Mode::BackupMonitor) {
            const std::string days = weekly_ ? std::string("weekly on ") + kDayNames[closeWeekday_] : "daily";
            const char* logOn = !logOnAutoStart_ ? "the crash watch" : logOnCrashWatch_ ? "both" : "the auto start";
            std::printf("  close-downs %s at %s for %s; the log-on starts %s\n", days.c_str(),
                        ClockText(closeMinute_).c_str(), ClockText(periodMinutes_).c_str(), logOn);
        }
        std::printf("  replay: simulation --seed %" PRIu64 "\n  the last steps:\n", seed_);
        for (const std::string& line : trace_) std::printf("    %s\n", line.c_str());
    }

    uint64_t seed_;
    Mode kind_;  // the nights this seed runs
    int nights_;
    std::mt19937_64 rng_;
    int night_ = 0;
    std::multimap<int64_t, std::pair<std::string, std::function<void()>>> due_;
    std::deque<std::string> trace_;
    bool failed_ = false;
    Failure failure_;
    int64_t sleptMs_ = 0;

    // The program of ours that runs, if one does.
    Mode program_ = Mode::CrashWatch;
    bool running_ = false;
    int64_t programStartedAt_ = 0;
    bool switchToBackup_ = false;

    // The server and the file.
    bool properlyClosed_ = false;
    int serverRuns_ = 0;             // windows since the machine started
    int serverStarts_ = 0;           // starts of the server, its windows come or not
    int64_t crashedAt_ = -1;
    int64_t restartableSince_ = -1;
    int64_t crashRestartBound_ = kCrashRestartBound;  // and one cadence more for each torn read meanwhile
    int64_t outageFrom_ = -1;  // the crash whose restart's window has not come yet
    int64_t longestOutage_ = 0;
    int64_t busyUntil_ = 0;
    int fileHolds_ = 0;
    int64_t fileEmptyUntil_ = 0;
    int64_t fileUnreadableSince_ = 0;
    int64_t programHeldUntil_ = 0;
    DataFileState lastReadState_ = DataFileState::Readable;
    int64_t lastReadMs_ = 0;
    int readsThisTick_ = 0;

    // The backup's schedule and the night's owed restart.
    bool clockChangeSeed_ = false;  // the seed's nights meet a change of the clocks
    bool weekly_ = false;
    int closeWeekday_ = 0;
    int64_t closeMinute_ = 0, periodMinutes_ = 0;
    int64_t dueLocal_ = 0;           // on the local clock
    int64_t dueAbsolute_ = 0;        // its first moment on the absolute clock
    std::string expectedRecord_, expectedRecordUtc_;
    bool owed_ = false;              // neither made nor settled yet
    bool durable_ = false;           // a backup monitor has known it long enough to record it
    int64_t recordMissingSince_ = -1;  // since when the owed record has not counted (lost to another writer)
    bool dueReached_ = false;
    // When it came due, or the machine woke to find it due; and from then, or
    // from when the restart could be made (-1: its server did not live to show
    // its window), to the window of the restart.
    int64_t dueAt_ = 0;
    bool awaitingDueWindow_ = false;
    int64_t readySinceForWindow_ = 0;
    int64_t longestDueToWindow_ = 0, longestReadyToWindow_ = 0;
    int readableReadsInARow_ = 0;
    int64_t owedRestartableSince_ = -1;
    int64_t owedRestartBound_ = kOwedRestartBound;
    int64_t silentSince_ = -1;
    bool programSaidInSpell_ = false;
    bool handStartComing_ = false;   // someone is to start the server: nothing of ours will
    bool rebootPending_ = false, rebootDue_ = false, sleepDue_ = false, killDue_ = false, noDue_ = false;
    int64_t logOnNotBefore_ = 0;     // a reboot that lasts past the change of the clocks
    int64_t machineUpAt_ = 0;        // the log-on after a restart of the machine
    int64_t changeAfterDue_ = -1;    // the clocks go back within the hour after the due moment (absolute)
    bool removalFails_ = false;  // the removals of write number removalDrawnFor_ do not take
    std::string staleRecord_, staleRecordHwnd_;  // left behind by a removal that did not take
    std::string cancelledRecord_;    // the record an operator's no tonight was to remove
    bool cancelUndone_ = false;      // and it stands again, refused with a line or undone by a fault
    std::string numberCameRound_;    // a record naming a server started since, its number repeated

    // What the log-on starts after a restart of the machine, and what an auto
    // start or a crash watch resuming the owed restart met.
    bool logOnCrashWatch_ = true, logOnAutoStart_ = false;
    int64_t resumedAt_ = -1;         // when the auto start said it resumes the owed restart
    int64_t ourStartsFailUntil_ = 0;  // a spell in which a backup monitor cannot be started
    bool resumeFailedThisTick_ = false, resumeFailureSaid_ = false;
    bool tornWithoutRecord_ = false;  // since the spell was said, a torn read showed no restart owed
    bool saidClosingWithWindows_ = false;  // the program wrote its line for the session's end
    struct SessionAnswer {
        bool pending = false;
        int64_t at = 0;  // not before this moment
        bool ends = false;
    } sessionAnswer_;
    Met met_;

    bool started_ = false, startedByOperator_ = false, sessionQueried_ = false, sessionEnded_ = false;
    bool ended_ = false, operatorSaidNo_ = false;

    // The file's faults and what they did.
    FileFaults faults_;
    FaultTable table_;
    int backupHolds_ = 0;
    int writeKind_ = kChangedFile;
    std::map<std::string, std::string> dataBeforeWrite_;
    int removalDrawnFor_ = -1;
    std::map<std::string, std::vector<int>> openFaults_, landedFaults_;  // by the set of keys written
    std::map<std::string, std::string> serverCopy_;  // what the server read at its start
    std::vector<std::string> writesSinceServerCopy_, writesWhileMissing_;
    bool missing_ = false;
    std::map<std::string, std::string> missingSaved_;  // the copy that comes back
    int64_t noTornReadUntil_ = 0;
    bool lastReadTorn_ = false, lastReadShowsRecord_ = false;
    int faultsBefore_ = 0;
    int serverWrites_ = 0;  // the world's own writes of the file (the server's, the missing copy's return)
    bool programSeenInTick_ = false;
    int launchAttempts_ = 0;  // by this run of the program, failed ones too
    int recordChances_ = 0;   // ticks in a row that could have written the record
    std::string lastStartWritten_, lastStartDateWritten_;  // by the program that runs
    std::string keptLastStart_, keptLastStartDate_;        // by the one that ended with its restart made
    bool restartKeysToKeep_ = false;
    // The restart made by the program that runs: its record stands until it
    // has seen the server's window and written what it made.
    bool restartInRun_ = false;
    // Who logs on: the user whose server this is, or another.
    std::string userSid_ = kUserSid;
    uint32_t sessionId_ = 1;

    // The messages the program answers.
    bool inTick_ = false;
    int64_t lastAnswerMs_ = 0;
    int64_t pausedSeen_ = 0;
    int64_t queryArrivedAt_ = -1;
    bool queryEnds_ = false;
    int64_t longestQueryWait_ = 0;
};


// A seed names its run: the run mode by its remainder, and the nights of a run.
const int kNightsPerRun = 73;  // five seeds a mode make a year
Mode ModeOf(uint64_t seed) { return static_cast<Mode>(seed % 3); }

// The simulated calendar is the C library's, day by day across the years the seeds use.
bool CalendarAgrees() {
    ResetWorld(static_cast<int>(RunMode::BackupMonitor));
    g_world.start = {1970, 1, 1, 0, 0, 0, 4};
    for (int64_t days = DaysFromCivil(2020, 1, 1); days < DaysFromCivil(2040, 1, 1); ++days) {
        const std::time_t seconds = static_cast<std::time_t>(days * 86400 + 86399);
        std::tm expected;
        gmtime_r(&seconds, &expected);
        const LocalTime t = LocalTimeAt(days * kDay + 86399 * kSecond);
        if (t.year != expected.tm_year + 1900 || t.month != expected.tm_mon + 1 || t.day != expected.tm_mday ||
            t.dayOfWeek != expected.tm_wday || t.hour != 23 || t.minute != 59 || t.second != 59 ||
            DaysFromCivil(t.year, t.month, t.day) != days) {
            std::printf("the simulated calendar gives %04d/%02d/%02d (weekday %d) for day %" PRId64 "\n", t.year,
                        t.month, t.day, t.dayOfWeek, days);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t first = 1, count = 15;
    const bool fixedSeeds = argc == 1;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 == argc) {
            std::printf("simulation [--seeds N [--from S] | --seed S]\n");
            return 2;
        }
        if (std::strcmp(argv[i], "--seed") == 0) {
            first = std::strtoull(argv[i + 1], nullptr, 10);
            count = 1;
        } else if (std::strcmp(argv[i], "--seeds") == 0) {
            count = 3 * std::strtoull(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--from") == 0) {
            first = std::strtoull(argv[i + 1], nullptr, 10);
        } else {
            std::printf("simulation [--seeds N [--from S] | --seed S]\n");
            return 2;
        }
    }
    if (!CalendarAgrees()) return 1;
    int failures = 0;
    double nights = 0, simulatedSeconds = 0;
    int64_t longestOutage = 0, longestDueToWindow = 0, longestReadyToWindow = 0;
    Met met;
    FaultTable faults;
    int64_t longestQueryWait = 0;
    const auto began = std::chrono::steady_clock::now();
    for (uint64_t seed = first; seed < first + count; ++seed) {
        Simulation run(seed, ModeOf(seed), kNightsPerRun);
        if (!run.Run()) ++failures;
        nights += run.nightsRun();
        simulatedSeconds += static_cast<double>(run.simulatedMs()) / 1000;
        longestOutage = std::max(longestOutage, run.longestOutageMs());
        longestDueToWindow = std::max(longestDueToWindow, run.longestDueToWindowMs());
        longestReadyToWindow = std::max(longestReadyToWindow, run.longestReadyToWindowMs());
        met.Add(run.met());
        faults.Add(run.faults());
        longestQueryWait = std::max(longestQueryWait, run.longestQueryWaitMs());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%" PRIu64 " seeds, %.0f simulated nights (%.0f simulated days) in %.1f s, %.0f nights a second; "
                "longest outage, crash to server window: %.1f s; longest due moment to server window: %.1f s "
                "(%.1f s from when the restart could be made); %d failed\n",
                count, nights, simulatedSeconds / 86400, seconds, nights / seconds,
                static_cast<double>(longestOutage) / 1000, static_cast<double>(longestDueToWindow) / 1000,
                static_cast<double>(longestReadyToWindow) / 1000, failures);
    std::printf("met: %d restarts due in a repeated hour's first pass made after the change, %d owed restarts made "
                "by an auto start at log-on, %d records written as the session ended, %d records left behind met "
                "under their window number again, %d backup monitors the crash watch could not start, %d log-off queries "
                "inside a wait for the server\n",
                met.acrossChange, met.autoStartResumes, met.sessionEndRecords, met.staleRecords, met.resumeFailures,
                met.sessionEndsInWaits);
    std::printf("%d log-off queries inside a tick, the longest waited %" PRId64 " ms for its answer\n",
                met.sessionEndsInTicks, longestQueryWait);
    std::printf("the data file's faults and our writes:\n  %-30s %8s %8s %11s %15s\n", "fault", "refused", "lost",
                "made again", "held in the end");
    for (int k = 0; k < kFaultKinds; ++k)
        std::printf("  %-30s %8d %8d %11d %15d\n", kFaultNames[k], faults.kinds[k].refused, faults.kinds[k].lost,
                    faults.kinds[k].madeAgain, faults.kinds[k].held);
    // The fixed seeds must keep reaching the rarer turns, whatever the world's draws become (a record
    // left behind and met again is too rare to ask of fifteen seeds).
    if (fixedSeeds && (met.acrossChange == 0 || met.autoStartResumes == 0 || met.sessionEndRecords == 0 ||
                       met.resumeFailures == 0 || met.sessionEndsInWaits == 0 || met.sessionEndsInTicks == 0)) {
        std::printf("the fixed seeds no longer meet all of these: choose others\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
