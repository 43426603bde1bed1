// Windows side of the fax server boundary: window lookup by class, shell launch.
#include <windows.h>

#include "supervision/fax_server.h"

bool ProbeFaxServer() { return FindWindowA("Velmora_Server_Class", nullptr) != nullptr; }

void LaunchFaxServer(const char* file) {
    ShellExecuteA(nullptr, "open", file, "", "", SW_SHOWNORMAL);
}
