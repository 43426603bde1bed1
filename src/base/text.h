// Bounded copying of text into fixed buffers.
#pragma once

#include <cstddef>

// Copies text into out, never past capacity, and always terminates a non-empty
// buffer. True when the whole text fitted.
bool CopyText(char* out, size_t capacity, const char* text);
