// Linked into every test program of a ThreadSanitizer build (preset "tsan"),
// so that the options hold however the program is started.

#define LV_TSAN_HOOK                                                      \
  extern "C" __attribute__((no_sanitize("thread"))) __attribute__((used)) \
  __attribute__((visibility("default")))

// A report fails the test (exit code 66 at the end, as by default); the second
// stack of a report is the one that tells where the other side came from.
LV_TSAN_HOOK const char* __tsan_default_options() {
  return "exitcode=66:second_deadlock_stack=1:history_size=4";
}
