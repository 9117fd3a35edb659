@echo off
rem The nightly pack of a KESTRAN host, for the Task Scheduler:
rem   schtasks /create /tn "kstpack nightly" /tr "C:\kstpack\kstpack-nightly.cmd" /sc daily /st 04:30
rem Change the paths to the host's. The host's drives are Windows' own here;
rem for a host whose drives are directories mounted into an emulator, add
rem --dosbox-conf with its configuration, or --drive C=D:\bbs.
C:\kstpack\kstpack.exe --keep-previous -C C:\KST --log C:\KST\KSTPACK.LOG
set status=%ERRORLEVEL%
if %status% EQU 0 exit /b 0
rem 1: not packed, "run again later" or "fix this first" in the log;
rem 2: a bad command line; 3: packed, but standard output was lost;
rem 99: a fatal error, the reason in ENDKST and the log.
echo kstpack ended with status %status%; see C:\KST\KSTPACK.LOG
exit /b %status%
