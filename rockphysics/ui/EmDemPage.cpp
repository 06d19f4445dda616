// The " DEM" page of the "EM/DEM" sheet: inclusion groups and tensors, the
// start matrix of any symmetry class, the effective medium with its Thomsen
// parameters, and the porosity stepping ("Start..") and saturation sweep
// ("C vs Sw..") of the document's differential-effective-medium model. Both
// runs work on a copy of the model on the worker thread; the copy becomes
// the document's model when the run ends (also after Stop, with the steps
// done so far).
#include <algorithm>
#include <cstring>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/NumberText.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "app/FenrikDoc.h"
#include "rockphysics/Calculators.h"
#include "rockphysics/ElasticDEM.h"
#include "rockphysics/RockFluid.h"
#include "rockphysics/ui/RockFrame.h"

namespace {
// The number before each colon is what the code acts on: ParseChoiceNumber extracts it and the row
// 18 handler looks it up in its fluid table. An entry added here needs a row with the same id
// there, otherwise choosing it changes nothing.
constexpr const char* kEmDemInclusions =
    "0:Effec. Fluid defined in [Solid & Fluids]\n1:Dry\n2:Air(1 atm)\n3:Water\n4:Gass CO2\n"
    "5:Liquid CO2\n6:Sc. CO2\n10:muscovite\n11:biotite\n";
// These numbers are the symmetry classes 1 to 6 that index the cell lists in SetTensorEditMask and
// select the branch in ApplyStartMatrix, so neither the order nor the numbering can change on its
// own.
constexpr const char* kEmDemClasses =
    "1:Isotropic\n2:Cubic\n3:Hexagonal(TI)\n4:Orthorhombic\n5:Monoclinic\n6:Triclinic\n";
constexpr const char* kEmDemMethods =
    "1:Analysical solution\n2:Conpound Simpson rule\n3:Monte Calro method\n";
constexpr const char* kEmDemSchemes = "1:Isostrain(Voight)\n2:Isostress(Reuss)\n";
// Sheet rows of the first line (C1j) of the three 6 x 6 blocks. ApplyInclusion and
// ApplyStartMatrix read the same cells with literal rows (11 to 16 and 22 to 27), so moving a
// block means changing those too.
constexpr long kEmDemInclusionRow = 11, kEmDemStartRow = 22, kEmDemEffectiveRow = 35;

// Lays out one tensor block: an optional title (a negative row leaves it out), the j header at
// `head` and six rows from `first`. Columns 1 to 6 hold j = 1 to 6 because column 0 carries the
// row label.
void EmDemTensorBlock(SP_GridEM& g, long title, const char* text, long head, long first,
                      bool labels) {
  if (title >= 0) g.SetTitleRow(title, text, 1, 0);
  g.SetTextRow(head, "Cij,GMa", "j=1", "j=2", "j=3", "j=4", "j=5", "j=6",
               head == 10 ? "Define elastic stiffness tensor" : nullptr);
  for (int i = 0; i < 6; ++i) {
    const std::string name = platform::StrFormat("i=%d", i + 1);
    g.SetParamRow(first + i, name.c_str(), "-", "-", "-", "-", "-", "-",
                  labels ? platform::StrFormat("C%dj", i + 1).c_str() : " ");
  }
}

// A help text from col to the last column.
void EmDemComment(SP_GridEM& g, int col, long row, const char* text) {
  g.JoinCells(col, row, 7, row);
  g.SetCellText(col, row, text);
}

// One number typed in a cell, optionally after a key ("fai=0.25"); false
// with the reason in `why` when the text holds none.
bool EmDemNumber(const SP_GridEM& g, int col, long row, const char* key, double& v,
                 std::string& why) {
  std::string text = g.QuickGetText(col, row);
  if (key) {
    // A missing key is no error: the whole text is then read as the number, so both "fai=0.25"
    // with key "=" and a plain "0.25" give 0.25.
    const size_t p = text.find(key);
    if (p != std::string::npos) text = text.substr(p + std::strlen(key));
  }
  const platform::TypedNumber n = platform::ReadTypedNumber(text, false);
  if (!n.ok) {
    // The message quotes the whole cell, not the part left after the key, so the user recognises
    // what was typed. `v` keeps its old value on failure, which lets callers preset a default.
    why = platform::StrFormat("\"%s\" is no number: %s", g.QuickGetText(col, row).c_str(),
                              n.reason.c_str());
    return false;
  }
  v = n.value;
  return true;
}

// A tensor or density cell in double precision: "-" and texts without a
// number read 0, a key such as "Ram=" is skipped.
double EmDemCell(const SP_GridEM& g, int col, long row) {
  // Unlike EmDemNumber this never reports a bad text. "Ram=23.3" gives 23.3, while "-" or a typing
  // error silently becomes 0, so it suits tensor cells, where an empty entry means zero.
  std::string text = g.QuickGetText(col, row);
  const size_t p = text.find('=');
  if (p != std::string::npos) text = text.substr(p + 1);
  const platform::TypedNumber n = platform::ReadTypedNumber(text, false);
  return n.ok ? n.value : 0.0;
}

// Copies a finished table into the document's table, columns and headers.
void EmDemCopyTable(const QZ_MultiVarObj& from, QZ_MultiVarObj& to) {
  // The accessors are not const, hence the casts; the source is only read. Nothing here checks
  // sizes: `to` must already have room for the source's columns and rows, which is why callers
  // pass it through PrepareTable first.
  double** src = const_cast<QZ_MultiVarObj&>(from).GetColumns();
  double** dst = to.GetColumns();
  const QZ_Var1D* sv = const_cast<QZ_MultiVarObj&>(from).GetVariables();
  QZ_Var1D* dv = to.GetVariables();
  for (int c = 0; c < from.columnCount; ++c) {
    std::copy(src[c], src[c] + from.dataRowCount, dst[c]);
    QZ_MultiVarObj::CopyAttributes(dv[c], sv[c]);
  }
  to.columnCount = from.columnCount;
  to.dataRowCount = from.dataRowCount;
  to.header = from.header;
  to.headerCount = from.headerCount;
}
}  // namespace

