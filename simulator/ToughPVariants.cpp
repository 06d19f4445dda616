/*
 * Adapts the common simulator coupling to particular simulator libraries. A variant resolves its
 * extra library entries when it binds, attaches its own arrays as result variables, and copies its
 * fields into the primary-variable buffer before the base class pushes them. After a successful
 * step it refreshes the extra arrays in place and then stores a snapshot. Binding therefore has to
 * precede the definition of the variables, and the arrays must not be reallocated while outputs
 * point to them. The factory at the end picks the class from the library name and, for hydrate,
 * from the mode text.
 */
#include "simulator/ToughPVariants.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "core/DataVar.h"
#include "platform/AtomicFile.h"

namespace {

// X[k] (1-based) of the primary-variable buffer, or null when there is none.
double* ToughPVarBlock(QZ_ToughP& t, int k) {
  // The buffer holds NPV blocks of n values one after another: with n = 100, block 3 starts at
  // index 200. Callers take null as a block this model does not have and leave it out.
  if (k < 1 || k > t.NPV || t.n < 1) return nullptr;
  return t.primary.data() + std::size_t(k - 1) * std::size_t(t.n);
}

// The source must hold at least n values. A block number above NPV is passed over silently, so a
// model without a temperature block needs no special case.
void ToughPVarCopy(QZ_ToughP& t, int k, const std::vector<double>& from, double add = 0) {
  if (double* x = ToughPVarBlock(t, k))
    for (int i = 0; i < t.n; ++i) x[i] = from[std::size_t(i)] + add;
}

// State file: one double time, n doubles of pressure, n of temperature.
int ToughPVarSave(QZ_ToughP& t, const char* path, double time) {
  if (!path) return 0;
  platform::AtomicFile f;
  // The data go through an AtomicFile, and success is reported only if the commit succeeds.
  if (!f.Open(path, "wb")) return 0;
  f.Write(&time, sizeof time);
  f.Write(t.pressure.data(), sizeof(double) * std::size_t(t.n));
  f.Write(t.temperature.data(), sizeof(double) * std::size_t(t.n));
  return f.Commit() ? 1 : 0;
}

int ToughPVarLoad(QZ_ToughP& t, const char* path, double* time) {
  if (!path) return 0;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  // The file must hold exactly this model's element count.
  struct stat st {};
  // Eight bytes of time plus two arrays of n doubles: 1000 elements need exactly 16008 bytes. A
  // state saved for another element count is refused before anything is read.
  const long long want = 8 + 16LL * t.n;
  if (fstat(fileno(f), &st) != 0 || st.st_size != want) {
    std::fclose(f);
    return 0;
  }
  double tm = 0;
  // Reading goes into local vectors, so a failed read leaves the model's pressure and temperature
  // as they were.
  std::vector<double> p(std::size_t(t.n)), T(std::size_t(t.n));
  const bool ok = std::fread(&tm, 8, 1, f) == 1 &&
                  std::fread(p.data(), 8, std::size_t(t.n), f) == std::size_t(t.n) &&
                  std::fread(T.data(), 8, std::size_t(t.n), f) == std::size_t(t.n);
  std::fclose(f);
  if (!ok) return 0;
  t.pressure = std::move(p);
  t.temperature = std::move(T);
  if (time) *time = tm;
  // The arrays moved: the variables point at the new ones.
  if (t.outputs.size() >= 2) {
    t.outputs[0].values = t.pressure.data();
    t.outputs[1].values = t.temperature.data();
  }
  return 1;
}

}  // namespace

// ---- CO2 ---------------------------------------------------------------------

int QZ_ToughP_CO2::PushPrimaryVariables() {
  ToughPVarCopy(*this, 1, pressure);
  // Block 3 takes the gas saturation shifted by 10, so 0.25 is stored as 10.25. If S_G is missing,
  // has no values or is too short, the block keeps its contents.
  if (QZ_Var1D* sg = FindVariable("S_G"); sg && sg->values && sg->count >= n)
    if (double* x = ToughPVarBlock(*this, 3))
      for (int i = 0; i < n; ++i) x[i] = sg->values[i] + 10;
  ToughPVarCopy(*this, 4, temperature);
  // The base push comes last, since it has to work on the filled buffer.
  return QZ_ToughP::PushPrimaryVariables();
}

