/*
 * Loads the flow simulator library at run time, drives it through start, step and close, and
 * mirrors its element data in arrays behind the output variables. BindSimulatorLibrary must come
 * first, because it fills the entry table e_ through which the library is called. StartSimulation
 * then reads the counts that size the arrays, allocates them and fetches the initial values.
 * Advance runs one step by way of StepRun, Step and ReadStepResults, and stores a snapshot. The
 * library numbers elements and connections from 1 while the arrays start at 0, hence the many i -
 * 1. A program-wide in-use flag keeps a second object from binding at the same time.
 */
#include "simulator/ToughP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>

#include "core/DataVar.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapMesh.h"
#include "numerics/Rand.h"
#include "platform/DynamicLibrary.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

void QZ_SetSimulatorInUse(bool inUse);

namespace {

// Cuts trailing blanks, tabs and commas of a 20-byte name buffer.
std::string ToughPTrimName(const char* buf) {
  // strnlen stops at 20 bytes, so a name that fills the whole buffer without a terminator is still
  // read within bounds.
  std::string s(buf, strnlen(buf, 20));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == ',')) s.pop_back();
  return s;
}

}  // namespace

QZ_ToughP::QZ_ToughP(QZ_RockFluidSet* rock, QZ_Running* run)
    : QZ_Mesh(),
      QZ_Solution(run),
      rockFluid(rock),
      lib_(std::make_unique<platform::DynamicLibrary>()) {}

// The order matters: close() lives inside the library, so the run is closed while the code is
// still loaded. The in-use flag is released only by an object that is bound, so destroying an
// unbound one does not free a binding held elsewhere.
QZ_ToughP::~QZ_ToughP() {
  if (started_ && stateValue_ != 9) CloseSimulation();
  if (bound_) QZ_SetSimulatorInUse(false);
  // The result layer is owned by the extra-layer list (freed by the mesh).
  lib_->Unload();
}

// Keeps the text for LastMessage, logs it and shows it in a box, so a caller that gets a failure
// code need not report it again.
void QZ_ToughP::Message(const std::string& text) {
  message_ = text;
  platform::Log(platform::LogLevel::Warning, "%s", text.c_str());
  platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

int QZ_ToughP::BindSimulatorLibrary(const std::string& fileName) {
  // A second call on a bound object succeeds without looking at fileName; the library loaded first
  // stays.
  if (bound_) return 1;
  if (QZ_SimulatorInUse()) {
    Message(
        "The simulator library holds one coupled run per program; close the other "
        "simulator project first.");
    return 0;
  }
  // Only a plain name of the name table is loaded, from the configured
  // folder or the program's folder.
  const std::string name = fileName.empty() ? LibraryFile() : fileName;
  // Both kinds of slash and ".." are refused on every platform, so the name cannot lead out of the
  // folders searched below.
  if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
    Message("The simulator library must be named without a folder: " + name);
    return 0;
  }
  // Tries each candidate name in the given folder and then in the program's folder before going on
  // to the next name. An empty folder is skipped, which leaves the program's folder as the only
  // place searched.
  auto loadFrom = [&](const std::string& folder) {
    std::vector<std::string> folders;
    if (!folder.empty()) folders.push_back(folder);
    for (const std::string& candidate : platform::DynamicLibrary::CandidateNames(name))
      for (const std::string& f : {folder, platform::DynamicLibrary::ProgramFolder()}) {
        if (f.empty()) continue;
        std::error_code ec;
        const auto path = std::filesystem::path(f) / candidate;
        // The error_code overload reports an unreadable path as false instead of throwing, so the
        // search simply goes on with the next place.
        if (std::filesystem::is_regular_file(path, ec) && lib_->Load(path.string())) return true;
      }
    return false;
  };
  if (!loadFrom(QZ_SimulatorFolder())) {
    // The chooser names the files this platform loads and where the choice
    // is kept.
    std::string files, others;
    const std::vector<std::string> candidates = platform::DynamicLibrary::CandidateNames(name);
    for (const std::string& candidate : candidates) {
      files += (files.empty() ? "" : " or ") + candidate;
      // Comparing addresses picks out the first candidate, which the title already names; only the
      // alternatives are added here.
      if (&candidate != &candidates.front()) others += " or " + candidate;
    }
    // The library as this platform names it (a project may name the .dll).
    const std::string shown = candidates.empty() ? name : candidates.front();
    // Short enough to stand whole in the dialog's title bar.
    const std::string title = platform::StrFormat(
        "Error during loadding %s! Which folder holds it%s? (setting Simulator/Folder)",
        shown.c_str(), others.c_str());
    const std::string folder = platform::FileDialog::AskFolder(title);
    if (folder.empty()) {
      // A cancelled chooser sets message_ directly, without Message, so no second box follows the
      // dialog the user has just dismissed. The reason stays available from LastMessage.
      message_ = title + "; it is not in the program's folder " +
                 platform::DynamicLibrary::ProgramFolder() + ".";
      return 0;
    }
    if (!loadFrom(folder)) {
      Message(platform::StrFormat("Error during loadding %s! No file %s loads from %s.",
                                  shown.c_str(), files.c_str(), folder.c_str()));
      return 0;
    }
    // The folder is remembered only after a library has loaded with it, so a wrong choice does not
    // replace the earlier setting.
    QZ_SetSimulatorFolder(folder);
  }
  std::string missing;
  // The entry table is filled as a plain array of pointers. The members of QZ_SimEntries must
  // therefore keep the order and number of kSimEntryNames; a member added in only one of them
  // would shift the calls onto wrong functions.
  if (!QZ_ResolveEntries(*lib_, kSimEntryNames, kSimEntryCount, reinterpret_cast<void**>(&e_),
                         &missing)) {
    // Entries resolved before the failure would point into unloaded code, so the whole table is
    // cleared along with the library.
    lib_->Unload();
    e_ = {};
    Message(platform::StrFormat("Error during GetProcAddress() from %s !", name.c_str()));
    return 0;
  }
  libraryFile = name;
  // Set only once loading and resolving have both succeeded, so the failure paths above have no
  // flag to take back.
  bound_ = true;
  QZ_SetSimulatorInUse(true);
  return 1;
}

