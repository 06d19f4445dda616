// Linked into each program (never into a library): OpenMP threads that have
// finished their share of a parallel loop sleep at once instead of spinning.
// The programs share the processor with the interface thread and with the
// user's other work, and a spinning thread takes a core from both.
//
// The OpenMP runtime reads its settings when it is loaded, before main and
// before any constructor of the program, so the setting is made from the
// program's pre-initialisation array, which runs before the libraries are
// initialised. A wait policy the user set in the environment is kept.
#include <cstdlib>

namespace {

void PassiveWaitBeforeLibraries(int, char**, char**) { setenv("OMP_WAIT_POLICY", "PASSIVE", 0); }

using PassiveWaitEntry = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] const PassiveWaitEntry kPassiveWaitEntry =
    &PassiveWaitBeforeLibraries;

}  // namespace