// The document's model wins over the sheet's own, and a missing frame or another kind of document
// falls back to `dem_`. Callers ask again each time instead of keeping the pointer, also in the
// completion of a background run.
QZ_ElasticDEM* SP_GridEM::Model() {
  if (frame_)
    if (auto* d = dynamic_cast<CFenrikDoc*>(frame_->GetDoc())) return d->GetDemModel();
  return dem_.get();
}

// Fills the sheet first and then resets the model, so building the page discards any tensor,
// density and symmetry class the document's model had. The Show calls come last because they
// overwrite the placeholder texts with the model's values.
void SP_GridEM::BuildDemPage() {
  SetSheetNumber(1);
  SetupSheet(60, 8);
  for (int c = 1; c <= 6; ++c) SetColWidth(c, 64);
  SetTitleRow(0, "Geometry of inclusion", 1, 0);
  SetTextRow(1, "Group", "a, b", "c", "p", nullptr, nullptr, nullptr,
             "Aspect ratios along two horizontal and one vertical axies");
  SetParamRow(2, "G-1", "1, 1", "0.6", "0.9", "1st group");
  SetParamRow(3, "G-2", "1, 1", "0.1", "0.1", "2st group");
  EmDemTensorBlock(*this, 9, "Elastic constants of the inclusion", 10, kEmDemInclusionRow, true);
  SetParamRow(17, "Density", "1", "-", "-", "g/cm^3, density of the incluson");
  SetButtonCell(0, 18, "Veryfy..");
  JoinCells(1, 18, 3, 18);
  SetDropListCell(1, 18, kEmDemInclusions, "3:Water");
  EmDemComment(*this, 4, 18, "Check and initialization");
  EmDemTensorBlock(*this, 20, "Elastic constants of the start matrix", 21, kEmDemStartRow, false);
  SetParamRow(28, "Make tensor..", "Ram=23.3", "Myu=22", "Myu'=0",
              "Create the tensor from Lame constants specified");
  SetButtonCell(0, 28, "Make tensor..");
  SetParamRow(29, "Density", "2.5", "-", "-", "g/cm^3, density of the host");
  SetCellText(0, 30, "Anisotropy");
  JoinCells(1, 30, 3, 30);
  SetDropListCell(1, 30, kEmDemClasses, "1:Isotropic");
  EmDemComment(*this, 4, 30, "Select an anisotropic model");
  SetButtonCell(0, 31, "Init..");
  SetButtonCell(1, 31, "Copy EM");
  EmDemComment(*this, 4, 31, "Copy the tensor of the EM as start matrix");
  EmDemTensorBlock(*this, 33, "Elastic constants of the effective medium", 34, kEmDemEffectiveRow,
                   false);
  SetParamRow(41, "Fai, Ro", "0", "2.5", "-", "Porosity and density of the EM");
  SetTextRow(42, "TI", "eps ", "gama ", "delta", nullptr, nullptr, nullptr,
             "eps, gama, delta: TI parameters");
  SetParamRow(43, " ", "0", "0", "0", " ");
  SetTitleRow(45, "DEM processing", 1, 0);
  SetCellText(0, 46, "Integration");
  JoinCells(1, 46, 3, 46);
  SetDropListCell(1, 46, kEmDemMethods, "1:Analysical solution");
  SetCellText(4, 46, "-");
  EmDemComment(*this, 5, 46,
               "Select an integration method. Number of random points must be specified for Monte "
               "Calro method");
  SetCellText(0, 47, "Model");
  JoinCells(1, 47, 3, 47);
  SetDropListCell(1, 47, kEmDemSchemes, "1:Isostrain(Voight)");
  EmDemComment(*this, 4, 47, "Select an isostrain or isostress model");
  SetParamRow(48, "Final ", "fai=0.25", "CD=", "fai->CD..", "Final porosity or crack density");
  SetButtonCell(3, 48, "fai->CD..");
  SetParamRow(49, "Steps ", " ", "200", "-", "Number of step");
  SetButtonCell(0, 50, "Start..");
  SetCheckCell(1, 50, "+Hist", 1);
  SetCellText(2, 50, "5");
  SetCellEditable(2, 50, 1);
  EmDemComment(*this, 3, 50, "Start the numerical prediction (+Hist: a row every n-th step)");
  SetButtonCell(0, 52, "C vs Sw..");
  EmDemComment(*this, 1, 52, "Calculate EM as a function of wet phase saturation");

  // The page starts the document's model: water inclusions in an isotropic host.
  QZ_ElasticDEM* m = Model();
  m->SetInclusionHexagonal(2.25, 2.25, 2.25, 0, 0);
  m->inclusionDensity = 1.0;
  // Both densities are set together: with no inclusions added yet, the effective medium is the
  // host.
  m->density = m->hostDensity = 2.5;
  m->SetHostIsotropic(35, 35);
  // The host has to be set before SaveHost, which is called after each change of the start matrix
  // on this page.
  m->SaveHost();
  m->symmetryClass = 1;
  SetTensorEditMask(kEmDemInclusionRow, 1);
  SetTensorEditMask(kEmDemStartRow, 1);
  SetTensorEditMask(kEmDemEffectiveRow, 1);
  ShowInclusion();
  ShowStartMatrix();
  ShowEffectiveMedium();
}

