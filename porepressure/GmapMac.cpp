// The poroelastic wave layers (3-D and x-z).
#include "porepressure/GmapMac.h"

#include <GL/gl.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/TextReader.h"
#include "maplayers/GeoProj.h"
#include "maplayers/LayerJob.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "porepressure/MacWave.h"

// What the layer asks of either engine.
struct QZ_MacEngineView {
  // The layer owns its engine through this base, so the destructor has to be virtual.
  virtual ~QZ_MacEngineView() = default;
  virtual QZ_MacWaveBase& Base() = 0;
  virtual int Read(const std::string& path) = 0;
  virtual int Start(const std::string& out) = 0;
  // Set-up without the first steps: StepsJob calls this and then steps one by one, where Start
  // does both in one call.
  virtual int Begin(const std::string& out) = 0;
  // The steps Start makes.
  virtual int FirstSteps() const = 0;
  // Callers take 0 to mean that no further step was made, and end their loop or timer on it.
  virtual int Step(int n) = 0;
  virtual int Release() = 0;
  virtual int Ny() const = 0;
  virtual double Dy() const = 0;
  virtual float Ymin() const = 0, Ymax() const = 0;
  virtual const std::vector<std::int16_t>& Rock() const = 0;
  virtual int SourceDistribution(QZ_MultiVarObj* table) = 0;
  virtual int ToSac(const std::string& model, const std::string& stations,
                    const std::string& folder) = 0;
  // The engine fields the layer shows, in its variable order (1e9 applied
  // by the caller), and their names.
  virtual std::vector<const double*> Shown() const = 0;
  // Paired with Shown by index: name q belongs to field q, so the two lists must keep the same
  // order and length.
  virtual std::vector<std::string> ShownNames() const = 0;
};

namespace {

struct MacLayer3D final : QZ_MacEngineView {
  QZ_MacWave3D e;
  QZ_MacWaveBase& Base() override { return e; }
  int Read(const std::string& p) override { return e.ReadModel(p); }
  int Start(const std::string& o) override { return e.Start(o); }
  int Begin(const std::string& o) override { return e.Begin(o); }
  int FirstSteps() const override { return 25; }
  int Step(int n) override { return e.Step(n); }
  int Release() override { return e.Release(); }
  int Ny() const override { return e.ny; }
  double Dy() const override { return e.dy; }
  float Ymin() const override { return e.ymin; }
  float Ymax() const override { return e.ymax; }
  const std::vector<std::int16_t>& Rock() const override { return e.GetRockMap(); }
  int SourceDistribution(QZ_MultiVarObj* t) override { return e.SourceDistributionTable(0, t); }
  int ToSac(const std::string& m, const std::string& s, const std::string& f) override {
    return e.ReceiversToSac(m, s, f);
  }
  std::vector<const double*> Shown() const override {
    using W = QZ_MacWave3D;
    return {e.GetField(W::Vxs), e.GetField(W::Vys), e.GetField(W::Vzs), e.GetField(W::Vxf),
            e.GetField(W::Vyf), e.GetField(W::Vzf), e.GetField(W::Pp)};
  }
  std::vector<std::string> ShownNames() const override {
    return {"Vx_s", "Vy_s", "Vz_s", "Vx_f", "Vy_f", "Vz_f", "SS"};
  }
};

// The x-z engine has no y axis. It reports one row and lends its x spacing and limits for y, which
// makes the layer's y centre equal to its x centre.
struct MacLayer2D final : QZ_MacEngineView {
  QZ_MacWave2D e;
  QZ_MacWaveBase& Base() override { return e; }
  int Read(const std::string& p) override { return e.ReadModel(p); }
  int Start(const std::string& o) override { return e.Start(o); }
  int Begin(const std::string& o) override { return e.Begin(o); }
  int FirstSteps() const override { return 50; }
  int Step(int n) override { return e.Step(n); }
  int Release() override { return e.Release(); }
  int Ny() const override { return 1; }
  double Dy() const override { return e.dx; }
  float Ymin() const override { return e.xmin; }
  float Ymax() const override { return e.xmax; }
  const std::vector<std::int16_t>& Rock() const override { return e.GetRockMap(); }
  int SourceDistribution(QZ_MultiVarObj*) override { return 0; }
  int ToSac(const std::string& m, const std::string& s, const std::string& f) override {
    return e.ReceiversToSac(m, s, f);
  }
  std::vector<const double*> Shown() const override {
    using W = QZ_MacWave2D;
    return {e.GetField(W::Vxs), e.GetField(W::Vzs), e.GetField(W::Vxf), e.GetField(W::Vzf),
            e.GetField(W::Pp)};
  }
  std::vector<std::string> ShownNames() const override {
    return {"Vx_s", "Vz_s", "Vx_f", "Vz_f", "SS"};
  }
};

// Bounds rounded outwards to one significant digit; 0 and 1 when flat.
void MacLayerBounds(const std::vector<float>& v, float* lo, float* hi) {
  float a = 1e30f, b = -1e30f;
  for (float x : v) a = std::min(a, x), b = std::max(b, x);
  if (!(b - a >= 1e-50f) || v.empty()) {
    *lo = 0, *hi = 1;
    return;
  }
  *lo = float(QZ_Math::FloorOneDigit(a));
  *hi = float(QZ_Math::CeilOneDigit(b));
}

// A bare file name gives ".", so that appending "/model_out.dat" still makes a relative path;
// "runs/a.mac" gives "runs".
std::string MacLayerFolder(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? std::string(".") : path.substr(0, k);
}

std::string MacLayerFileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

// Drawing placement of the 3-D view.
struct MacLayerPlace {
  const QZ_GeoProj* proj;
  float s, ox, oy, oz, e;
  // The projection gives map x and y, which are scaled by s and shifted to the scene's origin.
  // Height skips the projection and takes the extra factor e, so vertical exaggeration leaves the
  // plan position alone.
  void Vertex(double lon, double lat, double z) const {
    double m[2];
    proj->ToMapXYF(float(lon), float(lat), m);
    glVertex3d(ox + s * m[0], oy + s * m[1], oz + s * e * z);
  }
};

}  // namespace

QZ_GmapMac::QZ_GmapMac(const std::string& path) : QZ_GmapMac(path, false) {}