int QZ_ToughP_CO2::Advance() {
  // The result is 0 for success and 1 for a failed step, and a failed step leaves no snapshot.
  if (!StepRun(true)) return 1;
  StoreSnapshot();
  return 0;
}

int QZ_ToughP_CO2::SaveState(const char* path, double time) {
  return ToughPVarSave(*this, path, time);
}
int QZ_ToughP_CO2::LoadState(const char* path, double* time) {
  return ToughPVarLoad(*this, path, time);
}

// Fills only pressure and temperature; block 3 keeps what it holds, unlike in the CO2 version.
int QZ_ToughP_ECO2M::PushPrimaryVariables() {
  ToughPVarCopy(*this, 1, pressure);
  ToughPVarCopy(*this, 4, temperature);
  return QZ_ToughP::PushPrimaryVariables();
}

// ---- hydrate -----------------------------------------------------------------

int QZ_ToughP_CH4::BindSimulatorLibrary(const std::string& fileName) {
  if (IsBound()) return 1;
  // The base entries come first. If one of the extra ones cannot be resolved, everything is
  // unbound again, so IsBound does not report a library that is only half usable.
  if (!QZ_ToughP::BindSimulatorLibrary(fileName)) return 0;
  static const char* const names[] = {"th_get_hydrate_info", "th_get_pehydrate"};
  void* slots[2] = {};
  if (!ResolveExtra(names, 2, slots)) {
    Unbind();
    return 0;
  }
  // The slots follow the order of names, so the two casts must match that order and the
  // signatures.
  get_hydrate_info_ = reinterpret_cast<void (*)(double*)>(slots[0]);
  get_pehydrate_ = reinterpret_cast<void (*)(double*, int*)>(slots[1]);
  return 1;
}

// The block for the temperature is chosen by the caller, while pressure stays in block 1.
int QZ_ToughP_CH4::PushWith(int temperatureBlock) {
  ToughPVarCopy(*this, 1, pressure);
  ToughPVarCopy(*this, temperatureBlock, temperature);
  return QZ_ToughP::PushPrimaryVariables();
}

int QZ_ToughP_CH4::DefineResultVariables() {
  if (!AllocateWorkArrays()) return 0;
  // Has to be sized before Attach, because outputs[5] is given the address of its data.
  hydratePressure.assign(std::size_t(n), 0.0);
  // Slots 0 to 4 are left to the base, slot 5 is PeHydr, and the primary variables start at 6.
  // With NPV = 4 and NSV = 2 there are 12 variables.
  const int count = 6 + NPV + NSV;
  AttachBaseVariables(count);
  outputs[5].Attach("PeHydr", "MPa", hydratePressure.data(), nullptr, n, 0, 0, 10, 1e-6, 0, 0);
  AttachPrimaryVariables(6, 10);
  nVar = count;
  varIndex.resize(std::size_t(count));
  for (int i = 0; i < count; ++i) varIndex[std::size_t(i)] = i;
  nExtra = 5;
  extraDesc.assign(5, QZ_Var0D());
  extraValues.assign(5, 0.0);
  const char* names[5] = {"CH4 Release Rate", "CH4 Released", "CH4 in Res", "CH4 in AquPhase",
                          "Hyd in Res"};
  for (int k = 0; k < 5; ++k) {
    // The release rate in slot 0 has factor 1; the four amounts have 1000.
    const double scale = k == 0 ? 1 : 1000;
    extraDesc[std::size_t(k)].SetAttributes(names[k], k == 0 ? "kg/s" : "kg", 0, 0, scale, scale, 0,
                                            0);
  }
  // The old selectors are variable numbers and would not fit the new list, so they return to their
  // defaults.
  display = QZ_TPDisplay{};
  return 1;
}

