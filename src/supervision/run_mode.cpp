// The run mode of this process, and the role of each mode.
#include "supervision/run_mode.h"

RunMode g_runMode = RunMode::AutoServerStart;

namespace {
struct ModeRole {
    RunMode mode;
    Role role;
};
const ModeRole kRoles[] = {
    {RunMode::PermanentMonitor, Role::CrashWatch},
    {RunMode::BackupMonitor, Role::ServerStart},
    {RunMode::AutoServerStart, Role::ServerStart},
};
}  // namespace

Role RoleOf(RunMode mode) {
    for (const ModeRole& entry : kRoles)
        if (entry.mode == mode) return entry.role;
    return Role::ServerStart;
}