// The engine is chosen once and stays for the layer's life; twoD_ must agree with it, as the other
// methods branch on the flag and not on the engine's type. The palette has to exist before a model
// is loaded, because BuildOptionRows uses it without a check.
QZ_GmapMac::QZ_GmapMac(const std::string& path, bool twoD) : QZ_GmapMesh(path), twoD_(twoD) {
  if (twoD)
    engine_ = std::make_unique<MacLayer2D>();
  else
    engine_ = std::make_unique<MacLayer3D>();
  this->path = path;
  header.shortName = MacLayerFileName(path);
  palette = std::make_unique<QZ_Pal1C>();
  palette->Set(0, 1, 20, 240, 3);
  helpDoc = "Lunavex_PoroWave.pdf";
}

// Defined here because destroying the engine needs the complete QZ_MacEngineView, which the header
// cannot see.
QZ_GmapMac::~QZ_GmapMac() = default;

QZ_GmapMac2D::QZ_GmapMac2D(const std::string& path) : QZ_GmapMac(path, true) {}

// Null for a layer made with the x-z engine. The pointer stays owned by the layer and is valid as
// long as the layer is.
QZ_MacWave3D* QZ_GmapMac::Engine3D() {
  auto* v = dynamic_cast<MacLayer3D*>(engine_.get());
  return v ? &v->e : nullptr;
}

QZ_MacWave2D* QZ_GmapMac::Engine2D() {
  auto* v = dynamic_cast<MacLayer2D*>(engine_.get());
  return v ? &v->e : nullptr;
}

std::string QZ_GmapMac::ModelFolder() const { return MacLayerFolder(path); }

