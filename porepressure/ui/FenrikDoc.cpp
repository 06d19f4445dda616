#include "porepressure/ui/FenrikDoc.h"

#include <QCoreApplication>
#include <QAction>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/CGraphView.h"
#include "app/Templates.h"
#include "core/MultiVar.h"
#include "maplayers/Model.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/View.h"
#include "porepressure/FenrikOpen.h"
#include "porepressure/PorePress1D.h"
#include "rockphysics/RockFluid.h"

namespace {

std::string& SimulatorFolder() {
  static std::string folder;
  return folder;
}

std::string FileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

}  // namespace

void CFenrikDoc::SetSimulatorFolder(const std::string& folder) { SimulatorFolder() = folder; }

CFenrikDoc::CFenrikDoc() : rockFluid_(std::make_unique<QZ_RockFluidSet>()) {
  SetDefaultCrustFluids(*rockFluid_);
  OnCommand(ID_FENRIK_STOP, [this] { Stop(); });
  OnUpdateCommand(ID_FENRIK_STOP, [this](platform::CmdUI& ui) { ui.Enable(running_flag_); });
  OnCommand(ID_FENRIK_RUN, [this] {
    if (auto* f = dynamic_cast<CFenrikFrame*>(FirstFrame())) f->StartTimer();
  });
  OnUpdateCommand(ID_FENRIK_RUN,
                  [this](platform::CmdUI& ui) { ui.Enable(solution_ && !running_flag_); });
}

CFenrikDoc::~CFenrikDoc() = default;

bool CFenrikDoc::Refuse(const std::string& message) {
  platform::Log(platform::LogLevel::Warning, "%s", message.c_str());
  platform::MessageBox::Show(message, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  return false;
}

bool CFenrikDoc::OnOpenDocument(const std::string& path) {
  solution_.reset();
  table_.reset();
  running_flag_ = false;
  const std::string name = FileName(path);
  switch (QZ_ClassifyFenrikPath(path)) {
    case QZ_FenrikKind::Demo1:
    case QZ_FenrikKind::Demo2:
    case QZ_FenrikKind::PointFile:
    case QZ_FenrikKind::Locations:
    case QZ_FenrikKind::SimulatorSave:
    case QZ_FenrikKind::SimulatorGrid:
    case QZ_FenrikKind::WaveModel:
    case QZ_FenrikKind::GriddedData:
      return Refuse(name +
                    " needs the formation model (layer and model container), which this "
                    "version does not have yet: nothing was opened.");
    case QZ_FenrikKind::OnlineSample:
    case QZ_FenrikKind::OnlineChooser:
    case QZ_FenrikKind::CoulombProject:
      return Refuse(name +
                    " is a Coulomb project; the Coulomb project reader is not part of this "
                    "version yet: nothing was opened.");
    case QZ_FenrikKind::Text: break;
  }
  // The document's folder is never made the current folder: every path
  // below is the full one.
  const QZ_FenrikHeader header = QZ_ReadFenrikHeader(path);
  if (!header.opened) return Refuse("Cannot open " + path);
  if (!header.lib.empty()) {
    if (header.lib.find("T2_MESH") != std::string::npos)
      return Refuse(name +
                    " asks for the simulator's mesh maker, which this version does not "
                    "have yet: nothing was written or opened.");
    const QZ_SimulatorBackend* b = QZ_FindSimulatorBackend(header.lib, header.mode);
    const std::string program = QCoreApplication::applicationDirPath().toStdString();
    const std::string lib = QZ_LocateSimulatorLibrary(*b, program, SimulatorFolder());
    return Refuse(name + " is a simulator project (" + b->className + ", " + b->library +
                  (lib.empty() ? ", not installed" : "") +
                  "); the simulator coupling is not part of this version yet: nothing was "
                  "opened.");
  }
  if (header.mapSection && !header.poreModel)
    return Refuse(name +
                  " holds a formation map, which needs the layer and model container that "
                  "this version does not have yet: nothing was opened.");
  if (header.poreModel && !OpenPoreModel(path)) return false;
  if (!QZ_Doc::OnOpenDocument(path)) {
    solution_.reset();
    table_.reset();
    return false;
  }
  SetTitle(name);
  return true;
}

bool CFenrikDoc::OpenPoreModel(const std::string& path) {
  auto s = std::make_unique<QZ_PorePress1D>(rockFluid_.get(), &running_);
  if (!s->ReadModelFile(path.c_str()))
    return Refuse(FileName(path) + ": " + s->LastError() + "; nothing was opened.");
  // The run settings read with the model survive the output set-up.
  const QZ_Running read = running_;
  s->SetUpOutputs();
  running_.timeUnit = read.timeUnit;
  running_.dt = running_.dtCurrent = read.dt;
  running_.dtMax = read.dtMax;
  running_.T = read.T;
  running_.eps = read.eps;
  // The model file's display ranges reach the variables now that they exist.
  s->SetCancelFlag(&stop_);
  solution_ = std::move(s);
  table_ = std::make_unique<QZ_MultiVarObj>();
  if (!table_->Allocate(2, solution_->n)) {
    solution_.reset();
    table_.reset();
    return Refuse(FileName(path) + ": no memory for the result table.");
  }
  table_->header[0] = solution_->name;
  FillTable();
  return true;
}

void CFenrikDoc::FillTable() {
  if (!solution_ || !table_) return;
  QZ_PorePress1D& s = *solution_;
  for (int i = 0; i < s.n; ++i) {
    table_->Column(0)[i] = s.Z(i);
    table_->Column(1)[i] = s.p[std::size_t(i)];
  }
  table_->vars[0].Set(s.n, s.GetModel()->z0, s.GetModel()->z1, "Z", "m", 1);
  table_->vars[1].SetRounded(s.n, "P_L", "Pa", 2);
  table_->columnCount = 2;
  table_->dataRowCount = s.n;
}

void CFenrikDoc::StartRun() {
  if (!solution_) return;
  stop_ = false;
  failure_.clear();
  running_flag_ = running_.currentTime < running_.T;
}

void CFenrikDoc::Stop() {
  stop_ = true;
  running_flag_ = false;
}

int CFenrikDoc::StepOnce() {
  if (!solution_ || !running_flag_) return 1;
  if (stop_) {
    running_flag_ = false;
    return 1;
  }
  QZ_PorePress1D& s = *solution_;
  s.UpdateSource();
  const double step = std::min<double>(running_.dt, double(running_.T) - running_.currentTime);
  const int r = s.AdvanceAndRefresh(step, step, 0);
  if (r > 1) {
    running_flag_ = false;
    failure_ = r == QZ_FDM0D::kCancelled ? "stopped" : "the step failed";
    if (r != QZ_FDM0D::kCancelled)
      Refuse("The pore-pressure step at t = " + platform::StrFormat("%g", running_.currentTime) +
             " failed (" + (s.LastError().empty() ? std::string("no convergence") : s.LastError()) +
             "); the run ends.");
    return r;
  }
  running_.currentTime = float(running_.currentTime + step);
  FillTable();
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
  if (!failure_.empty()) text += " (" + failure_ + ")";
  return text;
}

// ---------------------------------------------------------------- frame

namespace {
// The graph pane starts the run once the document has opened.
class FenrikGraphView : public CGraphView {
public:
  explicit FenrikGraphView(CFenrikFrame* frame) : frame_(frame) {}
  void OnInitialUpdate() override {
    CGraphView::OnInitialUpdate();
    frame_->StartTimer();
  }

private:
  CFenrikFrame* frame_;
};
}  // namespace

CFenrikFrame::CFenrikFrame(QWidget* parent) : QZ_Frame(parent) {
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
}

CFenrikFrame::~CFenrikFrame() = default;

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
  QZ_Doc* d = GetDoc();
  return d ? d->GetTable() : nullptr;
}

