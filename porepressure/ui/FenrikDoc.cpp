/*
 * Holds the models behind a document window (formation mesh, Coulomb model, 1-D pore-pressure
 * solution, simulator run), opens and saves them, and steps the pore-pressure run from its frame.
 * Opening classifies the path and hands it to one opener, which builds its model in a local
 * pointer and moves it into the document only on success. The models share the document's fluid
 * set and run clock through plain pointers. For a run, the frame's timer calls StepOnce, which
 * advances the solution and refills the profile table that the graph pane draws. The static
 * objects at the end register the document and frames with the application's template rows.
 */
#include "porepressure/ui/FenrikDoc.h"

#include <QCoreApplication>
#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/CGraphView.h"
#include "app/GeoModelFrame.h"
#include "app/GeoModelView.h"
#include "app/DialogList.h"
#include "app/LunaveApp.h"
#include "app/QZ_Frame.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/Palette.h"
#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"
#include "coulomb/CoulombEventCommands.h"
#include "coulomb/CoulombVyr.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/Geometry.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/Mesh.h"
#include "rockphysics/ElasticDEM.h"
#include "numerics/Rand.h"
#include "core/MultiVar.h"
#include "maplayers/Model.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/View.h"
#include "porepressure/FenrikOpen.h"
#include "porepressure/GmapMac.h"
#include "simulator/GmapTough.h"
#include "porepressure/PorePress1D.h"
#include "rockphysics/RockFluid.h"
#include "platform/FileDialog.h"
#include "simulator/MeshMaker.h"
#include "simulator/SimLibrary.h"
#include "simulator/ToughP.h"
#include "simulator/ToughPVariants.h"

