@echo off
rem Registers autostartup as an event source of the Application log, with the
rem autostartup.exe beside this script as its message file, so that Event Viewer
rem shows each event's text. Run it once as administrator: right-click it, Run as
rem administrator. With /u (from a Command Prompt started with Run as
rem administrator) it removes the source again.
rem
rem   register-eventlog.cmd [/u]    exit code 0 done, 1 failed, 2 usage
rem
rem Paths are expanded only outside bracketed blocks, and always in quotes: the
rem ")" of a folder such as "Program Files (x86)" would end a block early.
setlocal EnableExtensions DisableDelayedExpansion
set "KEY=HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\autostartup"
set "DIR=%~dp0"
set "SCRIPT=%~f0"
set "EXE=%DIR%autostartup.exe"
set "RC=0"
if /i "%~1"=="/u" if "%~2"=="" goto remove
if not "%~1"=="" goto usage

if not exist "%EXE%" goto missing
reg add "%KEY%" /v EventMessageFile /t REG_EXPAND_SZ /d "%EXE%" /f >nul
if errorlevel 1 goto refused
reg add "%KEY%" /v TypesSupported /t REG_DWORD /d 7 /f >nul
if errorlevel 1 goto refused
echo Registered autostartup as an event source of the Application event log, with
echo "%EXE%" as its message file:
echo Event Viewer now shows the text of its events.
echo If the program moves to another folder, run this again from there.
echo.
echo To check: reg query "%KEY%"
echo To remove: from a Command Prompt started with Run as administrator: "%SCRIPT%" /u
goto done

:remove
reg query "%KEY%" >nul 2>nul
if errorlevel 1 goto not_registered
reg delete "%KEY%" /f >nul
if errorlevel 1 goto refused_removal
echo Removed the event source autostartup from the Application event log:
echo Event Viewer no longer shows the text of its events.
echo.
echo To check: reg query "%KEY%" now finds no such key.
goto done

:not_registered
echo The event source autostartup is not registered: there was nothing to remove.
echo.
echo To check: reg query "%KEY%"
goto done

:missing
echo Could not register the event source: there is no "%EXE%".
echo This script registers the autostartup.exe beside it: keep the two in one folder.
set "RC=1"
goto done

:refused
echo Could not register the event source: Windows refused the change to the registry.
echo That needs an administrator: right-click register-eventlog.cmd, Run as administrator.
set "RC=1"
goto done

:refused_removal
echo Could not remove the event source: Windows refused the change to the registry.
echo That needs an administrator: from a Command Prompt started with Run as administrator: "%SCRIPT%" /u
set "RC=1"
goto done

:usage
echo usage: register-eventlog.cmd [/u]
echo Registers autostartup as an event source of the Application event log, with the
echo autostartup.exe beside this script as its message file; /u removes it. Either
echo needs an administrator.
set "RC=2"

:done
call :started_from_explorer
if errorlevel 1 exit /b %RC%
echo.
rem Two minutes at most: a program that starts this script by its full name in
rem a console no one looks at is not held up for ever.
"%SystemRoot%\System32\timeout.exe" /t 120 2>nul
if errorlevel 9009 pause
exit /b %RC%

rem Whether Explorer started this script, by a double-click or Run as
rem administrator: its window then closes as the script ends, before anyone has
rem read it, so the script waits for a key. Explorer gives cmd the command line
rem cmd.exe /c ""<this script's full name>" ", Run as administrator
rem cmd.exe /C "<this script's full name>"; an open Command Prompt, a script that
rem calls this one or runs it by its bare name have a command line of their own.
rem Input that is not a console (a file, a pipe) is never waited for, where
rem timeout.exe can tell: a caller with no one at a keyboard is not held up.
:started_from_explorer
rem Copied by delayed expansion, which leaves an "&" or ")" in it alone. Wine's
rem cmd has no such variable: an undefined one would break the ":"=" below.
setlocal EnableDelayedExpansion
set "LINE=!cmdcmdline!"
setlocal DisableDelayedExpansion
if not defined LINE exit /b 1
rem Without its quotes, the whole line stands inside the quotes of set and if.
set "LINE=%LINE:"=% "
set "OTHER=%LINE:/c=%"
if "%OTHER%"=="%LINE%" exit /b 1
call set "OTHER=%%LINE:%SCRIPT% =%%"
if "%OTHER%"=="%LINE%" exit /b 1
"%SystemRoot%\System32\timeout.exe" /t 0 >nul 2>nul
if errorlevel 9009 exit /b 0
if errorlevel 1 exit /b 1
exit /b 0
