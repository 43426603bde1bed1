// Section and key names of the fax server's data file.
#include "files/data_file.h"

const char kSectionFaxServerMain[] = "FAXSERVERMAIN";
const char kSectionSafetyStart[] = "SAFETYSTART";
const char kSectionAutoClose[] = "AUTOCLOSE";
const char kSectionRacs[] = "RACS";
const char kSectionServer[] = "SERVER";

const char kKeyValidCloseDown[] = "VALIDCLOSEDOWN";
const char kKeyRestarted[] = "RESTARTED";
const char kKeyLastClose[] = "LASTCLOSE";
const char kKeyLastCloseTime[] = "LASTCLOSETIME";
const char kKeyRestartPeriod[] = "RESTARTPERIOD";
const char kKeyLastStart[] = "LASTSTART";
const char kKeyLastStartDate[] = "LASTSTARTDATE";
const char kKeyStartupDone[] = "STARTUPDONE";
const char kKeyAutoStartOccured[] = "AUTOSTARTOCCURED";
const char kKeyHwnd[] = "HWND";
const char kKeyRestartDue[] = "RESTARTDUE";
const char kKeyRestartDueHwnd[] = "RESTARTDUEHWND";
const char kKeyRestartDueUtc[] = "RESTARTDUEUTC";
const char kKeyRestartDueBy[] = "RESTARTDUEBY";