// Clears the entries together with the library. With bound_ false, RequireStarted fails and the
// methods that test it return early.
void QZ_ToughP::Unbind() {
  if (!bound_) return;
  lib_->Unload();
  e_ = {};
  bound_ = false;
  QZ_SetSimulatorInUse(false);
}

// On failure the library stays bound; undoing the binding is left to the caller, through Unbind.
bool QZ_ToughP::ResolveExtra(const char* const* names, int count, void** slots) {
  std::string missing;
  if (QZ_ResolveEntries(*lib_, names, count, slots, &missing)) return true;
  Message(platform::StrFormat("Error during GetProcAddress() from %s !", libraryFile.c_str()));
  return false;
}

// ---- start, step, close ----------------------------------------------------

int QZ_ToughP::StartSimulation(const std::string& deckPath) {
  if (!bound_) return 0;
  namespace fs = std::filesystem;
  const fs::path p(deckPath);
  deckFolder_ = p.has_parent_path() ? p.parent_path().string() : std::string();
  const std::string file = p.filename().string();
  // init receives only the file name, so the deck's folder has to be current from here until the
  // method ends.
  QZ_SimFolderScope scope(deckFolder_);
  // A run still open is closed before the next init. State 9 means it has been closed already, so
  // close() is not called twice.
  if (started_ && stateValue_ != 9) e_.close();
  e_.init(file.c_str(), file.size());
  e_.presimul();
  int other = 0;
  e_.get_basic_nums(&n, &nAll, &NPV, &NSV, &NK, &unused1, &unused2, &m3);
  e_.get_media_nums(&nRock1, &nRock2);
  e_.get_connect_nums(&nConnections, &other);
  e_.get_num_flux(&NFLUX);
  e_.get_source(&nSources);
  started_ = true;
  // The state value is 0 after a start, 1 once observation points are set, 2 after a successful
  // step and 9 after closing.
  stateValue_ = 0;
  // The library's counts are checked before anything is allocated.
  const long long kMax = 50'000'000;
  // The first n of the nAll elements are the active ones, so nAll may not be below n. The limits
  // also bound the sizes computed from these counts below: 50 million elements, 64 variables of a
  // kind and 200 million connections.
  if (n < 0 || nAll < n || nAll > kMax || NPV < 0 || NPV > 64 || NSV < 0 || NSV > 64 || NK < 0 ||
      NK > 64 || m3 < 0 || m3 > kMax || nConnections < 0 || nConnections > 4 * kMax || NFLUX < 0 ||
      NFLUX > 64 || nSources < 0) {
    Message(
        platform::StrFormat("The simulator library reports impossible counts (n=%d, "
                            "nAll=%d, NPV=%d, NSV=%d, NK=%d, connections=%d)",
                            n, nAll, NPV, NSV, NK, nConnections));
    // With the counts at zero, later loops over elements and connections do nothing. started_
    // stays true, so the library run can still be closed.
    n = nAll = NPV = NSV = NK = m3 = nConnections = NFLUX = 0;
    return 0;
  }
  // Two places beyond NK mean that indexes 0 and 1 exist even when NK is 0; the pressure and
  // temperature reads rely on this.
  stateA.assign(std::size_t(NK + 2), 0.0);
  stateB.assign(std::size_t(NK + 2), 0.0);
  state3.assign(std::size_t(m3), 0.0);
  AllocNodes(n, nAll - n);
  QZ_TPElement rec{};
  for (int i = 1; i <= n; ++i) {
    e_.get_elem_geometry(&rec, &i);
    nodes[std::size_t(i - 1)] = QZ_Point3F{rec.x, rec.y, rec.z};
  }
  // Must come before the reads below, since it gives primary, pressure and the other arrays their
  // size.
  if (!DefineResultVariables()) {
    Message("No memory for the simulator's element arrays.");
    return 0;
  }
  int count = n * NPV;
  if (count > 0) e_.get_primvar(primary.data(), &count);
  double prop[4] = {};
  for (int i = 1; i <= n; ++i) {
    e_.get_elem_state(&stateInt, stateA.data(), stateB.data(), &i);
    const std::size_t k = std::size_t(i - 1);
    // The same value goes into the current and the initial array, so the initial state remains for
    // comparison when steps overwrite the current one.
    pressure[k] = pressure0[k] = stateA[0];
    temperature[k] = temperature0[k] = stateB[0];
    int level = -1;
    e_.get_elem_prop(prop, &i, &level);
    porosity[k] = porosity0[k] = prop[0];
    permeability[k] = permeability0[k] = prop[1];
  }
  e_.get_sol_opt(options_);
  // The library's third solver option becomes the run's largest time step.
  if (running) running->dtMax = options_[2];
  // Needs the element centres, which were copied into nodes above.
  FitGridToElements();
  return 0;
}

