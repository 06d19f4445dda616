/*
 * Holds the models of one module document and drives its pore-pressure run from a frame timer.
 * Registered handlers are asked in turn to open, save or answer a layer command, and the
 * document's own code takes what they leave. A handler installs its model through the Set...
 * methods, which store an owning pointer beside raw pointers to the same object. The frame's
 * StartTimer calls StartRun, then each tick calls StepOnce, which advances the time and rewrites
 * the profile that the graph draws. The document and the frame share no timer state: a nonzero
 * result from StepOnce is what stops the ticking.
 */
#include "app/FenrikDoc.h"

#include <QAction>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/CGraphView.h"
#include "app/GeoModelFrame.h"
#include "app/GeoModelView.h"
#include "app/QZ_Frame.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/Mesh.h"
#include "numerics/FDM.h"
#include "numerics/Rand.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"

namespace {

std::string& FenrikSimulatorFolder() {
  static std::string folder;
  return folder;
}

// A function-local static is built at its first use. Registrations are namespace-scope objects in
// other translation units, whose order of initialisation is not fixed, so a plain global vector
// might not exist yet when the first one is added.
std::vector<QZ_FenrikHandlers>& FenrikHandlers() {
  static std::vector<QZ_FenrikHandlers> list;
  return list;
}

// Both separators count, whichever comes last: "runs/a\b.txt" gives "b.txt". A path without a
// separator is returned whole, and one that ends in a separator gives an empty string.
std::string FenrikFileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

}  // namespace

QZ_FenrikRegistration::QZ_FenrikRegistration(const QZ_FenrikHandlers& handlers) {
  FenrikHandlers().push_back(handlers);
}

void CFenrikDoc::SetSimulatorFolder(const std::string& folder) { FenrikSimulatorFolder() = folder; }

// The handlers set up the document while it is being constructed, so one registered later has no
// effect on documents that already exist. The setUp calls come before the Stop and Run commands
// are bound.
CFenrikDoc::CFenrikDoc() {
  for (const QZ_FenrikHandlers& h : FenrikHandlers())
    if (h.setUp) h.setUp(*this);
  // Stop leaves the frame's timer alone. The next tick finds the running flag cleared, gets 1 from
  // StepOnce and stops the timer.
  OnCommand(ID_FENRIK_STOP, [this] { Stop(); });
  OnUpdateCommand(ID_FENRIK_STOP, [this](platform::CmdUI& ui) { ui.Enable(running_flag_); });
  OnCommand(ID_FENRIK_RUN, [this] {
    if (auto* f = dynamic_cast<CFenrikFrame*>(FirstFrame())) f->StartTimer();
  });
  OnUpdateCommand(ID_FENRIK_RUN,
                  [this](platform::CmdUI& ui) { ui.Enable(solution_ && !running_flag_); });
}

CFenrikDoc::~CFenrikDoc() {
  // Abandon names no job, so the flag limits the call to a document that has started one of its
  // own and not yet seen it finish.
  if (layerJob) platform::BackgroundJob::Abandon();
}

QZ_Pal1C* CFenrikDoc::GetHatchPalette() {
  if (!hatch_) hatch_ = std::make_unique<QZ_Pal1C>();
  return hatch_.get();
}

// The maker is asked on the first call and its result kept. Without a maker the result is null,
// and a maker that returned null is asked again next time.
QZ_ElasticDEM* CFenrikDoc::GetDemModel() {
  if (!dem_ && demMaker_) dem_ = demMaker_();
  return dem_.get();
}