// `V` is a row-major 6 x 6 matrix, so Cij sits at V[6 * (i - 1) + j - 1]: C13 is V[2] and goes to
// column 3 of the block's first row.
void SP_GridEM::ShowTensor(long first, const double* V) {
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) SetCellNumber(j + 1, first + i, V[6 * i + j]);
}

void SP_GridEM::ShowInclusion() {
  double V[36];
  Model()->InclusionVoigt(V);
  ShowTensor(kEmDemInclusionRow, V);
  SetCellNumber(1, 17, Model()->inclusionDensity);
}

// Shows the model's current tensor, which is the start matrix only as long as no inclusions have
// been stepped in. Call it right after setting the host, not after a run.
void SP_GridEM::ShowStartMatrix() {
  double V[36];
  Model()->EffectiveVelocities(V, nullptr);
  ShowTensor(kEmDemStartRow, V);
  SetCellNumber(1, 29, Model()->hostDensity);
}

void SP_GridEM::ShowEffectiveMedium() {
  QZ_ElasticDEM* m = Model();
  double V[36];
  m->EffectiveVelocities(V, nullptr);
  ShowTensor(kEmDemEffectiveRow, V);
  SetCellNumber(1, 41, m->porosity);
  SetCellNumber(2, 41, m->density);
  // Positions in the row-major matrix: C33 is 6 * 2 + 2 = 14, C44 is 6 * 3 + 3 = 21 and C66 is 35.
  const double C11 = V[0], C13 = V[2], C33 = V[14], C44 = V[21], C66 = V[35];
  // rounding of an isotropic medium shows as 0, not as 1e-16
  auto shown = [](double x) { return std::fabs(x) < 1e-12 ? 0.0 : x; };
  // Thomsen's eps, then gamma and delta below. Each divisor is tested first, so a medium without
  // shear stiffness, or with C33 equal to C44, shows 0 instead of infinity or NaN.
  SetCellNumber(1, 43, shown(C33 > 0 ? (C11 - C33) / (2 * C33) : 0));
  SetCellNumber(2, 43, shown(C44 > 0 ? (C66 - C44) / (2 * C44) : 0));
  SetCellNumber(
      3, 43,
      shown(C33 > 0 && C44 > 0 && C33 != C44
                ? ((C13 + C44) * (C13 + C44) - (C33 - C44) * (C33 - C44)) / (2 * C33 * (C33 - C44))
                : 0));
}

