// The 3-D seismic-cycle model object: model text, demonstration model,
// output grids and LEM files.
#include "faults/cycle/Fault3DModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/Solver.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "faults/cycle/Fault3D.h"
#include "maplayers/Model.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"

namespace {
// Seconds in a year of 365.25 days (365.25 * 86400). The text gives rates per year and step limits
// in years; the model gets m/s and seconds.
constexpr double kF3DYear = 3.15576e7;
constexpr int kF3DLine = 256;

// Reads the text line by line. f is borrowed, and each Next reuses buf, so a line needed later has
// to be copied with Line.
struct F3DReader {
  QZ_File* f;
  char buf[kF3DLine];
  bool Next() { return ReadDataLine(buf, f, kF3DLine); }
  std::string Line() const { return buf; }
};

// Takes the number after the first '='; a missing '=' or an unreadable number gives def, so a
// malformed setting does not fail the load.
float F3DValue(const char* line, float def) {
  const char* e = std::strchr(line, '=');
  float v = def;
  if (e && std::sscanf(e + 1, "%f", &v) != 1) v = def;
  return v;
}

// An axis line: evenly spaced nodes, or with ng below 2 an explicit list.
bool F3DAxis(F3DReader& in, std::vector<double>& nodes, std::string* err) {
  const std::string line = in.Line();
  const float mn = GetKeyFloat(line, "min=", 0), mx = GetKeyFloat(line, "max=", 10000);
  const int ng = static_cast<int>(GetKeyFloat(line, "ng=", 51));
  nodes.clear();
  if (ng >= 2) {
    if (ng > 1001) {
      *err = platform::StrFormat("An axis of %d nodes is more than the 1001 a grid takes.", ng);
      return false;
    }
    for (int k = 0; k < ng; ++k) nodes.push_back(mn + (mx - mn) * k / (ng - 1));
    return true;
  }
  while (in.Next()) {
    if (std::strstr(in.buf, "</")) break;
    double v;
    if (std::sscanf(in.buf, "%lf", &v) != 1) continue;
    if (nodes.size() >= 1000) {
      *err = "An explicit axis holds more than 1000 coordinates.";
      return false;
    }
    nodes.push_back(v);
  }
  return true;
}
}  // namespace

QZ_Fault3D::QZ_Fault3D(QZ_RockFluidSet* rf, QZ_Running* rn)
    : grid(std::make_unique<QZ_Model2D>()),
      rockFluid(rf),
      running(rn),
      palette(std::make_unique<QZ_Pal1C>()) {}

// Commits series files that are still open. WriteSeries uses running, so the run settings must
// outlive this object.
QZ_Fault3D::~QZ_Fault3D() { WriteSeries(2); }

// Builds and checks the new model before the old one is dropped, so a grid the model refuses
// leaves the old model in place. The grid must be set first; the caller then fills the cells and
// calls SetUp and SetupVariables.
int QZ_Fault3D::CreateModel(int kind) {
  if (grid->nx < 1) return 0;
  grid->width = grid->x1 - grid->x0;
  grid->height = grid->y1 - grid->y0;
  std::unique_ptr<QZ_Fault3D_3X> m;
  if (kind == 0)
    m = std::make_unique<QZ_Fault3D_3X_FFTss>(rockFluid, running);
  else if (kind == 1)
    m = std::make_unique<QZ_Fault3D_3X_FFT>(rockFluid, running);
  else
    m = std::make_unique<QZ_Fault3D_3X>(rockFluid, running);
  if (!m->SetGrid(grid.get())) {
    error_ = m->LastError();
    return 0;
  }
  // The order matters: closing the series still uses variables, and variables refer to the old
  // model's rows, so both go before the model is replaced.
  WriteSeries(2);
  variables.reset();
  variableCount = 0;
  model = std::move(m);
  return 1;
}

