// Times the program's look at whether the server's window answers, with the
// program's own code, at a window that answers and at one whose thread sleeps,
// beside a WM_NULL sent with a bound as the other way to ask. Prints the mean
// of many looks, in microseconds, and how long Windows took to judge the
// sleeping thread hung.
#include <windows.h>

#include <cstdio>

#include "supervision/fax_server.h"

namespace {
const int kLooks = 500;
const UINT kHang = WM_APP + 1;
HWND g_window = nullptr;

LRESULT CALLBACK ServerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kHang) {
        Sleep(static_cast<DWORD>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A stand-in server window on a thread of its own, taking its messages.
DWORD WINAPI ServerThread(LPVOID) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ServerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Velmora_Server_Class";
    RegisterClassA(&wc);
    g_window = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Mean microseconds of one look; *answers is what the last look said.
double TimeLooks(bool* answers) {
    LARGE_INTEGER began, ended;
    QueryPerformanceCounter(&began);
    for (int i = 0; i < kLooks; ++i) *answers = FaxServerWindowState() == ServerWindowState::Responding;
    QueryPerformanceCounter(&ended);
    return 1e6 * Seconds(began, ended) / kLooks;
}

double TimeSends(int count) {
    LARGE_INTEGER began, ended;
    QueryPerformanceCounter(&began);
    for (int i = 0; i < count; ++i) {
        DWORD_PTR result;
        SendMessageTimeoutA(g_window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &result);
    }
    QueryPerformanceCounter(&ended);
    return 1e6 * Seconds(began, ended) / count;
}
}  // namespace

int main() {
    CreateThread(nullptr, 0, ServerThread, nullptr, 0, nullptr);
    while (g_window == nullptr) Sleep(10);
    Sleep(200);
    bool answers = false;
    const double answeringLook = TimeLooks(&answers);
    const bool answeringSaid = answers;
    const double answeringSend = TimeSends(kLooks);

    PostMessageA(g_window, kHang, 60000, 0);
    const DWORD hungFrom = GetTickCount();
    while (FaxServerWindowState() == ServerWindowState::Responding && GetTickCount() - hungFrom < 30000) Sleep(10);
    const DWORD judgedAfter = GetTickCount() - hungFrom;
    const double hungLook = TimeLooks(&answers);
    const double hungSend = TimeSends(20);
    std::printf("look_us_answering=%.1f\nlook_said_answering=%d\nlook_us_hung=%.1f\nlook_said_hung=%d\n"
                "judged_hung_after_ms=%lu\nsend_us_answering=%.1f\nsend_us_hung=%.1f\n",
                answeringLook, answeringSaid ? 1 : 0, hungLook, answers ? 1 : 0,
                static_cast<unsigned long>(judgedAfter), answeringSend, hungSend);
    std::fflush(stdout);
    // The sleeping thread is not waited for.
    ExitProcess(0);
}
