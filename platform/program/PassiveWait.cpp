// Linked into each program (never into a library): OpenMP threads that have
// finished their share of a parallel loop sleep at once instead of spinning.
// The programs share the processor with the interface thread and with the
// user's other work, and a spinning thread takes a core from both.
//
// The OpenMP runtime reads its settings from the environment in its own
// constructor, and the C library sets the environment back to the one the
// process was started with just before that, so a setenv made anywhere in the
// program is lost (the runtime then keeps its default of 300000 spins). The
// one reliable way is the start itself: from the program's pre-initialisation
// array, before any library is initialised, the program starts itself again,
// once, with the policy added to its environment. The process keeps its id
// and arguments. A wait policy the user set in the environment is kept; an
// environment too large for the table, a run under valgrind (whose tool the
// new start would run bare), or a failed start, leaves the default.
#include <unistd.h>

#include <cstring>

namespace {

constexpr char kPassiveWaitSetting[] = "OMP_WAIT_POLICY=PASSIVE";
constexpr std::size_t kPassiveWaitMaxEntries = 4096;
char* g_passiveWaitEnvironment[kPassiveWaitMaxEntries + 2];

void PassiveWaitBeforeLibraries(int, char** argv, char** envp) {
  if (!argv || !argv[0] || !envp) return;
  std::size_t n = 0;
  for (; envp[n]; ++n) {
    if (std::strncmp(envp[n], "OMP_WAIT_POLICY=", 16) == 0) return;
    if (std::strncmp(envp[n], "LD_PRELOAD=", 11) == 0 && std::strstr(envp[n], "vgpreload")) return;
    if (n == kPassiveWaitMaxEntries) return;
    g_passiveWaitEnvironment[n] = envp[n];
  }
  g_passiveWaitEnvironment[n] = const_cast<char*>(kPassiveWaitSetting);
  g_passiveWaitEnvironment[n + 1] = nullptr;
  execve("/proc/self/exe", argv, g_passiveWaitEnvironment);
}

using PassiveWaitEntry = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] const PassiveWaitEntry kPassiveWaitEntry =
    &PassiveWaitBeforeLibraries;

}  // namespace