int QZ_ToughP_CH4::Advance() {
  if (!StepRun(true)) return 1;
  {
    QZ_SimFolderScope scope(DeckFolder());
    int count = n;
    if (get_pehydrate_ && n > 0) get_pehydrate_(hydratePressure.data(), &count);
    // Zeroed first, so that without the library entry the extra values are zeros.
    double rec[11] = {};
    if (get_hydrate_info_) get_hydrate_info_(rec);
    // The order must match the titles in DefineResultVariables. Slot 1 is a sum: rec[5] = 2 and
    // rec[3] = 3 give 5.
    const double values[5] = {rec[0], rec[5] + rec[3], rec[4], rec[10], rec[2]};
    extraValues.assign(values, values + 5);
  }
  // Comes after the refresh, so the snapshot is taken with this step's hydrate values in place.
  StoreSnapshot();
  return 0;
}

int QZ_ToughP_CH4::SaveState(const char* path, double time) {
  return ToughPVarSave(*this, path, time);
}
int QZ_ToughP_CH4::LoadState(const char* path, double* time) {
  return ToughPVarLoad(*this, path, time);
}

// ---- reactive transport ------------------------------------------------------

int QZ_ToughR::BindSimulatorLibrary(const std::string& fileName) {
  if (IsBound()) return 1;
  if (!QZ_ToughP::BindSimulatorLibrary(fileName)) return 0;
  static const char* const names[] = {"tr_get_num_spec",     "tr_get_nam_spec",
                                      "tr_get_nam_mineral",  "tr_get_mineral_amount",
                                      "tr_get_concent_spec", "tr_get_ph"};
  // The struct is filled as if it were an array of six pointers. The check catches a changed size,
  // but not a changed order, so its members must stay in the order of names.
  static_assert(sizeof(Entries) == 6 * sizeof(void*));
  if (!ResolveExtra(names, 6, reinterpret_cast<void**>(&r_))) {
    Unbind();
    return 0;
  }
  return 1;
}

int QZ_ToughR::DefineResultVariables() {
  if (!AllocateWorkArrays()) return 0;
  QZ_SimFolderScope scope(DeckFolder());
  r_.num_spec(&nPrimary, &nSecondary, &nMinerals);
  // The counts come from the library and size the arrays below, so negative or very large ones end
  // the definition before anything is allocated.
  if (nPrimary < 0 || nSecondary < 0 || nMinerals < 0 || nPrimary + nSecondary > 1000 ||
      nMinerals > 1000)
    return 0;
  nSpecies = nPrimary + nSecondary;
  // Stored species by species: species k, counted from 1, occupies n values from (k - 1) * n.
  concentration.assign(std::size_t(nSpecies) * n, 0.0);
  minerals.assign(std::size_t(nMinerals) * n, 0.0);
  pH.assign(std::size_t(n), 0.0);
  // The count is passed by address and is therefore set again before each call.
  int count = nSpecies * n;
  if (count > 0) r_.concent_spec(concentration.data(), &count);
  count = n * nMinerals;
  if (count > 0) r_.mineral_amount(minerals.data(), &count);
  count = n;
  if (count > 0) r_.ph(pH.data(), &count);
  const int total = 6 + NPV + NSV + nSpecies + nMinerals;
  AttachBaseVariables(total);
  outputs[5].Attach("PH", " ", pH.data(), nullptr, n, 0, 6, 8, 1, 0, 0);
  // Returns the next free slot, and v runs on through both loops, so species come first and
  // minerals directly after them.
  int v = AttachPrimaryVariables(6, 0);
  char buf[20];
  // Ends the name at the first blank and in any case at character 19, so a blank-padded name
  // becomes the bare word.
  auto cut = [](char* b) {
    b[19] = 0;
    if (char* s = std::strchr(b, ' ')) *s = 0;
    return std::string(b);
  };
  for (int k = 1; k <= nSpecies; ++k, ++v) {
    std::memset(buf, 0, sizeof buf);
    r_.nam_spec(&k, buf, 0);
    outputs[std::size_t(v)].Attach(cut(buf).c_str(), " ",
                                   concentration.data() + std::size_t(k - 1) * n, nullptr, n, 0, 0,
                                   0.5, 1, 0, 0);
  }
  for (int k = 1; k <= nMinerals; ++k, ++v) {
    std::memset(buf, 0, sizeof buf);
    r_.nam_mineral(&k, buf, 0);
    outputs[std::size_t(v)].Attach(cut(buf).c_str(), " ", minerals.data() + std::size_t(k - 1) * n,
                                   nullptr, n, 0, 0, 0.5, 1, 0, 0);
  }
  nVar = total;
  varIndex.resize(std::size_t(total));
  for (int i = 0; i < total; ++i) varIndex[std::size_t(i)] = i;
  display = QZ_TPDisplay{};
  return 1;
}

