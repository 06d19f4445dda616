/*
 * Lays out one tomography window as four tabbed panes, fills its file tree, takes dropped files,
 * and holds back commands while iterations run. Document updates reach the tree and the sheet as
 * hint numbers, which each tests for itself. Commands enter through OnCmdMsg, which can refuse
 * them before the base frame sees them. BeginRun and EndRun bracket a run and keep its flags and
 * the Stop button in step; RequestStop only asks, and the run counts as going until EndRun.
 */
#include "tomography/ui/TomoFrame.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "app/AboutBox.h"
#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "core/MultiVar.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Document.h"
#include "tomography/TomoEngine.h"
#include "tomography/ui/TomoDoc.h"
#include "tomography/ui/TomoSheet.h"
#include "tomography/ui/TomoViews.h"

// ---------------------------------------------------------------- data tree

CDataFileTreeView::CDataFileTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setAcceptDrops(true);
}

void CDataFileTreeView::OnInitialUpdate() { FillTree(); }

// Tests one bit, so composite hints count too: kTomoHintOpened, 188 = 128 + 32 + 16 + 8 + 4,
// refills the tree just as kTomoHintTree, 128, does, while kTomoHintNewModel, 12 = 8 + 4, does
// not.
void CDataFileTreeView::OnUpdate(platform::View*, long hint, void*) {
  if (hint & 0x80) FillTree();
}

void CDataFileTreeView::FillTree() {
  // The tree is rebuilt whole and clear deletes the old items, so item pointers must not be kept
  // across a call. Without a document both headings still appear, with an empty path and no data
  // files.
  clear();
  auto* doc = dynamic_cast<CTomo2DDoc*>(GetDocument());
  auto* model = new QTreeWidgetItem(this, {QStringLiteral("Geometry Model")});
  new QTreeWidgetItem(model, {QString::fromStdString(doc ? doc->GetPathName() : std::string())});
  auto* data = new QTreeWidgetItem(this, {QStringLiteral("Observe Data")});
  data->setFlags(data->flags() | Qt::ItemIsUserCheckable);
  // Every entry is listed (no fixed table of remembered items).
  if (doc)
    for (const DataFileEntry& e : doc->DataFiles()) {
      auto* item = new QTreeWidgetItem(data, {QString::fromStdString(e.name)});
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(0, e.kind > 0 ? Qt::Checked : Qt::Unchecked);
    }
  // The heading's box reports whether files are listed, not how they are ticked; it is set after
  // the loop because it reads childCount.
  data->setCheckState(0, data->childCount() > 0 ? Qt::Checked : Qt::Unchecked);
  expandAll();
}

// Sorts the paths by suffix, in either case: MSD files go to the engine as solutions, the rest are
// only listed, not read. The result counts what was taken: one .msd accepted, one .msd refused by
// the engine and one .txt give 1 + 1 = 2.
int CDataFileTreeView::DropFiles(const std::vector<std::string>& paths) {
  auto* doc = dynamic_cast<CTomo2DDoc*>(GetDocument());
  if (!doc || !doc->Engine()) return 0;
  // A drop does not pass through OnCmdMsg, so the check for a running job has to be made here as
  // well.
  if (auto* f = dynamic_cast<CTomo2DFrame*>(GetParentFrame()); f && f->IsRunning()) {
    f->ShowStatusText(platform::BackgroundJob::kBusyText, 0);
    return 0;
  }
  int solutions = 0, entries = 0;
  for (const std::string& p : paths) {
    std::string ext = QFileInfo(QString::fromStdString(p)).suffix().toStdString();
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "MSD") {
      if (doc->Engine()->AddSolutionFromFile(p)) ++solutions;
    } else {
      doc->DataFiles().push_back({p, 2});
      ++entries;
    }
  }
  // New solutions concern the sheet too, so every view gets the tree hint, which also leads this
  // tree's OnUpdate to FillTree and shows new entries. With entries alone, refilling this tree is
  // enough.
  if (solutions) {
    if (auto* f = dynamic_cast<CTomo2DFrame*>(GetParentFrame()))
      if (f->Sheet()) f->Sheet()->RefreshSolutionRows();
    doc->UpdateAllViews(nullptr, kTomoHintTree);
  } else if (entries) {
    FillTree();
  }
  return solutions + entries;
}

void CDataFileTreeView::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CDataFileTreeView::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void CDataFileTreeView::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  DropFiles(paths);
  e->acceptProposedAction();
}

// ---------------------------------------------------------------- frame

