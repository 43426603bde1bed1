// The yardstick for the benchmark: the least a Win32 program with a hidden
// window, a modeless dialog and a one-second timer needs, carrying the
// program's own resources so that only the code is compared. With a number on the
// command line it ends itself after that many ticks. Built a second time with
// WITH_64BIT_DIVISION, it measures what a 64-bit division links in.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "resource.h"

namespace {
int g_ticksLeft = -1;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && g_ticksLeft > 0 && --g_ticksLeft == 0) PostQuitMessage(0);
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int) {
    if (arguments[0] != '\0') g_ticksLeft = std::atoi(arguments);
#ifdef WITH_64BIT_DIVISION
    // From the command line, so that no division is worked out at build time.
    const int64_t minutes = std::atoll(arguments);
    if (minutes > 0) g_ticksLeft = static_cast<int>(minutes / 60 % 24);
#endif
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "MINIMAL";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "MINIMAL", "Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                                  CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_STATUS), window, DialogProc, 0);
    ShowWindow(dialog, SW_HIDE);
    SetTimer(window, 1, 1000, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
