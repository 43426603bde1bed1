// A deterministic simulation: the program's real decision code, through the
// tests' fake edge, against a simulated fax server, backup, session and operator,
// with faults drawn from a seed and the properties that must always hold checked
// at every step. A failing seed prints itself and the last steps; --seed replays it.
//
//   simulation                 the fixed seeds of every run mode
//   simulation --seeds N       N seeds of every run mode (from 1)
//   simulation --seed S        one seed (its run mode and nights follow from it)
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/restart_now.h"
#include "fake_edge.h"
#include "supervision/run_mode.h"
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
    double logOffQuery = 1.0 / 30000;    // Windows asks whether the session may end
    double logOffEnds = 0.3;             // of those, the share that end it
    double restartNow = 1.0 / 40000;     // the operator presses Restart now
    double slowWindow = 0.3;             // of starts, the share whose window comes late
    double launchDies = 0.05;            // of starts, the share that end without a window
    double backupHoldsProgram = 0.5;     // of nights, the share whose backup holds the program
    double holdPastRestart = 0.3;        // of holds, the share that last past the restart time
};
const Rates kRates;

const int64_t kSecond = 1000;
const int64_t kNever = INT64_MAX;

// How long after a crash that could be restarted the restart may come: the
// crash watch's cadence (15 ticks), its second look, and a tick of slack.
const int64_t kCrashRestartBound = 18 * kSecond;
// How long after a due restart could be made (its time, the holds over) it may come:
// the confirming read, a failed launch's five-tick retry, and slack.
const int64_t kDueRestartBound = 12 * kSecond;

enum class Mode { CrashWatch, BackupMonitor, AutoStart };
const char* const kModeNames[] = {"crash watch", "backup monitor", "auto start"};

struct Failure {
    std::string invariant;
    std::string detail;
};

class Simulation {
public:
    Simulation(uint64_t seed, Mode mode, int nights) : seed_(seed), mode_(mode), nights_(nights), rng_(seed) {}

    // Runs every night; false with the failure printed when an invariant broke.
    bool Run() {
        ResetWorld(RunModeOf());
        ConnectWorld();
        StartServer(0, 0);
        for (night_ = 1; night_ <= nights_; ++night_) {
            switch (mode_) {
            case Mode::CrashWatch: CrashWatchNight(); break;
            case Mode::BackupMonitor: BackupNight(); break;
            case Mode::AutoStart: AutoStartNight(); break;
            }
            if (failed_) break;
        }
        if (failed_) Report();
        return !failed_;
    }

