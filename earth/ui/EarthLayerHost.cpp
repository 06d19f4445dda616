// What the earth-model layer asks of the window it runs in: the active
// frame's graph pane for its pages, and the active document's waveform set
// and file opening. Installed when the program starts.
#include <algorithm>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/LunaveApp.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_glView.h"
#include "earth/gmap/GmapEarth.h"
#include "earth/ui/EarthSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"

namespace {

// Answers the earth-model layer's requests through functions that a static object enters in
// QZ_GmapEarth::Host(). Requests for a pane, the document or a result layer look up the active
// child frame afresh, so they follow the window the user is in. If a link in that chain is absent,
// the function returns false, null or 0 and does nothing else. The dialog request is given its
// frame instead.
QZ_Frame* EarthHostFrame() {
  platform::Application* app = platform::Application::Instance();
  platform::MainFrame* main = app ? app->GetMainFrame() : nullptr;
  return main ? dynamic_cast<QZ_Frame*>(main->ActiveChild()) : nullptr;
}

bool EarthHostShowPage(QZ_EarthPageFn page, void* data) {
  QZ_Frame* f = EarthHostFrame();
  CGraphView* g = f ? f->GetGraphPane(1) : nullptr;
  if (!g) return false;
  g->SetDrawCallback(page, data);
  return true;
}

QZ_WaveData* EarthHostWaves() {
  QZ_Frame* f = EarthHostFrame();
  QZ_Doc* d = f ? f->GetDoc() : nullptr;
  return d ? d->GetWaveData() : nullptr;
}

int EarthHostOpenWaves(const std::vector<std::string>& files, int mode, int limit) {
  QZ_Frame* f = EarthHostFrame();
  QZ_Doc* d = f ? f->GetDoc() : nullptr;
  if (!d) return 0;
  if (auto* app = dynamic_cast<CLunaveApp*>(platform::Application::Instance())) {
    std::vector<std::string>& t = app->FileTable;
    // The file names reach the program through this table, not as arguments, so it is filled
    // before AddWaveFiles is called. Clearing every slot first removes names from an earlier
    // request.
    t.assign(CLunaveApp::kFileTableSize, std::string());
    // One slot fewer than the table holds, so at least the last entry stays empty.
    const size_t n = std::min(files.size(), size_t(CLunaveApp::kFileTableSize - 1));
    std::copy(files.begin(), files.begin() + long(n), t.begin());
  }
  return d->AddWaveFiles("*SACS*", mode, limit, 0, 0);
}

// On false the layer has not been handed to a frame and is still the caller's.
bool EarthHostAddLayer(QZ_Gmap* layer) {
  QZ_Frame* f = EarthHostFrame();
  if (!f) return false;
  f->AddResultObject(layer, 0);
  f->RedrawPanes();
  return true;
}

void EarthHostRender3D(void* data, float, QZ_Vector3D, QZ_Vector3D, int drawArg, float rotZ,
                       float rotX) {
  // The angles change places: rotX is passed as the elevation and rotZ as the azimuth.
  QZ_GmapEarth::DrawRadiation3D(data, drawArg, rotX, rotZ);
}

bool EarthHostShow3D(QZ_GmapEarth* layer) {
  QZ_Frame* f = EarthHostFrame();
  QZ_glView* v = f ? f->Get3DPane(1) : nullptr;
  if (!v) return false;
  // The pane gets the bare layer pointer and returns it as data, so the layer must outlive the
  // callback.
  v->SetRenderCallback(&EarthHostRender3D, layer);
  v->Redraw(1);
  return true;
}

bool EarthHostOpenDialog(QZ_Frame* frame, QZ_GmapEarth* layer, QZ_MultiVarObj* table) {
  if (!layer || !layer->GetEarthModel()) return false;
  // One dialog per frame, kept across requests and deleted with the frame.
  auto* dlg = frame ? frame->findChild<CDlgEarth*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!dlg) dlg = new CDlgEarth(frame);
  dlg->Sheet()->AttachEarthModel(frame, layer, table);
  dlg->showNormal();
  dlg->raise();
  dlg->update();
  return true;
}

struct EarthHostInstall {
  EarthHostInstall() {
    QZ_GmapEarthHost& h = QZ_GmapEarth::Host();
    h.showGraphPage = &EarthHostShowPage;
    h.activeWaveData = &EarthHostWaves;
    h.openWaveFiles = &EarthHostOpenWaves;
    h.addResultLayer = &EarthHostAddLayer;
    h.openEarthDialog = &EarthHostOpenDialog;
    h.showRadiation3D = &EarthHostShow3D;
  }
};
// Constructing this object fills in the host functions during static initialisation. Nothing
// refers to it by name, yet without it none of them would be installed.
const EarthHostInstall kEarthHostInstall;

}  // namespace