// Replaces each inner cell by the mean of itself and its four neighbours, then copies the nearest
// inner cells onto the border. A single 0.015 among 0.009 becomes (0.015 + 4 * 0.009) / 5 =
// 0.0102.
void QZ_Fault3D::SmoothGrid(std::vector<double*>& v) {
  if (!model) return;
  const int nx = model->nx, ny = model->ny;
  if (nx < 3 || ny < 3) return;
  // The means are taken from a copy; cells already smoothed would otherwise feed into their
  // neighbours.
  std::vector<double> old(static_cast<size_t>(nx) * ny);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) old[static_cast<size_t>(i) * ny + j] = v[i][j];
  auto o = [&](int i, int j) { return old[static_cast<size_t>(i) * ny + j]; };
  for (int i = 1; i < nx - 1; ++i)
    for (int j = 1; j < ny - 1; ++j)
      v[i][j] = 0.2 * (o(i, j) + o(i - 1, j) + o(i + 1, j) + o(i, j - 1) + o(i, j + 1));
  for (int j = 1; j <= ny - 3 + 1 && j < ny - 1; ++j) {
    v[0][j] = v[1][j];
    v[nx - 1][j] = v[nx - 2][j];
  }
  // Runs over the full range of i after the other two sides were set, so a corner copies a
  // finished edge cell: v[0][0] ends as v[1][1].
  for (int i = 0; i < nx; ++i) {
    v[i][0] = v[i][1];
    v[i][ny - 1] = v[i][ny - 2];
  }
}

int QZ_Fault3D::MakeDemo() {
  path = "Null";
  title = "Demo 3D";
  grid->SetGrid(-12800, 12800, 65, -12800, 12800, 65, "m", "m", "129x129 grids");
  grid->title = "129x129 grids";
  grid->selX = grid->selY = 32;
  if (!CreateModel(2)) return 0;
  QZ_Fault3D_3X& m = *model;
  m.name = title;
  m.G = 30000, m.nu = 0.25f, m.Vs = 3000;
  m.run.V0 = 0.1 / kF3DYear, m.run.mu0 = 0.6, m.run.Vc = 1e-8, m.run.eps = 1e-5;
  m.run.h0 = 315576, m.run.hmax = 63115200, m.run.endTime = 1000, m.run.stepsPerRecord = 2;
  for (int c = 0; c < m.n; ++c) {
    m.a[c] = 0.01, m.Dc[c] = 0.01, m.alpha[c] = 0.2, m.Vpl[c] = 0.1 / kF3DYear;
    m.logV[c] = std::log10(0.001 / kF3DYear), m.myu[c] = 0, m.sigmaN[c] = 100, m.slip[c] = 0;
    // With b below a, friction strengthens with slip rate; with b above a, it weakens. Outside the
    // patch b - a is -0.001, inside the radius of 5000 it is 0.005 before smoothing.
    m.b[c] = 0.009;
  }
  for (int i = 0; i < m.nx; ++i)
    for (int j = 0; j < m.ny; ++j)
      if (std::hypot(grid->xAxis[i], grid->yAxis[j]) <= 5000) m.rowB[i][j] = 0.015;
  SmoothGrid(m.rowB);
  SmoothGrid(m.rowB);
  // ReadFile keeps this order too: cell values, recorded cells, SetUp, then SetupVariables, which
  // reads Dc_min and V0 from the model and resets the run.
  m.SelectRecordedCells(nullptr);
  m.SetUp();
  SetupVariables();
  return 1;
}