// Opens only the independent constants of the class for typing and locks the other cells of the
// block. A negative class means the one chosen in row 30. Values are not touched; only the
// editable flags change.
void SP_GridEM::SetTensorEditMask(long first, int cls) {
  if (cls < 0) cls = GetCellChoice(1, 30);
  // Indexed by class, each entry being the digits ij of Cij: 44 is row 4, column 4. Entry 0 is no
  // symmetry class; it leaves just C11 open and serves the fluid inclusions.
  static const std::vector<std::vector<int>> kCells = {
      {11},
      {11, 44},
      {11, 12, 44},
      {11, 13, 33, 44, 66},
      {11, 12, 22, 23, 31, 33, 44, 55, 66},
      {11, 12, 13, 22, 23, 26, 33, 36, 44, 55, 66}};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) SetCellEditable(j + 1, first + i, cls == 6 ? 1 : 0);
  // Class 6 has no list because the loop above has already opened all 36 cells. Returning here
  // also keeps larger numbers from indexing past the table.
  if (cls < 0 || cls > 5) return;
  for (int ij : kCells[size_t(cls)]) {
    int i = ij / 10, j = ij % 10;
    if (i > j) std::swap(i, j);  // C31 is the cell of C13 in the upper triangle
    SetCellEditable(j, first + i - 1, 1);
  }
}

// Takes C11, C13, C33, C44 and C66 from their cells and ignores the rest of the block. Showing the
// inclusion again afterwards replaces whatever stood in the other cells with values that follow
// from these five.
void SP_GridEM::ApplyInclusion() {
  auto v = [this](int c, long r) { return EmDemCell(*this, c, r); };
  Model()->SetInclusionHexagonal(v(1, 11), v(3, 11), v(3, 13), v(4, 14), v(6, 16));
  Model()->inclusionDensity = v(1, 17);
  ShowInclusion();
}

// Makes the sheet's start matrix the model's host and restarts the medium from it: porosity goes
// back to 0 and the density to the host's. A class of 0 or less means the choice in row 30.
void SP_GridEM::ApplyStartMatrix(int cls) {
  if (cls <= 0) cls = GetCellChoice(1, 30);
  auto v = [this](int c, long r) { return EmDemCell(*this, c, r); };
  // C31 reads the same cell as C13, since the block is used by its upper triangle and
  // SetTensorEditMask opens C31 there too.
  const double C11 = v(1, 22), C12 = v(2, 22), C13 = v(3, 22), C22 = v(2, 23), C23 = v(3, 23),
               C31 = v(3, 22), C33 = v(3, 24), C44 = v(4, 25), C55 = v(5, 26), C66 = v(6, 27);
  QZ_ElasticDEM* m = Model();
  if (cls >= 1 && cls <= 3) {
    // In an isotropic tensor C66 is not independent: with C11 = 105 and C12 = 35 it is (105 - 35)
    // / 2 = 35. A TI tensor needs its own C66, so class 3 reads the cell.
    m->SetHostHexagonal(C11, C13, C33, C44, cls == 3 ? C66 : (C11 - C12) / 2);
  } else if (cls == 4) {
    m->SetHostOrthorhombic(C11, C12, C22, C23, C31, C33, C44, C55, C66);
  } else if (cls == 5 || cls == 6) {
    // This branch does not return: the class, the density and the porosity reset below still
    // apply, and the tensor the model holds at this moment is the one passed on to SaveHost.
    platform::MessageBox::Show(
        "Monoclinic and triclinic start matrices are not read from the sheet: the model keeps "
        "its current tensor (Copy EM takes the effective medium).");
  } else {
    return;
  }
  m->symmetryClass = cls;
  m->SaveHost();
  m->hostDensity = v(1, 29);
  m->density = m->hostDensity;
  m->porosity = 0;
  ShowStartMatrix();
  ShowEffectiveMedium();
}

