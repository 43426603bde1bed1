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
