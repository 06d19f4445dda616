#include "coulomb/ui/CoulombDocPart.h"

#include <memory>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/DialogList.h"
#include "app/FenrikDoc.h"
#include "app/LunaveApp.h"
#include "app/QZ_Frame.h"
#include "app/Templates.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"
#include "coulomb/CoulombEventCommands.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombViews.h"
#include "platform/ui/Document.h"
#include "maplayers/GmapPsEq.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/MainFrame.h"
#include "app/FenrikOpen.h"

int QZ_MakeCoulombModel(CFenrikDoc& doc) {
  doc.SetCoulombModel(nullptr, nullptr, nullptr);
  auto model = std::make_shared<QZ_CoulombVyr>(&doc, doc.GetRunning());
  QZ_CoulombVyr* p = model.get();
  doc.SetCoulombModel(std::move(model), p, p);
  return 1;
}

namespace {

std::string CoulombPartFileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

bool CoulombPartHas(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

bool CoulombPartOpenProject(CFenrikDoc& doc, const std::string& address) {
  if (address.empty())
    return doc.Refuse("The sample's name is not a plain name: nothing was opened.");
  std::string error;
  // The document's one model reads the project; a failed read (not a
  // project, no model domain) leaves it as it was.
  if (!doc.GetCoulombVyr()) QZ_MakeCoulombModel(doc);
  QZ_CoulombVyr* coulomb = doc.GetCoulombVyr();
  if (!coulomb->LoadProject(address, &error))
    return doc.Refuse(CoulombPartFileName(address) + ": " +
                      (error.empty() ? "not a Coulomb project" : error) + "; nothing was opened.");
  // A file cut short opens with what it holds, and the user is told what
  // was not read.
  if (!coulomb->projectTruncation.empty()) {
    const std::string message =
        CoulombPartFileName(address) + ": " + coulomb->projectTruncation + ".";
    platform::Log(platform::LogLevel::Warning, "%s", message.c_str());
    platform::MessageBox::Show(message, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return true;
}

bool CoulombPartOpenChooser(CFenrikDoc& doc) {
  CDialogList chooser;
  if (chooser.ReadList(CDialogList::ListAddress()) < 1)
    return doc.Refuse("The list of online samples could not be read from " +
                      CDialogList::ListAddress() + ": nothing was opened.");
  chooser.OnInitDialog();
  if (chooser.DoModal() != platform::IDOK || chooser.ChosenFile().empty()) return false;
  return CoulombPartOpenProject(doc, CDialogList::SampleAddress(chooser.ChosenFile()));
}

int CoulombPartOpen(CFenrikDoc& doc, const std::string& path, bool* textPane) {
  const QZ_FenrikKind kind = QZ_ClassifyFenrikPath(path);
  if (kind != QZ_FenrikKind::OnlineSample && kind != QZ_FenrikKind::OnlineChooser &&
      kind != QZ_FenrikKind::CoulombProject)
    return 0;
  bool ok = false;
  if (kind == QZ_FenrikKind::CoulombProject) {
    ok = CoulombPartOpenProject(doc, path);
  } else if (!CLunaveApp::SampleFolderSet()) {
    doc.Refuse(std::string(CLunaveApp::kSamplesHint) + ": nothing was opened.");
  } else if (kind == QZ_FenrikKind::OnlineChooser) {
    ok = CoulombPartOpenChooser(doc);
  } else {
    const char* file = CoulombPartHas(path, "ONLINE#1")   ? "Niigata.xml"
                       : CoulombPartHas(path, "ONLINE#2") ? "Test_fault_hierarchical_slip.xml"
                                                          : "Test_dike.xml";
    ok = CoulombPartOpenProject(doc, CDialogList::SampleAddress(file));
  }
  if (!ok) return -1;
  if (kind == QZ_FenrikKind::CoulombProject) return 1;
  // A sample is not a local file: its text is not read into the pane, and
  // the document is titled by the project.
  *textPane = false;
  QZ_CoulombVyr* coulomb = doc.GetCoulombVyr();
  doc.SetTitle(coulomb && !coulomb->title.empty() ? coulomb->title : CoulombPartFileName(path));
  return 2;
}

int CoulombPartSave(CFenrikDoc& doc, const std::string& path) {
  QZ_CoulombVyr* coulomb = doc.GetCoulombVyr();
  // A file that is no Coulomb project (one opened through "All Files") is
  // written from its text pane as the base does.
  if (!coulomb || (coulomb->projectPath.empty() && !doc.GetPathName().empty())) return 0;
  // A Coulomb project is written from the project it was read from, never
  // from a pane (which would give an empty file).
  if (coulomb->projectPath.empty())
    return doc.Refuse(CoulombPartFileName(path) +
                      ": this Coulomb model was not read from a project file, so there is no "
                      "project text to write; nothing was saved."),
           -1;
  std::string error;
  const unsigned long changes = doc.ChangeCount();
  if (!QZ_SaveCoulombProject(*coulomb, path, &error, &platform::WriteSavedFile))
    return doc.Refuse(CoulombPartFileName(path) + ": " + error + "; nothing was saved."), -1;
  coulomb->projectPath = path;
  // A change made while the file was written is not in it.
  if (doc.ChangeCount() == changes) doc.SetModifiedFlag(false);
  // The "Input file" pane shows the text as it now stands on disk.
  for (platform::MdiChildFrame* f : doc.GetFrames())
    if (auto* host = dynamic_cast<Clb_PlanViewHost*>(f)) host->ShowInputFile(path);
  return 1;
}

void CoulombPartNewDocument(CFenrikDoc& doc, int templateId) {
  if (templateId == QZ_TemplateId::Coulomb && !doc.GetCoulombVyr()) QZ_MakeCoulombModel(doc);
}

// The tidal-phase, stress and slip-tendency commands of the event layers.
int CoulombPartLayerCommand(CFenrikDoc& doc, QZ_Gmap* layer, QZ_GeoProj* proj, int code,
                            QZ_MultiVarObj* table, bool* handled) {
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
  *handled = true;
  const int mode = code == 210 ? 1 : int(layer->GetOptionValue(modeRow));
  if (mode < 0 || mode > 5) return 0;
  if (mode > 0 && !doc.GetCoulombVyr()) {
    platform::MessageBox::Show(missing, platform::MB_OK);
    return 0;
  }
  // Replacing tidal phases a layer holds is confirmed first (not for the
  // plain tidal phases of 112, nor for the dCFS mode 5).
  auto* events = dynamic_cast<QZ_GmapPs*>(layer);
  const bool confirm = code != 210 && mode != 5 && !(code == 112 && mode == 0);
  if (confirm && events && events->tidalFlag &&
      platform::MessageBox::Show("Are you sure to replace the old tidal phase data?",
                                 platform::MB_YESNO) != platform::IDYES)
    return 0;
  if (code == 212 && mode == 0) {
    if (events) events->ClearTidalFlag();
    return 1;
  }
  QZ_Coulomb* engine = doc.GetCoulomb();
  // 210: the slip-tendency stereoplots of the layer's mechanisms in the
  // graph pane of the document's frame.
  if (code == 210) {
    std::vector<QZ_EQMT*> list = events ? events->GetEventList() : std::vector<QZ_EQMT*>{};
    engine->SetSlipTendencyList(list, engine->nodalPlaneChoice);
    for (platform::MdiChildFrame* f : doc.GetFrames())
      if (auto* qf = dynamic_cast<QZ_Frame*>(f))
        if (CGraphView* g = qf->GetGraphPane(1)) {
          g->SetDrawCallback(&QZ_Coulomb::DrawSlipTendencyStereoplots, engine);
          return 0;
        }
    doc.Refuse("The slip-tendency stereoplots need a frame with a graph pane.");
    return 0;
  }
  // Mode 0 of 102 and 112: the layer's own tidal phases.
  if (mode == 0) {
    if (auto* eq = dynamic_cast<QZ_GmapPs_EQ*>(layer); eq && table) {
      // One tide prediction (and one ocean-tide prediction) per event: on
      // the worker thread over copies of the events.
      auto run = std::make_shared<QZ_GmapPs_EQ::TideRun>();
      std::string why;
      if (!eq->PrepareTideRun(*run, &why)) return doc.Refuse(why), 0;
      CFenrikDoc* owner = &doc;
      if (platform::BackgroundJob::Start(
              "Tidal phases of " + layer->GetTitle(),
              [run](platform::JobControl& job) { QZ_GmapPs_EQ::ComputeTideRun(*run, &job); },
              [owner, eq, table, run](const platform::JobOutcome& o) {
                owner->layerJob = false;
                if (o.stopped) return;
                if (!o.error.empty()) {
                  owner->Refuse("The tidal phases failed: " + o.error +
                                "; the layer is unchanged.");
                  return;
                }
                if (!eq->TakeTideRun(*run, table)) return;
                owner->UpdateAllViews(nullptr, 0);
                for (platform::MdiChildFrame* f : owner->GetFrames())
                  if (auto* qf = dynamic_cast<QZ_Frame*>(f)) {
                    qf->ShowTable();
                    break;
                  }
              }))
        doc.layerJob = true;
      return 0;
    }
    auto* timed = dynamic_cast<QZ_GmapPs_*>(layer);
    if (!timed) return 0;
    timed->TidalPhases(proj, table);
    return 1;
  }
  std::string why;
  if (mode >= 1 && mode <= 4) {
    // The tidal phases go on the worker thread over copies of the events;
    // they come back into the layer when the run has ended.
    auto run = std::make_shared<QZ_TidalPhaseRun>();
    if (!QZ_PrepareTidalPhaseRun(*engine, layer, code, mode, *run, &why)) {
      if (!why.empty()) doc.Refuse(why);
      return 0;
    }
    CFenrikDoc* owner = &doc;
    if (platform::BackgroundJob::Start(
            "Tidal phases of " + layer->GetTitle(),
            [engine, run](platform::JobControl& job) {
              QZ_ComputeTidalPhaseRun(*engine, *run, &job);
            },
            [owner, layer, run, title = layer->GetTitle()](const platform::JobOutcome& o) {
              owner->layerJob = false;
              if (!o.error.empty()) {
                owner->Refuse("The tidal phases failed: " + o.error + "; the layer is unchanged.");
                return;
              }
              if (o.stopped) {
                if (platform::Application* app = platform::Application::Instance())
                  if (platform::MainFrame* main = app->GetMainFrame())
                    main->SetStatusText(
                        0, "Stopped by the user: " + title + " keeps its tidal phases.");
                return;
              }
              std::string why;
              if (!QZ_ApplyTidalPhaseRun(layer, *run, &why)) {
                owner->Refuse(why);
                return;
              }
              owner->UpdateAllViews(nullptr, 0);
            }))
      doc.layerJob = true;
    return 0;
  }
  const int done = QZ_CoulombEventCommand(*engine, layer, code, mode, table, &why);
  if (!done && !why.empty()) doc.Refuse(why);
  return done;
}

const QZ_FenrikRegistration kCoulombPart([] {
  QZ_FenrikHandlers h;
  h.newDocument = &CoulombPartNewDocument;
  h.open = &CoulombPartOpen;
  h.save = &CoulombPartSave;
  h.layerCommand = &CoulombPartLayerCommand;
  return h;
}());

// The Coulomb-project row gets the module document behind its frame; the
// Coulomb document opens the online samples.
void CoulombPartUseDocument(QZ_TemplateRow& row) {
  row.newDoc = []() -> platform::Document* { return new CFenrikDoc(); };
  row.opensSamples = true;
}

const QZ_TemplateRegistration kCoulombDocumentRow(QZ_TemplateId::Coulomb, &CoulombPartUseDocument);

}  // namespace
