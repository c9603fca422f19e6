@echo off
echo Demo App is running.
pause