namespace tomo_frame {
// The "File" pane: the model file's text, read-only.
class TextPane : public platform::EditView {
public:
  void OnInitialUpdate() override {
    platform::EditView::OnInitialUpdate();
    setReadOnly(true);
  }
};

class SheetHost : public QZ_GridHostView {
public:
  explicit SheetHost(CGridTomo2* sheet) : QZ_GridHostView(sheet), sheet_(sheet) {}
  void OnInitialUpdate() override {}
  // The first test compares whole values, so only those two hints rebuild the pages; the second
  // tests a bit. For kTomoHintOpened, 188, both hold, and the pages are built before the solution
  // rows are refreshed.
  void OnUpdate(platform::View*, long hint, void*) override {
    if (hint == kTomoHintNewModel || hint == kTomoHintOpened) sheet_->BuildPages();
    if (hint & kTomoHintTree) sheet_->RefreshSolutionRows();
  }

private:
  CGridTomo2* sheet_;
};
}  // namespace tomo_frame

CTomo2DFrame::CTomo2DFrame(QWidget* parent) : QZ_Frame(parent) {
  OnCommand(ID_TOMO_STOP, [this] { RequestStop(); });
  OnUpdateCommand(ID_TOMO_STOP, [this](platform::CmdUI& ui) { ui.Enable(running_); });
  OnCommand(ID_TOMO_LOAD_TRAVEL_TIME, [this] {
    if (CTomo2DDoc* d = TomoDoc()) d->LoadTravelTime();
  });
  OnCommand(ID_TOMO_ABOUT, [this] {
    CAbout box(
        "Lunavex::Tomo2D\n2-D travel-time and attenuation tomography: shortest-path rays, "
        "back-projection, bootstrap and difference tomography.",
        std::string(), this);
    box.exec();
  });
  // Closing while iterations run only stops them.
  OnCommand(platform::ID_FILE_CLOSE, [this] {
    if (running_) {
      RequestStop();
      return;
    }
    if (QZ_Doc* d = GetDoc()) d->OnCmdMsg(platform::ID_FILE_CLOSE);
  });
}

// A run still going works on the document's model: it ends before the panes
// go.
CTomo2DFrame::~CTomo2DFrame() {
  if (running_) platform::BackgroundJob::Abandon();
}

bool CTomo2DFrame::OnCreateClient(platform::CreateContext& ctx) {
  int W = 1200, H = 800;
  if (QMdiArea* area = mdiArea())
    W = std::max(100, area->width()), H = std::max(100, area->height());
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(client);
  stopAction_ = bar->addAction(QStringLiteral("Stop"));
  stopAction_->setObjectName(QStringLiteral("TomoStop"));
  stopAction_->setStatusTip(QStringLiteral("Stop the running iterations"));
  stopAction_->setEnabled(false);
  // The button takes the same route as the menu command; RefusedWhileRunning lets this id through
  // during a run.
  connect(stopAction_, &QAction::triggered, this, [this] { OnCmdMsg(ID_TOMO_STOP); });
  layout->addWidget(bar);

  auto* outer = new QSplitter(Qt::Horizontal, client);
  auto* left = new QSplitter(Qt::Vertical, outer);
  auto* right = new QSplitter(Qt::Vertical, outer);
  upperLeft_ = new QTabWidget(left);
  lowerLeft_ = new QTabWidget(left);
  upperRight_ = new QTabWidget(right);
  lowerRight_ = new QTabWidget(right);
  for (QTabWidget* t : {upperLeft_, lowerLeft_, upperRight_, lowerRight_}) {
    t->setDocumentMode(true);
    t->setFocusPolicy(Qt::NoFocus);
  }
  outer->setSizes({W / 2, W - W / 2});
  // At H = 800 the left side gets max(50, 266) = 266 and 534, the right side 400 and 400. The
  // floor of 50 matters on the left for small windows: at H = 100, 33 becomes 50.
  left->setSizes({std::max(50, H / 3), H - std::max(50, H / 3)});
  right->setSizes({std::max(50, H / 2), H - std::max(50, H / 2)});
  layout->addWidget(outer, 1);

  // Each static_cast holds only because the factory beside it creates that very class, so the two
  // must change together. A null view ends the layout with false.
  tree_ = static_cast<CDataFileTreeView*>(CreateView(ctx, [] { return new CDataFileTreeView(); }));
  if (!tree_) return false;
  upperLeft_->addTab(tree_, QStringLiteral("ObsList"));

  sheet_ = new CGridTomo2(this);
  platform::View* host = CreateView(ctx, [this] { return new tomo_frame::SheetHost(sheet_); });
  if (!host) return false;
  lowerLeft_->addTab(host->Widget(), QStringLiteral("Tomo2"));
  sheet_->CreateGrid();
  platform::View* text = CreateView(ctx, [] { return new tomo_frame::TextPane(); });
  if (!text) return false;
  lowerLeft_->addTab(text->Widget(), QStringLiteral("File"));

  section_ = static_cast<CSectView*>(CreateView(ctx, [] { return new CSectView(); }));
  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  if (!section_ || !data_) return false;
  upperRight_->addTab(section_, QStringLiteral("Sect"));
  upperRight_->addTab(data_, QStringLiteral("Out_Sheet"));

  profile_ = static_cast<CProfView*>(CreateView(ctx, [] { return new CProfView(); }));
  travel_ = static_cast<CTrvTmView*>(CreateView(ctx, [] { return new CTrvTmView(); }));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  hints_ = static_cast<platform::WebView*>(CreateView(ctx, [] { return new platform::WebView(); }));
  if (!profile_ || !travel_ || !graph_ || !hints_) return false;
  lowerRight_->addTab(profile_, QStringLiteral("Profile"));
  lowerRight_->addTab(travel_, QStringLiteral("Observ. Data"));
  lowerRight_->addTab(graph_, QStringLiteral("X-Ys graph"));
  lowerRight_->addTab(hints_, QStringLiteral("Hints"));
  for (QTabWidget* t : {lowerLeft_, upperRight_, lowerRight_}) t->setCurrentIndex(0);
  setWidget(client);
  SetActiveView(section_);
  return true;
}

