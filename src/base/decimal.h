// Plain decimal conversion of the numbers the fax server writes as text.
#pragma once

#include <cstdint>

// Skips leading white space, takes one optional sign and the digits up to the
// first other character; no digits give 0. Saturates at the 32-bit limits.
int32_t ParseDecimal(const char* text);