// Moves the group rows and the run settings into the model. Returns 0 when they are usable and 1
// after telling the user why not; the groups are already stored by then, the settings only if the
// volume check passed.
int SP_GridEM::ReadInclusionGroups() {
  QZ_ElasticDEM* m = Model();
  double sum = 0;
  for (int g = 0; g < 2; ++g) {
    float a = 0, b = 0;
    // A single number stands for both horizontal axes, so "1" means the same as "1, 1".
    if (GetCellFloat2(1, 2 + g, a, b, false) < 2) b = a;
    const float c = GetCellValue(2, 2 + g, nullptr, false);
    const float f = GetCellValue(3, 2 + g, nullptr, false);
    m->SetInclusionGroup(g, a, b, c, f);
    sum += f;
  }
  // The fractions are floats, so they rarely add up to exactly 1: 0.9 and 0.1 miss it by about
  // 2e-8. The tolerance accepts that and still catches real typing errors.
  if (std::fabs(sum - 1) > 0.00001) {
    platform::MessageBox::Show("The total volum of inclusions mus be 1.0");
    return 1;
  }
  m->symmetryClass = std::clamp(GetCellChoice(1, 30), 1, 6);
  m->method = GetCellChoice(1, 46);
  m->scheme = GetCellChoice(1, 47);
  if (m->method == 3) {
    double n = m->monteCarloDirections;
    std::string why;
    // A "-" in the cell keeps the model's current number of directions. Any other text must be a
    // number within the limits, whose upper end also keeps the conversion to int in range.
    if (QuickGetText(4, 46) != "-" &&
        (!EmDemNumber(*this, 4, 46, nullptr, n, why) || n < 1 || n > 10000000)) {
      platform::MessageBox::Show("The number of random points (row 46) must be 1 to 10000000. " +
                                 why);
      return 1;
    }
    m->monteCarloDirections = int(n);
  }
  return 0;
}

// Reads rows 48 to 50 and reports the first bad entry itself. After false the outputs may be unset
// or partly set, so callers must return without using them.
bool SP_GridEM::ReadStepping(double& phiMax, int& steps, int& every, bool& history) {
  std::string why;
  double n = 0, e = 1;
  // Written as a negated range so that a NaN fails as well. The value 1 must stay excluded,
  // because RunDem takes the logarithm of 1 - phiMax.
  if (!EmDemNumber(*this, 1, 48, "=", phiMax, why) || !(phiMax > 0 && phiMax < 1)) {
    platform::MessageBox::Show("The final porosity must be above 0 and below 1. " + why);
    return false;
  }
  if (!EmDemNumber(*this, 2, 49, nullptr, n, why) || n < 1 || n > 1000000 || n != std::floor(n)) {
    platform::MessageBox::Show("The number of steps must be a whole number from 1 to 1000000. " +
                               why);
    return false;
  }
  history = QuickGetText(1, 50) == "1";
  if (history && (!EmDemNumber(*this, 2, 50, nullptr, e, why) || e < 1 || e != std::floor(e))) {
    platform::MessageBox::Show("The history interval must be a whole number of at least 1. " + why);
    return false;
  }
  steps = int(n);
  // The interval has no upper limit in the check, so it is capped before the conversion to int,
  // which would otherwise overflow. An interval longer than the run just means no intermediate
  // rows.
  every = int(std::min(e, 1e9));
  return true;
}

