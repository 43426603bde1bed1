#!/bin/sh
# Fails unless the .exe imports only DLLs that ship with Windows itself.
set -eu
objdump=$1
exe=$2
dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
echo "$exe imports:"; echo "$dlls"
[ -n "$dlls" ] || { echo "no import table found"; exit 1; }
bad=$(echo "$dlls" | grep -v -x -E 'KERNEL32.DLL|USER32.DLL|SHELL32.DLL|ADVAPI32.DLL|MSVCRT.DLL' || true)
if [ -n "$bad" ]; then echo "not a Windows DLL: $bad"; exit 1; fi
# The C library's locale and error-text functions come only with a complete
# printf of the compiler's own: the program formats through the system's.
functions=$("$objdump" -p "$exe" | awk '/DLL Name:/ { dll = 1 } dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' | sort -u)
[ -n "$functions" ] || { echo "no imported function found"; exit 1; }
heavy=$(echo "$functions" | grep -x -E 'localeconv|strerror|_strerror|__mingw_vsnprintf' || true)
if [ -n "$heavy" ]; then echo "imports that belong to a printf of its own: $heavy"; exit 1; fi
echo "functions imported: $(echo "$functions" | wc -l)"