CGraphView* CFenrikFrame::GetGraphPane(int activate) {
  if (graph_ && activate && tabs_) tabs_->setCurrentWidget(graph_->Widget());
  return graph_;
}

void CFenrikFrame::StartTimer() {
  auto* doc = dynamic_cast<CFenrikDoc*>(GetDoc());
  if (!doc || !doc->GetSolution()) return;
  doc->StartRun();
  if (graph_) {
    graph_->SetPlotMode(CGraphView::kYYX);
    graph_->SetTable(doc->GetTable());
    GetGraphPane(1);
  }
  if (doc->IsRunning()) timer_->start();
  ShowStatusText(doc->ProgressText(), 0);
}

bool CFenrikFrame::TimerActive() const { return timer_->isActive(); }

void CFenrikFrame::OnTick() {
  auto* doc = dynamic_cast<CFenrikDoc*>(GetDoc());
  if (!doc) {
    timer_->stop();
    return;
  }
  const int r = doc->StepOnce();
  if (r != 0) timer_->stop();
  if (graph_) graph_->SetTable(doc->GetTable());
  ShowStatusText(doc->ProgressText(), 0);
}

// ---------------------------------------------------------------- template rows

namespace {
platform::Document* NewFenrikDoc() { return new CFenrikDoc(); }
platform::MdiChildFrame* NewFenrikFrame() { return new CFenrikFrame(); }

void UseFenrik(QZ_TemplateRow& row) {
  row.newDoc = &NewFenrikDoc;
  row.newFrame = &NewFenrikFrame;
}

// The pore-pressure files. The Coulomb-project and formation rows keep their
// placeholders until the Coulomb project reader and the layer and model
// container exist; the document refuses those kinds meanwhile.
const QZ_TemplateRegistration kFenrikRow(QZ_TemplateId::Fenrik, &UseFenrik);
const QZ_TemplateRegistration kFenrikVyrRow(QZ_TemplateId::FenrikVyr, &UseFenrik);
}  // namespace