// Keeps the message, logs it and shows it, then returns 0 so that a command can end with "return
// Fail(...)" and ask for no redraw.
int QZ_GmapMac::Fail(const std::string& message) {
  message_ = message;
  platform::Log(platform::LogLevel::Warning, "%s", message.c_str());
  platform::MessageBox::Show(message, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return 0;
}

int QZ_GmapMac::ReadFile(int) { return LoadModel(path); }

// Reads the model into the engine and builds a grid whose only variable is the material number. On
// failure it returns 0 with the reason in message_ and shows no box itself.
int QZ_GmapMac::LoadModel(const std::string& path) {
  message_.clear();
  if (!engine_->Read(path)) {
    message_ = engine_->Base().LastError();
    return 0;
  }
  for (const std::string& w : engine_->Base().Warnings())
    platform::Log(platform::LogLevel::Warning, "%s: %s", MacLayerFileName(path).c_str(), w.c_str());
  const QZ_MacWaveBase& b = engine_->Base();
  const int gnx = b.nx, gny = engine_->Ny(), gnz = b.nz;
  xc_ = 0.5 * (b.xmin + b.xmax);
  yc_ = 0.5 * (engine_->Ymin() + engine_->Ymax());
  // The model has no real position, so it is put near longitude 125 (30 for x-z) and latitude 30
  // at 1e-5 degrees a metre. With dx = 10 and xc_ = 500, node 0 lies at 125 - 0.005 = 124.995.
  const double lon0 = twoD_ ? 30 : 125, dyv = engine_->Dy();
  auto lon = [&](int i) { return float((i * b.dx - xc_) * 1e-5 + lon0); };
  // For x-z the latitude is only a drawing axis: lat(1) lies one model width (nx * dx) north of
  // lat(0), which gives the section a box to fill on the plan page.
  auto lat = [&](int j) {
    return twoD_ ? float((j * b.nx * b.dx - xc_) * 1e-5 + 30) : float((j * dyv - yc_) * 1e-5 + 30);
  };
  // Engine depths grow downwards and layer heights upwards, so the grid starts at the negated
  // greatest depth.
  const float z0 = -b.zmax;
  if (!CreateGrid(lon(0), lon(gnx - 1), gnx, lat(0), twoD_ ? lat(1) : lat(gny - 1), gny, z0,
                  float(z0 + (gnz - 1) * b.dz), gnz, 1)) {
    message_ = "the model grid is too large for the layer";
    return 0;
  }
  // The single row gets its two edges set directly; DrawSection takes them as the south and north
  // of the section's box.
  if (twoD_) yEdges = {lat(0), lat(1)};
  header.zmin = -b.zmax, header.zmax = -b.zmin;
  const std::vector<std::int16_t>& rock = engine_->Rock();
  float* v = Var(0);
  const std::size_t plane = std::size_t(gnx) * gny;
  // The engine's layers run from the top down and the grid's from the bottom up. With four layers,
  // grid layer 0 takes engine layer 3 and grid layer 3 takes engine layer 0.
  for (int k = 0; k < gnz; ++k)
    for (std::size_t c = 0; c < plane; ++c)
      v[std::size_t(k) * plane + c] = float(rock[std::size_t(gnz - 1 - k) * plane + c]);
  SetVariableInfo(0, "Mat. ID", "", 0, float(b.GetFormationCount()));
  varCount = 1;
  // Zero tells TakeEngineFields that no wave field is held yet, so its next call makes the
  // variables and their ranges anew.
  engineVars_ = 0;
  currentVar = 0;
  BuildOptionRows(0);
  return 1;
}

// Copies the engine's current wave fields into variables 1 and up, leaving the material numbers in
// variable 0. Without fields in the engine it changes nothing. It has to run after stepping for
// the display to follow the run.
void QZ_GmapMac::TakeEngineFields() {
  const std::vector<const double*> fields = engine_->Shown();
  if (fields.empty() || !fields[0]) return;
  const std::vector<std::string> names = engine_->ShownNames();
  const std::size_t cells = std::size_t(nx) * ny * nz, plane = std::size_t(nx) * ny;
  // Variables are made anew after a model or snapshot load, or when their number differs.
  // Otherwise the existing ones are overwritten in place.
  const bool create = engineVars_ == 0 || varCount != int(fields.size()) + 1;
  if (create) {
    // Cutting back to variable 0 first matters: the second resize fills only the elements it adds,
    // so old fields left in place would keep their old contents.
    varData.resize(1);
    varData.resize(fields.size() + 1, std::vector<float>(cells, 0.0f));
    varCount = int(fields.size()) + 1;
  }
  for (std::size_t q = 0; q < fields.size(); ++q) {
    float* v = Var(int(q) + 1);
    // Same turn from top-down to bottom-up as for the material numbers, with the factor 1e9
    // applied on the way.
    for (int k = 0; k < nz; ++k)
      for (std::size_t c = 0; c < plane; ++c)
        v[std::size_t(k) * plane + c] = float(fields[q][std::size_t(nz - 1 - k) * plane + c] * 1e9);
    // The range is set only when the variables are made, so the colours stay comparable from step
    // to step and a range typed by the user survives.
    if (create) {
      float lo, hi;
      MacLayerBounds(varData[q + 1], &lo, &hi);
      // The fluid stress is in pascals times 1e9: nPa.
      SetVariableInfo(int(q) + 1, names[q], names[q] == "SS" ? "nPa" : "nm/s", lo, hi);
    }
  }
  engineVars_ = int(fields.size());
  // A time of 0.0125 s reads "12.50 ms". The label also serves as the layer's short name and as
  // the text SceneLabel puts in the 3-D view.
  label_ = platform::StrFormat("%.2f ms", engine_->Base().GetTime() * 1e3);
  header.shortName = label_;
}

// Rebuilds the option rows from the current grid, variable names and ranges. Choices made in them
// fall back to defaults, except that a non-zero keepCommand preserves the two values of row 1.
void QZ_GmapMac::BuildOptionRows(int keepCommand) {
  QZ_OptionRow* r = header.rows;
  // The selected variable may be gone after a reload, so the index is clamped; with no variables
  // it is 0 and the reads below fall back to the range 0 to 1.
  const int shown = std::clamp(currentVar, 0, std::max(0, varCount - 1));
  const double vlo = varCount ? varMin[shown] : 0, vhi = varCount ? varMax[shown] : 1;
  palette->SetValueRange(vlo, vhi);
  palette->SetName(varCount ? (varUnits[shown].empty() ? varNames[shown]
                                                       : varNames[shown] + ", " + varUnits[shown])
                            : std::string());
  const double midLat = 0.5 * (header.south + header.north),
               midLon = 0.5 * (header.west + header.east);
  // Saved before the loop below clears the rows, as row 1 may need its values back.
  const double keep1 = r[1].value, keep2 = r[1].value2;
  for (int i = 0; i < QZ_GmapHeader::kMaxRows; ++i) r[i] = QZ_OptionRow();
  auto row = [&](int i, const char* label, std::string kind, std::string hint, double a,
                 double b = -2e50, int type = 0) {
    r[i].label = label, r[i].kind = std::move(kind), r[i].hint = std::move(hint);
    r[i].value = a, r[i].value2 = b, r[i].type = std::int16_t(type);
  };
  std::string commands =
      twoD_ ? "0: SrcFun[type=1]\n1: Start\n2:Forward\n3: Stop/Pause\n4: Result -> Seg2 file\n5: "
              "Load a snapshot\n"
            : "0: SrcFun[type=1]\n1: Start\n2:Forward\n3: End\n4: Result -> Seg2 file\n5: Load a "
              "snapshot\n";
  // The snapshot commands are offered once there is a label, which both a time such as "0.00 ms"
  // and a snapshot's file name provide.
  if (label_.size() > 5)
    commands +=
        "6: Load next snapshot\n7: Auto play\n8: Snapshots 2 BMP\n9: Snapshots 2 AVI\n10: "
        "Difference of snapshot\n";
  std::string functions = "-1: none\n";
  // The first variable with "AMP" in its name becomes the overlap; without one the row stays at
  // -1, its "none" entry.
  int overlap = -1;
  for (int v = 0; v < varCount; ++v) {
    functions += platform::StrFormat("%02d: %s\n", v, varNames[v].c_str());
    if (overlap < 0 && varNames[v].find("AMP") != std::string::npos) overlap = v;
  }
  row(0, "Seperate", "", "Calculate wave field by Mac method", 0);
  row(1, "Do..", commands, "Make model", keepCommand ? keep1 : 1, keepCommand ? keep2 : 1);
  row(2, "Function", functions, "Select a function to be plotted", shown, -2e50, 3);
  row(3, "Overlap", functions, "Select a function for overlapping", overlap, -2e50, 3);
  row(4, "Filling", "QZ_PAL1C", "Select a palette", twoD_ ? 7 : 3, -2e50, 3);
  palette->SetType(twoD_ ? 7 : 3);
  row(5, "Hue", "###", "Hue range (0-360)", 20, 240, 3);
  // Rounded outwards to tenths so that the shown range still covers the values: -0.37 to 1.23
  // becomes -0.4 to 1.3.
  row(6, "V-range", "###", "Value range", std::floor(10 * vlo) * 0.1, std::ceil(10 * vhi) * 0.1, 3);
  header.rowCount = 7;
  // The x-z layer ends at seven rows; the section and isosurface rows below belong to the 3-D
  // view.
  if (twoD_) return;
  row(7, "Seperate", "", "3D options", 0);
  // Three quarters of the way down: a model from -2000 to 0 m starts with its floor at -1500 m.
  row(8, "Floor(z, m)", "##", "show horizontal sectione at given depth",
      0.75 * header.zmin + 0.25 * header.zmax, -2e50, 3);
  // The second latitude starts at 0, far from a model placed near 30, so DrawGL finds it outside
  // the grid and draws one section. The S-N row works the same way.
  row(9, "W-E, La:", "##",
      platform::StrFormat("La (%6.2f, %6.2f) for W-E sections", header.south, header.north), midLat,
      0, 3);
  row(10, "S-N, Lo:", "##",
      platform::StrFormat("Lo (%6.2f, %6.2f) for S-N sections", header.west, header.east), midLon,
      0, 3);
  row(11, " ", "###", "Value of the isosurface to be created", 0.5 * (vlo + vhi), -2e50, 3);
  row(12, "Do..", "00: N->S \n01: W->E\n02: B->T\n03: No cut\n04: Sorce list[type=1]\n", "", 0, 12);
  row(13, "p1, p2|Lo", "##", platform::StrFormat("Lo: (%7.2f, %7.2f)", header.west, header.east),
      midLon, midLon, 3);
  row(14, "p1, p2|lA", "##", platform::StrFormat("La: (%6.2f, %6.2f)", header.south, header.north),
      midLat, midLat, 3);
  row(15, "p1, p2|Z", "##", platform::StrFormat("Z: (%6.0f, %6.0f)", header.zmin, header.zmax),
      header.zmin, header.zmax, 3);
  header.rowCount = 16;
}

// Applies an edited row to the layer's state and returns flags for the caller, 0 when there is
// nothing to do.
int QZ_GmapMac::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  switch (row) {
    case 2: {
      const int i = int(r[2].value);
      if (i < 0 || i >= varCount) return 0;
      currentVar = i;
      // Row 6 must take the new variable's range here: Draw copies that row back into varMin and
      // varMax, and would otherwise give this variable the range of the previous one.
      r[6].value = varMin[i], r[6].value2 = varMax[i];
      palette->SetValueRange(varMin[i], varMax[i]);
      palette->SetName(varUnits[i].empty() ? varNames[i] : varNames[i] + ", " + varUnits[i]);
      return 3;
    }
    case 3: overlapVar = int(r[3].value); return 2;
    case 4: r[5].type = (int(r[4].value) == 0 || int(r[4].value) == 10) ? 3 : 0; return 3;
    case 6:
      if (currentVar >= 0 && currentVar < varCount) {
        varMin[currentVar] = float(r[6].value);
        varMax[currentVar] = float(r[6].value2);
        // The palette takes the limits only when the lower is below the upper; until then it keeps
        // its earlier range.
        if (r[6].value < r[6].value2) palette->SetValueRange(r[6].value, r[6].value2);
      }
      return 2;
    default: return 0;
  }
}