// Advances the library by dt seconds and returns slot 4 of the step block, which the callers treat
// as the step taken, or a negative value on failure. A dt of 0 or less skips forward, so the
// results are only read again and 0 is returned.
double QZ_ToughP::Step(double dt) {
  if (!RequireStarted() || stateValue_ == 9) return -1;
  QZ_SimFolderScope scope(deckFolder_);
  stepBlock_[3] = dt;
  // Cleared first, so that a result left by the previous step cannot be taken for this one when
  // forward is skipped.
  stepBlock_[4] = 0;
  if (dt > 0) {
    e_.forward(stepBlock_);
    if (running) simulatedTime = running->FromSeconds(stepBlock_[1]);
  }
  // A failed step returns before the read, so the arrays keep the values of the last good step.
  if (stepBlock_[4] < 0) return stepBlock_[4];
  ReadStepResults();
  return stepBlock_[4];
}

void QZ_ToughP::ReadStepResults() {
  int count = n * NPV;
  if (count > 0) e_.get_primvar(primary.data(), &count);
  count = n * NSV;
  // The extra primaries follow the NPV block. With n = 100 and NPV = 3 they start at index 300.
  if (count > 0) e_.get_primvarex(primary.data() + std::size_t(n) * std::size_t(NPV), &count);
  // Counts and flux sums build up over the connections below, so both must start from zero at each
  // step.
  std::fill(connectionCount.begin(), connectionCount.end(), 0);
  std::fill(flux.begin(), flux.end(), 0.0);
  std::vector<double> F(std::size_t(NFLUX + 2), 0.0);
  QZ_TPConnection c{};
  for (int k = 1; k <= nConnections; ++k) {
    e_.get_connection_geometry(&c, &k);
    e_.get_flux(F.data(), &k);
    const int a = c.e1 - 1, b = c.e2 - 1;
    // Connections that touch an element outside the first n are left out of both the sum and the
    // count, because neither nodes nor flux is indexed for them here.
    if (a < 0 || b < 0 || a >= n || b >= n) continue;
    const QZ_Point3F& pa = nodes[std::size_t(a)];
    const QZ_Point3F& pb = nodes[std::size_t(b)];
    double u[3] = {double(pa.x) - pb.x, double(pa.y) - pb.y, double(pa.z) - pb.z};
    const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // Two elements with the same centre have no direction; u then stays zero and the connection
    // adds nothing, instead of dividing by zero.
    if (len > 0)
      for (double& v : u) v /= len;
    for (int f = 0; f < NFLUX; ++f) {
      // Triples are stored flux by flux. With n = 100, flux 1 of element 4 starts at 3 * (1 * 100
      // + 4) = 312.
      double* va = &flux[3 * (std::size_t(f) * n + std::size_t(a))];
      double* vb = &flux[3 * (std::size_t(f) * n + std::size_t(b))];
      for (int d = 0; d < 3; ++d) {
        va[d] -= F[std::size_t(f)] * u[d];
        vb[d] += F[std::size_t(f)] * u[d];
      }
    }
    ++connectionCount[std::size_t(a)];
    ++connectionCount[std::size_t(b)];
  }
  QZ_TPElement rec{};
  for (int i = 1; i <= n; ++i) {
    e_.get_elem_geometry(&rec, &i);
    const int m = connectionCount[std::size_t(i - 1)];
    // With one connection the sum is already the mean, and with none a division by zero is
    // avoided.
    if (m < 2) continue;
    for (int f = 0; f < NFLUX; ++f) {
      double* v = &flux[3 * (std::size_t(f) * n + std::size_t(i - 1))];
      for (int d = 0; d < 3; ++d) v[d] /= m;
    }
  }
  double prop[4] = {};
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = std::size_t(i - 1);
    e_.get_elem_state(&stateInt, stateA.data(), stateB.data(), &i);
    pressure[k] = stateA[1];
    temperature[k] = stateB[1];
    int level = 0;
    e_.get_elem_prop(prop, &i, &level);
    porosity[k] = prop[0];
    permeability[k] = prop[1];
    double rho = 0, u = 0, h = 0;
    int ierr = 0;
    // Takes the pressure and temperature stored just above, so those assignments have to come
    // first.
    e_.get_prop_liquid_h2o(&temperature[k], &pressure[k], &rho, &u, &h, &ierr);
    waterDensity[k] = rho;
  }
}

