// Linked into every test program of a ThreadSanitizer build (preset "tsan"),
// so that the options hold however the program is started.

#define LV_TSAN_HOOK                                                      \
  extern "C" __attribute__((no_sanitize("thread"))) __attribute__((used)) \
  __attribute__((visibility("default")))

// A report fails the test (exit code 66 at the end, as by default); the second
// stack of a report is the one that tells where the other side came from. The
// programs start their children (Halvect's runs) from a process with threads:
// the child only calls exec, which the tool need not follow.
LV_TSAN_HOOK const char* __tsan_default_options() {
  return "exitcode=66:second_deadlock_stack=1:history_size=4:die_after_fork=0";
}

// Qt's own threads (the D-Bus connection, the thread pool, the X connection
// and its event loop's GLib wake-ups) and the OpenGL driver hand data over by
// locks the tool cannot see: what they allocate, copy and lock there is not
// ours to check. The project's own hand-over to and from the worker thread is
// annotated where it happens.
LV_TSAN_HOOK const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6DBus.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6XcbQpa.so.6\n"
         "called_from_lib:libxcb.so.1\n"
         "called_from_lib:libglib-2.0.so.0\n"
         "called_from_lib:libfontconfig.so.1\n"
         "called_from_lib:libGLX_mesa.so.0\n"
         "called_from_lib:libGLdispatch.so.0\n";
}