// The text is mostly positional: lines are counted off, and just the optional blocks are
// recognised by their headings. One Next more or less shifts everything after it.
int QZ_Fault3D::ReadFile(const std::string& p) {
  error_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p);
  if (!f) {
    error_ = "Cannot open " + p;
    return 0;
  }
  F3DReader in{f, {}};
  if (!in.Next() || !std::strstr(in.buf, "TRELIM_V2000.1")) {
    error_ = p + " is not a 3-D fault text: its first line lacks \"TRELIM_V2000.1\".";
    return 0;
  }
  auto fail = [&](const std::string& why) {
    error_ = p + ": " + why;
    return 0;
  };
  // Read into a fresh object; the current model stays until the whole text
  // was read.
  QZ_Fault3D fresh(rockFluid, nullptr);
  fresh.path = p;
  if (!in.Next()) return fail("the file ends before the model line");
  std::string line = in.Line();
  const size_t gt = line.find('>');
  if (gt != std::string::npos) {
    const size_t lt = line.find('<', gt + 1);
    fresh.title = line.substr(gt + 1, lt == std::string::npos ? std::string::npos : lt - gt - 1);
  }
  fresh.dip = GetKeyFloat(line, "ip=", 90);
  if (!in.Next() || !in.Next()) return fail("the file ends before the grid line");
  line = in.Line();
  std::string gridTitle;
  const size_t tt = line.find("<title>");
  if (tt != std::string::npos) {
    const size_t lt = line.find('<', tt + 7);
    gridTitle = line.substr(tt + 7, lt == std::string::npos ? std::string::npos : lt - tt - 7);
  }
  std::vector<double> xs, ys;
  if (!in.Next()) return fail("the file ends before the x axis");
  if (!F3DAxis(in, xs, &error_)) return fail(error_);
  if (!in.Next()) return fail("the file ends before the y axis");
  if (!F3DAxis(in, ys, &error_)) return fail(error_);
  if (xs.size() < 2 || ys.size() < 2) return fail("each axis needs at least two nodes");
  fresh.grid->SetGrid(static_cast<float>(xs.front()), static_cast<float>(xs.back()),
                      static_cast<int>(xs.size()), static_cast<float>(ys.front()),
                      static_cast<float>(ys.back()), static_cast<int>(ys.size()), "m", "m",
                      gridTitle);
  // The nodes read replace the axes, so an explicit list keeps its own spacing. This must precede
  // CreateModel, which hands the grid to the model.
  fresh.grid->xAxis = xs, fresh.grid->yAxis = ys;
  fresh.grid->title = gridTitle;
  in.Next();  // line 7
  // The title picks the model class. The words searched for lack their first letters, so
  // "Strike-slip" and "strike-slip" both give 0; a title with neither word gives 2.
  const int kind = fresh.title.find("ke-slip") != std::string::npos   ? 0
                   : fresh.title.find("ip-slip") != std::string::npos ? 1
                                                                      : 2;
  if (!fresh.CreateModel(kind)) return fail(fresh.error_);
  QZ_Fault3D_3X& m = *fresh.model;
  for (int k = 8; k <= 10; ++k) in.Next();
  in.Next(), m.G = GetKeyFloat(in.Line(), "G=", 30000);
  in.Next(), m.nu = GetKeyFloat(in.Line(), "pois=", 0.25f);
  in.Next(), m.Vs = GetKeyFloat(in.Line(), "Vs=", 3000);
  in.Next(), in.Next();
  in.Next(), m.run.V0 = F3DValue(in.buf, 0.1f) / kF3DYear;
  in.Next(), m.run.mu0 = F3DValue(in.buf, 0.6f);
  in.Next(), m.run.Vc = F3DValue(in.buf, 1e-8f);
  in.Next(), m.run.eps = F3DValue(in.buf, 1e-5f);
  in.Next(), m.run.h0 = F3DValue(in.buf, 0.01f) * kF3DYear;
  in.Next(), m.run.hmax = F3DValue(in.buf, 2.0f) * kF3DYear;
  in.Next(), m.run.endTime = F3DValue(in.buf, 1000);
  // The settings lines above are read unchecked; a text that ended among them is caught here,
  // since this read fails too.
  if (!in.Next()) return fail("the file ends inside the run settings");
  m.run.stepsPerRecord = std::max(1, static_cast<int>(F3DValue(in.buf, 2)));
  in.Next(), in.Next();
  QZ_Model2D& g = *fresh.grid;
  // Zones come from the same stream as the lines and go straight into the model's cell rows, so a
  // zone call has to follow the reading of its heading.
  auto zone = [&](std::vector<double*>& rows) { g.ReadPolygonZones(f, rows.data(), 1); };
  zone(m.rowA);
  in.Next(), zone(m.rowB);
  in.Next(), zone(m.rowDc);
  in.Next();
  // This block is optional. Without it the line just read is already the Vpl heading, so the Vpl
  // zones follow with no further Next.
  if (std::strstr(in.buf, "alfa")) {
    zone(m.rowAlpha);
    in.Next();
  } else {
    std::fill(m.alpha.begin(), m.alpha.end(), 0.0);
  }
  zone(m.rowVpl);
  for (int c = 0; c < m.n; ++c) m.Vpl[c] /= kF3DYear;
  in.Next(), zone(m.rowLogV);
  // Velocities come in metres per year and are kept as log10 of m/s: 0.001 gives about -10.5.
  // Values up to 1e-30, zero and negatives included, become -30, as they have no usable logarithm.
  for (int c = 0; c < m.n; ++c)
    m.logV[c] = m.logV[c] > 1e-30 ? std::log10(m.logV[c] / kF3DYear) : -30.0;
  in.Next(), zone(m.rowMyu);
  // Normal stress has two forms: under a "Ro" heading it is computed from depth, otherwise zones
  // give it. Both branches end by reading the next heading, which the optional blocks below test.
  if (in.Next() && std::strstr(in.buf, "Ro")) {
    in.Next();
    const std::string keys = in.Line();
    const float s0 = static_cast<float>(GetKeyInt(keys, "Sigma0=", 5));
    const float ro = static_cast<float>(GetKeyInt(keys, "Ro=", 2700));
    const float row = static_cast<float>(GetKeyInt(keys, "Row=", 1000));
    const float k = GetKeyFloat(keys, "SH/Sv=", 2.35f);
    const float an = static_cast<float>(fresh.dip * M_PI / 180.0);
    const float ytop = static_cast<float>(g.yAxis.back());
    for (int j = 0; j < m.ny; ++j) {
      // Depth of the cell centre below the top node; yAxis has one node more than there are cells.
      // At dip 90 and z = 1000 m the defaults give Sv 26.46, Pw 9.8 and s about 57.4 MPa.
      const float z = ytop - static_cast<float>((g.yAxis[j] + g.yAxis[j + 1]) / 2);
      const float Pw = row * 9.8f * z * 1e-6f, Sv = ro * 9.8f * z * 1e-6f;
      // The effective normal stress of the 2-D text's form, in MPa.
      const float s = (k * std::sin(an) + std::cos(an)) * Sv + s0 - Pw;
      for (int i = 0; i < m.nx; ++i) m.rowSigma[i][j] = s;
    }
    in.Next();
  } else {
    zone(m.rowSigma);
    in.Next();
  }
  std::fill(m.slip.begin(), m.slip.end(), 0.0);
  if (std::strstr(in.buf, "Slip")) {
    zone(m.rowSlip);
    in.Next();
  }
  if (std::strstr(in.buf, "Extern loading weight")) {
    zone(m.rowW);
    in.Next();
  }
  // This default selection stands unless the Monitor block gives at least two points, that is four
  // numbers; at most 20 lines are read.
  m.SelectRecordedCells(nullptr);
  if (std::strstr(in.buf, "Monitor")) {
    std::vector<double> pts;
    for (int k = 0; k < 20 && in.Next(); ++k) {
      double x, y;
      if (std::sscanf(in.buf, "%lf %lf", &x, &y) < 2) break;
      pts.push_back(x), pts.push_back(y);
    }
    if (pts.size() >= 4) m.SelectRecordedCells(pts.data());
  }
  // Written as !(x > 0) so that NaN is refused as well as zero and negative values.
  for (int c = 0; c < m.n; ++c)
    if (!(m.a[c] > 0) || !(m.Dc[c] > 0) || !(m.sigmaN[c] > 0))
      return fail(platform::StrFormat("cell %d needs positive a, Dc and normal stress", c));
  std::string base = p;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  m.name = base.size() > 4 ? base.substr(0, base.size() - 4) : base;
  m.SetUp();
  // The whole text was read: take it.
  WriteSeries(2);
  path = fresh.path, title = fresh.title, dip = fresh.dip;
  grid = std::move(fresh.grid);
  model = std::move(fresh.model);
  // The model was built with fresh's null run settings and gets this object's here.
  model->grid = grid.get();
  model->running = running;
  // Until this call variables still refers to the replaced model's rows.
  SetupVariables();
  return 1;
}