CTomo2DDoc* CTomo2DFrame::TomoDoc() { return dynamic_cast<CTomo2DDoc*>(GetActiveDocument()); }
QZ_Doc* CTomo2DFrame::GetDoc() { return TomoDoc(); }

// This and the similar accessors below return null until OnCreateClient has made the pane. A
// nonzero argument also brings the pane's tab to the front; zero leaves the visible tab alone.
CSectView* CTomo2DFrame::Section(int activate) {
  if (activate && section_) upperRight_->setCurrentWidget(section_);
  return section_;
}

CProfView* CTomo2DFrame::Profile(int activate) {
  if (activate && profile_) lowerRight_->setCurrentWidget(profile_);
  return profile_;
}

CTrvTmView* CTomo2DFrame::TravelTimes(int activate) {
  if (activate && travel_) lowerRight_->setCurrentWidget(travel_);
  return travel_;
}

QWidget* CTomo2DFrame::ActiveLowerRight() const {
  return lowerRight_ ? lowerRight_->currentWidget() : nullptr;
}

CGridViewData* CTomo2DFrame::GetDataPane(int activate) {
  if (activate && data_) upperRight_->setCurrentWidget(data_);
  return data_;
}

CGraphView* CTomo2DFrame::GetGraphPane(int activate) {
  if (activate && graph_) lowerRight_->setCurrentWidget(graph_);
  return graph_;
}

platform::WebView* CTomo2DFrame::GetHtmlPane(int activate) {
  if (activate && hints_) lowerRight_->setCurrentWidget(hints_);
  return hints_;
}

QZ_MultiVarObj* CTomo2DFrame::GetDocTable() {
  CTomo2DDoc* d = TomoDoc();
  return d ? d->GetTable() : nullptr;
}

// Needs both panes, since the data pane is given the graph pane along with the table. Only the
// data tab is brought forward; the lower right keeps whichever tab is showing.
void CTomo2DFrame::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  if (!t || !data_ || !graph_) return;
  GetDataPane(1);
  data_->SetTable(t, graph_);
  graph_->SetTable(t);
}

// Clears any earlier stop request, which RequestStop records even with no run going; otherwise the
// new run would begin with stop_ already set.
void CTomo2DFrame::BeginRun() {
  running_ = true;
  stop_ = false;
  if (stopAction_) stopAction_->setEnabled(true);
}

void CTomo2DFrame::RequestStop() {
  stop_ = true;
  if (running_) platform::BackgroundJob::Stop();
}

// True means the command is consumed with a busy message. Stop, Close and About stay usable, Close
// because during a run it only requests a stop. Ids that neither the target nor the consulted
// document handles return false, so they go on without a message.
bool CTomo2DFrame::RefusedWhileRunning(int id, const platform::CommandTarget& target) {
  if (!running_ || id == ID_TOMO_STOP || id == platform::ID_FILE_CLOSE || id == ID_TOMO_ABOUT)
    return false;
  const QZ_Doc* doc = &target == this ? GetDoc() : nullptr;
  if (!target.HasCommand(id) && !(doc && doc->HasCommand(id))) return false;
  ShowStatusText(platform::BackgroundJob::kBusyText, 0);
  return true;
}

bool CTomo2DFrame::OnCmdMsg(int id) {
  // The || short-circuits: a refused command counts as handled and never reaches QZ_Frame.
  return RefusedWhileRunning(id, *this) || QZ_Frame::OnCmdMsg(id);
}

// Must follow each BeginRun: while running_ stays true, commands are refused, drops are turned
// away and Close only asks for a stop.
void CTomo2DFrame::EndRun() {
  running_ = false;
  stop_ = false;
  if (stopAction_) stopAction_->setEnabled(false);
}
