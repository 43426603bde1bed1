@echo off
rem Registers autostartup as an event source of the Application log, with the
rem autostartup.exe beside this script as its message file, so that Event Viewer
rem shows each event's text. Run it once as administrator. With /u it removes the
rem source again.
setlocal
set KEY=HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\autostartup
if /i "%~1"=="/u" goto remove
if not "%~1"=="" goto usage
if not exist "%~dp0autostartup.exe" (
    echo autostartup.exe is not in %~dp0
    exit /b 1
)
reg add "%KEY%" /v EventMessageFile /t REG_EXPAND_SZ /d "%~dp0autostartup.exe" /f >nul
if errorlevel 1 goto failed
reg add "%KEY%" /v TypesSupported /t REG_DWORD /d 7 /f >nul
if errorlevel 1 goto failed
echo Registered the event source autostartup with %~dp0autostartup.exe.
exit /b 0
:remove
reg delete "%KEY%" /f >nul
if errorlevel 1 goto failed
echo Removed the event source autostartup.
exit /b 0
:usage
echo usage: register-eventlog.cmd [/u]
exit /b 2
:failed
echo Could not change the registry: run this as administrator.
exit /b 1
