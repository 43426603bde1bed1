// Windows side of the fax server boundary: window lookup by class, shell launch.
#include <windows.h>

#include "supervision/fax_server.h"

namespace {
const char kServerClass[] = "Velmora_Server_Class";
}  // namespace

bool ProbeFaxServer() { return FindWindowA(kServerClass, nullptr) != nullptr; }

ServerWindowState FaxServerWindowState() {
    const HWND window = FindWindowA(kServerClass, nullptr);
    if (window == nullptr) return ServerWindowState::Absent;
    return IsHungAppWindow(window) ? ServerWindowState::NotResponding : ServerWindowState::Responding;
}

// The raw launch, declared in fax_server.cpp alone: only StartFaxServer calls it.
bool LaunchFaxServer(const char* file) {
    // Above 32 means started; anything else is an error code.
    const HINSTANCE result = ShellExecuteA(nullptr, "open", file, "", "", SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
