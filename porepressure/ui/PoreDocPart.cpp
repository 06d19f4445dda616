// The pore-pressure module's part of the module document: the 1-D
// pore-pressure model texts it opens into its solution (and the run the
// document steps), the wave-model files (*.mac) it opens as the formation's
// layer, and the pore-pressure row of the template table.
#include <algorithm>
#include <memory>
#include <string>

#include "app/FenrikDoc.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/Mesh.h"
#include "maplayers/Model.h"
#include "app/FenrikOpen.h"
#include "porepressure/GmapMac.h"
#include "porepressure/PorePress1D.h"

namespace {

// The size the document's shared table opens with (it grows on demand).
constexpr int kPorePartTableColumns = 201, kPorePartTableRows = 2000;

std::string PorePartFileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

// The run's profile: depth and pressure.
void PorePartTabulate(QZ_PorePress1D& s, QZ_MultiVarObj& t) {
  for (int i = 0; i < s.n; ++i) {
    t.Column(0)[i] = s.Z(i);
    t.Column(1)[i] = s.p[std::size_t(i)];
  }
  t.vars[0].Set(s.n, s.GetModel()->z0, s.GetModel()->z1, "Z", "m", 1);
  t.vars[1].SetRounded(s.n, "P_L", "Pa", 2);
  t.columnCount = 2;
  t.dataRowCount = s.n;
}

int PorePartOpenModel(CFenrikDoc& doc, const std::string& path) {
  QZ_Running& running = *doc.GetRunning();
  auto s = std::make_shared<QZ_PorePress1D>(doc.GetRockFluidSet(), &running);
  if (!s->ReadModelFile(path.c_str()))
    return doc.Refuse(PorePartFileName(path) + ": " + s->LastError() + "; nothing was opened."), -1;
  // The run settings read with the model survive the output set-up.
  const QZ_Running read = running;
  s->SetUpOutputs();
  running.timeUnit = read.timeUnit;
  running.dt = running.dtCurrent = read.dt;
  running.dtMax = read.dtMax;
  running.T = read.T;
  running.eps = read.eps;
  // The model file's display ranges reach the variables now that they exist.
  s->SetCancelFlag(doc.CancelFlag());
  // The run's profile has a table of its own; the document's table is the
  // one its other frames compute into.
  auto profile = std::make_unique<QZ_MultiVarObj>();
  auto table = std::make_unique<QZ_MultiVarObj>();
  if (!profile->Allocate(2, s->n) || !table->Allocate(kPorePartTableColumns, kPorePartTableRows))
    return doc.Refuse(PorePartFileName(path) + ": no memory for the result table."), -1;
  profile->header[0] = s->name;
  QZ_PorePress1D* model = s.get();
  QZ_FenrikRun run;
  run.step = [model](double dt, std::string* why) {
    model->UpdateSource();
    const int r = model->AdvanceAndRefresh(dt, dt, 0);
    if (r > 1 && why) *why = model->LastError();
    return r;
  };
  run.tabulate = [model](QZ_MultiVarObj& t) { PorePartTabulate(*model, t); };
  doc.SetPoreModel(std::move(s), model, std::move(run), std::move(profile), std::move(table));
  doc.FillTable();
  return 1;
}

int PorePartOpenWaveModel(CFenrikDoc& doc, const std::string& path) {
  std::unique_ptr<QZ_GmapMac> layer;
  if (path.find("2D") != std::string::npos)
    layer = std::make_unique<QZ_GmapMac2D>(path);
  else
    layer = std::make_unique<QZ_GmapMac>(path);
  if (!layer->ReadFile())
    return doc.Refuse(PorePartFileName(path) + ": " + layer->LastMessage() +
                      "; nothing was opened."),
           -1;
  std::unique_ptr<QZ_Mesh> m = CFenrikDoc::CubeOverLayer(std::move(layer));
  m->modelPath = path;
  doc.SetFormation(std::move(m));
  return 1;
}

int PorePartOpen(CFenrikDoc& doc, const std::string& path, bool* textPane) {
  (void)textPane;
  switch (QZ_ClassifyFenrikPath(path)) {
    case QZ_FenrikKind::WaveModel: return PorePartOpenWaveModel(doc, path);
    case QZ_FenrikKind::Text: {
      const QZ_FenrikHeader header = QZ_ReadFenrikHeader(path);
      if (!header.opened) return doc.Refuse("Cannot open " + path), -1;
      if (!header.lib.empty() || !header.poreModel) return 0;
      return PorePartOpenModel(doc, path);
    }
    default: return 0;
  }
}

const QZ_FenrikRegistration kPorePart([] {
  QZ_FenrikHandlers h;
  h.open = &PorePartOpen;
  return h;
}());

// The pore-pressure row: the module document in the pore-pressure frame.
void PorePartUseRow(QZ_TemplateRow& row) {
  row.newDoc = []() -> platform::Document* { return new CFenrikDoc(); };
  row.newFrame = []() -> platform::MdiChildFrame* { return new CFenrikFrame(); };
}

const QZ_TemplateRegistration kFenrikRow(QZ_TemplateId::Fenrik, &PorePartUseRow);

}  // namespace