// Runs the command chosen in row 1 or row 12; code is the row, and the row's value is the
// command's number. The result is a set of flags for the caller. With runsJobs set, stepping is
// handed over as a job instead of being done in this call.
int QZ_GmapMac::RunOption(QZ_GeoProj*, int code, QZ_MultiVarObj* table) {
  QZ_OptionRow* r = header.rows;
  const std::string folder = ModelFolder();
  if (code == 1) {
    switch (int(r[1].value)) {
      case 0: return engine_->Base().SourceFunctionTable(0, table) ? 2 : 0;
      case 1: {
        const std::string out = folder + "/model_out.dat";
        // Shared by both ways of starting. In the job it runs after the steps are done, from the
        // job's done callback.
        auto started = [this] {
          TakeEngineFields();
          // Moves the command on to "Forward", which is what Step looks for when it continues the
          // run. It must be set before BuildOptionRows(1), which keeps the value it finds.
          header.rows[1].value = 2;
          BuildOptionRows(1);
          return 3;
        };
        // As a job the run's set-up (the fields of a large model take a
        // while) goes on the worker thread too.
        if (runsJobs)
          return StepsJob(
              "Poroelastic waves, Start", engine_->FirstSteps(),
              [started](int, bool) { return started(); }, out);
        if (!engine_->Start(out))
          return Fail(MacLayerFileName(path) +
                      ": the run was not started: " + engine_->Base().LastError());
        return started();
      }
      case 2:
        if (runsJobs)
          return StepsJob("Poroelastic waves, Forward", twoD_ ? 5 : 25, [this](int, bool stopped) {
            TakeEngineFields();
            return stopped ? kQZ_RedrawView : kQZ_RedrawView | kQZ_StartTimer;
          });
        engine_->Step(twoD_ ? 5 : 25);
        TakeEngineFields();
        return 8;
      case 3: engine_->Release(); return 16;
      // Uses model files with fixed names in the model's folder and the same model_out.dat path
      // that was given to Start. Cancelling the folder dialog leaves the command without effect.
      case 4: {
        const std::string to = platform::FileDialog::AskFolder("Select SAC folder.");
        if (to.empty()) return 0;
        const std::string model = folder + (twoD_ ? "/model_par_2D.mac" : "/model_par.mac");
        if (!engine_->ToSac(model, folder + "/model_out.dat", to))
          return Fail("No SAC file was written: " + engine_->Base().LastError());
        return 0;
      }
      case 5:
      case 10: {
        // Both commands ask for a snapshot file; 5 replaces the fields with it, and 10 subtracts
        // it from them (1 * loaded - 1 * file).
        const bool diff = int(r[1].value) == 10;
        const std::string path = platform::FileDialog::AskOpen(
            diff ? "Load resulted XYZ file and make difference with loaded one."
                 : "Load resulted XYZ file",
            "XYZ file(*.xyz)|*.xyz||", snapFolder_.empty() ? folder : snapFolder_);
        if (path.empty()) return 0;
        const int before = varCount;
        const int ok = diff ? DifferenceSnapshot(path, 1, -1) : LoadSnapshot(path);
        if (!ok) {
          if (!message_.empty())
            platform::MessageBox::Show(message_, platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return 0;
        }
        // Remembered as the place where "Load next" and the playing commands look for numbered
        // snapshots.
        snapFolder_ = MacLayerFolder(path);
        // With the same number of variables the rows still fit, so the user's settings are left
        // alone; otherwise the function lists must be rebuilt.
        if (varCount == before) return 2;
        BuildOptionRows(0);
        return 3;
      }
      // The number comes from the label of the loaded snapshot: after "00025_mac.xyz" it tries 30,
      // 35 and so on below 5000, passing over files that are missing or cannot be loaded.
      case 6: {
        int n = -1;
        if (std::sscanf(label_.c_str(), "%d", &n) != 1) n = -1;
        for (int k = n + 5; k < 5000; k += 5)
          if (std::filesystem::exists(snapFolder_ + platform::StrFormat("/%05d_mac.xyz", k)) &&
              LoadSnapshot(snapFolder_ + platform::StrFormat("/%05d_mac.xyz", k)))
            return 2;
        platform::MessageBox::Show("No additional snapshot found!", platform::MB_OK);
        return 0;
      }
      case 7:
      case 8:
      case 9:
        // These three only rewind the counter; Step then loads the pictures one per call. Clearing
        // videoOpen_ makes the first AVI frame open a new video.
        if (snapFolder_.empty()) snapFolder_ = folder;
        frame_ = 0;
        videoOpen_ = false;
        return 8;
      default: return 0;
    }
  }
  if (code == 12 && !twoD_) {
    // Moves a cut to the middle of the next cell. With edges 0, 1, 2, 3 the value 0.5 goes to 1.5,
    // while 2.5 is in the last cell and stays. A value below the first edge, as "No cut" leaves
    // for the vertical sections, goes to the first cell.
    auto snap = [&](double v, const std::vector<float>& e, int n) {
      int j = 0;
      while (j < n && !(v < e[std::size_t(j)])) ++j;
      j = std::clamp(j, 0, n - 1);
      return 0.5 * (e[std::size_t(j)] + e[std::size_t(j) + 1]);
    };
    switch (int(r[12].value)) {
      case 0: r[9].value = snap(r[9].value, yEdges, ny), r[9].value2 = 0; return 3;
      case 1: r[10].value = snap(r[10].value, xEdges, nx), r[10].value2 = 0; return 3;
      case 2: r[8].value = snap(r[8].value, zEdges, nz); return 3;
      case 3:
        // Places each cut just outside the grid, where DrawGL finds no cell for it.
        r[10].value = xEdges[0] - 0.001, r[9].value = yEdges[0] - 0.001;
        r[8].value = zEdges[std::size_t(nz)] + 0.0001;
        return 3;
      case 4: return engine_->SourceDistribution(table) ? 2 : 0;
      default: return 0;
    }
  }
  return 0;
}

// Makes one advance of whatever row 1 has chosen: a few more wave steps, or the next snapshot of a
// playing command. For other commands it returns 16, the same as at the end of a run.
int QZ_GmapMac::Step(int, int, int) {
  QZ_OptionRow* r = header.rows;
  const int command = int(r[1].value);
  if (command == 2) {
    if (engine_->Base().GetStepCounter() >= engine_->Base().nt) return 16;
    if (runsJobs)
      return StepsJob("Poroelastic waves, Forward", 5, [this](int made, bool stopped) {
        // No step was made, so the fields are unchanged and copying them would be wasted work; the
        // timer is just stopped.
        if (made == 0) return int(kQZ_StopTimer);
        TakeEngineFields();
        return stopped ? kQZ_RedrawView | kQZ_StopTimer : int(kQZ_RedrawView);
      });
    if (!engine_->Step(5)) return 16;
    TakeEngineFields();
    return 2;
  }
  if (command >= 7 && command <= 9) {
    // Snapshot numbers are tried one by one for x-z and in fives for 3-D.
    const int stride = twoD_ ? 1 : 5;
    while (frame_ < 5000) {
      const std::string path = snapFolder_ + platform::StrFormat("/%05d_mac.xyz", frame_);
      // Advanced before the load, so a missing or unreadable file is passed over and not tried
      // again.
      frame_ += stride;
      if (!std::filesystem::exists(path) || !LoadSnapshot(path)) continue;
      if (command == 7) return 2;
      if (command == 8) return 2 | kQZ_SavePicture;
      // The first picture opens the video and later ones are added to it; videoOpen_ carries that
      // between calls.
      const int bits = videoOpen_ ? (2 | kQZ_AddVideoFrame) : (2 | kQZ_StartVideo);
      videoOpen_ = true;
      return bits;
    }
    // All numbers have been tried. The counter is rewound, and the video is closed only if a frame
    // had opened one.
    frame_ = 0;
    const bool video = videoOpen_;
    videoOpen_ = false;
    return video ? (kQZ_CloseVideo | kQZ_StopTimer) : kQZ_StopTimer;
  }
  return 16;
}

// Prepares n engine steps as a job and returns the flag that asks for it to be run; TakeJob then
// hands it over. A non-empty beginAt sets the run up first. The layer must outlive the job, as its
// callbacks hold plain pointers to the layer and its engine.
int QZ_GmapMac::StepsJob(const std::string& what, int n, std::function<int(int, bool)> after,
                         const std::string& beginAt) {
  // Shared by both callbacks: work counts the completed steps and done reads the count, after this
  // function has returned.
  auto made = std::make_shared<int>(0);
  QZ_MacEngineView* e = engine_.get();
  pending_ = std::make_unique<QZ_LayerJob>();
  pending_->what = what;
  // One step at a time: the same steps as n at once, Stop between them.
  pending_->work = [e, n, made, beginAt](platform::JobControl& job) {
    // A failed set-up leaves by exception, so no step is tried; done passes an error text on to
    // Fail.
    if (!beginAt.empty() && !e->Begin(beginAt))
      throw std::runtime_error("the run was not started: " + e->Base().LastError());
    job.SetProgress(0, n);
    // Stop also inside a step: the engine undoes the step it cut short.
    struct StopSource {
      QZ_MacWaveBase& engine;
      // Clears the engine's pointer to the job on every way out, exceptions included, so that it
      // is not left pointing at a job that has ended.
      ~StopSource() { engine.SetStopSource(nullptr); }
    } source{e->Base()};
    e->Base().SetStopSource(&job);
    for (int s = 0; s < n && !job.StopRequested(); ++s) {
      // The count goes up only after a successful step, so a step that was cut short is not
      // reported as made.
      if (!e->Step(1)) break;
      job.SetProgress(++*made, n);
      job.SetText(platform::StrFormat("t = %.2f ms", e->Base().GetTime() * 1e3));
    }
  };
  // On an error the caller's follow-up is skipped, so no fields are taken from a run that failed.
  pending_->done = [this, made, after](bool stopped, const std::string& error) {
    if (!error.empty()) {
      Fail(MacLayerFileName(path) + ": " + error);
      return int(kQZ_StopTimer);
    }
    return after(*made, stopped);
  };
  return kQZ_RunJob;
}

// Gives the prepared job away once; a second call returns false until another command prepares
// one.
bool QZ_GmapMac::TakeJob(QZ_LayerJob& job) {
  if (!pending_) return false;
  job = std::move(*pending_);
  pending_.reset();
  return true;
}

int QZ_GmapMac::LoadSnapshot(const std::string& path) { return DifferenceSnapshot(path, 0, 0); }

// Replaces the fields with a snapshot, or sets each value to a * loaded + b * file. Everything is
// read and checked first, so a failure returns 0 with its reason in message_ and leaves the
// variables as they were.
int QZ_GmapMac::DifferenceSnapshot(const std::string& path, double a, double b) {
  // a = b = 0 marks a plain load.
  const bool load = a == 0 && b == 0;
  message_.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // The comma makes this store the message and then return 0; the same form is used for the errors
  // below.
  if (!f) return message_ = "cannot open " + path, 0;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  char line[256];
  if (!std::fgets(line, sizeof line, f) || !std::strstr(line, "Gmap formatted"))
    return message_ = MacLayerFileName(path) + " is no snapshot (no \"Gmap formatted\" line)", 0;
  if (!std::fgets(line, sizeof line, f)) return message_ = path + " ends after its first line", 0;
  const int gx = GetKeyInt(line, "X=", 1), gy = GetKeyInt(line, "Y=", 1),
            gz = GetKeyInt(line, "Z=", 1);
  // Cells are matched by position alone, so the counts must agree. Y is not compared for x-z,
  // which has a single row.
  if (gx != nx || gz != nz || (!twoD_ && gy != ny))
    return message_ = "XYZ file does not match the loaded model file!", 0;
  std::vector<std::string> names, units;
  std::vector<float> mins, maxs;
  bool data = false;
  // Each line before "<data" describes one variable. At most 32 lines are read, so the marker must
  // come by the 32nd.
  for (int n = 0; n < 32 && std::fgets(line, sizeof line, f); ++n) {
    if (std::strstr(line, "<data")) {
      data = true;
      break;
    }
    std::string name = GetKeyQuoted(line, "name=", "");
    std::string unit = GetKeyQuoted(line, "unit=", "");
    // "name="Vxs, nm/s"" carries its unit after the comma.
    const std::size_t comma = name.find(", ");
    if (unit.empty() && comma != std::string::npos)
      unit = name.substr(comma + 2), name.resize(comma);
    const std::size_t close = name.find(')');
    if (close != std::string::npos) name.resize(close);
    names.push_back(name);
    units.push_back(unit);
    mins.push_back(GetKeyFloat(line, "min=", 1e30f));
    maxs.push_back(GetKeyFloat(line, "max=", -1e30f));
  }
  if (!data || names.empty()) return message_ = path + " ends before its data", 0;
  const int count = int(names.size());
  // One more than the file's count, as variable 0 keeps the material numbers.
  if (count + 1 > kMaxVars) return message_ = path + " holds more variables than a layer keeps", 0;
  const std::size_t cells = std::size_t(nx) * ny * nz;
  // The data must be all there before anything is replaced.
  const long at = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, at, SEEK_SET);
  // For 100 x 1 x 50 cells and 5 variables this asks for 5000 * 5 * 4 = 100000 bytes.
  if (size - at < long(cells * count * sizeof(float)))
    return message_ = platform::StrFormat("%s holds %ld bytes of data, %zu are needed",
                                          MacLayerFileName(path).c_str(), size - at,
                                          cells * count * sizeof(float)),
           0;
  std::vector<std::vector<float>> blocks(std::size_t(count), std::vector<float>(cells, 0.0f));
  // One block a variable, in the order of the header lines. The layers are taken as they come,
  // without the turn that the engine's fields need.
  for (auto& block : blocks)
    if (std::fread(block.data(), sizeof(float), cells, f) != cells)
      return message_ = path + ": the data could not be read", 0;
  if (!load) {
    if (varCount != count + 1) return message_ = "XYZ file does not match the loaded one!", 0;
    for (int v = 1; v < varCount; ++v) {
      float* x = Var(v);
      // Blocks start at the first wave field, so variable v pairs with block v - 1. Names, ranges
      // and label stay as they were.
      for (std::size_t c = 0; c < cells; ++c)
        x[c] = float(a * x[c] + b * blocks[std::size_t(v - 1)][c]);
    }
    return 1;
  }
  // With an equal count the old names, units and ranges are kept, which holds the colour scale
  // steady while snapshots are played.
  const bool same = varCount == count + 1;
  varData.resize(1);
  for (auto& block : blocks) varData.push_back(std::move(block));
  varCount = count + 1;
  for (int v = 1; v < varCount; ++v) {
    if (same) continue;
    float lo, hi;
    // A copy, because the extra value added next serves the range only and must not become a cell
    // of the field.
    std::vector<float> span = varData[std::size_t(v)];
    span.push_back(std::min(mins[v - 1], maxs[v - 1] < -1e29f ? span[0] : maxs[v - 1]));
    MacLayerBounds(span, &lo, &hi);
    SetVariableInfo(v, names[v - 1], units[v - 1], lo, hi);
  }
  // The fields no longer come from the engine, so the next wave step has to set up names and
  // ranges again.
  engineVars_ = 0;
  // "Load next" reads the snapshot's number from the start of this label.
  label_ = MacLayerFileName(path);
  header.shortName = label_;
  return 1;
}

