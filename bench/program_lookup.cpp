// Times the program's look-up of the fax server's program in the process list:
// prints the mean of many look-ups, in microseconds, and the answer.
#include <windows.h>

#include <cstdio>

#include "supervision/server_program.h"

int main() {
    const int kLookups = 500;
    LARGE_INTEGER frequency, began, ended;
    QueryPerformanceFrequency(&frequency);
    bool runs = false;
    QueryPerformanceCounter(&began);
    for (int i = 0; i < kLookups; ++i) runs = FaxServerProgramRuns();
    QueryPerformanceCounter(&ended);
    const double us = 1e6 * static_cast<double>(ended.QuadPart - began.QuadPart) /
                      static_cast<double>(frequency.QuadPart) / kLookups;
    std::printf("lookup_us=%.0f\nruns=%d\n", us, runs ? 1 : 0);
    return 0;
}
