// The 2-D seismic-cycle model object: friction model, output variables,
// run steps and series files.
#include "faults/cycle/Fault2DModel.h"

#include <cstring>

#include "core/DataVar.h"
#include "core/Palette.h"
#include "core/Solver.h"
#include "faults/Fault2D.h"
#include "faults/cycle/Fault2DDip.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"

// Runs one friction model for the rest of the program: a file or the built-in demo supplies it,
// SetupVariables ties named variables to its arrays, Step advances it, and WriteSeries saves
// selected variables as binary records. The variables belong to one model, so both loaders commit
// open series files, swap the model and then call SetupVariables. sigmaMPa_ is computed from two
// model arrays and has to be refreshed after they change. A series takes mode 0 to open, mode 1
// for each further record and mode 2 to commit.
QZ_Fault2D::QZ_Fault2D(QZ_RockFluidSet* rf, QZ_Running* rn)
    : rockFluid(rf), running(rn), palette(std::make_unique<QZ_Pal1C>()) {}

// seriesAtomic holds owning raw pointers, so this call both commits the files still open and frees
// their objects.
QZ_Fault2D::~QZ_Fault2D() { WriteSeries(2); }

QZ_Fault2D_3X* QZ_Fault2D::Model2D() const { return dynamic_cast<QZ_Fault2D_3X*>(model.get()); }

int QZ_Fault2D::ReadFile(const std::string& path) {
  error_.clear();
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    error_ = "Cannot open " + path;
    return 0;
  }
  // fgets takes at most 127 characters, so a tag further along the first line is not seen; an
  // empty file leaves got false and is refused.
  char line[128] = {};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got || !std::strstr(line, "F2D_V2000.1")) {
    error_ = path + " is not a 2-D fault text: its first line lacks \"F2D_V2000.1\".";
    return 0;
  }
  std::unique_ptr<QZ_Fault2D_3X> m;
  if (std::strstr(line, "DIP-FAULT"))
    m = std::make_unique<QZ_Fault2D_dip_3X>(rockFluid, running);
  else
    m = std::make_unique<QZ_Fault2D_3X>(rockFluid, running);
  // The new friction model reads the whole file; a broken body keeps the
  // current model.
  if (!m->ReadFile(path)) {
    error_ = m->LastReadError();
    return 0;
  }
  // Nothing above touches the current model or its series, so a failed read lets a running series
  // go on.
  WriteSeries(2);
  model = std::move(m);
  const size_t slash = path.find_last_of("/\\");
  // Keeps the trailing separator because WriteSeries appends the file name directly: "runs/a.txt"
  // gives "runs/", and a bare "a.txt" gives an empty folder.
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  SetupVariables();
  return 1;
}

int QZ_Fault2D::CreateDefaultModel() {
  WriteSeries(2);
  auto m = std::make_unique<QZ_Fault2D_3X>(rockFluid, running);
  m->MakeDemo();
  model = std::move(m);
  SetupVariables();
  return 1;
}

void QZ_Fault2D::RefreshDerived() {
  if (!model) return;
  const int n = model->n;
  // While n is unchanged, resize leaves the buffer in place, so the address SetupVariables took
  // for "Sigma" stays good from step to step. A cell with sigma0 50 and sigmaN 1.1 shows 55 MPa.
  sigmaMPa_.resize(n);
  for (int i = 0; i < n; ++i) sigmaMPa_[i] = model->sigma0[i] * model->sigmaN[i];
}

