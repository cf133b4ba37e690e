@echo off
rem Runs callstat on a copy of the demo board, as on the day of its last calls (21 December 1993),
rem so that the bulletins are the same on any day. The copy goes to a folder of its own, which
rem this script makes and marks; it replaces only a folder that it made before.
rem Usage: run-demo.cmd [FOLDER]   (default: callstat-demo in the folder named by TEMP)
rem Each step is checked by what it left, as not every command processor sets ERRORLEVEL for its
rem own commands.
setlocal
set "here=%~dp0"
set "work=%~1"
if "%work%"=="" set "work=%TEMP%\callstat-demo"
if exist "%work%" (
  if not exist "%work%\.callstat-demo" (
    echo run-demo.cmd: %work%: exists and was not made by run-demo.cmd; name a new folder 1>&2
    exit /b 1
  )
  rmdir /s /q "%work%"
)
mkdir "%work%"
type nul >"%work%\.callstat-demo"
for %%f in (callstat.cfg users.dat master.usr calls.log) do copy /b "%here%%%f" "%work%\%%f" >nul
for %%f in (.callstat-demo callstat.cfg users.dat master.usr calls.log) do (
  if not exist "%work%\%%f" (
    echo run-demo.cmd: %work%: cannot copy the demo board there 1>&2
    exit /b 1
  )
)
cd /d "%work%"
"%here%..\callstat.exe" --today 1993-12-21
exit /b %errorlevel%
