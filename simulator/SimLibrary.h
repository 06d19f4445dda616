#pragma once
// The porous-flow simulator library as the program sees it: its records, its
// entries and their binding. The library is the user's own; it is looked for
// by the fixed name of its kind in the configured simulator folder, then in
// the program's folder, never by a path that a project names.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class DynamicLibrary;
class ThreadFolderScope;
}  // namespace platform

#pragma pack(push, 1)
// One element as the library hands it over (48 bytes).
struct QZ_TPElement {
  char name[10];
  std::int16_t rock;
  char pad0[4];
  double volume;  // above 1e40: fixed-state boundary element
  float x, y, z;
  char pad1[12];
};
// One connection (64 bytes).
struct QZ_TPConnection {
  char name1[8], name2[8];  // blank padded
  std::int32_t e1, e2;      // 1-based element indices
  std::int32_t dir;
  std::int32_t pad;
  double d1, d2, area, beta;
};
#pragma pack(pop)
static_assert(sizeof(QZ_TPElement) == 48);
static_assert(offsetof(QZ_TPElement, rock) == 10);
static_assert(offsetof(QZ_TPElement, volume) == 16);
static_assert(offsetof(QZ_TPElement, x) == 24 && offsetof(QZ_TPElement, z) == 32);
static_assert(sizeof(QZ_TPConnection) == 64);
static_assert(offsetof(QZ_TPConnection, e1) == 16 && offsetof(QZ_TPConnection, e2) == 20);
static_assert(offsetof(QZ_TPConnection, dir) == 24);
static_assert(offsetof(QZ_TPConnection, d1) == 32 && offsetof(QZ_TPConnection, beta) == 56);

// The fracture-permeability settings handed to the library.
struct FractureOptions {
  double h0 = 0, Pn_h0 = 1e5, dPn_h = 2e4, m = 0.25, P0 = 1.5e7, Kasp = 200, K0 = 1e-14;
  std::int32_t enable = 0;
};
static_assert(sizeof(FractureOptions) == 64);

// The entries, all C calling convention, every value by address except text
// lengths, which are the hidden length arguments of Fortran character
// arguments: size_t, as current Fortran compilers pass them (an int would
// leave the upper half of the register undefined on 64-bit machines).
struct QZ_SimEntries {
  using V = void (*)();
  void (*tough_plus)();
  void (*init)(const char* file, std::size_t length);
  void (*presimul)();
  void (*forward)(double* stepBlock);
  void (*close)();
  void (*get_basic_nums)(int* n, int* nAll, int* npv, int* nsv, int* nk, int* u1, int* u2, int* m3);
  void (*get_media_nums)(int* a, int* b);
  void (*get_connect_nums)(int* nc, int* other);
  void (*get_media_ind)(int* index, const char* name, std::size_t length);
  void (*save)();
  void (*get_primvar)(double* buffer, int* count);
  void (*set_primvar)(double* buffer, int* count);
  void (*set_pres)(double* p, int* i);
  void (*set_temp)(double* t, int* i);
  void (*set_fracture_opt)(FractureOptions* options);
  void (*get_nam_primvarex)(int* k, char* buffer, std::size_t length);
  void (*get_primvarex)(double* buffer, int* count);
  void (*set_primvarex)(double* buffer, int* count);
  void (*get_nam_flux)(int* k, char* buffer, std::size_t length);
  void (*get_num_flux)(int* nflux);
  void (*get_flux)(double* out, int* c);
  void (*get_elem_geometry)(QZ_TPElement* e, int* i);
  void (*set_elem_geometry)(QZ_TPElement* e, int* i);
  void (*set_elem_volume)(double* v, int* i);
  void (*get_elem_prop)(double* record, int* i, int* level);
  void (*set_elem_prop)(double* record, int* i);
  void (*get_elem_state)(int* state, double* a, double* b, int* i);
  void (*set_elem_state)(int* state, double* a, double* b, int* i);
  void (*get_connection_geometry)(QZ_TPConnection* c, int* k);
  void (*get_sol_opt)(double* options);
  void (*set_sol_opt)(double* options);
  void (*get_rel_perm)(double* krw, double* krg, double* pc, double* sg, int* n, double* t);
  void (*get_prop_liquid_h2o)(double* t, double* p, double* rho, double* u, double* h, int* ierr);
  void (*get_source)(int* n);
  void (*enable_source)(int* n);
};
constexpr int kSimEntryCount = 35;
static_assert(sizeof(QZ_SimEntries) == kSimEntryCount * sizeof(void*));
// The exported names, in the order of QZ_SimEntries.
extern const char* const kSimEntryNames[kSimEntryCount];

// Resolves every named entry into the slots at `slots` (count of them). The
// name of the first missing one goes to `missing`; false then.
bool QZ_ResolveEntries(platform::DynamicLibrary& lib, const char* const* names, int count,
                       void** slots, std::string* missing);

// The library file of each kind, by the marker of a project header's "lib="
// value (the first marker found decides, in this order); the plain kind for
// any other value. The file names are fixed: a project only picks one.
struct QZ_SimKind {
  const char* marker;
  const char* library;
};
const QZ_SimKind& QZ_SimKindOf(const std::string& libUpper);

// The folder of the simulator libraries (a setting, section "Simulator",
// key "Folder"); empty when not set.
std::string QZ_SimulatorFolder();
void QZ_SetSimulatorFolder(const std::string& folder);

// True while a coupling object holds the library: the library keeps one
// global state, so one coupled run per program.
bool QZ_SimulatorInUse();

// Makes the deck's folder the current one of the calling thread for the
// duration of a group of library calls (the library writes into the current
// folder) and returns to the previous one afterwards; the current folder of
// the process (of the other threads) stays as it is.
class QZ_SimFolderScope {
public:
  explicit QZ_SimFolderScope(const std::string& folder);
  ~QZ_SimFolderScope();
  QZ_SimFolderScope(const QZ_SimFolderScope&) = delete;
  QZ_SimFolderScope& operator=(const QZ_SimFolderScope&) = delete;

private:
  std::unique_ptr<platform::ThreadFolderScope> scope_;
};