// Prepares everything that needs the sheet on the calling thread, then steps a copy of the model
// in the job. The job's second function brings the results back into the model, the Fluid sheet
// and the table.
void SP_GridEM::RunDem() {
  if (platform::BackgroundJob::Refuse()) return;
  ReadInclusionGroups();
  double phiMax;
  int N, every;
  bool history;
  if (!ReadStepping(phiMax, N, every, history)) return;
  QZ_ElasticDEM* model = Model();
  model->porosity = 0;
  model->density = model->hostDensity;
  model->logging = true;
  model->LogStiffness(model->Stiffness());
  model->LogSettings();
  auto work = std::make_shared<QZ_ElasticDEM>(*model);
  model->logging = false;
  const double m = phiMax / N;
  // Each step replaces the share m of the medium present, including earlier inclusions, so
  // porosity after n steps is 1 - (1 - m)^n. For 0.25 in 200 steps, m is 0.00125 and ln 0.75 / ln
  // 0.99875 is just above 230: the loop takes 231 steps, not 200. The total of 232 leaves one
  // spare for rounding.
  const long long total = (long long)std::ceil(std::log1p(-phiMax) / std::log1p(-m)) + 1;
  // Room for the start row, every n-th step and the last one. With 232 steps and an interval of 5
  // this is 46 + 3 = 49 rows, of which 48 are used; without history it is 4.
  const int rows = int(std::min<long long>(total / (history ? every : total) + 3, 2000000));
  auto table = std::make_shared<QZ_MultiVarObj>();
  if (!table->Allocate(20, rows)) {
    platform::MessageBox::Show("The history is too long for the table: choose a larger interval.");
    return;
  }
  auto set = std::make_shared<std::vector<double>>();  // phi, K, G per step
  auto failure = std::make_shared<std::string>();
  double Vi[36];
  work->InclusionVoigt(Vi);
  // Dry means that all 36 inclusion stiffnesses are exactly 0, as set by choice 1 of the inclusion
  // list. Only then are the resulting moduli those of the dry frame.
  const bool dry = std::all_of(Vi, Vi + 36, [](double x) { return x == 0; });
  platform::BackgroundJob::Start(
      "DEM",
      [work, table, set, failure, m, phiMax, total, history, every](platform::JobControl& c) {
        work->InitResultTable(*table);
        work->AddResultRow(*table);
        auto keep = [&] {
          double K, G;
          work->IsotropicModuli(K, G);
          set->insert(set->end(), {work->porosity, K, G});
        };
        // Stores the starting point at porosity 0, so the curves begin at the pure host.
        keep();
        double remaining = 1, phi = 0;
        long long n = 0;
        while (phi < phiMax) {
          // Stopping is checked only between whole steps, so the tensor, porosity and density of
          // the copy belong together when it is handed back.
          if (c.StopRequested()) return;
          for (int g = 0; g < 2; ++g) {
            if (work->groups[g][3] <= 0.00001) continue;
            work->SelectInclusionGroup(g);
            // The step's share is divided among the groups by their volume fractions: with 0.9 and
            // 0.1, a step of 0.00125 adds 0.001125 of the first and 0.000125 of the second. The
            // fractions must therefore sum to 1.
            if (!work->Step(m * work->groups[g][3])) {
              *failure = work->LastError();
              return;
            }
          }
          remaining *= 1 - m;
          phi = 1 - remaining;
          work->porosity = phi;
          // Volume average of the two densities: host 2.5 and water 1.0 at porosity 0.25 give 0.75
          // * 2.5 + 0.25 * 1.0 = 2.125.
          work->density = float((1 - phi) * work->hostDensity + phi * work->inclusionDensity);
          keep();
          ++n;
          // The last step gets its row even if it is no multiple of the interval, and it is the
          // only one after the start row when history is off.
          if ((history && n % every == 0) || phi >= phiMax) work->AddResultRow(*table);
          c.SetProgress(n, total);
        }
        work->logging = true;
        work->LogStiffness(work->Stiffness());
      },
      [this, work, table, set, failure, dry](const platform::JobOutcome& out) {
        work->CloseLog();
        QZ_ElasticDEM* model = Model();
        *model = *work;
        // The document's DEM arrays hold dry-frame moduli, so a run with filled inclusions must
        // leave them alone.
        if (auto* d = dynamic_cast<CFenrikDoc*>(frame_ ? frame_->GetDoc() : nullptr); d && dry) {
          d->DemPorosity().clear(), d->DemDryK().clear(), d->DemDryG().clear();
          // `set` is a flat list of triples: porosity, K, G. The three arrays are cleared and
          // refilled together and stay equally long.
          for (size_t i = 0; i + 2 < set->size(); i += 3) {
            d->DemPorosity().push_back((*set)[i]);
            d->DemDryK().push_back((*set)[i + 1]);
            d->DemDryG().push_back((*set)[i + 2]);
          }
          if (SP_GridFluid* fl = frame_->Fluid()) fl->ShowDemData();
        }
        ShowEffectiveMedium();
        // The porosity actually reached goes beside the step count; it can exceed the requested
        // one by part of a step, or fall short after a stop.
        SetCellNumber(1, 49, model->porosity);
        if (QZ_MultiVarObj* t = frame_->PrepareTable(table->columnCount, table->dataRowCount + 1)) {
          EmDemCopyTable(*table, *t);
          frame_->ShowTable();
        }
        std::string say;
        // A failed step is reported first, because it ends the worker function by a plain return
        // and would otherwise look like a normal finish.
        if (!failure->empty())
          say = "DEM stopped at porosity " + platform::StrFormat("%.4f", model->porosity) + ": " +
                *failure;
        else if (out.stopped)
          say = platform::StrFormat("DEM stopped at porosity %.4f; the steps done are shown.",
                                    model->porosity);
        else if (!out.error.empty())
          say = "DEM failed: " + out.error;
        if (!say.empty())
          platform::MessageBox::Show(say);
        else if (!dry)
          platform::Log(platform::LogLevel::Info,
                        "DEM: the inclusions are not dry; the Fluid sheet keeps its DEM data");
      },
      this);
}