// The step counter grows before the outcome is known, so failed tries count too. A result of
// exactly 0 is a failure unless zeroIsSuccess is set. Without a run object dt is 0, and Step then
// returns 0.
bool QZ_ToughP::StepRun(bool zeroIsSuccess) {
  if (running) ++running->stepCount;
  const double r = Step(running ? running->ToSeconds(running->dt) : 0.0);
  if (r < 0 || (r == 0 && !zeroIsSuccess)) return false;
  stateValue_ = 2;
  // Adds the step the library reports rather than the dt asked for, so the clock follows the
  // library if it took a shorter one.
  if (running) running->currentTime = float(running->currentTime + running->FromSeconds(r));
  return true;
}

// Returns 0 for success and 1 for failure, the reverse of the binding calls. A failed step stores
// no snapshot.
int QZ_ToughP::Advance() {
  if (!StepRun(false)) return 1;
  StoreSnapshot();
  return 0;
}

// May be called repeatedly: state 9 blocks a second close() and makes Step return -1.
int QZ_ToughP::CloseSimulation() {
  if (started_ && stateValue_ != 9) {
    QZ_SimFolderScope scope(deckFolder_);
    e_.close();
  }
  stateValue_ = 9;
  return 0;
}

// ---- arrays and variables --------------------------------------------------