namespace {

// The size the document's shared table opens with (it grows on demand).
constexpr int kTableColumns = 201, kTableRows = 2000;

// One folder for the whole process, not one per document. The function-local static is constructed
// on first use, so a caller that runs during static initialisation still finds a valid string.
std::string& SimulatorFolder() {
  static std::string folder;
  return folder;
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Accepts both kinds of separator, so "C:\data/run.xml" gives "run.xml". A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::string FileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

}  // namespace

void CFenrikDoc::SetSimulatorFolder(const std::string& folder) { SimulatorFolder() = folder; }

CFenrikDoc::CFenrikDoc() : rockFluid_(std::make_unique<QZ_RockFluidSet>()) {
  // The fluid set is created in the initialiser list and lives as long as the document, because
  // simulator runs and pore-pressure solutions are handed its raw pointer.
  SetDefaultCrustFluids(*rockFluid_);
  OnCommand(ID_FENRIK_STOP, [this] { Stop(); });
  OnUpdateCommand(ID_FENRIK_STOP, [this](platform::CmdUI& ui) { ui.Enable(running_flag_); });
  // Run goes through the frame rather than straight to StartRun, since the timer that drives the
  // steps belongs to the frame. When the first frame is of another kind the command does nothing.
  OnCommand(ID_FENRIK_RUN, [this] {
    if (auto* f = dynamic_cast<CFenrikFrame*>(FirstFrame())) f->StartTimer();
  });
  // Run is offered only for a pore-pressure solution that is not already stepping; a formation,
  // Coulomb or simulator model alone leaves it disabled.
  OnUpdateCommand(ID_FENRIK_RUN,
                  [this](platform::CmdUI& ui) { ui.Enable(solution_ && !running_flag_); });
}

CFenrikDoc::~CFenrikDoc() = default;

// Created on the first request and owned by the document, so callers must not delete it. The
// elastic terrain model below follows the same pattern.
QZ_Pal1C* CFenrikDoc::GetHatchPalette() {
  if (!hatch_) hatch_ = std::make_unique<QZ_Pal1C>();
  return hatch_.get();
}

QZ_ElasticDEM* CFenrikDoc::GetDemModel() {
  if (!dem_) dem_ = std::make_unique<QZ_ElasticDEM>();
  return dem_.get();
}

// Returns false in every case, so a bool function can report and leave with one "return
// Refuse(...)". Functions that return int append ", 0" with the comma operator. The box is modal:
// the caller goes on only after the user has closed it.
bool CFenrikDoc::Refuse(const std::string& message) {
  platform::Log(platform::LogLevel::Warning, "%s", message.c_str());
  platform::MessageBox::Show(message, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return false;
}

bool CFenrikDoc::OnNewDocument() {
  if (!QZ_Doc::OnNewDocument()) return false;
  // What the Coulomb and formation frames do before a new document: an
  // empty Coulomb model, the demo formation.
  if (const platform::DocTemplate* t = GetDocTemplate()) {
    // A model that is already there is kept; these two only fill an empty document. The template
    // decides which one is needed, and a document without a template gets neither.
    if (t->ResourceId() == QZ_TemplateId::Coulomb && !coulomb_) CreateCoulombModel();
    if (t->ResourceId() == QZ_TemplateId::Formation && !formation_) BuildDemoFormation();
  }
  // The Coulomb model wins over a formation in the title, the same order that GetModel uses.
  SetTitle(coulomb_     ? "Lunavex::Coulomb: new"
           : formation_ ? "Lunavex::GeoMap: new"
                        : "Lunavex::Fenrik: new");
  return true;
}

QZ_MultiVarObj* CFenrikDoc::GetLayerTable() {
  // A formation model has no table until a layer command asks for one.
  if (!table_) table_ = std::make_unique<QZ_MultiVarObj>();
  // No size is set here. A command that fills the table has to allocate the columns and rows it
  // needs, as SampleLayersAtPoints does.
  return table_.get();
}

bool CFenrikDoc::OnOpenDocument(const std::string& path) {
  // The formation mesh is replaced by each open (the Coulomb model stays
  // until a project read succeeds). What was there is kept aside so that a
  // refused open leaves the document as it was.
  std::unique_ptr<QZ_Mesh> oldFormation = std::move(formation_);
  std::unique_ptr<QZ_PorePress1D> oldSolution = std::move(solution_);
  std::unique_ptr<QZ_MultiVarObj> oldTable = std::move(table_);
  std::unique_ptr<QZ_MultiVarObj> oldProfile = std::move(profile_);
  const bool wasRunning = running_flag_;
  // StepOnce returns at once while this is false, so a timer tick that arrives while a message box
  // or the sample chooser is open cannot advance anything.
  running_flag_ = false;
  // Puts the kept models back and returns false, so that every failing branch can end with "return
  // refused()". It empties the kept pointers by moving from them, hence it may run only once per
  // open and must be followed by a return.
  auto refused = [&] {
    formation_ = std::move(oldFormation);
    solution_ = std::move(oldSolution);
    table_ = std::move(oldTable);
    profile_ = std::move(oldProfile);
    running_flag_ = wasRunning;
    return false;
  };
  const std::string name = FileName(path);
  const QZ_FenrikKind kind = QZ_ClassifyFenrikPath(path);
  bool textPane = true;  // the input pane shows the file's text
  switch (kind) {
    // The two demos are built in memory and return directly: there is no file behind them for the
    // base class to read into the text pane.
    case QZ_FenrikKind::Demo1:
      if (!BuildDemoFormation()) {
        Refuse("The demo formation could not be built: nothing was opened.");
        return refused();
      }
      SetTitle("DEMO#1");
      return true;
    case QZ_FenrikKind::Demo2: {
      auto m = std::make_unique<QZ_Mesh>();
      m->SetDefaultCylinder(25.0f, -50.0f, 50.0f);
      m->AddPointSetLayer(true, 1, "Random PS -1");
      m->AddPointSetLayer(true, 1, "Random PS -2");
      formation_ = std::move(m);
      SetTitle("DEMO#2");
      return true;
    }
    case QZ_FenrikKind::SimulatorSave:
    case QZ_FenrikKind::SimulatorGrid:
    case QZ_FenrikKind::WaveModel:
      // The opener has already told the user why it failed, so this branch only restores the
      // earlier models. A saved state is the one kind of these three whose text is not loaded into
      // the pane.
      if (!OpenFormationKind(int(kind), path)) return refused();
      textPane = kind != QZ_FenrikKind::SimulatorSave;
      break;
    case QZ_FenrikKind::PointFile:
    case QZ_FenrikKind::Locations:
    case QZ_FenrikKind::GriddedData:
      if (!OpenFormationKind(int(kind), path)) return refused();
      break;
    case QZ_FenrikKind::OnlineSample:
    case QZ_FenrikKind::OnlineChooser:
    case QZ_FenrikKind::CoulombProject: {
      bool ok = false;
      if (kind == QZ_FenrikKind::CoulombProject) {
        ok = OpenCoulombProject(path);
      } else if (!CLunaveApp::SampleFolderSet()) {
        Refuse(std::string(CLunaveApp::kSamplesHint) + ": nothing was opened.");
      } else if (kind == QZ_FenrikKind::OnlineChooser) {
        ok = OpenOnlineChooser();
      } else {
        // A sample path that holds neither ONLINE#1 nor ONLINE#2 ends at the dike sample.
        const char* file = Has(path, "ONLINE#1")   ? "Niigata.xml"
                           : Has(path, "ONLINE#2") ? "Test_fault_hierarchical_slip.xml"
                                                   : "Test_dike.xml";
        ok = OpenCoulombProject(CDialogList::SampleAddress(file));
      }
      // The Coulomb model needs no restoring here, since a failed LoadProject leaves it as it was;
      // only the other kept models and the run flag go back.
      if (!ok) return refused();
      // A sample is not a local file: its text is not read into the pane.
      textPane = kind == QZ_FenrikKind::CoulombProject;
      break;
    }
    case QZ_FenrikKind::Text: {
      // The document's folder is never made the current folder: every path
      // below is the full one.
      const QZ_FenrikHeader header = QZ_ReadFenrikHeader(path);
      if (!header.opened) {
        Refuse("Cannot open " + path);
        return refused();
      }
      if (!header.lib.empty()) {
        if (header.lib.find("T2_MESH") != std::string::npos) {
          // The project's section becomes the mesh maker's input beside it;
          // the mesh maker runs on it and the project itself is not opened.
          auto mesh = std::make_unique<QZ_TPmesh>();
          // Both outcomes are reported with Refuse, including success, because in neither case
          // does the document open anything.
          if (mesh->WriteMeshMakerInput(path, header.lib))
            Refuse(name + ": the mesh maker has made the mesh from its <toughp_input section "
                          "in " + GetFolderPart(path));
          else
            Refuse(name + ": the mesh maker made nothing: " + QZ_TPmesh::LastError());
        } else {
          if (!OpenSimulatorProject(path, header.lib, header.mode)) return refused();
          break;
        }
        // Reached after the mesh maker whether or not it made a mesh: the document returns to its
        // earlier models and the open counts as refused.
        return refused();
      }
      // A pore-pressure model takes precedence over a map section. A file with neither is opened
      // as plain text, and the formation and solution held before are then dropped when this
      // function returns.
      if (header.poreModel) {
        if (!OpenPoreModel(path)) return refused();
      } else if (header.mapSection) {
        if (!OpenFormationText(path)) return refused();
      }
      break;
    }
  }
  // The text is read last, after the model has been built, so a failure here has to drop the new
  // models before the old ones are put back. Testing textPane first keeps the base class from
  // being asked to read a sample or a saved state.
  if (textPane && !QZ_Doc::OnOpenDocument(path)) {
    formation_.reset();
    solution_.reset();
    table_.reset();
    profile_.reset();
    return refused();
  }
  // An online sample is shown under its model's own title when it has one; everything else is
  // shown under its file name.
  SetTitle(kind == QZ_FenrikKind::OnlineSample || kind == QZ_FenrikKind::OnlineChooser
               ? (coulomb_ && !coulomb_->title.empty() ? coulomb_->title : name)
               : name);
  return true;
}

// Three cases: without a Coulomb model, or with one that has no project although the document has
// a path, the base class writes the text pane. A Coulomb model with neither project nor path is
// refused. One with a project is written by QZ_SaveCoulombProject.
bool CFenrikDoc::OnSaveDocument(const std::string& path) {
  // A file that is no Coulomb project (one opened through "All Files") is
  // written from its text pane as the base does.
  if (!coulomb_ || (coulomb_->projectPath.empty() && !GetPathName().empty()))
    return QZ_Doc::OnSaveDocument(path);
  // A Coulomb project is written from the project it was read from, never
  // from a pane (which would give an empty file).
  if (coulomb_->projectPath.empty())
    return Refuse(FileName(path) +
                  ": this Coulomb model was not read from a project file, so there is no "
                  "project text to write; nothing was saved.");
  std::string error;
  if (!QZ_SaveCoulombProject(*coulomb_, path, &error))
    return Refuse(FileName(path) + ": " + error + "; nothing was saved.");
  // Set only after the write has succeeded, so that the next save starts from the file just
  // written. After a failed save the old project path and the modified flag both stay.
  coulomb_->projectPath = path;
  SetModifiedFlag(false);
  return true;
}

bool CFenrikDoc::OpenCoulombProject(const std::string& address) {
  if (address.empty()) return Refuse("The sample's name is not a plain name: nothing was opened.");
  std::string error;
  // The document's one model reads the project; a failed read (not a
  // project, no model domain) leaves it as it was.
  if (!coulomb_) CreateCoulombModel();
  // The reader's own reason is preferred; the general wording is used only when it gives none, so
  // the message never has a gap after the file name.
  if (!coulomb_->LoadProject(address, &error))
    return Refuse(FileName(address) + ": " + (error.empty() ? "not a Coulomb project" : error) +
                  "; nothing was opened.");
  // A file cut short opens with what it holds, and the user is told what
  // was not read.
  if (!coulomb_->projectTruncation.empty()) {
    // Logged and shown like a refusal, but written out here because the open goes on and returns
    // true.
    const std::string message = FileName(address) + ": " + coulomb_->projectTruncation + ".";
    platform::Log(platform::LogLevel::Warning, "%s", message.c_str());
    platform::MessageBox::Show(message, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return true;
}

bool CFenrikDoc::OpenOnlineChooser() {
  CDialogList chooser;
  // A list with no entries counts as a failed read: the chooser would have nothing to offer.
  if (chooser.ReadList(CDialogList::ListAddress()) < 1)
    return Refuse("The list of online samples could not be read from " +
                  CDialogList::ListAddress() + ": nothing was opened.");
  chooser.OnInitDialog();
  // Cancelling, or confirming without a choice, is the user's decision and so brings no message;
  // the caller only sees false and restores the earlier models.
  if (chooser.DoModal() != platform::IDOK || chooser.ChosenFile().empty()) return false;
  return OpenCoulombProject(CDialogList::SampleAddress(chooser.ChosenFile()));
}

namespace {

// The mesh as a cube over a gridded layer's box, centred on it.
void FenrikCubeOverLayer(QZ_Mesh& m, const QZ_GmapMesh& layer) {
  const QZ_GmapHeader& h = layer.header;
  const float lon = 0.5f * (h.west + h.east), lat = 0.5f * (h.south + h.north);
  const float kmPerDegree = 111.19f, c = std::cos(lat * 3.14159265f / 180.0f);
  QZ_MeshView box;
  // A degree of longitude shrinks with the cosine of the latitude. For a layer one degree wide and
  // high centred at 60 degrees north, c is 0.5, so hx is about 27800 m while hy is about 55600 m.
  const float hx = 0.5f * (h.east - h.west) * kmPerDegree * 1000 * c,
              hy = 0.5f * (h.north - h.south) * kmPerDegree * 1000;
  // The box lists minimum and maximum for x, y and z in turn. A flat layer, or one whose zmax is
  // not above zmin, gets a thickness of 1 so that the cube has a volume.
  box.viewBox = {-hx, hx, -hy, hy, h.zmin, h.zmax > h.zmin ? h.zmax : h.zmin + 1};
  m.SetDefaultCube(box, lon, lat);
}

}  // namespace

// Builds the whole mesh in m and hands it to the document only at the end, so each early return
// discards the partial mesh. The kind travels as an int and is cast back here; a kind that is not
// handled returns 0 without a message.
int CFenrikDoc::OpenFormationKind(int kind, const std::string& path) {
  auto m = std::make_unique<QZ_Mesh>();
  m->modelPath = path;
  const std::string name = FileName(path);
  switch (QZ_FenrikKind(kind)) {
    case QZ_FenrikKind::PointFile: m->OpenPointFileWithDomain(path.c_str()); break;
    case QZ_FenrikKind::Locations: {
      QZ_MeshView box;
      box.viewBox = {-25, 25, -25, 25, -62.5f, 62.5f};
      m->SetDefaultCube(box, 126.0f, 30.0f);
      // The comma operator shows the message, then makes the function return the integer 0.
      if (!m->LoadPointSetLayer(path, true))
        return Refuse(name + ": " + m->LastMessage() + "; nothing was opened."), 0;
      break;
    }
    case QZ_FenrikKind::GriddedData: {
      if (!m->LoadLayerFile(path, true))
        return Refuse(name + ": " + m->LastMessage() + "; nothing was opened."), 0;
      break;
    }
    case QZ_FenrikKind::SimulatorSave:
    case QZ_FenrikKind::SimulatorGrid: {
      // A simulator-results mesh; a saved state gets its flow partner
      // ("_fla.sav") when there is one.
      auto layer = std::make_unique<QZ_GmapTough>(path);
      if (!layer->ReadSimulatorFiles(path))
        return Refuse(name + ": the simulator results could not be read (" + layer->LastError() +
                      "); nothing was opened."),
               0;
      // The cube is sized from the layer's header, so this can come only after ReadSimulatorFiles
      // has succeeded.
      FenrikCubeOverLayer(*m, *layer);
      // The plain pointer is taken before release() empties the unique_ptr; it is needed below to
      // link the flow partner to a layer the mesh now holds.
      QZ_GmapTough* first = layer.get();
      m->AddExtraLayer(layer.release());
      if (QZ_FenrikKind(kind) == QZ_FenrikKind::SimulatorSave && path.size() > 4) {
        // Replaces the four-character ending: "run.sav" gives "run_fla.sav". The size test above
        // keeps the unsigned subtraction from wrapping round on a very short path.
        const std::string flow = path.substr(0, path.size() - 4) + "_fla.sav";
        if (std::filesystem::exists(flow)) {
          auto second = std::make_unique<QZ_GmapTough>(flow);
          // The partner is optional. If its file is there but cannot be read, the second layer is
          // discarded without a message and the saved state opens alone.
          if (second->ReadSimulatorFiles(flow)) {
            // The two layers point at each other without owning, which works because both are
            // given to the same mesh. Removing one of them means clearing the other's partner as
            // well.
            first->partner = second.get();
            second->partner = first;
            first->SetVisible(0);
            first->InitOptions();
            second->InitOptions();
            m->AddExtraLayer(second.release());
          }
        }
      }
      break;
    }
    case QZ_FenrikKind::WaveModel: {
      std::unique_ptr<QZ_GmapMac> layer;
      if (path.find("2D") != std::string::npos)
        layer = std::make_unique<QZ_GmapMac2D>(path);
      else
        layer = std::make_unique<QZ_GmapMac>(path);
      if (!layer->ReadFile())
        return Refuse(name + ": " + layer->LastMessage() + "; nothing was opened."), 0;
      FenrikCubeOverLayer(*m, *layer);
      m->AddExtraLayer(layer.release());
      break;
    }
    default: return 0;
  }
  formation_ = std::move(m);
  return 1;
}

bool CFenrikDoc::OpenFormationText(const std::string& path) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) return Refuse("Cannot open " + path);
  char line[256];
  // Passes over the first two data lines so that ReadMapSection starts after them. On a shorter
  // file the loop stops early and ReadMapSection is left to report what is wrong.
  for (int i = 0; i < 2; ++i)
    if (!ReadDataLine(line, f, int(sizeof line))) break;
  auto m = std::make_unique<QZ_Mesh>();
  m->modelPath = path;
  // The reader must stay in scope until this call has ended, since f was obtained from it.
  if (!m->ReadMapSection(f, 1.0f))
    return Refuse(FileName(path) + ": the formation map could not be read (" +
                  (m->LastMessage().empty() ? std::string("no map block") : m->LastMessage()) +
                  "); nothing was opened.");
  formation_ = std::move(m);
  return true;
}

int CFenrikDoc::CreateCoulombModel() {
  // The old model is destroyed before its successor is constructed, so two Coulomb models never
  // refer to this document and its run clock at the same time.
  coulomb_.reset();
  coulomb_ = std::make_unique<QZ_CoulombVyr>(this, &running_);
  return 1;
}

int CFenrikDoc::BuildDemoFormation() {
  auto m = std::make_unique<QZ_Mesh>();
  QZ_MeshView box;
  box.viewBox = {-2500, 2500, -2500, 2500, -500, 500};
  if (!m->SetDefaultCube(box, 100.0f, 30.0f)) return 0;
  // A random fractal terrain over the mesh's geographic region.
  QZ_Rand_Fract_BM field(0.6, 1000.0, 1.0);
  // The terrain is optional. If it cannot be built, a warning goes to the log and the demo opens
  // with its two random point sets only.
  auto dem = std::make_shared<QZ_DemEx>();
  // Read after SetDefaultCube, which was given the centre at 100 E, 30 N; the terrain has to cover
  // the region of that projection.
  const float* region = m->GetView()->projection->GetRegionF();
  if (dem->BuildFractalTerrainInBox(&field, 1000.0, 0.6, region, 512, 512))
    m->AddDemLayer(dem, false);
  else
    platform::Log(platform::LogLevel::Warning, "The demo terrain could not be built");
  m->AddPointSetLayer(true, 0, "Random PS -1");
  m->AddPointSetLayer(true, 0, "Random PS -2");
  formation_ = std::move(m);
  return 1;
}

QZ_Coulomb* CFenrikDoc::GetCoulomb() { return coulomb_.get(); }

// The Coulomb model is itself a mesh, so this is the same object as GetCoulomb returns, seen
// through its base class, and null when there is none.
QZ_Mesh* CFenrikDoc::GetCoulombMesh() { return coulomb_.get(); }

// A simulator run takes precedence over the pore-pressure solution. The result is null when the
// document holds neither.
QZ_Solution* CFenrikDoc::GetActiveSolution() {
  if (toughp_) return toughp_.get();
  return solution_.get();
}

bool CFenrikDoc::OpenSimulatorProject(const std::string& path, const std::string& lib,
                                      const std::string& mode) {
  const std::string name = FileName(path);
  // The simulator run is not among the models that OnOpenDocument sets aside, so a second one
  // could not be undone after a failure; a document therefore accepts one only.
  if (toughp_) {
    Refuse(name + ": this document holds a simulator run already; nothing was opened.");
    return false;
  }
  // Kept in a local pointer until everything has succeeded: each return below destroys the
  // unfinished run and leaves toughp_ empty.
  auto tp = QZ_CreateToughP(lib, mode, rockFluid_.get(), &running_);
  const std::size_t k = path.find_last_of("/\\");
  // A bare file name has no folder part and stands for the current folder, written as ".".
  tp->projectFolder = k == std::string::npos ? std::string(".") : path.substr(0, k);
  tp->modelPath = path;
  // A project from the web or ftp writes its deck where the user says.
  const bool remote = path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 ||
                      path.rfind("ftp://", 0) == 0;
  tp->deckFolder = tp->projectFolder;
  if (remote) {
    tp->deckFolder = platform::FileDialog::AskFolder("Specify output folder");
    // An empty answer means that no folder was chosen. The open ends without a message, as the
    // user has just closed the dialog.
    if (tp->deckFolder.empty()) return false;
  }
  if (!tp->BindSimulatorLibrary(tp->LibraryFile())) {
    // GetProcAddress is the Windows call that looks up a function in a library that is already
    // loaded. A message naming it is not about loading, so the text below would be the wrong
    // explanation and the open ends without it.
    if (tp->LastMessage().find("GetProcAddress") == std::string::npos)
      Refuse(name + " is a simulator project (" + QZ_ToughPClassName(*tp) + ", " +
             tp->LibraryFile() +
             "): the simulator library could not be loaded; nothing was "
             "opened. The library is the user's own; its folder is the simulator folder setting.");
    return false;
  }
  tp->ReadProjectFile(path.c_str());
  // Success is judged by the size of the run, not by a return value: n below 1 means that the
  // project gave nothing to compute.
  if (tp->n < 1) {
    Refuse(name + ": the simulator did not start" +
           (tp->LastMessage().empty() ? std::string() : " (" + tp->LastMessage() + ")") +
           "; nothing was opened.");
    return false;
  }
  table_ = std::make_unique<QZ_MultiVarObj>();
  // Leaves 8 columns to spare beyond the variables, with a floor of 64 columns and 200 rows. A run
  // with 70 variables and n = 150 gets 78 columns and 200 rows.
  if (!table_->Allocate(std::max(64, tp->GetVariableCount() + 8), std::max(200, tp->n))) {
    table_.reset();
    return Refuse(name + ": no memory for the result table.");
  }
  // Has to come before the move, after which tp is empty. The table thus shows the starting state
  // as soon as the project is open.
  tp->TabulateProfile(table_.get());
  toughp_ = std::move(tp);
  return true;
}

// The first model that exists wins: simulator run, then Coulomb, then formation. The projection,
// polygon, point data, selected layers and added objects below all go through this choice, so
// changing the order redirects every one of them.
QZ_Mesh* CFenrikDoc::GetModel() {
  if (toughp_) return toughp_.get();
  if (coulomb_) return coulomb_.get();
  return formation_.get();
}

QZ_GeoProj* CFenrikDoc::GetProjection() {
  QZ_Mesh* m = GetModel();
  return m ? m->GetView()->projection : nullptr;
}

// Does nothing when there is a model of any kind, so it can be called repeatedly without replacing
// the user's work.
int CFenrikDoc::CreateDefaultModel() {
  if (GetModel()) return 1;
  return BuildDemoFormation();
}

// Points into the projection's own polygon, so edits through it take effect directly. The pointer
// must not be kept beyond the life of that projection.
std::vector<QZ_Vector2D>* CFenrikDoc::GetPolygon() {
  QZ_GeoProj* p = GetProjection();
  return p ? &p->GetPolygon() : nullptr;
}

// On true the mesh has taken the object over; on false it still belongs to the caller, who has to
// free it.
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

// The qualified name calls the mesh's own GetDem directly, past any override in the Coulomb
// classes. A formation or simulator model is not consulted here.
QZ_Dem* CFenrikDoc::GetDem() { return coulomb_ ? coulomb_->QZ_Mesh::GetDem() : nullptr; }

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

// Dispatches a layer's menu command in stages: codes tied to one layer class first, then 105, 111
// and 741, and last the group that may need the Coulomb model. A class-bound code sent to another
// kind of layer falls through to the final switch and returns 0.
int CFenrikDoc::OnLayerCommand(QZ_Gmap* layer, QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) {
  if (!layer) return 0;
  if (auto* gps = dynamic_cast<QZ_GmapGPS*>(layer); gps && (code == 704 || code == 721)) {
    // The velocity layer's strain utilities: a new layer "Strain" of the model.
    std::string why;
    std::unique_ptr<QZ_Gmap> made = gps->StrainOfChosenMethod(proj, &why);
    if (!made) {
      platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return 0;
    }
    // The unique_ptr lets go only after AddObject has accepted the layer; releasing earlier would
    // leak it when there is no model.
    if (!AddObject(made.get())) return 0;
    made.release();
    return 3;
  }
  if (auto* sar = dynamic_cast<QZ_GmapSAR*>(layer); sar && code == 722) {
    // The SAR layer's profile and fault-locking fit along the frame's last
    // section (its width in km).
    for (platform::View* v : GetViews())
      if (auto* frame = dynamic_cast<QZ_GeoModelFrame*>(v->GetParentFrame())) {
        // Only the first geological-model frame found is used. Having no section there, or a
        // profile that fails, leaves the loop and ends at the message below.
        if (frame->Sections().empty()) break;
        const QZ_GeoSection& s = frame->Sections().back();
        // The caller's table is preferred; the document's own is created only if none was passed.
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
    // Here the formation comes before the Coulomb mesh, unlike in GetModel, and a simulator run is
    // not considered.
    QZ_Mesh* m = formation_ ? formation_.get() : GetCoulombMesh();
    if (!m || !table) return 0;
    QZ_Gmap* chain = m->ChainVisibleExtraLayers();
    return SampleLayersAtPoints(layer, chain, table, proj) > 0 ? 1 : 0;
  }
  if (code == 111) {
    auto* events = dynamic_cast<QZ_GmapPs*>(layer);
    if (!events) return 2;
    // The layer's option 11 selects the action: 1 and 2 import a file with mode 0 and 1, 3 saves
    // the events, 4 converts coordinates. An import that brings in nothing returns 2 instead of 3.
    switch (int(layer->GetOptionValue(11))) {
      case 1:
      case 2: return events->ImportFile(proj, int(layer->GetOptionValue(11)) - 1) > 0 ? 3 : 2;
      case 3: {
        const std::vector<QZ_Vector2D>* polygon = GetPolygon();
        // Fewer than three points enclose no area, so the save is then given no polygon at all.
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
        // WindowStatistics takes another point type, so the vertices are copied. An empty polygon
        // is passed as null, meaning none, rather than as a region without area.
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
  // The switch collects what differs between the commands: the message for a missing Coulomb model
  // and the option row that holds the mode. Code 210 has no row because its mode is fixed at 1
  // below. An unknown code leaves here, before any option is read.
  const char* missing = nullptr;
  int modeRow = 0;
  switch (code) {
    case 102:
      missing = "Can not find the Coulomb_V layer which is required for dCFS!";
      modeRow = 22;
      break;
    case 112:
      missing = "Can not find the Coulomb_V layer whic is required for dCFS!";
      modeRow = 13;
      break;
    case 212:
      missing = "Terrova can not find the Coulomb_V layer whic is required for dCFS!";
      modeRow = 17;
      break;
    case 210:
      missing = "Lunavex_Map can not find the Coulomb_V layer which is required for dCFS!";
      break;
    default: return 0;
  }
  const int mode = code == 210 ? 1 : int(layer->GetOptionValue(modeRow));
  if (mode < 0 || mode > 5) return 0;
  // Mode 0 works on the layer alone; every higher mode uses the Coulomb model. Past this test, a
  // mode above 0 implies that coulomb_ exists, which the code below relies on.
  if (mode > 0 && !coulomb_) {
    platform::MessageBox::Show(missing, platform::MB_OK);
    return 0;
  }
  // Replacing tidal phases a layer holds is confirmed first (not for the
  // plain tidal phases of 112, nor for the dCFS mode 5).
  auto* events = dynamic_cast<QZ_GmapPs*>(layer);
  const bool confirm = code != 210 && mode != 5 && !(code == 112 && mode == 0);
  // Asked before anything is changed, so any answer but Yes leaves the layer's phases as they
  // were. For example, 102 with mode 2 asks when tidalFlag is set, while 112 with mode 0 does not.
  if (confirm && events && events->tidalFlag &&
      platform::MessageBox::Show("Are you sure to replace the old tidal phase data?",
                                 platform::MB_YESNO) != platform::IDYES)
    return 0;
  if (code == 212 && mode == 0) {
    if (events) events->ClearTidalFlag();
    return 1;
  }
  // May be null, but only in mode 0, and that branch returns before the engine is used.
  QZ_Coulomb* engine = GetCoulomb();
  // 210: the slip-tendency stereoplots of the layer's mechanisms in the
  // graph pane of the document's frame.
  if (code == 210) {
    // A layer that holds no events gives an empty list, which still replaces the engine's previous
    // one.
    std::vector<QZ_EQMT*> list = events ? events->GetEventList() : std::vector<QZ_EQMT*>{};
    engine->SetSlipTendencyList(list, engine->nodalPlaneChoice);
    // The first frame that has a graph pane gets the plot. Asking for the pane with 1 also brings
    // its tab to the front in this module's frame.
    for (platform::MdiChildFrame* f : GetFrames())
      if (auto* qf = dynamic_cast<QZ_Frame*>(f))
        if (CGraphView* g = qf->GetGraphPane(1)) {
          g->SetDrawCallback(&QZ_Coulomb::DrawSlipTendencyStereoplots, engine);
          return 0;
        }
    Refuse("The slip-tendency stereoplots need a frame with a graph pane.");
    return 0;
  }
  // Mode 0 of 102 and 112: the layer's own tidal phases.
  if (mode == 0) {
    auto* timed = dynamic_cast<QZ_GmapPs_*>(layer);
    if (!timed) return 0;
    timed->TidalPhases(proj, table);
    return 1;
  }
  std::string why;
  const int done = QZ_CoulombEventCommand(*engine, layer, code, mode, table, &why);
  // A refusal without a reason stays silent; the return value alone tells the caller.
  if (!done && !why.empty()) Refuse(why);
  return done;
}

// Reads the model through a solution that shares the document's run settings, then creates the
// tables. Nothing in the document's pointers changes until the model has been read; if the tables
// fail afterwards, all three are cleared and OnOpenDocument restores the previous ones.
bool CFenrikDoc::OpenPoreModel(const std::string& path) {
  auto s = std::make_unique<QZ_PorePress1D>(rockFluid_.get(), &running_);
  if (!s->ReadModelFile(path.c_str()))
    return Refuse(FileName(path) + ": " + s->LastError() + "; nothing was opened.");
  // The run settings read with the model survive the output set-up.
  const QZ_Running read = running_;
  // The solution works on running_ itself, so the set-up can overwrite what the file gave. The
  // copy taken just above is written back field by field, and the current step starts again at dt.
  s->SetUpOutputs();
  running_.timeUnit = read.timeUnit;
  running_.dt = running_.dtCurrent = read.dt;
  running_.dtMax = read.dtMax;
  running_.T = read.T;
  running_.eps = read.eps;
  // The model file's display ranges reach the variables now that they exist.
  s->SetCancelFlag(&stop_);
  // From here on s is empty and the solution is reached through solution_.
  solution_ = std::move(s);
  // The run's profile has a table of its own; the document's table is the
  // one its other frames compute into.
  profile_ = std::make_unique<QZ_MultiVarObj>();
  table_ = std::make_unique<QZ_MultiVarObj>();
  if (!profile_->Allocate(2, solution_->n) || !table_->Allocate(kTableColumns, kTableRows)) {
    solution_.reset();
    profile_.reset();
    table_.reset();
    return Refuse(FileName(path) + ": no memory for the result table.");
  }
  profile_->header[0] = solution_->name;
  // Fills in the state at the start, so the graph has a curve before the first step.
  FillTable();
  return true;
}

// Copies the solution into the two-column profile table, position in column 0 and pressure in
// column 1. The columns were allocated for the solution's n in OpenPoreModel, so n must not grow
// afterwards without a new allocation.
void CFenrikDoc::FillTable() {
  if (!solution_ || !profile_) return;
  QZ_PorePress1D& s = *solution_;
  QZ_MultiVarObj& t = *profile_;
  for (int i = 0; i < s.n; ++i) {
    t.Column(0)[i] = s.Z(i);
    t.Column(1)[i] = s.p[std::size_t(i)];
  }
  // The Z axis always spans the model from z0 to z1, while the pressure column is given no fixed
  // range, so it can follow the values of the step.
  t.vars[0].Set(s.n, s.GetModel()->z0, s.GetModel()->z1, "Z", "m", 1);
  t.vars[1].SetRounded(s.n, "P_L", "Pa", 2);
  t.columnCount = 2;
  t.dataRowCount = s.n;
}

void CFenrikDoc::StartRun() {
  if (!solution_) return;
  stop_ = false;
  failure_.clear();
  // The clock is not reset, so Run after Stop continues from the time reached. Once the end time
  // is reached the flag stays false and no step is taken.
  running_flag_ = running_.currentTime < running_.T;
}

void CFenrikDoc::Stop() {
  // Two flags for two moments: stop_ is the cancel flag whose address the solution holds, so it
  // can act during a step, while running_flag_ prevents the next one.
  stop_ = true;
  running_flag_ = false;
}

// Makes one time step and tells the timer what to do: 0 to go on, 1 when the run is over or was
// not active, and a larger solver code when the step was cancelled or failed.
int CFenrikDoc::StepOnce() {
  if (!solution_ || !running_flag_) return 1;
  if (stop_) {
    running_flag_ = false;
    return 1;
  }
  QZ_PorePress1D& s = *solution_;
  s.UpdateSource();
  // The last step is cut to land on the end time: with dt = 10, T = 25 and the clock at 20, the
  // step is 5.
  const double step = std::min<double>(running_.dt, double(running_.T) - running_.currentTime);
  const int r = s.AdvanceAndRefresh(step, step, 0);
  // Codes 0 and 1 both count as a completed step. For larger ones the clock and the table stay at
  // the last completed step.
  if (r > 1) {
    running_flag_ = false;
    failure_ = r == QZ_FDM0D::kCancelled ? "stopped" : "the step failed";
    // A cancelled step was asked for by the user and needs no message box; its reason still shows
    // in the progress text.
    if (r != QZ_FDM0D::kCancelled)
      Refuse("The pore-pressure step at t = " + platform::StrFormat("%g", running_.currentTime) +
             " failed (" + (s.LastError().empty() ? std::string("no convergence") : s.LastError()) +
             "); the run ends.");
    return r;
  }
  running_.currentTime = float(running_.currentTime + step);
  FillTable();
  // The clock is a float sum of steps and may end just short of T, so a margin of one millionth is
  // allowed. With T = 86400 the run ends from about 86399.91; an exact test could leave a tiny
  // extra step.
  if (running_.currentTime >= running_.T * (1 - 1e-6f)) {
    running_flag_ = false;
    return 1;
  }
  return 0;
}

std::string CFenrikDoc::ProgressText() const {
  std::string text = platform::StrFormat("%s: t = %.3f of %.3f %s, step %d", GetTitle().c_str(),
                                         double(running_.currentTime), double(running_.T),
                                         running_.TimeUnitName(1), running_.stepCount);
  // StartRun clears the reason, so it stays in the status text until the next run begins.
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
  // The limit ends the count even if the chain were linked in a circle. The loops below use m as
  // their bound, so they never write past the allocated columns.
  for (QZ_Gmap* g = chain; g && m < 10000; g = g->nextLayer) ++m;
  if (n < 1 || m < 1) return 0;
  // Six columns describe the point and each layer adds one: 200 points and 3 layers need 9 columns
  // and 200 rows.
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
    // The points are in map coordinates and the layers are sampled by longitude and latitude.
    // Without a projection the point's x and y are used as they are.
    double ll[2] = {p.x, p.y};
    if (proj) proj->Inverse(p.x, p.y, ll);
    int j = 0;
    for (QZ_Gmap* g = chain; g && j < m; g = g->nextLayer, ++j)
      table->Column(6 + j)[i] = g->ValueAt(ll[0], ll[1]);
  }
  table->vars[0].Set(n, 0, n, "i", " ", 0);
  // The axis ends at the last point's time rounded up, 12.3 giving 13, which takes the list to be
  // in order of time.
  table->vars[1].Set(n, 0, std::ceil(list.back().t), "Time", "day", 0);
  table->vars[2].SetRounded(n, "x", "m", 2);
  table->vars[3].SetRounded(n, "y", "m", 2);
  table->vars[4].SetRounded(n, "z", "m", 2);
  table->vars[5].Set(n, 0, 10, "s", " ", 2);
  int j = 0;
  // Walks the chain in the same order as the sampling loop, so each title lands above its own
  // values.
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
    // The base class goes first, because StartTimer gives this view its plot mode and table. For a
    // document without a pore-pressure solution StartTimer returns at once.
    CGraphView::OnInitialUpdate();
    frame_->StartTimer();
  }

private:
  CFenrikFrame* frame_;
};
}  // namespace

CFenrikFrame::CFenrikFrame(QWidget* parent) : QZ_Frame(parent) {
  timer_ = new QTimer(this);
  // One step is made per tick, on the user-interface thread, so the window can handle input
  // between steps. The timer is a child of the frame and is deleted with it.
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
}

CFenrikFrame::~CFenrikFrame() = default;

bool CFenrikFrame::OnCreateClient(platform::CreateContext& ctx) {
  platform::View* input = CreateView(ctx);
  // The input pane is required, the graph pane is not: graph_ may stay null, which is why its
  // later uses are all tested.
  if (!input) return false;
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  tabs_->addTab(input->Widget(), QStringLiteral("Input file"));
  // The cast relies on the factory passed here, which creates nothing but a FenrikGraphView.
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
    // Called directly so that Stop takes effect without waiting for the next tick: StepOnce
    // returns 1 with the flag cleared, the timer stops and the status line is refreshed.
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

// Can return null when the pane was not created. A nonzero argument also switches to its tab.
CGraphView* CFenrikFrame::GetGraphPane(int activate) {
  if (graph_ && activate && tabs_) tabs_->setCurrentWidget(graph_->Widget());
  return graph_;
}

void CFenrikFrame::StartTimer() {
  auto* doc = dynamic_cast<CFenrikDoc*>(GetDoc());
  if (!doc || !doc->GetSolution()) return;
  // StartRun decides whether there is anything left to compute, so it precedes the IsRunning test
  // below. A finished run still gets its graph and status text, but the timer is not started.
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

void CFenrikFrame::OnTick() {
  auto* doc = dynamic_cast<CFenrikDoc*>(GetDoc());
  // The document can be gone or of another kind while the timer is still active; stopping here
  // ends the ticks.
  if (!doc) {
    timer_->stop();
    return;
  }
  const int r = doc->StepOnce();
  if (r != 0) timer_->stop();
  // Set again after every step, the last one included, so that the graph takes up the refilled
  // profile.
  if (graph_) graph_->SetTable(doc->GetProfileTable());
  ShowStatusText(doc->ProgressText(), 0);
}

// ---------------------------------------------------------------- template rows

namespace {
// Plain functions, because the template row stores function pointers. Each call returns a new
// object that the caller has to take over.
platform::Document* NewFenrikDoc() { return new CFenrikDoc(); }
platform::MdiChildFrame* NewFenrikFrame() { return new CFenrikFrame(); }

void UseFenrik(QZ_TemplateRow& row) {
  row.newDoc = &NewFenrikDoc;
  row.newFrame = &NewFenrikFrame;
}

// The Coulomb-project row keeps its input frame (the text of the file) and
// gets the module document behind it; the Coulomb document opens the online
// samples.
void UseFenrikDocument(QZ_TemplateRow& row) {
  row.newDoc = &NewFenrikDoc;
  if (row.id == QZ_TemplateId::Coulomb) row.opensSamples = true;
}

// Nothing refers to these objects by name; constructing them at program start is what attaches the
// functions above to their rows.
const QZ_TemplateRegistration kCoulombRow(QZ_TemplateId::Coulomb, &UseFenrikDocument);
const QZ_TemplateRegistration kFenrikRow(QZ_TemplateId::Fenrik, &UseFenrik);
// The formation row: the geological-model frame with its plan view first.
platform::MdiChildFrame* NewGeoModelFrame() { return new QZ_GeoModelFrame(); }
platform::View* NewGeoModelPlan() { return new QZ_GeoModel2Dview(); }
void UseGeoModelFrame(QZ_TemplateRow& row) {
  row.newDoc = &NewFenrikDoc;
  row.newFrame = &NewGeoModelFrame;
  row.newView = &NewGeoModelPlan;
  // The frame's menu: the standard commands and the plan view's modes.
  using platform::MenuItem;
  using F = QZ_GeoModelFrame;
  // Assigned as a whole, so a menu the row had before is replaced, standard file commands
  // included; that is why they are listed again here.
  row.menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N"),
                       MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_SAVE, "&Save", "Ctrl+S"),
                       MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As..."),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(platform::ID_FILE_PRINT, "&Print...", "Ctrl+P"),
                       MenuItem::Separator(), MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
      MenuItem::Popup(
          "&Map",
          {MenuItem::Command(F::ID_REDRAW, "Redraw", {}, "Redraw the plan view"),
           MenuItem::Command(F::ID_RECORD, "Record", {},
                             "Record clicked coordinates; again: copy them to the clipboard"),
           MenuItem::Command(F::ID_SECTION_MODE, "Section", {}, "Drag a section in the plan view"),
           MenuItem::Command(F::ID_POLYGON_MODE, "Polygon", {},
                             "Click a region polygon in the plan view"),
           MenuItem::Separator(),
           MenuItem::Command(F::ID_SAVE_3D_BMP, "Save 3D snapshot to BMP file"),
           MenuItem::Command(F::ID_ADD_MAP_ITEM, "&Add a map item")}),
      MenuItem::Popup("&Help", {MenuItem::Command(F::ID_HOME, "&Home of Lunavex"),
                                MenuItem::Command(F::ID_ABOUT_FENRIK, "&About Fenrik...")}),
  };
}

const QZ_TemplateRegistration kFormationRow(QZ_TemplateId::Formation, &UseGeoModelFrame);
// The simulator projects (*.fqt) open in the simulator frame, registered
// with it.
}  // namespace
