// libmsi keeps parts of its parsed statements and string tables to the process's end; a
// leak check of a test that uses it names only the leaks of our own code. Include in one
// source file of a test executable.
#pragma once

extern "C" const char* __lsan_default_suppressions() { return "leak:libmsi.so\n"; }