int QZ_Fault3D::SetupVariables() {
  if (!model || model->rowMyu.empty()) return 0;
  if (running) running->stepCount = 0, running->frameCount = 0;
  variables = std::make_unique<QZ_Var2D[]>(20);
  QZ_Fault3D_3X& m = *model;
  diffusivityRows_.clear();
  struct Def {
    const char* name;
    const char* unit;
    std::vector<double*>* rows;
    double lo, hi, scale;
    int log;
  } defs[12] = {
      {"Myu", "", &m.rowMyu, -0.1, 0.1, 1, 0},     {"Sigma~", " ", &m.rowSigma, 0.8, 1.2, 1, 0},
      {"Slip", "m", &m.rowSlip, -5, 5, 1, 0},      {"log(Vel)", "m/s", &m.rowLogV, -15, 0, 1, 0},
      {"a", " ", &m.rowA, -0.025, 0.025, 1, 0},    {"b", " ", &m.rowB, -0.025, 0.025, 1, 0},
      {"(b-a)/a", " ", &m.rowBma, -1, 1, 1, 0},    {"Dc", "cm", &m.rowDc, 0, 10, 100 * m.Dc_min, 0},
      {"Alfa", " ", &m.rowAlpha, 0, 1, 1, 0},      {"Vpl", "m/s", &m.rowVpl, 0, 10, m.V0, 1},
      {"Sigma0", "MPa", &m.rowSigma0, 0, 0, 1, 0}, {"Extern Load", " ", &m.rowW, 0, 0.02, 1, 0}};
  for (int i = 0; i < 12; ++i) {
    const Def& d = defs[i];
    variables[i].Attach(d.name, d.unit, d.rows->data(), nullptr, m.nx, m.ny, 0, d.lo, d.hi, d.scale,
                        static_cast<std::int16_t>(d.log), 0);
    variables[i].fileOutput = variables[i].autoRange = i < 4 ? 1 : 0;
  }
  // Index 12 has no rows, so loops that draw or write have to test grid before they use a
  // variable.
  variables[12].Attach("Diffusivity", "m^2/s", nullptr, nullptr, 0, 0, 0, 0, 100, 1, 0, 0);
  variableCount = 13;
  if (QZ_Running* r = running) {
    r->upVariable1 = 0, r->upVariable2 = 3, r->sideVariable1 = 3, r->sideVariable2 = 2;
    r->histVariable1 = 3, r->histVariable2 = 2;
    r->upViewMode = 0, r->paletteHue1 = 120, r->paletteHue2 = 240;
    r->precision = 1e-3;
    r->isRunning = 0;
    r->timeUnit = 0;
    r->dtCurrent = r->dt = 1e-5;
    r->dtMax = 0.1;
    r->endTime = m.run.endTime;
    for (int k = 0; k < 4; ++k) r->histOrigin[k] = r->histEnd[k] = 0;
    r->histEnd[0] = static_cast<int>(m.run.endTime);
    r->histHatch = 0;
  }
  ResetRun();
  return 1;
}