// Brings the palette and the current variable's range in line with the option rows before drawing,
// since those rows may have been edited. Returns 0 when nothing was drawn.
int QZ_GmapMac::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) {
  if (!proj) return 0;
  const QZ_OptionRow* r = header.rows;
  palette->SetType(int(r[4].value));
  palette->SetHueRange(r[5].value, r[5].value2);
  if (currentVar >= 0 && currentVar < varCount && r[6].value < r[6].value2) {
    varMin[currentVar] = float(r[6].value), varMax[currentVar] = float(r[6].value2);
    palette->SetValueRange(r[6].value, r[6].value2);
  }
  // The 3-D model is drawn by the 3-D view; the x-z model's plan page is
  // its section.
  return twoD_ ? DrawSection(dc, ox, oy, proj, scale) : 0;
}

int QZ_GmapMac::DrawSection(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) {
  if (currentVar < 0 || currentVar >= varCount || !HasGrid() || nx < 1 || nz < 1 ||
      xEdges.size() < std::size_t(nx) + 1 || zEdges.size() < std::size_t(nz) + 1 ||
      yEdges.size() < 2)
    return 0;
  // The section stands in the layer's box: x east, z up to the north edge
  // (the box is as tall as the model is wide, the model as deep).
  const double south = yEdges.front(), north = yEdges.back();
  const double z0 = zEdges.front(), z1 = zEdges[std::size_t(nz)];
  if (!(z1 > z0) || !(north > south)) return 0;
  // Spreads depth evenly over the box: with heights -2000 to 0 and latitudes 29.99 to 30.01, a
  // height of -500 is three quarters up and lands at 30.005.
  auto latOf = [&](double z) { return south + (z - z0) / (z1 - z0) * (north - south); };
  auto screen = [&](double lon, double lat) {
    double m[2];
    proj->ToMapXYOffset(lon, lat, m);
    return platform::POINT{int(ox + scale * m[0]), int(oy + scale * m[1])};
  };
  // One pixel a cell, top row the surface, stretched over the box.
  const float* v = Var(currentVar);
  QImage image(nx, nz, QImage::Format_RGB32);
  for (int k = 0; k < nz; ++k) {
    // Layer 0 is the deepest and goes to the last image row.
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(nz - 1 - k));
    for (int i = 0; i < nx; ++i) {
      const platform::COLORREF c = palette->ValueToColor(v[CellIndex(i, 0, k)], 1.0);
      // The image format wants red above green above blue under a full top byte, so the channels
      // are placed one by one instead of copying the COLORREF.
      line[i] = 0xFF000000u | (std::uint32_t(platform::GetRValue(c)) << 16) |
                (std::uint32_t(platform::GetGValue(c)) << 8) |
                std::uint32_t(platform::GetBValue(c));
    }
  }
  const platform::POINT sw = screen(xEdges.front(), south);
  const platform::POINT ne = screen(xEdges[std::size_t(nx)], north);
  // Compared in device units below, as the drawing mode decides which way each axis runs on the
  // device.
  const platform::POINT dsw = dc.LPtoDP(sw), dne = dc.LPtoDP(ne);
  // Within the map's region, as the other layers.
  const float* reg = proj->GetRegionF();
  const platform::POINT rsw = screen(reg[QZ_GeoProj::kWest], reg[QZ_GeoProj::kSouth]);
  const platform::POINT rne = screen(reg[QZ_GeoProj::kEast], reg[QZ_GeoProj::kNorth]);
  // Paired with RestoreDC at the end, so the clip set next does not reach the layers drawn
  // afterwards.
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(std::min(rsw.x, rne.x), std::min(rsw.y, rne.y), std::max(rsw.x, rne.x),
                       std::max(rsw.y, rne.y));
  // The picture's rows run top down on the device.
  if (dsw.y < dne.y) image = image.mirrored(false, true);
  if (dne.x < dsw.x) image = image.mirrored(true, false);
  dc.StretchImage(std::min(sw.x, ne.x), std::min(sw.y, ne.y), std::abs(ne.x - sw.x),
                  std::abs(ne.y - sw.y), image);
  // The source (a red disc) and the stations (white triangles) at their
  // places in the section.
  // Engine places: x in metres (cell i at xmin + i dx), z negated depth;
  // the sources count from the grid's first cell.
  const QZ_MacWaveBase& b = engine_->Base();
  const double c0 = 0.5 * (xEdges[0] + xEdges[1]);
  // The width of a cell in degrees, averaged over the first two; a single cell has no third edge
  // to read.
  const double perCell = nx > 1 ? 0.5 * (xEdges[2] - xEdges[0]) : 0;
  // With xmin = 0 and dx = 10, a place at x = 25 lies 2.5 cells east of the first cell's centre.
  auto at = [&](double x, double z) {
    return screen(c0 + (x - b.xmin) / b.dx * perCell, latOf(z));
  };
  // Symbols of about 8 pixels whatever the zoom.
  const int perHundred = std::abs(dc.LPtoDP({100, 0}).x - dc.LPtoDP({0, 0}).x);
  // Half a symbol's size in logical units, aiming at 4 pixels: if 100 units cover 200 pixels, it
  // is 400 / 200 = 2. It never drops below 1.
  const int unit = std::max(1, perHundred > 0 ? 400 / perHundred : 4);
  const platform::Pen keepPen = dc.SelectPen(platform::Pen(platform::PS_SOLID, 0, 0));
  // The stations first: the source stands on top where a line of them
  // starts at it. Outlined in black, they stand out of any palette.
  const platform::Brush keepBrush = dc.SelectBrush(platform::Brush(platform::RGB(255, 255, 255)));
  for (const QZ_SourceMarker& st : b.GetStationList()) {
    const platform::POINT c = at(st.x, st.z);
    const platform::POINT tri[3] = {
        {c.x - unit, c.y + unit}, {c.x + unit, c.y + unit}, {c.x, c.y - unit}};
    dc.Polygon(tri, 3);
  }
  dc.SelectBrush(platform::Brush(platform::RGB(255, 0, 0)));
  for (const QZ_SourceMarker& m : b.GetMarkerList()) {
    const platform::POINT c = at(b.xmin + m.x, m.z - b.zmin);
    dc.Ellipse(c.x - unit, c.y - unit, c.x + unit, c.y + unit);
  }
  // The old brush and pen go back before the context is restored.
  dc.SelectBrush(keepBrush);
  dc.SelectPen(keepPen);
  dc.RestoreDC(saved);
  return 1;
}

