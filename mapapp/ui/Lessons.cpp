/*
 * Runs a three-step lesson on random series from a sheet with buttons. A released button reaches
 * RunStep by its row; the step works on the document's table, which it gets through the frame, and
 * the frame's ShowTable then hands that table to the data sheet and the graph. The steps build on
 * each other: the series first, then its trace, then the spectra of both. The document owns the
 * table and the panes only borrow it.
 */
#include "mapapp/ui/Lessons.h"

#include <QSplitter>
#include <QTabWidget>
#include <memory>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "numerics/Rand.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"

namespace {
// One drop-list entry per line. The chosen line goes as it stands to CreateDistribution, so its
// wording is input for that parser and not just a label.
const char* const kVyrGenerators =
    "0: fun=uniform, min=-1, max=1\n"
    "1: fun=normal, mean=0, variance=0.1\n"
    "2: fun=expon, Lamda=5\n"
    "3: fun=fractal, short_cut=0.001, long_cut=1, Hurst=0.4\n"
    "4: fun=fractal_BM, Hurst=0.4, h_scale=1.0\n"
    "5: fun=fractal_MR, Hurst=0.4, mean=0.25, variance=0.2\n";
constexpr int kVyrSamples = 1024;

}  // namespace

CVyrDoc::CVyrDoc() : table_(std::make_unique<QZ_MultiVarObj>()) { table_->Allocate(201, 2000); }
CVyrDoc::~CVyrDoc() = default;

// Opens no file: the path only supplies the title, the part after the last slash or backslash, or
// all of it when there is none. "LESSEN00#01.vyr" becomes the title unchanged.
bool CVyrDoc::OnOpenDocument(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  SetTitle(at == std::string::npos ? path : path.substr(at + 1));
  return true;
}

void CVyrGrid::Setup() {
  SetupSheet(50, 4);
  BuildRows();
  GotoCell(0, 1);
}

// The row numbers are a contract with RunStep, which picks its step by rows 2, 3 and 4; moving a
// button means changing both.
void CVyrGrid::BuildRows() {
  SetupSheet(50, 4);
  SetColWidth(1, 160);
  SetColWidth(2, 160);
  SetTitleRow(0, "Detrended Fluctuation Analysis", 1, 0);
  SetTextRow(2, "1: Make..", "", "", "Make a stochastic seires Xi.");
  SetButtonCell(0, 2, "1: Make..");
  // The starting text repeats the first entry of kVyrGenerators; keep the two alike.
  SetDropListCell(1, 2, kVyrGenerators, "0: fun=uniform, min=-1, max=1");
  SetCellEditable(1, 2, 1);
  SetTextRow(3, "2:  Do.. ", "", "", "Calculate the trace of Xi, Yn=sum(Xi-<X>)|i=1,n.");
  SetButtonCell(0, 3, "2:  Do.. ");
  SetTextRow(4, "3:  Do.. ", "", "", "Power stectrum density");
  SetButtonCell(0, 4, "3:  Do.. ");
  RedrawAll();
}

QZ_Frame* CVyrGrid::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<QZ_Frame*>(w)) return f;
  return nullptr;
}

// The base class handles the message first. Only the release of a button on sheet 0 starts a step,
// and the column is not looked at.
int CVyrGrid::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (GetSheetNumber() == 0 && row >= 0 && msg == platform::kGridButtonUp) RunStep(row);
  return 1;
}

int CVyrGrid::RunStep(long row) {
  QZ_Frame* frame = Frame();
  QZ_MultiVarObj* t = frame ? frame->GetDocTable() : nullptr;
  if (!t) return 1;
  if (row == 2) {
    // Cell (1, 2) holds the generator's line. The object is owned here and lives for this one
    // fill; no generator means the table stays as it was.
    std::unique_ptr<QZ_Rand> gen(QZ_Rand_SpatialCorrelated::CreateDistribution(QuickGetText(1, 2)));
    if (!gen) return 1;
    gen->FillTestTable(t, kVyrSamples, 1, 6);
    frame->ShowTable();
  } else if (row == 3 || row == 4) {
    // The trace needs column 1's series, the spectra also the trace beside it.
    const int need = row == 3 ? 2 : 3;
    // The column count is tested first, so that reading variable 1 is valid. Row 3 needs columns 0
    // and 1, row 4 also column 2: pressing the spectra button before there is a trace column does
    // nothing.
    if (t->GetColumnCount() < need || t->GetVariables()[1].count < 1) return 1;  // no series yet
    if (row == 3)
      t->AppendTraceColumn(1);
    else
      t->AppendPowerSpectra(1, 2);
    frame->ShowTable();
  }
  return 1;
}