    int64_t simulatedMs() const { return g_world.nowMs; }
    // The nights run whole: a failing night does not count.
    int nightsRun() const { return failed_ ? night_ - 1 : nights_; }
    int64_t longestOutageMs() const { return longestOutage_; }

private:
    // ---- randomness
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int64_t Between(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng_); }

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
    }
    // Each call of the edge takes a moment, in which the world may move on.
    void Step() {
        g_world.nowMs += Chance(kRates.slowCall) ? Between(0, 100) : Between(0, 2);
        FireDue();
    }

    // A proper close-down may begin just as the file is read: the mark and the
    // window then change before the program's next look.
    void ReadStep() {
        Step();
        if (mode_ != Mode::CrashWatch || !WindowUp() || properlyClosed_ || !Chance(kRates.closeAsRead)) return;
        Trace("world: the server closes down properly as its file is read");
        properlyClosed_ = true;
        At(g_world.nowMs, "the server marks its proper close-down", [] { g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1"); });
        At(g_world.nowMs, "its window goes", [this] { StopServer(Linger()); });
        ScheduleRestartByHand();
    }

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
        g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "0");
        properlyClosed_ = false;
        // A server that ends before its window is one more crash for the crash watch.
        if (diesAfter > 0 && mode_ == Mode::CrashWatch)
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

    // ---- the program's launches: every invariant about a launch is checked here
    bool OnLaunch(bool byOperator) {
        Trace("program: launch" + std::string(byOperator ? " (Restart now)" : ""));
        // A launch the shell cannot make starts nothing: only a start can break a rule.
        if (g_world.nowMs < programHeldUntil_) {
            Trace("world: the shell cannot open the held program");
            return false;
        }
        if (ProgramUp()) return Fail("never two servers", "a launch while the server's window or program is there");
        if (sessionQueried_) return Fail("the session's end", "a launch between a log-off's query and its end");
        if (!byOperator && mode_ == Mode::BackupMonitor) {
            if (g_world.dataFileState != DataFileState::Readable)
                return Fail("the backup", "a launch while the backup holds the data file");
            if (g_world.nowMs < restartDueAt_)
                return Fail("the restart time", "a launch " + std::to_string((restartDueAt_ - g_world.nowMs) / kSecond) +
                                                    " s before the restart time");
        }
        if (!byOperator && mode_ == Mode::CrashWatch && properlyClosed_)
            return Fail("crash restarts", "a crash restart after a proper close-down");
        started_ = true;
        if (crashedAt_ >= 0 && outageFrom_ < 0) outageFrom_ = crashedAt_;
        crashedAt_ = -1;
        restartableSince_ = -1;
        StartServer(Chance(kRates.slowWindow) ? Between(12 * kSecond, 40 * kSecond) : Between(300, 3000),
                    Chance(kRates.launchDies) ? Between(500, 5000) : 0);
        return true;
    }

    // ---- running the program a second at a time
    // One tick, then the checks that hold between ticks. False once the program has ended.
    bool Tick() {
        FireDue();
        if (failed_) return false;
        const size_t before = g_world.events.size();
        const int ran = RunTicks(1);
        ReadProgramEvents(before);
        ForgetFakeRecords();
        if (failed_) return false;
        if (outageFrom_ >= 0 && WindowUp()) {
            longestOutage_ = std::max(longestOutage_, g_world.nowMs - outageFrom_);
            outageFrom_ = -1;
        }
        if (ran == 0 || g_world.exitCode >= 0 || g_world.timerStopped) return EndOfProgram();
        Operator();
        Session();
        return !failed_;
    }

    void ReadProgramEvents(size_t from) {
        for (size_t i = from; i < g_world.events.size(); ++i) {
            const std::string& e = g_world.events[i];
            if (e.rfind("log ", 0) == 0 || e.rfind("quit", 0) == 0 || e == "closedown") Trace("program: " + e);
            if (e == "log Autostart HAS restarted fax server successfully..." ||
                e == "log Autostart HAS started fax server successfully...") {
                if (!started_) Fail("the restart log", "a success line without a launch that started the server");
            }
        }
    }
    void ForgetFakeRecords() {
        g_world.events.clear();
        g_world.probeTicks.clear();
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
        if (mode_ == Mode::BackupMonitor && code == 0 && !sessionEnded_ && !serverRanAtDue_)
            Fail("due restarts", "the restart was given up while the file held a close time and a period");
        ended_ = true;
        return false;
    }

    // The stand-in's hooks into this world, and the handle the server publishes;
    // a new run of the program starts with a fresh stand-in.
    void ConnectWorld() {
        g_world.beforeProbe = [this](int) { Step(); };
        g_world.beforeDataFileRead = [this](int) { ReadStep(); };
        g_world.beforeProgramLookup = [this] { Step(); };
        g_world.onLaunch = [this] { return OnLaunch(false); };
        g_world.registryHasHandle = true;
        g_world.registryHandle = 0x2A;
    }

    void StartProgram() {
        StartProgramAgain(RunModeOf());
        ConnectWorld();
        started_ = startedByOperator_ = sessionQueried_ = sessionEnded_ = false;
        serverRanAtDue_ = ended_ = false;
        Trace("world: the program starts (" + std::string(kModeNames[static_cast<int>(mode_)]) + ")");
    }
    int RunModeOf() const {
        switch (mode_) {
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
        RestartServerNow();
        if (startedByOperator_ && wasProperlyClosed) properlyClosed_ = false;
        g_world.onLaunch = [this] { return OnLaunch(false); };
        ReadProgramEvents(0);
        ForgetFakeRecords();
    }

    void Session() {
        if (!sessionQueried_) {
            if (!Chance(kRates.logOffQuery)) return;
            Trace("world: Windows asks whether the session may end");
            OnSessionEnding();
            sessionQueried_ = true;
            const bool ends = Chance(kRates.logOffEnds);
            At(g_world.nowMs + Between(0, 20 * kSecond), ends ? "the session ends" : "the log-off is cancelled",
               [this, ends] {
                   sessionQueried_ = false;
                   if (ends) {
                       sessionEnded_ = true;
                       OnSessionEnded();
                   } else {
                       OnSessionEndCancelled();
                   }
               });
        }
    }

    // A spell in which another program holds the data file.
    void MaybeBusySpell() {
        if (busyUntil_ > g_world.nowMs || !Chance(kRates.busySpell)) return;
        busyUntil_ = g_world.nowMs + Between(kSecond, 90 * kSecond);
        g_world.dataFileState = DataFileState::Busy;
        At(busyUntil_, "the data file is free", [] { g_world.dataFileState = DataFileState::Readable; });
        Trace("world: another program holds the data file");
    }

    // ---- the crash watch's night: crashes, proper close-downs, slow ends, busy files
    void CrashWatchNight() {
        if (night_ == 1 || ended_) StartProgram();
        const int64_t nightEnd = g_world.nowMs + 2 * 3600 * kSecond;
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
                StartProgram();  // a new log-on starts the crash watch again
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
    // later; someone starts the server again later.
    void ProperClose() {
        const int64_t markAt = g_world.nowMs + Between(0, 999);
        properlyClosed_ = true;
        At(markAt, "the server marks its proper close-down", [] { g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1"); });
        At(markAt + Between(0, 30), "its window goes", [this] { StopServer(Linger()); });
        ScheduleRestartByHand();
    }

    void ScheduleRestartByHand() {
        At(g_world.nowMs + Between(60 * kSecond, 900 * kSecond), "someone starts the server", [this] {
            if (!ProgramUp()) StartServer(Between(300, 20 * kSecond), 0);
        });
    }

    // A crash must be restarted once it can be: the file readable, the program
    // gone, the program not held, no log-off under way.
    void CheckCrashRestartInTime() {
        if (crashedAt_ < 0 || ended_) return;
        const bool restartable = !ProgramUp() && g_world.dataFileState == DataFileState::Readable &&
                                 g_world.nowMs >= programHeldUntil_ && !sessionQueried_;
        if (!restartable) {
            restartableSince_ = -1;
            return;
        }
        if (restartableSince_ < 0) restartableSince_ = g_world.nowMs;
        if (g_world.nowMs - restartableSince_ > kCrashRestartBound)
            Fail("crash restarts", "a crash still not restarted " +
                                       std::to_string((g_world.nowMs - restartableSince_) / kSecond) +
                                       " s after it could be");
    }

    // ---- the backup monitor's night: keys one at a time, the close, the holds, the restart
    void BackupNight() {
        // The backup closes the server at the same time every day, for the same period.
        if (night_ == 1) {
            closeMinute_ = Between(18 * 60, 23 * 60 + 59);
            periodMinutes_ = Between(1, 150);
        }
        LocalTime now = SimulatedLocalTime();
        int64_t wait = (closeMinute_ * 60 - (now.hour * 3600 + now.minute * 60 + now.second)) * kSecond;
        while (wait < 3600 * kSecond) wait += 86400 * kSecond;
        g_world.nowMs += wait + Between(0, 59 * kSecond);
        now = SimulatedLocalTime();
        char day[4], time[8], period[8];
        static const char* const kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
        std::snprintf(day, sizeof day, "%s", kDays[now.dayOfWeek]);
        std::snprintf(time, sizeof time, "%02d:%02d", now.hour, now.minute);
        std::snprintf(period, sizeof period, "%02d:%02d", static_cast<int>(periodMinutes_ / 60),
                      static_cast<int>(periodMinutes_ % 60));
        // Due at the start of the minute that the close time plus the period names.
        const int64_t dayStartMs =
            g_world.nowMs - g_world.nowMs % kSecond - (now.hour * 3600 + now.minute * 60 + now.second) * kSecond;
        restartDueAt_ = dayStartMs + ((now.hour * 60 + now.minute) + periodMinutes_) * 60 * kSecond;
        Trace(std::string("world: the server writes its close-down keys ") + day + " " + time + " " + period);
        // The keys one call at a time, a few ms apart, then the mark and the close.
        int64_t t = g_world.nowMs;
        const std::string d = day, c = time, p = period;
        At(t += Between(0, 5), "LASTCLOSE", [d] { g_world.Set("AUTOCLOSE/LASTCLOSE", d); });
        At(t += Between(0, 5), "LASTCLOSETIME", [c] { g_world.Set("AUTOCLOSE/LASTCLOSETIME", c); });
        At(t += Between(0, 5), "RESTARTPERIOD", [p] { g_world.Set("AUTOCLOSE/RESTARTPERIOD", p); });
        At(t += Between(0, 5), "the mark and the close", [this] {
            g_world.Set("FAXSERVERMAIN/VALIDCLOSEDOWN", "1");
            StopServer(Between(0, 20 * kSecond));
        });
        while (g_world.nowMs < t) {
            g_world.nowMs += 1;
            FireDue();
        }
        // The backup: holds of the data file and perhaps of the program, some past the restart time.
        const int64_t holdsEnd = Chance(kRates.holdPastRestart)
                                     ? restartDueAt_ + Between(kSecond, 600 * kSecond)
                                     : g_world.nowMs + Between(kSecond, (restartDueAt_ - g_world.nowMs) / 2 + kSecond);
        for (int64_t from = g_world.nowMs + Between(0, 30 * kSecond); from < holdsEnd;
             from += Between(5 * kSecond, 300 * kSecond)) {
            const int64_t until = std::min(holdsEnd, from + Between(kSecond, 120 * kSecond));
            At(from, "the backup holds the data file", [] { g_world.dataFileState = DataFileState::Busy; });
            At(until, "the backup lets the data file go", [] { g_world.dataFileState = DataFileState::Readable; });
        }
        programHeldUntil_ = Chance(kRates.backupHoldsProgram) ? holdsEnd : 0;
        holdsEnd_ = holdsEnd;

        StartProgram();
        const int64_t nightEnd = std::max(restartDueAt_, holdsEnd) + 3600 * kSecond;
        while (g_world.nowMs < nightEnd && !ended_) {
            if (g_world.nowMs >= restartDueAt_ && ProgramUp() && !started_) serverRanAtDue_ = true;
            CheckDueRestartInTime();
            if (!Tick()) break;
        }
        if (failed_) return;
        if (!ended_) Fail("due restarts", "the program was still waiting an hour after the restart was due");
        // The day moves on to the next night's close-down; the server runs meanwhile.
        if (!ProgramUp()) StartServer(Between(300, 3000), 0);
        g_world.dataFileState = DataFileState::Readable;
        due_.clear();
    }

    void CheckDueRestartInTime() {
        if (ended_ || started_ || sessionQueried_ || sessionEnded_ || serverRanAtDue_) return;
        const int64_t couldAt = std::max({restartDueAt_, holdsEnd_, programHeldUntil_});
        if (g_world.nowMs - couldAt > kDueRestartBound)
            Fail("due restarts", "the restart had not come " + std::to_string((g_world.nowMs - couldAt) / kSecond) +
                                     " s after it could");
    }

    // ---- the auto start's night: a server to start, slow, held, or already there
    void AutoStartNight() {
        if (ProgramUp()) StopServer(Chance(0.5) ? 0 : Between(kSecond, 30 * kSecond));
        programHeldUntil_ = Chance(0.3) ? g_world.nowMs + Between(kSecond, 60 * kSecond) : 0;
        g_world.Set("AUTOCLOSE/LASTCLOSETIME", "NONE");
        StartProgram();
        const int64_t nightEnd = g_world.nowMs + 1800 * kSecond;
        while (g_world.nowMs < nightEnd && !ended_) {
            MaybeBusySpell();
            if (!Tick()) break;
        }
        if (failed_) return;
        if (!ended_ && !sessionQueried_) Fail("the auto start", "the program never ended");
        due_.clear();
        g_world.dataFileState = DataFileState::Readable;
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
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%10.3f s  ", static_cast<double>(g_world.nowMs) / 1000);
        trace_.push_back(stamp + what);
        if (trace_.size() > 40) trace_.pop_front();
    }
    void Report() const {
        std::printf("FAILED seed %" PRIu64 " (%s), night %d, at %.3f s: %s: %s\n", seed_,
                    kModeNames[static_cast<int>(mode_)], night_, static_cast<double>(g_world.nowMs) / 1000,
                    failure_.invariant.c_str(), failure_.detail.c_str());
        std::printf("  replay: simulation --seed %" PRIu64 "\n  the last steps:\n", seed_);
        for (const std::string& line : trace_) std::printf("    %s\n", line.c_str());
    }

    uint64_t seed_;
    Mode mode_;
    int nights_;
    std::mt19937_64 rng_;
    int night_ = 0;
    std::multimap<int64_t, std::pair<std::string, std::function<void()>>> due_;
    std::deque<std::string> trace_;
    bool failed_ = false;
    Failure failure_;

    bool properlyClosed_ = false;
    int64_t crashedAt_ = -1;
    int64_t restartableSince_ = -1;
    int64_t outageFrom_ = -1;  // the crash whose restart's window has not come yet
    int64_t longestOutage_ = 0;
    int64_t busyUntil_ = 0;
    int64_t programHeldUntil_ = 0;
    int64_t restartDueAt_ = 0;
    int64_t holdsEnd_ = 0;
    int64_t closeMinute_ = 0, periodMinutes_ = 0;

    bool started_ = false, startedByOperator_ = false, sessionQueried_ = false, sessionEnded_ = false;
    bool serverRanAtDue_ = false, ended_ = false;
};

// A seed names its run: the run mode by its remainder, and the nights of a run.
const int kNightsPerRun = 73;  // five seeds a mode make a year
Mode ModeOf(uint64_t seed) { return static_cast<Mode>(seed % 3); }

}  // namespace

int main(int argc, char** argv) {
    uint64_t first = 1, count = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seed") == 0) {
            first = std::strtoull(argv[i + 1], nullptr, 10);
            count = 1;
        } else if (std::strcmp(argv[i], "--seeds") == 0) {
            count = 3 * std::strtoull(argv[i + 1], nullptr, 10);
        }
    }
    int failures = 0;
    double nights = 0, simulatedSeconds = 0;
    int64_t longestOutage = 0;
    const auto began = std::chrono::steady_clock::now();
    for (uint64_t seed = first; seed < first + count; ++seed) {
        Simulation run(seed, ModeOf(seed), kNightsPerRun);
        if (!run.Run()) ++failures;
        nights += run.nightsRun();
        simulatedSeconds += static_cast<double>(run.simulatedMs()) / 1000;
        longestOutage = std::max(longestOutage, run.longestOutageMs());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%" PRIu64 " seeds, %.0f simulated nights (%.0f simulated days) in %.1f s, %.0f nights a second; "
                "longest outage, crash to server window: %.1f s; %d failed\n",
                count, nights, simulatedSeconds / 86400, seconds, nights / seconds,
                static_cast<double>(longestOutage) / 1000, failures);
    return failures == 0 ? 0 : 1;
}