void QZ_Fault3D::ResetRun() {
  if (running) running->stepCount = 0, running->frameCount = 0;
  if (model) model->ResetState();
}

// One call asks for stepsPerRecord model steps but counts once: at 2 steps per record, ten calls
// ask for 20 steps and raise stepCount by 10. Without a model it returns 1.
int QZ_Fault3D::Step() {
  if (!model) return 1;
  const int r = model->RunSteps(model->run.stepsPerRecord, model->run.eps);
  if (running) running->stepCount += 1;
  return r;
}

void QZ_Fault3D::UpdateDisplays(bool rescale) {
  for (int i = 0; i < variableCount; ++i)
    if (variables[i].grid) variables[i].UpdateDisplay(variables[i].autoRange != 0 && rescale);
}

// An index of -1 means the first variable. The pointer holds until SetupVariables rebuilds the
// variables or CreateModel drops them.
QZ_Var2D* QZ_Fault3D::GetVariable(int i) {
  if (i == -1) i = 0;
  return i >= 0 && i < variableCount ? &variables[i] : nullptr;
}

std::string QZ_Fault3D::GetVariableLabel(int i) const {
  if (i < 0 || i >= variableCount) return "-1: none";
  return platform::StrFormat("%02d:", i) + variables[i].name;
}

std::string QZ_Fault3D::LemTitle(const QZ_Var2D& v) const {
  std::string base = path;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  return base + ": " + v.name + ", " + v.unit;
}