int QZ_ToughP::AllocateWorkArrays() {
  try {
    const std::size_t N = std::size_t(std::max(n, 0));
    primary.assign(std::size_t(NPV + NSV) * N, 0.0);
    flux.assign(3 * std::size_t(NFLUX) * N, 0.0);
    connectionCount.assign(N, 0);
    for (auto* v : {&pressure, &temperature, &permeability, &porosity, &waterDensity, &pressure0,
                    &temperature0, &porosity0, &permeability0})
      v->assign(N, 0.0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  nExtra = 0;
  return 1;
}

// Fills outputs 0 to 4, so count must be at least 5. The arrays must already have their size,
// because their data pointers are passed on here.
void QZ_ToughP::AttachBaseVariables(int count) {
  outputs.assign(std::size_t(count), QZ_Var1D());
  monitor.assign(std::size_t(count), 0);
  outputs[0].Attach("Pres", "MPa", pressure.data(), pressure0.data(), n, 0, 0, 10, 1e-6, 0, 0);
  outputs[1].Attach("Temp", "degC", temperature.data(), temperature0.data(), n, 0, 0, 100, 1, 0, 0);
  outputs[2].Attach("Perm", " ", permeability.data(), permeability0.data(), n, 0, 1e-16, 1e-11, 1,
                    1, 0);
  outputs[3].Attach("Poro", " ", porosity.data(), porosity0.data(), n, 0, 0, 0.5, 1, 0, 0);
  outputs[4].Attach("Rho_W", "kg/m^3", waterDensity.data(), nullptr, n, 0, 990, 1010, 1, 0, 0);
}

int QZ_ToughP::DefineResultVariables() {
  if (!AllocateWorkArrays()) return 0;
  // The order is five base variables, NPV primaries, NSV extras, then the fluxes. With NPV = 3,
  // NSV = 2 and NFLUX = 2 there are 12: primaries at 5 to 7, extras at 8 and 9, fluxes at 10 and
  // 11.
  const int count = 5 + NPV + NSV + NFLUX;
  AttachBaseVariables(count);
  int v = AttachPrimaryVariables(5, 0);
  for (int k = 1; k <= NFLUX; ++k, ++v) {
    std::string name = FluxName(k), unit = " ";
    // A library name may carry its unit after a comma: "F_Heat, W" becomes the name "F_Heat" with
    // the unit "W". Without a comma the unit stays a blank.
    const std::size_t comma = name.find(',');
    if (comma != std::string::npos) {
      unit = name.substr(comma + 1);
      while (!unit.empty() && unit.front() == ' ') unit.erase(0, 1);
      name.resize(comma);
    }
    outputs[std::size_t(v)].Attach(name.c_str(), unit.c_str(),
                                   flux.data() + 3 * std::size_t(k - 1) * n, nullptr, n, 3, 0, 1, 1,
                                   0, 0);
    outputs[std::size_t(v)].autoRange = 1;
  }
  for (int i = NPV; i < count; ++i) {
    QZ_Var1D& var = outputs[std::size_t(i)];
    // Heat is tested first because "F_Heat" also contains "F_" and would otherwise get the narrow
    // range of the other fluxes. Both branches replace the automatic range set above with a fixed
    // one.
    if (var.name.find("F_Heat") != std::string::npos) {
      var.SetRange(0, 1000);
      var.autoRange = 0;
    } else if (var.name.find("F_") != std::string::npos) {
      var.SetRange(0, 0.1);
      var.autoRange = 0;
    }
  }
  nVar = count;
  varIndex.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) varIndex[std::size_t(i)] = i;
  display.base = 0;
  display.over = -2;
  display.side1 = 2;
  display.side2 = 3;
  display.hist1 = 0;
  display.hist2 = 1;
  return 1;
}

// Each variable is a run of n values inside primary, so variable k starts at (k - 1) * n and the
// extras continue after the NPV runs.
int QZ_ToughP::AttachPrimaryVariables(int v, int nameLength) {
  char buf[20];
  for (int k = 1; k <= NPV; ++k, ++v) {
    outputs[std::size_t(v)].Attach(platform::StrFormat("X[%d]", k).c_str(), " ",
                                   primary.data() + std::size_t(k - 1) * n, nullptr, n, 0, 0, 1, 1,
                                   0, 0);
    outputs[std::size_t(v)].autoRange = 1;
  }
  for (int k = 1; k <= NSV; ++k, ++v) {
    std::memset(buf, 0, sizeof buf);
    e_.get_nam_primvarex(&k, buf, std::size_t(nameLength));
    // Forces an end on the text in case the library filled all 20 bytes.
    buf[19] = 0;
    outputs[std::size_t(v)].Attach(ToughPTrimName(buf).c_str(), " ",
                                   primary.data() + std::size_t(NPV + k - 1) * n, nullptr, n, 0, 0,
                                   1, 1, 0, 0);
    outputs[std::size_t(v)].autoRange = 1;
  }
  return v;
}

// Unbound, the buffer stays zero and the result is an empty name. Trailing commas are trimmed too,
// so a comma left in the result has a unit after it.
std::string QZ_ToughP::FluxName(int k) {
  char buf[20];
  std::memset(buf, 0, sizeof buf);
  if (bound_) e_.get_nam_flux(&k, buf, 0);
  buf[19] = 0;
  return ToughPTrimName(buf);
}

// Turns the base class's index into a pointer, with null for a negative index, that is, a name not
// found.
QZ_Var1D* QZ_ToughP::FindVariable(const char* text) {
  const int i = QZ_Solution::FindVariable(text);
  return i >= 0 ? GetVariable(i) : nullptr;
}

void QZ_ToughP::FitGridToElements() {
  // The grid axes are the distinct centre coordinates of the active elements.
  auto axis = [&](int which, std::vector<double>& out, int cap) {
    std::vector<double> v;
    v.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      const QZ_Point3F& p = nodes[std::size_t(i)];
      v.push_back(which == 0 ? p.x : which == 1 ? p.y : p.z);
    }
    std::sort(v.begin(), v.end());
    std::vector<double> u;
    // Sorted values are compared with the last one kept, and the tolerance grows with the
    // coordinate. Near 0 it is about 0.001; near 1000 it is about 1, so 1000 and 1001 merge while
    // 1000 and 1002 stay apart.
    for (double x : v)
      if (u.empty() || std::fabs(x - u.back()) > 1e-3 * (1 + std::fabs(x))) u.push_back(x);
    // Axis values beyond the cap are dropped from the upper end, so the count returned never
    // exceeds it.
    if (int(u.size()) > cap) u.resize(std::size_t(cap));
    if (out.size() < std::size_t(cap)) out.assign(std::size_t(cap), 0.0);
    std::copy(u.begin(), u.end(), out.begin());
    return int(u.size());
  };
  nx = axis(0, xAxis, kMaxX);
  ny = axis(1, yTable, kMaxY);
  nz = axis(2, zAxis, kMaxZ);
  // Counts the axes with more than one distinct coordinate: a single column of elements gives 1.
  dimension = (nx > 1) + (ny > 1) + (nz > 1);
  xStart = yStart = zStart = 0;
  xEnd = nx - 1;
  yEnd = ny - 1;
  zEnd = nz - 1;
  activeNx = nx;
  activeNy = ny;
  activeNz = nz;
  // Without elements the axis counts are 0, and the index nx - 1 would fall before the start of
  // the array.
  if (n > 0) {
    QZ_MeshBox b{float(xAxis[0]),  float(xAxis[std::size_t(nx - 1)]),
                 float(yTable[0]), float(yTable[std::size_t(ny - 1)]),
                 float(zAxis[0]),  float(zAxis[std::size_t(nz - 1)])};
    // A flat direction would give the view a box with no extent. A single layer at z = -5 becomes
    // -5.5 to -4.5.
    auto widen = [](float& lo, float& hi) {
      if (hi - lo < 1e-3f) {
        lo -= 0.5f;
        hi += 0.5f;
      }
    };
    widen(b.xMin, b.xMax);
    widen(b.yMin, b.yMax);
    widen(b.zMin, b.zMax);
    view_.domain = b;
    view_.viewBox = b;
    view_.ngridX = nx;
    view_.ngridY = ny;
    view_.ngridZ = nz;
  }
}

