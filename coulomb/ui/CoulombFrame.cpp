#include "coulomb/ui/CoulombFrame.h"

#include "app/StatSeries.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <stdexcept>

#include "app/AboutBox.h"
#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "app/LentSheets.h"
#include "app/LunaveApp.h"
#include "app/QZ_View.h"
#include "app/Templates.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombVyr.h"
#include "earth/gmap/GmapEarth.h"
#include "coulomb/ui/Coulomb3DView.h"
#include "coulomb/ui/CoulombFunctionSheet.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "coulomb/ui/CoulombRunSheet.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "seismicity/PSdata.h"
#include "app/TPSView.h"
#include "platform/MessageBox.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Application.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"
#include "app/FenrikDoc.h"
#include "coulomb/ui/CoulombDocPart.h"

namespace {

// A plain pane (the sheets and views that belong to other pages of this
// module and are not in this version) that says what it will hold.
class CLB_PendingPane : public QLabel, public platform::View {
public:
  explicit CLB_PendingPane(const QString& text) : QLabel(text) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
  }
  QWidget* Widget() override { return this; }
};

// The project's text: read-only once the document has put it in.
class CLB_ProjectTextView : public platform::EditView {
public:
  void OnInitialUpdate() override {
    platform::EditView::OnInitialUpdate();
    setReadOnly(true);
  }
};

QWidget* AddPage(QTabWidget* tabs, platform::View* v, const char* title) {
  if (!v) return nullptr;
  tabs->addTab(v->Widget(), QString::fromUtf8(title));
  return v->Widget();
}

}  // namespace

// ---------------------------------------------------------------- progress

class CLB_Frame::Progress : public QZ_CoulombProgress {
public:
  // A run on the worker thread reports into its job's control.
  void Watch(platform::JobControl* job) { job_ = job; }
  bool Continue(long long done, long long total) override {
    if (!job_) return true;
    job_->SetProgress(done, total);
    return !job_->StopRequested();
  }

private:
  platform::JobControl* job_ = nullptr;
};

// A step's job waits here (on the worker thread) until the window lets it
// touch the model; the user's Stop ends the wait.
struct CLB_StepGate {
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
  bool WaitOpen(const platform::JobControl& c) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!open) {
      if (c.StopRequested()) return false;
      opened.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
  }
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
};

// ---------------------------------------------------------------- frame

CLB_Frame::CLB_Frame(QWidget* parent) : QZ_Frame(parent), progress_(std::make_unique<Progress>()) {
  OnCommand(ID_CLB_REDRAW, [this] { RedrawPanes(); });
  OnCommand(ID_CLB_MANUAL, [this] { OpenReference("Lunavex_CFS/Lunavex_CFS_man.htm", 0); });
  OnCommand(ID_CLB_POLYGON_MODE, [this] { OnPolygonMode(); });
  OnUpdateCommand(ID_CLB_POLYGON_MODE,
                  [this](platform::CmdUI& ui) { ui.SetCheck(PlanMode() == 5); });
  OnCommand(ID_CLB_RECORD_MODE, [this] { OnRecordMode(); });
  OnUpdateCommand(ID_CLB_RECORD_MODE,
                  [this](platform::CmdUI& ui) { ui.SetCheck(PlanMode() == 3); });
  OnCommand(ID_CLB_SECTION_MODE, [this] { OnSectionMode(); });
  OnUpdateCommand(ID_CLB_SECTION_MODE,
                  [this](platform::CmdUI& ui) { ui.SetCheck(PlanMode() == 4); });
  OnCommand(ID_CLB_ABOUT, [this] { OnAbout(); });
  OnCommand(ID_CLB_STOP, [this] { RequestStop(); });
  OnUpdateCommand(ID_CLB_STOP, [this](platform::CmdUI& ui) { ui.Enable(running_); });
  // Closing the document while a grid run goes only stops the run.
  OnCommand(platform::ID_FILE_CLOSE, [this] {
    if (running_) {
      RequestStop();
      return;
    }
    if (QZ_Doc* d = GetDoc()) d->OnCmdMsg(platform::ID_FILE_CLOSE);
  });
  // The turn button of the toolbar turns the 3-D scene, wherever the focus is.
  OnCommand(Clb_Gmap3Dview::kCmdToggleRotation, [this] {
    if (Clb_Gmap3Dview* v = Get3DView(1)) v->OnToggleRotation();
  });
  OnCommand(32831, [] {});
  OnCommand(32840, [] {});
}

