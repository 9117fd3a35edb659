@echo off
rem The nightly pack of the Fido file, from the host's own directory.
rem KSTPACK.EXE is on E:; its output, log and outcome go there too.
rem The program writes E:\KSTPACK.RAN last: without it, it did not run
rem (not there, or too little memory), and ERRORLEVEL is still the
rem status of whatever ran before it.
c:
cd \KST
if exist e:\kstpack.ran del e:\kstpack.ran
e:\kstpack --status e:\kstpack.ran /B --log e:\kstpack.log > e:\kstpack.out
if not exist e:\kstpack.ran goto notrun
if errorlevel 99 goto fatal
if errorlevel 3 goto lost
if errorlevel 2 goto usage
if errorlevel 1 goto refused
echo 0 packed, or nothing was due> e:\kstpack.st
goto end
:notrun
echo kstpack did not run: no E:\KSTPACK.EXE, or too little memory to load it> e:\kstpack.st
goto end
:lost
echo 3 packed, but its output was lost: give E: room> e:\kstpack.st
goto end
:fatal
echo 99 fatal error: read C:\KST\ENDKST and E:\KSTPACK.LOG> e:\kstpack.st
goto end
:usage
echo 2 bad command line or directory: correct NIGHTLY.BAT> e:\kstpack.st
goto end
:refused
echo 1 the Fido file was not replaced: the log says why and what to do> e:\kstpack.st
:end