// Mode 0 opens a file for each marked variable and writes the first frame, mode 1 appends a frame,
// mode 2 closes; the result is the number of files handled. frameCount counts the frames, so a
// start and nine appends leave 10 for the close.
int QZ_Fault3D::WriteSeries(int mode) {
  int k = 0;
  if (mode == 2) {
    for (int i = 0; i < 32; ++i)
      if (seriesFiles[i]) {
        // The number of frames is known only at the close, so it is written into the file just
        // before Commit.
        if (variables && i < variableCount)
          variables[i].SetLemFrameCount(
              seriesFiles[i], static_cast<std::int16_t>(running ? running->frameCount : 0));
        seriesAtomic[i]->Commit();
        delete seriesAtomic[i];
        seriesAtomic[i] = nullptr;
        seriesFiles[i] = nullptr;
        ++k;
      }
    if (running) running->frameCount += 1;
    return k;
  }
  if (!model || !grid) return 0;
  const std::string stem = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
  if (mode == 0) {
    WriteSeries(2);
    // Set after the close above, which itself raises frameCount.
    if (running) running->frameCount = 0;
    for (int i = 0; i < variableCount && i < 32; ++i) {
      QZ_Var2D& v = variables[i];
      if (!v.fileOutput || !v.grid) continue;
      auto* out = new platform::AtomicFile;
      std::FILE* f = out->Open(stem + v.name + ".lem", "wb");
      if (!f) {
        delete out;
        continue;
      }
      // Slot i belongs to variable i in both arrays, and modes 1 and 2 rely on that. A file that
      // cannot be opened leaves its slot empty while the others go on.
      seriesAtomic[i] = out;
      v.WriteLem(f, static_cast<float>(grid->x0), static_cast<float>(grid->x1),
                 static_cast<float>(grid->y0), static_cast<float>(grid->y1), "Time(year)", model->t,
                 LemTitle(v).c_str(), 4);
      seriesFiles[i] = f;
      ++k;
    }
  } else if (mode == 1) {
    for (int i = 0; i < variableCount && i < 32; ++i)
      if (seriesFiles[i]) {
        const double t = model->t;
        std::fwrite(&t, 8, 1, seriesFiles[i]);
        variables[i].Write(seriesFiles[i], 'b', 4);
        ++k;
      }
  }
  if (k == 0) return 0;
  if (running) running->frameCount += 1;
  return k;
}

int QZ_Fault3D::SaveSnapshots() {
  if (!model || !grid) return 0;
  const std::string stem = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
  int y, d, mi;
  float s;
  QZ_Math::YearsToYdms(model->t, &y, &d, &mi, &s);
  int k = 0;
  for (int i = 0; i < variableCount; ++i) {
    QZ_Var2D& v = variables[i];
    if (!v.fileOutput || !v.grid) continue;
    // The model time goes into the name in whole seconds, so snapshots within one second share a
    // name.
    const std::string p = stem + platform::StrFormat("%s(%dy%03dd%04dm%02ds).lem", v.name.c_str(),
                                                     y, d, mi, static_cast<int>(s));
    if (v.SaveLem(p.c_str(), static_cast<float>(grid->x0), static_cast<float>(grid->x1),
                  static_cast<float>(grid->y0), static_cast<float>(grid->y1), "Time(year)",
                  model->t, LemTitle(v).c_str(), 4))
      ++k;
  }
  return k;
}

// The extension picks the form: "lem" in any case writes one grid and needs v; another name gets a
// text table, of all variables with rows when v is null.
int QZ_Fault3D::ExportVariable(const std::string& p, QZ_Var2D* v) {
  if (!model || !grid) return 0;
  const std::string low = LowerAscii(p);
  if (low.size() >= 3 && low.compare(low.size() - 3, 3, "lem") == 0) {
    if (!v) return 0;
    return v->SaveLem(p.c_str(), static_cast<float>(grid->x0), static_cast<float>(grid->x1),
                      static_cast<float>(grid->y0), static_cast<float>(grid->y1), "Time", model->t,
                      "", 8);
  }
  platform::AtomicFile out;
  std::FILE* f = out.Open(p, "w");
  if (!f) return 0;
  const std::string head = platform::StrFormat("%9.1f years", model->t) + title + " FILE:" + path;
  if (v) {
    grid->WriteTable(v, head, f);
  } else {
    for (int i = 0; i < variableCount; ++i)
      if (variables[i].grid) grid->WriteTable(&variables[i], head, f);
  }
  return out.Commit() ? 1 : 0;
}