CLB_Frame::~CLB_Frame() {
  // A run still going works on the document's model: it ends first.
  if (jobRunning_) {
    platform::BackgroundJob::Abandon();
    qApp->removeEventFilter(this);
  }
  // The statistics dialog has no parent: it goes with the frame.
  delete statistics_.data();
}

bool CLB_Frame::OnCreateClient(platform::CreateContext& ctx) {
  // The main window's client size decides the splitter positions.
  int W = 1200, H = 800;
  if (QMdiArea* area = mdiArea()) {
    W = std::max(100, area->width());
    H = std::max(100, area->height());
  }
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The toolbar of the plan-view modes, the redraw and the Stop of long runs.
  auto* bar = new QToolBar(client);
  auto addTool = [&](const char* text, const char* tip, int id, bool checkable) {
    QAction* a = bar->addAction(QString::fromUtf8(text));
    a->setStatusTip(QString::fromUtf8(tip));
    a->setCheckable(checkable);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id, a, checkable] {
      OnCmdMsg(id);
      if (checkable)
        a->setChecked((id == ID_CLB_POLYGON_MODE && PlanMode() == 5) ||
                      (id == ID_CLB_RECORD_MODE && PlanMode() == 3) ||
                      (id == ID_CLB_SECTION_MODE && PlanMode() == 4));
    });
    return a;
  };
  addTool("Redraw", "Redraw the map", ID_CLB_REDRAW, false);
  addTool("Polygon", "Draw the region polygon in the plan view", ID_CLB_POLYGON_MODE, true);
  addTool("Record", "Record clicked positions in the plan view", ID_CLB_RECORD_MODE, true);
  addTool("Section", "Drag a section in the plan view", ID_CLB_SECTION_MODE, true);
  addTool("Turn", "Turn the 3-D scene on or off", Clb_Gmap3Dview::kCmdToggleRotation, false);
  stopAction_ = addTool("Stop", "Stop the running computation", ID_CLB_STOP, false);
  stopAction_->setObjectName(QStringLiteral("CoulombStop"));
  stopAction_->setEnabled(false);
  layout->addWidget(bar);

  outer_ = new QSplitter(Qt::Horizontal, client);
  left_ = new QTabWidget(outer_);
  left_->setTabPosition(QTabWidget::South);
  right_ = new QSplitter(Qt::Vertical, outer_);
  upper_ = new QTabWidget(right_);
  upper_->setTabPosition(QTabWidget::West);
  lower_ = new QTabWidget(right_);
  lower_->setTabPosition(QTabWidget::West);
  for (QTabWidget* t : {left_, upper_, lower_}) {
    t->setFocusPolicy(Qt::NoFocus);
    t->setDocumentMode(true);
  }
  outer_->setChildrenCollapsible(false);
  right_->setChildrenCollapsible(false);
  left_->setMinimumWidth(20);
  upper_->setMinimumHeight(20);
  const int leftWidth = int(0.4 * W), upperHeight = int(0.2 * H);
  outer_->setSizes({leftWidth, std::max(20, W - leftWidth)});
  right_->setSizes({upperHeight, std::max(20, H - upperHeight)});
  layout->addWidget(outer_, 1);

  // Left: the sheets. The first page is the template's first view.
  platform::View* first = CreateView(
      ctx, ctx.newView ? ctx.newView : [] { return new CLB_GridInView(); });
  input_ = dynamic_cast<CLB_GridInView*>(first);
  if (!input_ || !AddPage(left_, input_, " CLB_In ")) return false;
  run_ = static_cast<CLB_GridOutView*>(CreateView(ctx, [] { return new CLB_GridOutView(); }));
  if (!AddPage(left_, run_, " CLB_Run ")) return false;
  show_ = AddPage(left_, CreateView(ctx, [] { return new CLB_GridFunView(); }), " CLB_Show ");
  if (!show_) return false;
  // The reservoir sheet the rock-physics module lends; its tables go to this
  // frame's output sheet and graph.
  if (const QZ_LentSheet* lent = QZ_FindLentSheet(kReservoirSheet)) {
    reservoir_ = lent->make(this);
    auto* reservoirHost = CreateView(ctx, [this] { return new QZ_GridHostView(reservoir_); });
    if (!AddPage(left_, reservoirHost, " Reservoir ")) return false;
    lent->build(*reservoir_);
  }

  // Upper right: the data sheets, first the material bank (the rock-physics
  // module's pore-fluid bank).
  if (const QZ_LentSheet* lent = QZ_FindLentSheet(kPoreFluidBankSheet)) {
    bank_ = lent->make(this);
    if (!AddPage(upper_, CreateView(ctx, [this] { return new QZ_GridHostView(bank_); }),
                 "Fault Bank"))
      return false;
    lent->build(*bank_);
  }
  if (!AddPage(upper_, CreateView(ctx, [] { return new CGridViewData(); }), "Obs. Data"))
    return false;
  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  if (!AddPage(upper_, data_, "Output: sheet")) return false;

  // Lower right: texts, plots and views.
  // The project's own text, read-only: a Coulomb project is saved from the
  // model, so typing here would be lost.
  inputFile_ =
      static_cast<platform::EditView*>(CreateView(ctx, [] { return new CLB_ProjectTextView(); }));
  if (!AddPage(lower_, inputFile_, "Input file")) return false;
  hints_ = static_cast<platform::WebView*>(CreateView(ctx, [] { return new platform::WebView(); }));
  if (!AddPage(lower_, hints_, "Hints")) return false;
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  if (!AddPage(lower_, graph_, "X-Ys graph")) return false;
  plan_ = static_cast<Clb_SurfView*>(CreateView(ctx, [] { return new Clb_SurfView(); }));
  if (!AddPage(lower_, plan_, "2D plot")) return false;
  section_ = static_cast<Clb_SectionView*>(CreateView(ctx, [] { return new Clb_SectionView(); }));
  if (!AddPage(lower_, section_, "Fault/Sect")) return false;
  // A GL widget in a window that cannot make a context brings the whole
  // window down: without OpenGL on this display the page says so.
  if (QZ_glView::CanShowInWindow()) {
    view3d_ = static_cast<Clb_Gmap3Dview*>(CreateView(ctx, [] { return new Clb_Gmap3Dview(); }));
    gl_ = AddPage(lower_, view3d_, "3D openGL");
  } else {
    gl_ = AddPage(lower_,
                  CreateView(ctx,
                             [] {
                               return new CLB_PendingPane(QStringLiteral(
                                   "The 3-D view needs OpenGL, which this display lacks."));
                             }),
                  "3D openGL");
  }
  if (!gl_) return false;
  tps_ = static_cast<CTPSView*>(CreateView(ctx, [] { return new CTPSView(); }));
  if (!AddPage(lower_, tps_, "TPS")) return false;

  left_->setCurrentIndex(0);
  upper_->setCurrentIndex(2);
  lower_->setCurrentIndex(1);
  setWidget(client);
  SetActiveView(input_);

  // The document owns a Coulomb model from here on.
  if (auto* doc = dynamic_cast<CFenrikDoc*>(GetDoc()))
    if (!doc->GetCoulombVyr() && !QZ_MakeCoulombModel(*doc)) return false;
  SetReferenceFolder(CLunaveApp::WebBaseAddress());
  return true;
}

