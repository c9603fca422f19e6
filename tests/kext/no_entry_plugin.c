/* A shared library that exports something, but not the compile-time entry. */
int SomethingElse(void) { return 1; }