// Places the time or snapshot name near the region's south-east corner, slightly above the ground
// height. For 3-D it uses the same overlap test as DrawGL, so no label stands without its model.
bool QZ_GmapMac::SceneLabel(QZ_GeoProj* p, float s, float ox, float oy, float oz, Label3D* out) {
  if (!p || !out || label_.empty() || currentVar < 0 || currentVar >= varCount || !HasGrid())
    return false;
  const float* reg = p->GetRegionF();
  if (!twoD_ && (reg[QZ_GeoProj::kEast] < header.west || reg[QZ_GeoProj::kWest] > header.east ||
                 reg[QZ_GeoProj::kNorth] < header.south || reg[QZ_GeoProj::kSouth] > header.north))
    return false;
  double m[2];
  p->ToMapXYF(reg[QZ_GeoProj::kEast], reg[QZ_GeoProj::kSouth], m);
  out->x = ox + s * m[0] - 1.5;
  out->y = oy + s * m[1] + 0.2;
  out->z = oz + s * p->zScale * p->GroundHeight + 0.1;
  out->size = 0.3f;
  out->text = label_;
  return true;
}

// Draws the x-z model as one upright section, or the 3-D model as a floor, up to four upright
// sections and its markers. The cuts come from option rows 8 to 10. Returns 0 when nothing was
// drawn.
int QZ_GmapMac::DrawGL(QZ_GeoProj* p, float s, float ox, float oy, float oz) {
  if (!p || currentVar < 0 || currentVar >= varCount || !HasGrid()) return 0;
  const float* reg = p->GetRegionF();
  if (!twoD_ && (reg[QZ_GeoProj::kEast] < header.west || reg[QZ_GeoProj::kWest] > header.east ||
                 reg[QZ_GeoProj::kNorth] < header.south || reg[QZ_GeoProj::kSouth] > header.north))
    return 0;
  platform::DC* none = nullptr;
  (void)none;
  const QZ_OptionRow* r = header.rows;
  const MacLayerPlace at{p, s, ox, oy, oz, p->zScale};
  const float* v = Var(currentVar);
  auto colour = [&](std::size_t c, double f) {
    double rgb[3];
    palette->ValueToRGBFloat(v[c], rgb, f);
    glColor3d(rgb[0], rgb[1], rgb[2]);
  };
  auto cx = [&](int i) { return 0.5 * (xEdges[std::size_t(i)] + xEdges[std::size_t(i) + 1]); };
  auto cy = [&](int j) { return 0.5 * (yEdges[std::size_t(j)] + yEdges[std::size_t(j) + 1]); };
  const QZ_MacWaveBase& b = engine_->Base();
  if (twoD_) {
    // The section has no latitude of its own and stands in the middle of the shown region.
    const double lat = 0.5 * (reg[QZ_GeoProj::kSouth] + reg[QZ_GeoProj::kNorth]);
    for (int k = 0; k + 1 < nz; ++k) {
      glBegin(GL_QUAD_STRIP);
      for (int i = 0; i < nx; ++i) {
        // One colour serves the lower and upper vertex, so colours blend along x but not across a
        // layer.
        colour(CellIndex(i, 0, k), 0.9);
        at.Vertex(cx(i), lat, zEdges[std::size_t(k)]);
        at.Vertex(cx(i), lat, zEdges[std::size_t(k) + 1]);
      }
      glEnd();
    }
    glColor3d(0, 0, 0);
    glBegin(GL_LINES);
    for (const QZ_SourceMarker& m : b.GetMarkerList()) {
      // Markers are placed from engine metres relative to the model's centre, without going
      // through the projection as the cells do.
      const double x = ox + s * (m.x - xc_), z = oz + s * p->zScale * m.z;
      glVertex3d(x, oy, z);
      glVertex3d(x + 0.2 * b.dx * m.dx, oy, z + 0.2 * b.dz * m.dz);
    }
    glColor3d(0.5, 0.5, 1.0);
    for (const QZ_SourceMarker& st : b.GetStationList()) {
      const double x = ox + s * (st.x - xc_), z = oz + s * p->zScale * st.z;
      glVertex3d(x, oy - 0.1, z);
      glVertex3d(x, oy + 0.1, z);
    }
    glEnd();
    return 1;
  }
  // Horizontal section at the floor depth.
  int kz = 0;
  if (nz > 1)
    while (kz < nz && zEdges[std::size_t(kz)] < r[8].value) ++kz;
  // The search stops at the first layer whose lower edge reaches the floor value. A floor above
  // all of them ends the drawing here, sections and markers included, which is the state "No cut"
  // sets.
  if (kz == nz) return 0;
  const int kk = std::min(kz, nz - 1);
  for (int j = 0; j + 1 < ny; ++j) {
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i < nx; ++i) {
      colour(CellIndex(i, j, kk), 1.0);
      at.Vertex(cx(i), cy(j), zEdges[std::size_t(kz)]);
      // The strip runs between the centres of rows j and j + 1, each vertex with its own cell's
      // colour, so the floor shades smoothly.
      colour(CellIndex(i, j + 1, kk), 1.0);
      at.Vertex(cx(i), cy(j + 1), zEdges[std::size_t(kz)]);
    }
    glEnd();
  }
  // W-E sections at the latitudes of row 9, S-N at the longitudes of row 10.
  for (int which = 0; which < 2; ++which)
    for (int second = 0; second < 2; ++second) {
      const QZ_OptionRow& o = r[which == 0 ? 9 : 10];
      const double val = second ? o.value2 : o.value;
      const std::vector<float>& e = which == 0 ? yEdges : xEdges;
      const int n = which == 0 ? ny : nx;
      const float lo = which == 0 ? reg[QZ_GeoProj::kSouth] : reg[QZ_GeoProj::kWest];
      const float hi = which == 0 ? reg[QZ_GeoProj::kNorth] : reg[QZ_GeoProj::kEast];
      // A cut outside the region or the grid is skipped; this is how the second value of 0 draws
      // nothing.
      if (val < lo || val > hi || val < e.front() || val > e.back()) continue;
      // Finds the cell holding the cut: with edges 0, 1, 2, 3 and a value of 1.5, the index stops
      // at 1.
      int at0 = 0;
      while (at0 < n - 1 && e[std::size_t(at0) + 1] < val) ++at0;
      for (int k = 0; k + 1 < nz; ++k) {
        glBegin(GL_QUAD_STRIP);
        const int m = which == 0 ? nx : ny;
        for (int q = 0; q < m; ++q) {
          // q runs along the section while at0 stays fixed, so one loop serves both directions.
          const int i = which == 0 ? q : at0, j = which == 0 ? at0 : q;
          colour(CellIndex(i, j, k), which == 0 ? 0.9 : 0.8);
          at.Vertex(cx(i), cy(j), zEdges[std::size_t(k)]);
          at.Vertex(cx(i), cy(j), zEdges[std::size_t(k) + 1]);
        }
        glEnd();
      }
    }
  const double sz = s * p->zScale;
  glBegin(GL_LINES);
  glColor3d(1, 0, 0);
  for (const QZ_SourceMarker& m : b.GetMarkerList()) {
    const double x = ox + s * (m.x - xc_), y = oy + s * (m.y - yc_), z = oz + sz * m.z;
    glVertex3d(x, y, z);
    // A short line from the source along its direction components; its length does not grow with
    // the scale s.
    glVertex3d(x + 0.2 * m.dx, y + 0.2 * m.dy, z + 0.2 * m.dz);
  }
  glColor3d(0, 0, 1);
  for (const QZ_SourceMarker& st : b.GetStationList()) {
    const double x = ox + s * (st.x - xc_), y = oy + s * (st.y - yc_), z = oz + sz * st.z;
    // Each pass draws one arm of a cross, as the comparison is 1 for that axis only. The arms are
    // 0.2 scene units long at any scale.
    for (int a = 0; a < 3; ++a) {
      glVertex3d(x - (a == 0) * 0.1, y - (a == 1) * 0.1, z - (a == 2) * 0.1);
      glVertex3d(x + (a == 0) * 0.1, y + (a == 1) * 0.1, z + (a == 2) * 0.1);
    }
  }
  glEnd();
  return 1;
}