void CLB_Frame::closeEvent(QCloseEvent* e) {
  // A window whose grid run is still going is not closed under it: the run
  // is stopped, and the close can be asked again once it has ended.
  if (running_) {
    RequestStop();
    e->ignore();
    return;
  }
  QZ_Frame::closeEvent(e);
}

bool CLB_Frame::eventFilter(QObject* watched, QEvent* event) {
  if (running_ && event->type() == QEvent::Close && watched != qApp) {
    RequestStop();
    event->ignore();
    return true;
  }
  // Between the steps of a chain: once the window paints a pane, the next
  // step follows (after the painting).
  if (paintGate_ && event->type() == QEvent::Paint && right_) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && right_->isAncestorOf(w))
      QTimer::singleShot(0, this, [self = QPointer<CLB_Frame>(this)] {
        if (self) self->PanesDrawn();
      });
  }
  // While a run works on the model off the window's thread its sheets and
  // panes take no input (the toolbar's Stop and the status bar's do).
  if (jobRunning_ && outer_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Drop: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == outer_ || outer_->isAncestorOf(w))) {
          if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            ShowStatusText(platform::BackgroundJob::kBusyText, 0);
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return QZ_Frame::eventFilter(watched, event);
}

void CLB_Frame::HoldInput(bool hold) {
  jobRunning_ = hold;
  if (hold)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

void CLB_Frame::HoldPanes(bool hold) {
  // The panes draw from the model: they keep their last picture meanwhile.
  if (right_) right_->setUpdatesEnabled(!hold);
}

QZ_Doc* CLB_Frame::GetDoc() {
  if (input_ && input_->GetDocument()) return dynamic_cast<QZ_Doc*>(input_->GetDocument());
  return dynamic_cast<QZ_Doc*>(GetActiveDocument());
}

QZ_CoulombVyr* CLB_Frame::GetModel() {
  QZ_Doc* d = GetDoc();
  return d ? d->GetCoulombVyr() : nullptr;
}

namespace {
template <class T>
T* Activate(QTabWidget* tabs, T* page, QWidget* w, int activate) {
  if (page && activate && tabs && w) tabs->setCurrentWidget(w);
  return page;
}
}  // namespace

CLB_GridInView* CLB_Frame::GetInputPane(int activate) {
  return Activate(left_, input_, input_, activate);
}
CLB_GridOutView* CLB_Frame::GetRunPane(int activate) {
  return Activate(left_, run_, run_, activate);
}
QWidget* CLB_Frame::GetShowPane(int activate) { return Activate(left_, show_, show_, activate); }
CGridViewData* CLB_Frame::GetDataPane(int activate) {
  return Activate(upper_, data_, data_, activate);
}
platform::EditView* CLB_Frame::GetInputFilePane(int activate) {
  return Activate(lower_, inputFile_, inputFile_, activate);
}
platform::WebView* CLB_Frame::GetHtmlPane(int activate) {
  return Activate(lower_, hints_, hints_, activate);
}
CGraphView* CLB_Frame::GetGraphPane(int activate) {
  return Activate(lower_, graph_, graph_ ? graph_->Widget() : nullptr, activate);
}
Clb_SurfView* CLB_Frame::GetPlanPane(int activate) {
  return Activate(lower_, plan_, plan_, activate);
}
Clb_SectionView* CLB_Frame::GetSectionPane(int activate) {
  return Activate(lower_, section_, section_, activate);
}
QZ_glView* CLB_Frame::Get3DPane(int activate) { return Get3DView(activate); }
Clb_Gmap3Dview* CLB_Frame::Get3DView(int activate) {
  if (!view3d_) return nullptr;
  if (activate) lower_->setCurrentWidget(view3d_);
  // The pane draws its own scene again: a drawing function someone
  // installed ends here.
  view3d_->m_sceneMode = 0;
  view3d_->m_renderCallback = nullptr;
  view3d_->m_renderData = nullptr;
  return view3d_;
}
CTPSView* CLB_Frame::GetTpsPane(int activate) { return Activate(lower_, tps_, tps_, activate); }

CLB_GridIn* CLB_Frame::InputSheet() { return input_ ? input_->GetGrid() : nullptr; }
CLB_GridOut* CLB_Frame::RunSheet() { return run_ ? run_->GetGrid() : nullptr; }

void CLB_Frame::UpdateViews(long) { RedrawPanes(); }

void CLB_Frame::SetTpsMode(int mode) {
  if (CTPSView* v = GetTpsPane(1)) v->SetDrawMode(mode);
}

void CLB_Frame::RedrawPanes() {
  if (Clb_SectionView* s = GetSectionPane(1)) s->UpdatePage();
  if (Clb_SurfView* p = GetPlanPane(1)) p->Refresh();
  if (Clb_Gmap3Dview* v = Get3DView(1)) {
    v->UpdateTerrain();
    v->Create3DData();
    v->DrawScene(1);
  }
}

QZ_MultiVarObj* CLB_Frame::GetDocTable() {
  if (QZ_Doc* d = GetDoc())
    if (QZ_MultiVarObj* t = d->GetTable()) return t;
  // A Coulomb document without a table of its own gets the frame's.
  if (!table_) table_ = std::make_unique<QZ_MultiVarObj>();
  return table_.get();
}

void CLB_Frame::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  if (!t || t->dataRowCount < 1) return;
  CGraphView* graph = GetGraphPane(1);
  if (CGridViewData* data = GetDataPane(1)) data->SetTable(t, graph);
  if (graph) graph->SetTable(t);
}