int QZ_ToughR::Advance() {
  if (!StepRun(true)) return 1;
  {
    QZ_SimFolderScope scope(DeckFolder());
    // The library writes into the existing arrays, so the addresses held by outputs stay valid.
    int count = nSpecies * n;
    if (count > 0) r_.concent_spec(concentration.data(), &count);
    count = n * nMinerals;
    if (count > 0) r_.mineral_amount(minerals.data(), &count);
  }
  StoreSnapshot();
  return 0;
}

// ---- factory -----------------------------------------------------------------

std::unique_ptr<QZ_ToughP> QZ_CreateToughP(const std::string& lib, const std::string& mode,
                                           QZ_RockFluidSet* rock, QZ_Running* run) {
  // The first match decides, and matching is case-sensitive. The mode text matters only for the
  // hydrate libraries, where KI together with INH is tested before either alone. An unknown
  // library gets the base class.
  auto has = [&](const std::string& s, const char* m) { return s.find(m) != std::string::npos; };
  if (has(lib, "T+CO2")) return std::make_unique<QZ_ToughP_CO2>(rock, run);
  if (has(lib, "T+CH4") || has(lib, "T+HYDRATE")) {
    const bool ki = has(mode, "KI"), inh = has(mode, "INH");
    if (ki && inh) return std::make_unique<QZ_ToughP_CH4_KIinh>(rock, run);
    if (ki) return std::make_unique<QZ_ToughP_CH4_KI>(rock, run);
    if (inh) return std::make_unique<QZ_ToughP_CH4_EQinh>(rock, run);
    return std::make_unique<QZ_ToughP_CH4_EQ>(rock, run);
  }
  if (has(lib, "T2_ECO2N")) return std::make_unique<QZ_ToughP_ECO2N>(rock, run);
  if (has(lib, "T2_ECO2M")) return std::make_unique<QZ_ToughP_ECO2M>(rock, run);
  if (has(lib, "TR_")) return std::make_unique<QZ_ToughR>(rock, run);
  return std::make_unique<QZ_ToughP>(rock, run);
}

// A dynamic_cast also succeeds for an object of a derived class, so a derived class has to be
// tested before its base. A new variant belongs above the class it derives from.
const char* QZ_ToughPClassName(const QZ_ToughP& o) {
  if (dynamic_cast<const QZ_ToughP_CH4_KIinh*>(&o)) return "QZ_ToughP_CH4_KIinh";
  if (dynamic_cast<const QZ_ToughP_CH4_KI*>(&o)) return "QZ_ToughP_CH4_KI";
  if (dynamic_cast<const QZ_ToughP_CH4_EQinh*>(&o)) return "QZ_ToughP_CH4_EQinh";
  if (dynamic_cast<const QZ_ToughP_CH4_EQ*>(&o)) return "QZ_ToughP_CH4_EQ";
  if (dynamic_cast<const QZ_ToughP_ECO2M*>(&o)) return "QZ_ToughP_ECO2M";
  if (dynamic_cast<const QZ_ToughP_ECO2N*>(&o)) return "QZ_ToughP_ECO2N";
  if (dynamic_cast<const QZ_ToughP_CO2*>(&o)) return "QZ_ToughP_CO2";
  if (dynamic_cast<const QZ_ToughR*>(&o)) return "QZ_ToughR";
  return "QZ_ToughP";
}