int QZ_Fault2D::SetupVariables() {
  if (running) running->stepCount = 0, running->frameCount = 0;
  variables = std::make_unique<QZ_Var1D[]>(20);
  variableCount = 0;
  if (!model) return 1;
  QZ_Fault0_3X& m = *model;
  const int n = m.n;
  RefreshDerived();
  auto row = [&](std::vector<double*>& G, int r) -> double* {
    // A row outside the matrix becomes null instead of a bad index; the attach loop gives null
    // data a count of zero, so the variable still keeps its number.
    return r >= 0 && r < static_cast<int>(G.size()) ? G[r] : nullptr;
  };
  const int last = m.n + m.nd + m.ns - 1;
  double* diff = Model2D() ? Model2D()->DiffusivityArray() : nullptr;
  struct Def {
    const char* name;
    const char* unit;
    double* data;
    double lo, hi, scale;
    int log;
  } defs[19] = {
      {"Myu_", " ", m.myu.data(), -0.2, 0.2, 1, 0},
      {"Sigma~", " ", m.sigmaN.data(), 0.8, 1.2, 1, 0},
      {"Slip", "m", m.slip.data(), 0, 2, 1, 0},
      {"log(Vel)", "m/s", m.logV.data(), -15, 0, 1, 0},
      {"a", "MPa ", m.a.data(), -0.025, 0.025, 1, 0},
      {"b", "MPa ", m.b.data(), -0.025, 0.025, 1, 0},
      {"Dc~", "cm", m.Dc.data(), 0, 10, 100 * m.Dc_min, 0},
      {"Alfa", " ", m.alpha.data(), 0, 1, 1, 0},
      {"Vpl", "m/s", m.Vpl.data(), -14, 1, m.V0, 1},
      {"Sigma", "MPa", sigmaMPa_.data(), 0, 100, 1, 0},
      {"Sigma0", "MPa", m.sigma0.data(), 0, 100, 1, 0},
      {"Diffus.", "m^2/s", diff, 0, 1, 1, 0},
      {"Pertturb. Wei~", "", m.w.data(), 0, 0.02, 1, 0},
      {"G_S(S:1/4)", "MPa/m", row(m.Gs, n / 4), -0.001, 0.001, 1, 0},
      {"G_N(S:1/4)", "MPa/m", row(m.Gn, n / 4), -0.001, 0.001, 1, 0},
      {"G_S(S:2/3)", "MPa/m", row(m.Gs, n * 2 / 3), -0.001, 0.001, 1, 0},
      {"G_N(S:2/3)", "MPa/m", row(m.Gn, n * 2 / 3), -0.001, 0.001, 1, 0},
      {"G_S(S:4/4)", "MPa/m", row(m.Gs, last), -0.001, 0.001, 1, 0},
      {"G_N(S:4/4)", "MPa/m", row(m.Gn, last), -0.001, 0.001, 1, 0},
  };
  for (int i = 0; i < 19; ++i) {
    const Def& d = defs[i];
    variables[i].Attach(d.name, d.unit, d.data, nullptr, d.data ? n : 0, 0, d.lo, d.hi, d.scale,
                        static_cast<std::int16_t>(d.log), 0);
    variables[i].fileOutput = variables[i].autoRange = i < 4 ? 1 : 0;
  }
  variableCount = 19;
  if (QZ_Running* r = running) {
    r->stepCount = 0, r->frameCount = 0;
    // These numbers are positions in defs: 0 is "Myu_", 2 "Slip", 4 "a" and 5 "b". Reordering the
    // table changes what they select.
    r->upVariable1 = 0, r->upVariable2 = 2, r->sideVariable1 = 4, r->sideVariable2 = 5;
    r->histVariable1 = 2, r->histVariable2 = 0;
    r->upViewMode = 0, r->paletteHue1 = 120, r->paletteHue2 = 240;
    r->precision = 1e-4;
    r->isRunning = 0;
    r->timeUnit = 0;
    r->dtCurrent = r->dt = 0.01;
    r->dtMax = 1.0;
    r->endTime = m.run.endTime;
    for (int k = 0; k < 4; ++k) r->histOrigin[k] = 0, r->histEnd[k] = 0;
    r->histEnd[0] = static_cast<int>(m.run.endTime);
    r->histHatch = 0;
  }
  ResetRun();
  return 1;
}

void QZ_Fault2D::ResetRun() {
  if (running) running->stepCount = 0, running->frameCount = 0;
  if (model) model->ResetState();
  RefreshDerived();
}

int QZ_Fault2D::Step() {
  if (!model) return 1;
  const int r = model->RunSteps(model->run.stepsPerRecord, model->run.eps);
  // Counts records, each of stepsPerRecord solver steps, and rises even when r reports a failure.
  if (running) running->stepCount += 1;
  RefreshDerived();
  return r;
}

void QZ_Fault2D::UpdateDisplays(bool rescale) {
  RefreshDerived();
  for (int i = 0; i < variableCount; ++i)
    variables[i].UpdateDisplay(variables[i].autoRange != 0 && rescale, false);
}

int QZ_Fault2D::WriteSeries(int mode) {
  int k = 0;
  // Handled before the model test, so files can be committed with no model; the cleared slots make
  // a repeated call return 0.
  if (mode == 2) {
    for (int i = 0; i < 32; ++i)
      if (seriesAtomic[i]) {
        seriesAtomic[i]->Commit();
        delete seriesAtomic[i];
        seriesAtomic[i] = nullptr;
        seriesFiles[i] = nullptr;
        ++k;
      }
    return k;
  }
  if (!model) return 0;
  auto frame = [&](std::FILE* f, const QZ_Var1D& v) {
    const double t = model->t;
    // A record is an 8-byte time followed by one 4-byte float per cell, so 100 cells take 408
    // bytes. The 4-byte cell count stands once, at the head of the file.
    std::fwrite(&t, 8, 1, f);
    for (int s = 0; s < v.count; ++s) {
      const float x = static_cast<float>(v.values[s]);
      std::fwrite(&x, 4, 1, f);
    }
  };
  if (mode == 0) {
    WriteSeries(2);
    if (running) running->frameCount = 0;
    for (int i = 0; i < variableCount && i < 32; ++i) {
      const QZ_Var1D& v = variables[i];
      if (!v.fileOutput || !v.values) continue;
      const std::string p = folder + model->name + "_" + v.name + ".dat";
      auto* out = new platform::AtomicFile;
      std::FILE* f = out->Open(p, "wb");
      if (!f) {
        delete out;
        continue;
      }
      seriesAtomic[i] = out;
      seriesFiles[i] = f;
      const std::int32_t cnt = v.count;
      std::fwrite(&cnt, 4, 1, f);
      frame(f, v);
      ++k;
    }
  } else if (mode == 1) {
    for (int i = 0; i < variableCount && i < 32; ++i)
      if (seriesFiles[i]) {
        frame(seriesFiles[i], variables[i]);
        ++k;
      }
  }
  if (k > 0 && running) running->frameCount += 1;
  return k;
}

// The address is good only until SetupVariables builds a new array.
QZ_Var1D* QZ_Fault2D::GetVariable(int i) {
  return i >= 0 && i < variableCount ? &variables[i] : nullptr;
}

std::string QZ_Fault2D::GetVariableLabel(int i) const {
  if (i < 0 || i >= variableCount) return "-1: none";
  return platform::StrFormat("%02d:", i) + variables[i].name;
}