void CLB_Frame::AddResultObject(QZ_Gmap* object, int keepLast) {
  QZ_CoulombVyr* m = GetModel();
  if (!object) return;
  if (!m) {
    delete object;
    return;
  }
  std::vector<QZ_Gmap*>& list = m->GetExtraLayers();
  if (!keepLast && !list.empty() && list.back()->GetTitle() == object->GetTitle()) {
    QZ_Gmap* last = list.back();
    list.pop_back();
    delete last;
  }
  list.push_back(object);
  GetInputPane(1);
  if (CLB_GridIn* in = InputSheet()) in->BuildGmapsPage();
}

void CLB_Frame::OpenEqStatistics(int code) {
  if (code == '[') {
    QZ_CoulombVyr* m = GetModel();
    auto* layer = m ? dynamic_cast<QZ_GmapEarth*>(m->GetEarthLayer()) : nullptr;
    const QZ_GmapEarthHost& host = QZ_GmapEarth::Host();
    if (layer && host.openEarthDialog) host.openEarthDialog(this, layer, GetDocTable());
    return;
  }
  if (code == '_') {
    OpenStatistics();
    return;
  }
  platform::MessageBox::Show("Not suportted winth Lunavex frame! Try Lunavex_Map frame!",
                             platform::MB_OK);
}