// ---- pushes ------------------------------------------------------------------

int QZ_ToughP::PushPrimaryVariables() {
  if (!RequireStarted()) return 0;
  QZ_SimFolderScope scope(deckFolder_);
  int count = n * NPV;
  if (count > 0) e_.set_primvar(primary.data(), &count);
  return 0;
}

int QZ_ToughP::PushElementProperties() {
  if (!RequireStarted()) return 0;
  QZ_SimFolderScope scope(deckFolder_);
  for (int i = 1; i <= n; ++i) {
    const double k = permeability[std::size_t(i - 1)];
    // Only one permeability per element is kept here, so the same value goes into slots 1 to 3 of
    // the record.
    double rec[4] = {porosity[std::size_t(i - 1)], k, k, k};
    e_.set_elem_prop(rec, &i);
  }
  return 0;
}

int QZ_ToughP::PushElementGeometry() {
  if (!RequireStarted()) return 0;
  QZ_SimFolderScope scope(deckFolder_);
  // Each record is the library's own, read just before it is sent back.
  QZ_TPElement rec{};
  for (int i = 1; i <= n; ++i) {
    e_.get_elem_geometry(&rec, &i);
    e_.set_elem_geometry(&rec, &i);
  }
  return 0;
}

int QZ_ToughP::ScalePermeability(QZ_Rand_SpatialCorrelated* field) {
  if (!RequireStarted() || !field || n < 1) return 0;
  std::vector<double> f(std::size_t(n), 0.0);
  // The series is generated before any element is touched, so a failure leaves the library's
  // properties as they were.
  if (!field->GenerateSeries(double(n), f.data(), n)) return 0;
  QZ_SimFolderScope scope(deckFolder_);
  double rec[4];
  for (int i = 1; i <= n; ++i) {
    // The field acts as a natural logarithm of the factor: 0 leaves the permeability alone, 0.693
    // about doubles it, and the factor is always positive. One factor for all three slots keeps
    // their ratios.
    const double factor = std::exp(f[std::size_t(i - 1)]);
    int level = -2;
    e_.get_elem_prop(rec, &i, &level);
    rec[1] *= factor;
    rec[2] *= factor;
    rec[3] *= factor;
    e_.set_elem_prop(rec, &i);
    // Keeps the displayed array in step with the library, whose record has just changed.
    permeability[std::size_t(i - 1)] = rec[1];
  }
  return 0;
}