// Runs the model for a range of saturations on copies of both the model and the fluid set, so the
// document stays untouched while the job works. The completion fills the table only and does not
// put the copy back into the document.
void SP_GridEM::RunSaturationSweep() {
  if (platform::BackgroundJob::Refuse()) return;
  if (ReadInclusionGroups()) return;
  double phiMax;
  int N, every;
  bool history;
  if (!ReadStepping(phiMax, N, every, history)) return;
  auto* doc = dynamic_cast<CFenrikDoc*>(frame_ ? frame_->GetDoc() : nullptr);
  QZ_RockFluidSet* rf = doc ? doc->GetRockFluidSet() : nullptr;
  if (!rf) {
    platform::MessageBox::Show("C vs Sw needs the rock and fluid set of a pore-pressure document.");
    return;
  }
  QZ_ElasticDEM* model = Model();
  model->porosity = 0;
  model->density = model->hostDensity;
  auto work = std::make_shared<QZ_ElasticDEM>(*model);
  auto set = std::make_shared<QZ_RockFluidSet>(*rf);
  auto table = std::make_shared<QZ_MultiVarObj>();
  if (!table->Allocate(23, 1001)) return;
  // Carries RunDEM's result from the worker to the completion; it starts as 0 so that a run which
  // never finishes counts as failed.
  auto ok = std::make_shared<int>(0);
  const double t = phiMax / N;
  platform::BackgroundJob::Start(
      "DEM C vs Sw",
      [work, set, table, ok, phiMax, t](platform::JobControl& c) {
        *ok = work->RunDEM(*set, *table, set->frequency, set->saturationRange.c_str(), phiMax, t,
                           [&c](double f) {
                             // The callback serves two purposes: it scales the fraction done to
                             // thousandths for the progress display, and its return value false
                             // tells RunDEM to stop.
                             c.SetProgress((long long)(f * 1000), 1000);
                             return !c.StopRequested();
                           });
      },
      [this, work, table, ok](const platform::JobOutcome& out) {
        if (!*ok) {
          platform::MessageBox::Show(out.stopped ? std::string("C vs Sw was stopped.")
                                                 : "C vs Sw: " + work->LastError());
          return;
        }
        QZ_MultiVarObj* dst = frame_->PrepareTable(table->columnCount, table->dataRowCount + 1);
        if (!dst) return;
        EmDemCopyTable(*table, *dst);
        // the curves against Sw, as the frame draws every table (Y-Y against X)
        frame_->ShowTable();
      },
      this);
}