// The explanations stand in column 3, to the right of the button and list columns; pressing on one
// repeats it in the status bar.
void CVyrGrid::OnLClicked(int col, long row, bool pressed) {
  if (col <= 2 || !pressed) return;
  platform::Application* app = platform::Application::Instance();
  if (app && app->GetMainFrame())
    app->GetMainFrame()->SetStatusTextLater(0, QuickGetText(col, row));
}

void CVyrGrid::ShowHelp(int col, long row) {
  const std::string text = QuickGetText(col < 0 ? 0 : col, row);
  // A cell without '=' leads to the general page: row 3, column 0 opens
  // "Qam_Coulomb/DFA.htm#DFA_003".
  const std::size_t eq = text.find('=');
  const std::string key = eq == std::string::npos ? std::string() : text.substr(eq + 1);
  const std::string page = key.empty() ? std::string("DFA") : key;
  if (QZ_Frame* f = Frame())
    f->OpenReference(
        platform::StrFormat("Qam_Coulomb/%s.htm#%s_%03d", page.c_str(), "DFA", int(row)), 0);
}

CVyrGridView::CVyrGridView(QWidget* parent) : QZ_GridHostView(new CVyrGrid(), parent) {
  setObjectName(QStringLiteral("Vyrs"));
}

// The cast holds because the constructor hands the host a CVyrGrid.
CVyrGrid* CVyrGridView::Grid() const { return static_cast<CVyrGrid*>(Sheet()); }

void CVyrGridView::OnInitialUpdate() { Grid()->Setup(); }

CVyrFrame::CVyrFrame(QWidget* parent) : QZ_Frame(parent) {}

// The sheet stands at the left; at the right the data pane is above the tabs for help pages and
// the graph. Each static_cast relies on the factory in the same call making that very type.
bool CVyrFrame::OnCreateClient(platform::CreateContext& ctx) {
  split_[0] = new QSplitter(Qt::Horizontal, this);
  for (int i = 0; i < 3; ++i) {
    tabs_[i] = new QTabWidget();
    tabs_[i]->setDocumentMode(true);
    tabs_[i]->setTabPosition(i == 1 ? QTabWidget::West : QTabWidget::South);
  }
  split_[0]->addWidget(tabs_[0]);
  split_[1] = new QSplitter(Qt::Vertical, split_[0]);
  split_[1]->addWidget(tabs_[1]);
  split_[1]->addWidget(tabs_[2]);
  grid_ = static_cast<CVyrGridView*>(CreateView(ctx, [] { return new CVyrGridView(); }));
  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  html_ = static_cast<platform::WebView*>(CreateView(ctx, [] { return new platform::WebView(); }));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  // Later code uses the panes together, so one missing view fails the whole window.
  if (!grid_ || !data_ || !html_ || !graph_) return false;
  tabs_[0]->addTab(grid_, QStringLiteral("Vyrs"));
  tabs_[1]->addTab(data_, QStringLiteral("Sheet"));
  tabs_[2]->addTab(html_, QStringLiteral(" Html "));
  tabs_[2]->addTab(graph_, QStringLiteral("X-Ys graph"));
  tabs_[1]->setCurrentIndex(0);
  tabs_[2]->setCurrentIndex(0);
  split_[0]->setSizes({300, 700});
  setWidget(split_[0]);
  SetActiveView(grid_);
  resize(1000, 700);
  return true;
}

QZ_Doc* CVyrFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

// The tab comes to the front only when activate is not 0; the pointer is returned either way.
CGraphView* CVyrFrame::GetGraphPane(int activate) {
  if (graph_ && activate) tabs_[2]->setCurrentWidget(graph_);
  return graph_;
}

QZ_MultiVarObj* CVyrFrame::GetDocTable() {
  QZ_Doc* d = GetDoc();
  return d ? d->GetTable() : nullptr;
}

void CVyrFrame::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  if (!t) return;
  // Brings the graph tab to the front, so each finished step covers the help page.
  CGraphView* graph = GetGraphPane(1);
  if (data_) data_->SetTable(t, graph);
  if (graph) graph->SetTable(t);
}

platform::WebView* CVyrFrame::GetHtmlPane(int activate) {
  if (html_ && activate) tabs_[2]->setCurrentWidget(html_);
  return html_;
}