// The block is taken as an array of doubles without a size check. StartSimulation passes a
// four-element array to the same library entry.
void QZ_ToughP::GetSolverOptions(void* block) {
  if (!RequireStarted() || !block) return;
  QZ_SimFolderScope scope(deckFolder_);
  e_.get_sol_opt(static_cast<double*>(block));
}

void QZ_ToughP::SetSolverOptions(void* block) {
  if (!RequireStarted() || !block) return;
  QZ_SimFolderScope scope(deckFolder_);
  e_.set_sol_opt(static_cast<double*>(block));
}

int QZ_ToughP::SaveState(const char*, double) { return 1; }
int QZ_ToughP::LoadState(const char*, double*) { return 1; }

// ---- observation points ----------------------------------------------------

namespace {
// Rounds up to one leading digit: for 234, p is 100 and ceil(2.34) gives 300. The small 1e-9 keeps
// a value such as 300 from rising to 400 through rounding error. Zero and negative input gives 0.
float ToughPRoundUp1(double d) {
  if (d <= 0) return 0;
  const double p = std::pow(10.0, std::floor(std::log10(d)));
  return float(std::ceil(d / p - 1e-9) * p);
}
}  // namespace

// The indices must be valid positions in nodes, which both callers see to. Each point's distance
// is the path length from the first point through those before it, not the straight line.
void QZ_ToughP::SetObservationList(const std::vector<int>& list, bool shortStepIsOne) {
  const int nv = nVar;
  AllocateOutputs(nv, int(list.size()), nExtra);
  double total = 0;
  for (std::size_t j = 0; j < list.size(); ++j) {
    QZ_ObservationPoint& o = obs[j];
    o.node = list[j];
    const QZ_Point3F& p = nodes[std::size_t(list[j])];
    o.position[0] = p.x;
    o.position[1] = p.y;
    o.position[2] = p.z;
    if (j > 0) {
      const double* q = obs[j - 1].position;
      double d = std::sqrt((p.x - q[0]) * (p.x - q[0]) + (p.y - q[1]) * (p.y - q[1]) +
                           (p.z - q[2]) * (p.z - q[2]));
      // Gives points that nearly coincide a visible gap. Centres at x = 0, 3 and 3 get the
      // distances 0, 3 and 4 with the flag, but 0, 3 and 3 without it.
      if (shortStepIsOne && d < 0.01) d = 1;
      total += d;
    }
    o.distance = float(total);
  }
  profileDist[0] = 0;
  profileDist[1] = ToughPRoundUp1(total);
  // An empty list or a single point has total length 0; a length of 1 keeps the profile axis from
  // collapsing.
  if (profileDist[1] <= 0) profileDist[1] = 1;
  stateValue_ = 1;
}

