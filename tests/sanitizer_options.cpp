// Linked into every test program of a sanitizer build, so that the options
// hold however the program is started (ctest or by hand).

#define LV_SANITIZER_HOOK                                         \
  extern "C" __attribute__((no_sanitize("address", "undefined"))) \
  __attribute__((visibility("default"))) __attribute__((used))

// Undefined behaviour fails the test instead of scrolling past in a passing one.
LV_SANITIZER_HOOK const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1";
}

// Font matching keeps its caches until the process ends, and the desktop bus
// library a connection's buffer (when a session bus answers): not ours to free.
LV_SANITIZER_HOOK const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