QDialog* CLB_Frame::StatisticsDialog() const { return statistics_.data(); }

int CLB_Frame::OpenStatistics() {
  QZ_CoulombVyr* m = GetModel();
  auto* target = m ? dynamic_cast<QZ_GmapPs*>(m->selectedLayer1) : nullptr;
  if (!target) {
    // Without a target point-set layer no series can be built: say so
    // rather than reach for a layer that is not there.
    platform::MessageBox::Show(
        "No target point-set layer is chosen: choose one on the point-set page first.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  QZ_GeoProj* proj = m->GetView()->projection;
  double centre[2] = {0, 0};
  std::vector<QZ_PsPoint> polygon;
  if (proj) {
    const QZ_LonLat c = proj->GetCentre();
    proj->ToMapXY(c.lon, c.lat, centre);
    for (const QZ_Vector2D& v : proj->GetPolygon()) {
      double xy[2] = {0, 0};
      proj->ToMapXY(v.x, v.y, xy);
      polygon.push_back({xy[0], xy[1]});
    }
  }
  std::shared_ptr<QZ_PSdata> s1 =
      QZ_SeriesOfPointLayer(*target, proj, centre[0], centre[1],
                            polygon.size() >= 3 ? &polygon : nullptr, target->tidalFlag);
  std::shared_ptr<QZ_PSdata> s2;
  if (auto* cause = dynamic_cast<QZ_GmapPs*>(m->selectedLayer2))
    s2 = QZ_SeriesOfPointLayer(*cause, proj, centre[0], centre[1],
                               polygon.size() >= 3 ? &polygon : nullptr,
                               cause->tidalFlag && target->tidalFlag);
  if (s1->GetRowCount() < 10) {
    platform::MessageBox::Show("N<10, further processing is not available !", platform::MB_OK);
    return 0;
  }
  m->SetPSdata(s1, s2);
  if (statistics_) {
    statistics_->showMinimized();
    delete statistics_.data();
  }
  // The statistics module's dialog; its cross-triggering command reads the
  // chosen layers when it runs.
  QPointer<CLB_Frame> self(this);
  statistics_ =
      QZ_OpenSeriesStatistics(s1, s2, this, [self](QZ_GmapPs_*& t, QZ_GmapPs_*& c, QZ_GeoProj*& p) {
        QZ_CoulombVyr* model = self ? self->GetModel() : nullptr;
        if (!model) return false;
        t = dynamic_cast<QZ_GmapPs_*>(model->selectedLayer1);
        c = dynamic_cast<QZ_GmapPs_*>(model->selectedLayer2);
        p = model->GetView() ? model->GetView()->projection : nullptr;
        return t != nullptr;
      });
  if (!statistics_) {
    platform::MessageBox::Show("The earthquake statistics are not part of this program.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  statistics_->show();
  return 1;
}

void CLB_Frame::SetPickedPoint(const QZ_Vector2D& lonLat, double z) {
  if (CLB_GridOut* s = RunSheet()) s->SetPickedPoint(lonLat, z);
}
void CLB_Frame::SetSectionXY(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  if (CLB_GridOut* s = RunSheet()) s->SetSectionXY(p0, p1);
}
void CLB_Frame::SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  if (CLB_GridOut* s = RunSheet()) s->SetSectionLonLat(p0, p1);
}
void CLB_Frame::PassPickedMapPoint(const QZ_Vector2D& lonLat) {
  if (CLB_GridOut* s = RunSheet()) s->SetObservationLonLat(lonLat);
}
void CLB_Frame::PassPickedMechanism(float strike, float dip, float rake) {
  if (CLB_GridIn* s = InputSheet()) s->SetReceiverMechanism(strike, dip, rake);
}
void CLB_Frame::ShowInputFile(const std::string& path) {
  if (path.empty()) return;
  platform::EditView* pane = GetInputFilePane(1);
  if (!pane) return;
  QFile file(QString::fromStdString(path));
  // A project is a short text; anything larger than the web pane's limit is
  // not shown.
  if (!file.open(QIODevice::ReadOnly) || file.size() > platform::WebView::kMaxPageBytes) {
    pane->setPlainText(
        QStringLiteral("The file %1 cannot be shown.").arg(QString::fromStdString(path)));
    return;
  }
  const QByteArray bytes = file.readAll();
  const std::string text(bytes.constData(), std::size_t(bytes.size()));
  // Showing the file is no edit of the document.
  platform::Document* d = GetActiveDocument();
  const bool modified = d && d->IsModified();
  if (text != pane->GetRawText()) pane->SetRawText(text);
  pane->setReadOnly(true);
  if (d) d->SetModifiedFlag(modified);
}

void CLB_Frame::RefreshStatisticsDialog() {
  if (!statistics_) return;
  // Attached again: the dialog and the frame's space-time pane draw anew.
  QZ_RefreshStatisticsDialogs(this);
}

// ---------------------------------------------------------------- modes

int CLB_Frame::PlanMode() const { return plan_ ? plan_->mode : 0; }

void CLB_Frame::OnPolygonMode() {
  if (!plan_) return;
  if (plan_->mode == Clb_SurfView::kPolygon) {
    plan_->mode = Clb_SurfView::kBrowse;
    return;
  }
  plan_->mode = Clb_SurfView::kPolygon;
  GetPlanPane(1);
  if (QZ_Doc* d = GetDoc())
    if (std::vector<QZ_Vector2D>* p = d->GetPolygon()) p->clear();
  QApplication::beep();
}

void CLB_Frame::OnSectionMode() {
  if (!plan_) return;
  if (plan_->mode == Clb_SurfView::kSection) {
    plan_->mode = Clb_SurfView::kBrowse;
    return;
  }
  plan_->mode = Clb_SurfView::kSection;
  GetPlanPane(1);
  QApplication::beep();
}

std::string CLB_Frame::RecordClipboardText(const std::string& record) {
  const long returns = std::count(record.begin(), record.end(), '\r');
  return record + platform::StrFormat("%3d", int(returns));
}

void CLB_Frame::OnRecordMode() {
  if (!plan_) return;
  if (plan_->mode != Clb_SurfView::kRecord) {
    plan_->mode = Clb_SurfView::kRecord;
    plan_->recordText.clear();
    return;
  }
  plan_->mode = Clb_SurfView::kBrowse;
  if (QClipboard* c = QGuiApplication::clipboard())
    c->setText(QString::fromLocal8Bit(RecordClipboardText(plan_->recordText).c_str()));
}

void CLB_Frame::OnAbout() {
  CAbout about(
      "Lunavex::CFS\nCoulomb failure stress: sources, receiver faults, regional stress, "
      "grids, sections and profiles.",
      std::string(), this);
  about.exec();
}

// ---------------------------------------------------------------- long runs

void CLB_Frame::BeginRun(const std::string& what) {
  running_ = true;
  stopRequested_ = false;
  if (platform::Application* app = platform::Application::Instance())
    if (platform::MainFrame* main = app->GetMainFrame()) main->installEventFilter(this);
  if (stopAction_) stopAction_->setEnabled(true);
  ShowStatusText(what + ": 0 %", 0);
}

bool CLB_Frame::BeginChain(const std::string& what) {
  if (running_ || platform::BackgroundJob::Refuse()) {
    ShowStatusText(platform::BackgroundJob::kBusyText, 0);
    return false;
  }
  BeginRun(what);
  // The model is the run's until it ends: its sheets take no input
  // meanwhile, between the steps too.
  HoldInput(true);
  chainWhat_ = what;
  return true;
}

bool CLB_Frame::RunStep(const std::string& step, QZ_CoulombVyr* model,
                        std::function<bool()> compute,
                        std::function<void(bool ok, bool stopped)> after, bool afterPaint) {
  auto gate = std::make_shared<CLB_StepGate>();
  if (afterPaint) {
    // The panes paint what the step before drew from the model, which the
    // job leaves alone until then; a pane painted (the window paints all
    // its changed panes at once) opens the gate.
    paintGate_ = gate;
    if (right_) right_->update();
    if (!paintWait_) {
      paintWait_ = new QTimer(this);
      paintWait_->setSingleShot(true);
      connect(paintWait_, &QTimer::timeout, this, [this] { PanesDrawn(); });
    }
    paintWait_->start(kPaintWaitMs);
  } else {
    HoldPanes(true);
    gate->Open();
  }
  Progress* progress = progress_.get();
  QPointer<CLB_Frame> self(this);
  const bool on = platform::BackgroundJob::Start(
      chainWhat_,
      [model, progress, step, gate, compute = std::move(compute)](platform::JobControl& c) {
        if (!step.empty()) c.SetText(step);
        if (!gate->WaitOpen(c)) throw platform::JobStopped{};
        progress->Watch(&c);
        model->progress = progress;
        bool ok = false;
        try {
          ok = compute();
        } catch (...) {
          model->progress = nullptr;
          progress->Watch(nullptr);
          throw;
        }
        model->progress = nullptr;
        progress->Watch(nullptr);
        if (!ok) throw std::runtime_error("the computation did not finish");
      },
      [self, after = std::move(after)](const platform::JobOutcome& o) {
        if (!self) return;
        self->paintGate_.reset();
        if (self->paintWait_) self->paintWait_->stop();
        self->HoldPanes(false);
        const bool stopped = o.stopped || self->stopRequested_;
        after(!stopped && o.error.empty(), stopped);
      },
      this);
  if (!on) {
    paintGate_.reset();
    if (paintWait_) paintWait_->stop();
    HoldPanes(false);
  }
  return on;
}

void CLB_Frame::PanesDrawn() {
  if (paintWait_) paintWait_->stop();
  if (!paintGate_) return;
  // From here the job works on the model: the panes keep their picture.
  HoldPanes(true);
  paintGate_->Open();
  paintGate_.reset();
}

void CLB_Frame::EndChain(const std::string& outcome) {
  HoldInput(false);
  EndRun(outcome);
}

bool CLB_Frame::StartRun(const std::string& what, QZ_CoulombVyr* model,
                         std::function<bool()> compute,
                         std::function<void(bool ok, bool stopped)> after) {
  if (!BeginChain(what)) return false;
  const bool on = RunStep({}, model, std::move(compute),
                          [this, after = std::move(after)](bool ok, bool stopped) {
                            HoldInput(false);
                            after(ok, stopped);
                          });
  if (!on) EndChain(what + ": not started");
  return on;
}

void CLB_Frame::RequestStop() {
  stopRequested_ = true;
  if (running_) platform::BackgroundJob::Stop();
}

void CLB_Frame::EndRun(const std::string& outcome) {
  running_ = false;
  if (platform::Application* app = platform::Application::Instance())
    if (platform::MainFrame* main = app->GetMainFrame()) main->removeEventFilter(this);
  if (stopAction_) stopAction_->setEnabled(false);
  ShowStatusText(outcome, 0);
  stopRequested_ = false;
}

// ---------------------------------------------------------------- template row

namespace {
platform::Document* NewCoulombDoc() { return new CFenrikDoc(); }
platform::MdiChildFrame* NewCoulombFrame() { return new CLB_Frame(); }
platform::View* NewCoulombInputView() { return new CLB_GridInView(); }

// The Coulomb-project row: the module document in the Coulomb frame, whose
// first view is the input sheet. The other rows of the document keep their
// frames.
void UseCoulombFrame(QZ_TemplateRow& row) {
  row.newDoc = &NewCoulombDoc;
  row.newFrame = &NewCoulombFrame;
  row.newView = &NewCoulombInputView;
  row.opensSamples = true;
}

const QZ_TemplateRegistration kCoulombFrameRow(QZ_TemplateId::Coulomb, &UseCoulombFrame);
}  // namespace
