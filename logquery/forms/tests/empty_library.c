/* A shared library that exports none of the grid library's functions. */
int sl_empty_library_marker(void) { return 0; }