// Dispatches by cell: message 3 is a released button and 101 a choice from a drop list. Other
// messages match no branch.
void SP_GridEM::OnDemCommand(int col, long row, long msg, intptr_t param) {
  QZ_ElasticDEM* m = Model();
  const bool up = msg == 3;
  // Commands are refused during a job, because its completion may replace the model and would
  // discard changes made meanwhile.
  if (platform::BackgroundJob::Running() && (up || msg == 101)) {
    platform::BackgroundJob::Refuse();
    return;
  }
  if (row == 18 && col == 0 && up) {
    ApplyInclusion();
  } else if (row == 18 && col == 1 && msg == 101) {
    const char* line = reinterpret_cast<const char*>(param);
    // `param` points to the chosen line when there is one; otherwise the text in the cell is used.
    const int choice = ParseChoiceNumber(line ? line : QuickGetText(1, 18).c_str());
    struct Fluid {
      int id;
      double c[5], rho;
      // The constants are C11, C13, C33, C44, C66 in GPa, the order SetInclusionHexagonal takes,
      // and the density is in g/cm^3. Fluids have equal normal constants, no shear stiffness and
      // mask 0; the two micas are TI and use mask 3.
      int mask;
    } const kFluids[] = {{1, {0, 0, 0, 0, 0}, 0, 0},
                         {2, {0.05, 0.05, 0.05, 0, 0}, 0.001293, 0},
                         {3, {2.25, 2.25, 2.25, 0, 0}, 1.0, 0},
                         {4, {0.025, 0.025, 0.025, 0, 0}, 0.124, 0},
                         {5, {0.066, 0.066, 0.066, 0, 0}, 0.7, 0},
                         {6, {0.046, 0.046, 0.046, 0, 0}, 0.623, 0},
                         {10, {178.0, 14.5, 54.9, 12.2, 67.8}, 2.6, 3},
                         {11, {186.0, 11.6, 54.0, 5.8, 76.8}, 2.6, 3}};
    if (choice == 0) {
      auto* doc = dynamic_cast<CFenrikDoc*>(frame_ ? frame_->GetDoc() : nullptr);
      if (!doc || !doc->GetRockFluidSet()) return;
      QZ_FluidPhase f;
      EffectiveFluid(*doc->GetRockFluidSet(), doc->GetRockFluidSet()->Sw, f);
      // The fluid set is in SI units, the model in GPa and g/cm^3: 2.25e9 Pa becomes 2.25 and 1000
      // kg/m^3 becomes 1.0.
      const double K = f.K * 1e-9;
      m->SetInclusionHexagonal(K, K, K, 0, 0);
      m->inclusionDensity = f.density * 0.001;
      SetTensorEditMask(kEmDemInclusionRow, 0);
    } else {
      const Fluid* hit = nullptr;
      for (const Fluid& f : kFluids)
        if (f.id == choice) hit = &f;
      if (!hit) return;
      m->SetInclusionHexagonal(hit->c[0], hit->c[1], hit->c[2], hit->c[3], hit->c[4]);
      m->inclusionDensity = hit->rho;
      SetTensorEditMask(kEmDemInclusionRow, hit->mask);
    }
    ShowInclusion();
  } else if (row == 30 && col == 1 && msg == 101) {
    const char* line = reinterpret_cast<const char*>(param);
    const int cls = ParseChoiceNumber(line ? line : QuickGetText(1, 30).c_str());
    // Choosing a class only changes which cells can be typed in. The model takes the class over
    // with "Init..", "Make tensor.." or when a run starts.
    SetTensorEditMask(kEmDemStartRow, cls);
    SetTensorEditMask(kEmDemEffectiveRow, cls);
    SetCellEditable(1, 28, cls <= 2);
    SetCellEditable(2, 28, cls <= 2);
    SetCellEditable(3, 28, cls == 2);
  } else if (row == 28 && col == 0 && up) {
    const int cls = GetCellChoice(1, 30);
    const double lambda = EmDemCell(*this, 1, 28), mu = EmDemCell(*this, 2, 28),
                 mu2 = EmDemCell(*this, 3, 28);
    if (cls == 1)
      m->SetHostIsotropic(lambda, mu);
    else if (cls == 2)
      m->SetHostCubic(lambda, mu, mu2);
    else
      return;
    // SaveHost follows here as in ApplyStartMatrix. The density is not read by this button, and
    // the effective-medium block keeps its old numbers.
    m->symmetryClass = cls;
    m->SaveHost();
    ShowStartMatrix();
  } else if (row == 31 && col == 0 && up) {
    ApplyStartMatrix(GetCellChoice(1, 30));
  } else if (row == 31 && col == 1 && up) {
    // Copies the displayed texts, so the new start matrix has the precision shown in the cells.
    // ApplyStartMatrix then reads them back, taking the density from row 29, and resets the
    // porosity to 0.
    static const int kCopied[10][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3},
                                       {3, 1}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    for (const auto& ij : kCopied) {
      const int i = std::min(ij[0], ij[1]), j = std::max(ij[0], ij[1]);
      QuickSetText(j, kEmDemStartRow + i - 1, QuickGetText(j, kEmDemEffectiveRow + i - 1));
    }
    ApplyStartMatrix(GetCellChoice(1, 30));
  } else if (row == 46 && col == 1 && msg == 101) {
    const char* line = reinterpret_cast<const char*>(param);
    const int choice = ParseChoiceNumber(line ? line : QuickGetText(1, 46).c_str());
    if (choice == 3)
      SetCellInt(4, 46, m->monteCarloDirections);
    else
      SetCellText(4, 46, "-");
    // The number of points matters to the Monte Carlo method alone; for the others the cell shows
    // "-" and is locked.
    SetCellEditable(4, 46, choice == 3);
  } else if (row == 48 && col == 3 && up) {
    const double phi = GetCellValue(1, 48, "=", false);
    double cd = 0;
    for (int g = 0; g < 2; ++g) {
      const double f = GetCellValue(3, 2 + g, nullptr, false),
                   c = GetCellValue(2, 2 + g, nullptr, false);
      // Crack density N a^3 of spheroids with volume 4/3 pi a^3 c, summed over the groups. At
      // porosity 0.25, the default groups give 0.0895 (c 0.6, fraction 0.9) plus 0.0597 (c 0.1,
      // fraction 0.1), shown as "den=0.1492". A group without a positive c is left out to avoid
      // dividing by zero.
      if (c > 0) cd += 3 * phi * f / (4 * 3.14159265358979323846 * c);
    }
    // For display only: the runs take their target from the porosity cell beside it.
    SetCellText(2, 48, platform::StrFormat("den=%.4f", cd).c_str());
  } else if (row == 50 && col == 0 && up) {
    if (ReadInclusionGroups() == 0) RunDem();
  } else if (row == 52 && col == 0 && up) {
    RunSaturationSweep();
  }
}
