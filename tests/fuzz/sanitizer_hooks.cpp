// Linked into every fuzz target of the clang build: undefined behaviour is a
// finding, and the font caches that Qt keeps until the process ends are not
// leaks of the readers.
#define LV_FUZZ_HOOK                                              \
  extern "C" __attribute__((no_sanitize("address", "undefined"))) \
  __attribute__((visibility("default"))) __attribute__((used))

LV_FUZZ_HOOK const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

LV_FUZZ_HOOK const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libQt6Gui.so\n";
}