int QZ_ToughP::SetObservationElements(const int* indices, int count) {
  // The count is cut to n before the indices are checked, so invalid entries use up places.
  // Duplicates are kept and order is preserved.
  count = std::max(0, std::min(count, n));
  std::vector<int> list;
  for (int k = 0; k < count; ++k)
    if (indices[k] >= 0 && indices[k] < n) list.push_back(indices[k]);
  SetObservationList(list, true);
  return 1;
}

// The range is half-open and 0-based: 0, 10, 3 selects 0, 3, 6 and 9. Limits are cut to the
// elements present, and a step below 1 becomes 1, without which the loop would not end.
int QZ_ToughP::SetHistoryPoints(int first, int last, int step) {
  if (step < 1) step = 1;
  std::vector<int> list;
  const int end = std::min(n, last);
  for (int i = std::max(first, 0); i < end; i += step) list.push_back(i);
  SetObservationList(list, false);
  return 1;
}

// Uses the same half-open range as SetHistoryPoints but only stores the indices; observation
// points and the state value stay untouched.
int QZ_ToughP::SetProfileElements(int first, int last, int step) {
  if (step < 1) step = 1;
  profile.clear();
  const int end = std::min(n, last);
  for (int i = std::max(first, 0); i < end; i += step) profile.push_back(i);
  return 1;
}

// ---- element access ----------------------------------------------------------

bool QZ_ToughP::ElementRecord(int i, QZ_TPElement* e) {
  // The limit is nAll rather than n, so inactive elements, which have no place in the result
  // arrays, can be read too.
  if (!RequireStarted() || i < 1 || i > nAll) return false;
  *e = QZ_TPElement{};
  e_.get_elem_geometry(e, &i);
  return true;
}

bool QZ_ToughP::ConnectionRecord(int c, QZ_TPConnection* k) {
  if (!RequireStarted() || c < 1 || c > nConnections) return false;
  *k = QZ_TPConnection{};
  e_.get_connection_geometry(k, &c);
  return true;
}

// Both vectors are resized here before the library writes into their raw storage; a caller's
// earlier contents are lost. On false, nothing is changed.
bool QZ_ToughP::ElementState(int i, std::vector<double>* a, std::vector<double>* b, int* state) {
  if (!RequireStarted() || i < 1 || i > nAll) return false;
  a->assign(std::size_t(NK + 2), 0.0);
  b->assign(std::size_t(NK + 2), 0.0);
  e_.get_elem_state(state, a->data(), b->data(), &i);
  return true;
}

bool QZ_ToughP::ElementProperties(int i, int level, double record[4]) {
  if (!RequireStarted() || i < 1 || i > nAll) return false;
  e_.get_elem_prop(record, &i, &level);
  return true;
}

// Sized like the buffer in ReadStepResults, so the first NFLUX entries are the fluxes and two more
// places follow them.
bool QZ_ToughP::ConnectionFlux(int c, std::vector<double>* out) {
  if (!RequireStarted() || c < 1 || c > nConnections) return false;
  out->assign(std::size_t(NFLUX + 2), 0.0);
  e_.get_flux(out->data(), &c);
  return true;
}

void QZ_ToughP::SaveResults() {
  if (!RequireStarted()) return;
  QZ_SimFolderScope scope(deckFolder_);
  e_.save();
}

// The library takes its integers by address, so it is handed the address of the local copy.
void QZ_ToughP::EnableSources(int count) {
  if (!RequireStarted()) return;
  QZ_SimFolderScope scope(deckFolder_);
  e_.enable_source(&count);
}