bool CFenrikDoc::Refuse(const std::string& message) {
  // The message goes through "%s" because it can contain file names or solver text, where a
  // percent sign would otherwise be read as a format.
  platform::Log(platform::LogLevel::Warning, "%s", message.c_str());
  platform::MessageBox::Show(message, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return false;
}

// The engine and mesh pointers are views of the object that the shared pointer owns. They are set
// to null when the model is null, so a caller may clear the model by passing null whatever the
// other two arguments hold.
void CFenrikDoc::SetCoulombModel(std::shared_ptr<QZ_CoulombVyr> model, QZ_Coulomb* engine,
                                 QZ_Mesh* mesh) {
  coulomb_.reset();
  coulomb_ = std::move(model);
  coulombEngine_ = coulomb_ ? engine : nullptr;
  coulombMesh_ = coulomb_ ? mesh : nullptr;
}

// The document's table is replaced even when the model is null, so a null table here discards the
// previous one.
void CFenrikDoc::SetToughP(std::shared_ptr<QZ_ToughP> model, QZ_Mesh* mesh, QZ_Solution* solution,
                           std::unique_ptr<QZ_MultiVarObj> table) {
  table_ = std::move(table);
  toughp_ = std::move(model);
  toughpMesh_ = toughp_ ? mesh : nullptr;
  toughpSolution_ = toughp_ ? solution : nullptr;
}

// Stores the model with the callbacks that step and tabulate it. The time, end time and step
// length live in running_, which this method does not touch.
void CFenrikDoc::SetPoreModel(std::shared_ptr<QZ_PorePress1D> model, QZ_Solution* solution,
                              QZ_FenrikRun run, std::unique_ptr<QZ_MultiVarObj> profile,
                              std::unique_ptr<QZ_MultiVarObj> table) {
  solution_ = std::move(model);
  poreSolution_ = solution_ ? solution : nullptr;
  run_ = std::move(run);
  profile_ = std::move(profile);
  table_ = std::move(table);
}

void CFenrikDoc::SetFormation(std::unique_ptr<QZ_Mesh> mesh) { formation_ = std::move(mesh); }

std::unique_ptr<QZ_Mesh> CFenrikDoc::CubeOverLayer(std::unique_ptr<QZ_GmapMesh> layer,
                                                   std::unique_ptr<QZ_GmapMesh> partner) {
  auto m = std::make_unique<QZ_Mesh>();
  const QZ_GmapHeader& h = layer->header;
  // The box is centred on the layer, and its half-widths are degrees turned into metres, with the
  // east-west one shrunk by the cosine of the central latitude. A layer of 2 by 2 degrees centred
  // at 60 N has c = 0.5, so hx is about 55595 m and hy 111190 m.
  const float lon = 0.5f * (h.west + h.east), lat = 0.5f * (h.south + h.north);
  const float kmPerDegree = 111.19f, c = std::cos(lat * 3.14159265f / 180.0f);
  QZ_MeshView box;
  const float hx = 0.5f * (h.east - h.west) * kmPerDegree * 1000 * c,
              hy = 0.5f * (h.north - h.south) * kmPerDegree * 1000;
  // A layer whose zmax is not above its zmin gets a height of 1, so the cube cannot be flat or
  // inverted.
  box.viewBox = {-hx, hx, -hy, hy, h.zmin, h.zmax > h.zmin ? h.zmax : h.zmin + 1};
  m->SetDefaultCube(box, lon, lat);
  // The mesh takes ownership here. The header reference h points into the layer, so the box has to
  // be computed from it beforehand or the layer kept alive by the mesh.
  m->AddExtraLayer(layer.release());
  if (partner) m->AddExtraLayer(partner.release());
  return m;
}

bool CFenrikDoc::OnNewDocument() {
  if (!QZ_Doc::OnNewDocument()) return false;
  // What the module and formation frames do before a new document: the
  // modules' own (an empty Coulomb model), the demo formation.
  if (const platform::DocTemplate* t = GetDocTemplate()) {
    for (const QZ_FenrikHandlers& h : FenrikHandlers())
      if (h.newDocument) h.newDocument(*this, t->ResourceId());
    // The demo is built after the handlers have run and is skipped when one of them has already
    // supplied a formation.
    if (t->ResourceId() == QZ_TemplateId::Formation && !formation_) BuildDemoFormation();
  }
  SetTitle(coulomb_     ? "Lunavex::Coulomb: new"
           : formation_ ? "Lunavex::GeoMap: new"
                        : "Lunavex::Fenrik: new");
  return true;
}

QZ_MultiVarObj* CFenrikDoc::GetLayerTable() {
  // A formation model has no table until a layer command asks for one.
  if (!table_) table_ = std::make_unique<QZ_MultiVarObj>();
  return table_.get();
}

bool CFenrikDoc::OnOpenDocument(const std::string& path) {
  // The formation mesh is replaced by each open (the module models stay
  // until a read of theirs succeeds). What was there is kept aside so that
  // a refused open leaves the document as it was.
  std::unique_ptr<QZ_Mesh> oldFormation = std::move(formation_);
  std::shared_ptr<QZ_PorePress1D> oldSolution = std::move(solution_);
  QZ_Solution* const oldPoreSolution = poreSolution_;
  QZ_FenrikRun oldRun = std::move(run_);
  std::unique_ptr<QZ_MultiVarObj> oldTable = std::move(table_);
  std::unique_ptr<QZ_MultiVarObj> oldProfile = std::move(profile_);
  poreSolution_ = nullptr;
  run_ = {};
  const bool wasRunning = running_flag_;
  running_flag_ = false;
  // Puts back everything set aside above, including the running flag. It moves from the saved
  // values, so it can serve one refusal per open. The Coulomb and simulator models are not among
  // them: a handler that fails must leave those unchanged itself.
  auto refused = [&] {
    formation_ = std::move(oldFormation);
    solution_ = std::move(oldSolution);
    poreSolution_ = oldPoreSolution;
    run_ = std::move(oldRun);
    table_ = std::move(oldTable);
    profile_ = std::move(oldProfile);
    running_flag_ = wasRunning;
    return false;
  };
  bool textPane = true;  // the input pane shows the file's text
  int opened = 0;
  // The first nonzero answer ends the search, so a refusal (-1) also keeps later handlers from
  // trying the file. If all answer 0, textPane is as the handlers left it, and the base class
  // reads the text when it is still true.
  for (const QZ_FenrikHandlers& h : FenrikHandlers()) {
    if (!h.open) continue;
    opened = h.open(*this, path, &textPane);
    if (opened != 0) break;
  }
  if (opened < 0) return refused();
  // A result of 2 with no text to show needs nothing more. With text the base class still reads
  // it, and the title is then left alone below.
  if (opened == 2 && !textPane) return true;
  // Failure to read the text refuses the whole open, even after a handler succeeded, so the new
  // parts are dropped before the old ones return.
  if (textPane && !QZ_Doc::OnOpenDocument(path)) {
    formation_.reset();
    solution_.reset();
    poreSolution_ = nullptr;
    run_ = {};
    table_.reset();
    profile_.reset();
    return refused();
  }
  if (opened != 2) SetTitle(FenrikFileName(path));
  return true;
}

bool CFenrikDoc::OnSaveDocument(const std::string& path) {
  for (const QZ_FenrikHandlers& h : FenrikHandlers()) {
    if (!h.save) continue;
    const int r = h.save(*this, path);
    // A refusal gives false without falling back to the base class, which runs only when every
    // save handler answered 0.
    if (r != 0) return r > 0;
  }
  return QZ_Doc::OnSaveDocument(path);
}

int CFenrikDoc::BuildDemoFormation() {
  auto m = std::make_unique<QZ_Mesh>();
  QZ_MeshView box;
  box.viewBox = {-2500, 2500, -2500, 2500, -500, 500};
  // The cube comes first because the terrain's region is read from the mesh's projection.
  if (!m->SetDefaultCube(box, 100.0f, 30.0f)) return 0;
  // A random fractal terrain over the mesh's geographic region.
  QZ_Rand_Fract_BM field(0.6, 1000.0, 1.0);
  auto dem = std::make_shared<QZ_DemEx>();
  const float* region = m->GetView()->projection->GetRegionF();
  // A failed terrain is logged and the formation is still made, without it.
  if (dem->BuildFractalTerrainInBox(&field, 1000.0, 0.6, region, 512, 512))
    m->AddDemLayer(dem, false);
  else
    platform::Log(platform::LogLevel::Warning, "The demo terrain could not be built");
  m->AddPointSetLayer(true, 0, "Random PS -1");
  m->AddPointSetLayer(true, 0, "Random PS -2");
  // The member is assigned last, so an early return leaves the current formation in place.
  formation_ = std::move(m);
  return 1;
}

QZ_Coulomb* CFenrikDoc::GetCoulomb() { return coulombEngine_; }

QZ_Mesh* CFenrikDoc::GetCoulombMesh() { return coulombMesh_; }

// With a simulator model present its solution is returned even if that pointer is null; there is
// no fall back to the pore-pressure solution.
QZ_Solution* CFenrikDoc::GetActiveSolution() {
  if (toughp_) return toughpSolution_;
  return poreSolution_;
}

// The order is simulator, Coulomb, formation, and the first that exists decides. The projection,
// polygon, point sets and selected layers all follow this choice, so installing a simulator model
// redirects them too.
QZ_Mesh* CFenrikDoc::GetModel() {
  if (toughp_) return toughpMesh_;
  if (coulomb_) return coulombMesh_;
  return formation_.get();
}

QZ_GeoProj* CFenrikDoc::GetProjection() {
  QZ_Mesh* m = GetModel();
  return m ? m->GetView()->projection : nullptr;
}

int CFenrikDoc::CreateDefaultModel() {
  if (GetModel()) return 1;
  return BuildDemoFormation();
}

std::vector<QZ_Vector2D>* CFenrikDoc::GetPolygon() {
  QZ_GeoProj* p = GetProjection();
  return p ? &p->GetPolygon() : nullptr;
}

// On true the mesh has taken the object and the caller must give up its own ownership; on false
// the caller still owns it.
bool CFenrikDoc::AddObject(QZ_Gmap* object) {
  QZ_Mesh* m = GetModel();
  if (!m || !object) return false;
  m->AddExtraLayer(object);
  return true;
}

QZ_PSdata* CFenrikDoc::GetPSdata() {
  QZ_Mesh* m = GetModel();
  return m ? m->GetPSdata1() : nullptr;
}

QZ_PSdata* CFenrikDoc::GetPSdata2() {
  QZ_Mesh* m = GetModel();
  return m ? m->GetPSdata2() : nullptr;
}

// The qualified call runs QZ_Mesh's own GetDem, bypassing any override in the mesh's actual class.
QZ_Dem* CFenrikDoc::GetDem() { return coulombMesh_ ? coulombMesh_->QZ_Mesh::GetDem() : nullptr; }

QZ_Gmap* CFenrikDoc::GetSelectedLayer() {
  QZ_Mesh* m = GetModel();
  return m ? m->selectedLayer1 : nullptr;
}

QZ_Gmap* CFenrikDoc::GetSelectedLayer2() {
  QZ_Mesh* m = GetModel();
  return m ? m->selectedLayer2 : nullptr;
}

void CFenrikDoc::SetSelectedLayer(QZ_Gmap* layer) {
  if (QZ_Mesh* m = GetModel()) m->selectedLayer1 = layer;
}

void CFenrikDoc::SetSelectedLayer2(QZ_Gmap* layer) {
  if (QZ_Mesh* m = GetModel()) m->selectedLayer2 = layer;
}

// Handlers come first, and a handler's result counts only if it sets handled. After that the
// layer's type and the code choose the branch; a code that nothing recognises gives 0.
int CFenrikDoc::OnLayerCommand(QZ_Gmap* layer, QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) {
  if (!layer) return 0;
  for (const QZ_FenrikHandlers& h : FenrikHandlers()) {
    if (!h.layerCommand) continue;
    bool handled = false;
    const int r = h.layerCommand(*this, layer, proj, code, table, &handled);
    if (handled) return r;
  }
  if (auto* gps = dynamic_cast<QZ_GmapGPS*>(layer); gps && (code == 704 || code == 721)) {
    // The velocity layer's strain utilities: a new layer "Strain" of the
    // model. A grid goes on the worker thread.
    if (gps->StrainMakesGrid()) {
      struct Made {
        std::unique_ptr<QZ_Gmap> layer;
        std::string why;
      };
      // The worker writes into this shared result and the completion callback reads it, so it
      // lives as long as either needs it. The layer and projection are captured as raw pointers
      // and must outlive the job.
      auto made = std::make_shared<Made>();
      CFenrikDoc* self = this;
      if (platform::BackgroundJob::Start(
              "Strain grid of " + gps->GetTitle(),
              [gps, proj, made](platform::JobControl& job) {
                made->layer = gps->StrainOfChosenMethod(proj, &made->why, &job);
              },
              [self, made](const platform::JobOutcome& o) {
                // Cleared before any of the early returns; a flag left set would make the
                // destructor call Abandon for a job that has already ended.
                self->layerJob = false;
                if (o.stopped) {
                  if (platform::Application* app = platform::Application::Instance())
                    if (platform::MainFrame* main = app->GetMainFrame())
                      main->SetStatusText(0, "Stopped by the user: no strain grid was made.");
                  return;
                }
                if (!o.error.empty()) {
                  self->Refuse("The strain grid failed: " + o.error);
                  return;
                }
                if (!made->layer) {
                  self->Refuse(made->why);
                  return;
                }
                // The layer is added before it is released, so if there is no model to take it,
                // the unique pointer still owns and frees it.
                if (!self->AddObject(made->layer.get())) return;
                made->layer.release();
                self->UpdateAllViews(nullptr, 0);
              }))
        layerJob = true;
      // Nothing has been added yet at this point; the completion callback refreshes the views
      // itself when the grid is in.
      return 0;
    }
    std::string why;
    std::unique_ptr<QZ_Gmap> made = gps->StrainOfChosenMethod(proj, &why);
    if (!made) {
      platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 0;
    }
    if (!AddObject(made.get())) return 0;
    made.release();
    return 3;
  }
  if (auto* sar = dynamic_cast<QZ_GmapSAR*>(layer); sar && code == 722) {
    // The SAR layer's profile and fault-locking fit along the frame's last
    // section (its width in km).
    for (platform::View* v : GetViews())
      if (auto* frame = dynamic_cast<QZ_GeoModelFrame*>(v->GetParentFrame())) {
        // The first map frame found settles the matter. If it has no sections, or the profile
        // fails, the loop ends and the message below is shown.
        if (frame->Sections().empty()) break;
        const QZ_GeoSection& s = frame->Sections().back();
        QZ_MultiVarObj* t = table ? table : GetLayerTable();
        if (sar->MakeSectionProfile(proj, int(sar->GetOptionValue(26)), s.lon0, s.lat0, s.lon1,
                                    s.lat1, s.width, t) < 0)
          break;
        frame->ShowTable();
        return 2;
      }
    platform::MessageBox::Show(
        "Make a section along the fault first: the profile and the fit run along the last "
        "section, within its width.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  // The Coulomb model's map always has a projection (its own or a default
  // at the domain's centre), so the caller's is never needed to complete it.
  if (code == 105) {
    // The formation is preferred here, whereas GetModel puts the simulator and Coulomb meshes
    // ahead of it.
    QZ_Mesh* m = formation_ ? formation_.get() : GetCoulombMesh();
    if (!m || !table) return 0;
    QZ_Gmap* chain = m->ChainVisibleExtraLayers();
    return SampleLayersAtPoints(layer, chain, table, proj) > 0 ? 1 : 0;
  }
  if (code == 111) {
    auto* events = dynamic_cast<QZ_GmapPs*>(layer);
    if (!events) return 2;
    switch (int(layer->GetOptionValue(11))) {
      case 1:
      // Options 1 and 2 become import kinds 0 and 1. An import that brings in nothing gives 2
      // instead of 3.
      case 2: return events->ImportFile(proj, int(layer->GetOptionValue(11)) - 1) > 0 ? 3 : 2;
      case 3: {
        const std::vector<QZ_Vector2D>* polygon = GetPolygon();
        // Fewer than three vertices do not enclose an area, so such a polygon is passed as null.
        layer->SaveAs(proj, polygon && polygon->size() >= 3 ? polygon : nullptr);
        return 0;
      }
      case 4:
        if (auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(layer)) eq->ConvertDegMinToDeg();
        return 2;
      default: return 2;
    }
  }
  if (code == 741) {
    auto* grid = dynamic_cast<QZ_GmapMesh*>(layer);
    if (!grid) return 2;
    switch (int(layer->GetOptionValue(18))) {
      case 1: {
        std::vector<QZ_XY> polygon;
        if (const std::vector<QZ_Vector2D>* p = GetPolygon())
          for (const QZ_Vector2D& v : *p) polygon.emplace_back(v.x, v.y);
        grid->WindowStatistics(proj, table, polygon.empty() ? nullptr : &polygon);
        break;
      }
      case 2: grid->WindowMaximum(proj, table); break;
      case 3: grid->WindowMaximumSeries(proj, table); break;
      case 4: grid->WindowNodeTable(proj, table); break;
      default: break;
    }
    return 2;
  }
  return 0;
}

void CFenrikDoc::FillTable() {
  if (solution_ && profile_ && run_.tabulate) run_.tabulate(*profile_);
}

// The time is not reset, so Run after Stop continues from where the run stood. If the end time has
// been reached the flag stays false and no step is taken. The old stop request and failure text
// are cleared first.
void CFenrikDoc::StartRun() {
  if (!solution_) return;
  stop_ = false;
  failure_.clear();
  running_flag_ = running_.currentTime < running_.T;
}

// The atomic stop_ is also handed out by CancelFlag, which lets a solver holding that pointer
// notice the request within a step; the plain flag ends the stepping between steps.
void CFenrikDoc::Stop() {
  stop_ = true;
  running_flag_ = false;
}

int CFenrikDoc::StepOnce() {
  if (!solution_ || !running_flag_ || !run_.step) return 1;
  if (stop_) {
    running_flag_ = false;
    return 1;
  }
  // The last step is shortened to land on the end time. With T = 1 and dt = 0.3, starting from 0,
  // the steps are 0.3, 0.3, 0.3 and about 0.1.
  const double step = std::min<double>(running_.dt, double(running_.T) - running_.currentTime);
  std::string why;
  const int r = run_.step(step, &why);
  // Results of 0 and 1 both count as a completed step. On a failure the time and the profile table
  // are not updated, so they still show the last good step. A cancelled step ends the run without
  // a message box.
  if (r > 1) {
    running_flag_ = false;
    failure_ = r == QZ_FDM0D::kCancelled ? "stopped" : "the step failed";
    if (r != QZ_FDM0D::kCancelled)
      Refuse("The pore-pressure step at t = " + platform::StrFormat("%g", running_.currentTime) +
             " failed (" + (why.empty() ? std::string("no convergence") : why) +
             "); the run ends.");
    return r;
  }
  running_.currentTime = float(running_.currentTime + step);
  FillTable();
  // The time is kept as a float, so the sum may fall slightly short of T. The relative margin of
  // one millionth avoids a further, almost empty step.
  if (running_.currentTime >= running_.T * (1 - 1e-6f)) {
    running_flag_ = false;
    return 1;
  }
  return 0;
}

// The failure text stays until the next StartRun. Stop itself sets none, so "(stopped)" appears
// when the solver reported a cancelled step.
std::string CFenrikDoc::ProgressText() const {
  std::string text = platform::StrFormat("%s: t = %.3f of %.3f %s, step %d", GetTitle().c_str(),
                                         double(running_.currentTime), double(running_.T),
                                         running_.TimeUnitName(1), running_.stepCount);
  if (!failure_.empty()) text += " (" + failure_ + ")";
  return text;
}

int CFenrikDoc::SampleLayersAtPoints(QZ_Gmap* layer, QZ_Gmap* chain, QZ_MultiVarObj* table,
                                     QZ_GeoProj* proj) {
  auto* points = dynamic_cast<QZ_GmapPs*>(layer);
  if (!points || !table) return 0;
  const std::vector<QZ_TimedPoint>& list = *points->GetPointList();
  const int n = int(list.size());
  int m = 0;
  // The cap bounds the walk along the chain, and the later loops stop at the same m, so they
  // cannot write past the allocated columns.
  for (QZ_Gmap* g = chain; g && m < 10000; g = g->nextLayer) ++m;
  if (n < 1 || m < 1) return 0;
  // Six fixed columns precede the layers: with three layers there are nine columns, and the layers
  // fill columns 6, 7 and 8 in chain order.
  if (!table->Allocate(m + 6, n)) return 0;
  table->columnCount = m + 6;
  table->dataRowCount = n;
  for (int i = 0; i < n; ++i) {
    const QZ_TimedPoint& p = list[std::size_t(i)];
    table->Column(0)[i] = i;
    table->Column(1)[i] = p.t;
    table->Column(2)[i] = p.x;
    table->Column(3)[i] = p.y;
    table->Column(4)[i] = p.z;
    table->Column(5)[i] = p.m;
    // Starting from the point's own x and y means that without a projection the layers are sampled
    // at those coordinates unchanged. The table keeps x and y as stored, not the inverse-projected
    // pair.
    double ll[2] = {p.x, p.y};
    if (proj) proj->Inverse(p.x, p.y, ll);
    int j = 0;
    for (QZ_Gmap* g = chain; g && j < m; g = g->nextLayer, ++j)
      table->Column(6 + j)[i] = g->ValueAt(ll[0], ll[1]);
  }
  table->vars[0].Set(n, 0, n, "i", " ", 0);
  // The time limit is taken from the last point, rounded up, so it covers the whole column when
  // the points are in time order.
  table->vars[1].Set(n, 0, std::ceil(list.back().t), "Time", "day", 0);
  table->vars[2].SetRounded(n, "x", "m", 2);
  table->vars[3].SetRounded(n, "y", "m", 2);
  table->vars[4].SetRounded(n, "z", "m", 2);
  table->vars[5].Set(n, 0, 10, "s", " ", 2);
  int j = 0;
  for (QZ_Gmap* g = chain; g && j < m; g = g->nextLayer, ++j) {
    const std::string name = g->GetTitle();
    table->vars[std::size_t(6 + j)].SetRounded(n, name.c_str(), " ", 2);
  }
  table->header[0] = layer->GetTitle();
  table->header[1] = "START_TIME: " + FormatJulianDay(layer->GetStartTime(), 0);
  table->headerCount = 2;
  return n;
}

// ---------------------------------------------------------------- frame

namespace {
// The graph pane starts the run once the document has opened.
class FenrikGraphView : public CGraphView {
public:
  explicit FenrikGraphView(CFenrikFrame* frame) : frame_(frame) {}
  void OnInitialUpdate() override {
    CGraphView::OnInitialUpdate();
    // StartTimer selects the graph tab and hands over the profile table, so the base class update
    // comes first. It returns at once when the document has no solution.
    frame_->StartTimer();
  }

private:
  CFenrikFrame* frame_;
};
}  // namespace

CFenrikFrame::CFenrikFrame(QWidget* parent) : QZ_Frame(parent) {
  // The timer is a child of the frame and goes with it. Ticks run on the frame's own thread, so a
  // long step holds up the interface until it returns.
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
}

CFenrikFrame::~CFenrikFrame() = default;

// Without an input view the frame is refused, but the graph is optional: if it cannot be made, the
// run still works and the other methods test graph_ before using it.
bool CFenrikFrame::OnCreateClient(platform::CreateContext& ctx) {
  platform::View* input = CreateView(ctx);
  if (!input) return false;
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  tabs_->addTab(input->Widget(), QStringLiteral("Input file"));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [this] { return new FenrikGraphView(this); }));
  if (graph_) tabs_->addTab(graph_->Widget(), QStringLiteral("X-Ys graph"));
  // Run and Stop above the panes.
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(client);
  QAction* run = bar->addAction(QStringLiteral("Run"));
  run->setStatusTip(QStringLiteral("Run the pore-pressure diffusion"));
  connect(run, &QAction::triggered, this, [this] { StartTimer(); });
  QAction* stop = bar->addAction(QStringLiteral("Stop"));
  stop->setObjectName(QStringLiteral("FenrikStop"));
  stop->setStatusTip(QStringLiteral("Stop the running diffusion"));
  connect(stop, &QAction::triggered, this, [this] {
    if (auto* d = dynamic_cast<CFenrikDoc*>(GetDoc())) d->Stop();
    // An immediate tick after Stop makes StepOnce return 1, which stops the timer and refreshes
    // the status text without waiting for the next interval.
    OnTick();
  });
  layout->addWidget(bar);
  layout->addWidget(tabs_);
  setWidget(client);
  SetActiveView(input);
  return true;
}

QZ_Doc* CFenrikFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

QZ_MultiVarObj* CFenrikFrame::GetDocTable() {
  // This frame shows the run's profile; without a run, the document's table.
  auto* d = dynamic_cast<CFenrikDoc*>(GetDoc());
  if (d && d->GetProfileTable()) return d->GetProfileTable();
  QZ_Doc* q = GetDoc();
  return q ? q->GetTable() : nullptr;
}

CGraphView* CFenrikFrame::GetGraphPane(int activate) {
  if (graph_ && activate && tabs_) tabs_->setCurrentWidget(graph_->Widget());
  return graph_;
}

// Reached from the Run button, the Run command and the graph's first update. Calling it during a
// run is harmless to the progress, since StartRun keeps the current time. When the run is already
// at its end the graph and status are still refreshed, but the timer is not started.
void CFenrikFrame::StartTimer() {
  auto* doc = dynamic_cast<CFenrikDoc*>(GetDoc());
  if (!doc || !doc->GetSolution()) return;
  doc->StartRun();
  if (graph_) {
    graph_->SetPlotMode(CGraphView::kYYX);
    graph_->SetTable(doc->GetProfileTable());
    GetGraphPane(1);
  }
  if (doc->IsRunning()) timer_->start();
  ShowStatusText(doc->ProgressText(), 0);
}

bool CFenrikFrame::TimerActive() const { return timer_->isActive(); }

// The graph and status are updated after the last step as well, so the final or failed state is
// shown. A frame that has lost its document stops its own timer.
void CFenrikFrame::OnTick() {
  auto* doc = dynamic_cast<CFenrikDoc*>(GetDoc());
  if (!doc) {
    timer_->stop();
    return;
  }
  const int r = doc->StepOnce();
  if (r != 0) timer_->stop();
  if (graph_) graph_->SetTable(doc->GetProfileTable());
  ShowStatusText(doc->ProgressText(), 0);
}
