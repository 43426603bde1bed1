// Bounded copying of text into fixed buffers, ASCII case, and day names.
#pragma once

#include <cstddef>

// Copies text into out, never past capacity, and always terminates a non-empty
// buffer. True when the whole text fitted.
bool CopyText(char* out, size_t capacity, const char* text);

// ASCII letters in upper case, every other byte as it is: how names in the
// data file and image names are compared.
char UpperAscii(char c);

// Three-letter day names, Sunday first: "SUN" to "SAT", and "Sun" to "Sat".
const char* UpperDayName(int dayOfWeek);
const char* MixedDayName(int dayOfWeek);
// The day (0 for Sunday) an upper-case name stands for; -1 for any other text.
int DayOfUpperName(const char* name);
