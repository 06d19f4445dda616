/*
 * Keeps the table of document templates and implements the frame its rows use by default.
 * Registrations made before the table exists wait in a queue; the first call of QZ_TemplateTable
 * builds the rows, applies the queue and empties it, and later registrations change their row
 * directly. QZ_MakeTemplate turns a row into a template. The input frame shows a document as text
 * or a web page and, for one template id, adds a data pane and a graph pane that share a table
 * owned by the frame.
 */
#include "app/Templates.h"

#include <cctype>
#include <cstring>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "core/MultiVar.h"
#include "platform/Log.h"

#include <QTabWidget>

#include "platform/ui/View.h"

namespace {

platform::View* NewEditView() { return new platform::EditView(); }
platform::View* NewWebView() { return new platform::WebView(); }
platform::Document* NewBaseDoc() { return new QZ_Doc(); }
platform::MdiChildFrame* NewInputFrame() { return new QZ_InputFrame(); }

// Gives a row working defaults, so a template can be made even if nothing registers for it: the
// base document, the input frame, and a text editor, or a web view when held.
QZ_TemplateRow Placeholder(int id, const char* docString, bool held = false) {
  QZ_TemplateRow r;
  r.id = id;
  r.held = held;
  r.docString = docString;
  r.newDoc = &NewBaseDoc;
  r.newFrame = &NewInputFrame;
  r.newView = held ? &NewWebView : &NewEditView;
  return r;
}

// The Coulomb id stands in two rows that differ only in the held flag and the view, so a lookup
// needs both id and flag. The document strings are newline-separated fields; the leading newline
// leaves the first one empty, and several extensions in one field are parted by semicolons.
std::vector<QZ_TemplateRow> MakeTable() {
  return {
      Placeholder(QZ_TemplateId::Coulomb,
                  "\nCoulomb stress\nCoulomb stress\nCoulomb Files "
                  "(*.xml)\n.xml\nCoulomb.Document\nCoulomb Document"),
      Placeholder(QZ_TemplateId::Fenrik,
                  "\nFenrik\nFenrik\nFQ Input file(*.fq)\n.fq\nFenrik.Document\nFenrik Document"),
      Placeholder(
          QZ_TemplateId::Formation,
          "\nFormation\nFormation\nFQF Input file(*.txt;*.sav;*.xyz;*.fqf;*.ps0;*.loc;*.mac)\n"
          ".txt;.sav;.xyz;.fqf;.ps0;.loc;.mac\nFenrikFor.Document\nFenrikFor Document"),
      Placeholder(QZ_TemplateId::FenrikVyr,
                  "\nFenrikVyr\nFenrikVyr\nFQT Input "
                  "file(*.fqt)\n.fqt\nFenrikVyr.Document\nFenrikVyr Document"),
      Placeholder(QZ_TemplateId::RuzOza,
                  "\nRuzOza\nRuzOza\nRuzOza Files (*.inv)\n.inv\nRuzOza.Document\nRuzOza.Document"),
      Placeholder(
          QZ_TemplateId::Tomo2D,
          "\nTomo2D\nTomo2D\nTomo2D model file (*.msd)\n.msd\nTomo2D.Document\nTomo2D.Document"),
      Placeholder(QZ_TemplateId::Dpct,
                  "\nDPCT\nDPCT\nDPCT 3D matrix file "
                  "(*.lm3;*.fld)\n.lm3;.fld\nDPCT.Document\nDPCT.Document"),
      Placeholder(
          QZ_TemplateId::Faulting2D,
          "\nFaulting simulation (2D)\nFaulting simulation (2D)\nFaulting2D files (*.f2d)\n.f2d\n"
          "Faulting2D.Document\nFaulting2D Document"),
      Placeholder(
          QZ_TemplateId::Faulting3D,
          "\nFaulting simulation (3D)\nFaulting simulation (3D)\nFaulting3D files (*.f3d)\n.f3d\n"
          "Faulting3D.Document\nFaulting3D Document"),
      Placeholder(QZ_TemplateId::SpringBlock,
                  "\nSB model\nSB model\nSB model files (*.sb1)\n.sb1\nSBmodel.Document\nSB mpdel "
                  "Document"),
      Placeholder(QZ_TemplateId::Catalogue,
                  "\nCatalogue\nCatalogue\nEarthquake catalogue (*.eqt)\n.eqt\nCatalogue."
                  "Document\nCatalogue Document"),
      // Held: made at start-up, never registered, deleted at exit.
      Placeholder(QZ_TemplateId::Coulomb,
                  "\nCoulomb stress\nCoulomb stress\nCoulomb Files "
                  "(*.xml)\n.xml\nCoulomb.Document\nCoulomb Document",
                  true),
  };
}

struct PendingRow {
  int id;
  bool held;
  QZ_TemplateRegistration::Fill fill;
};

// Registrations run during static initialisation, in any order with the
// table: they wait here until the table is made.
std::vector<PendingRow>& Pending() {
  // A function-local static is built on the first call, so a registration from another file's
  // static initialiser finds it ready.
  static std::vector<PendingRow> pending;
  return pending;
}

// Constant initialisation sets this before any constructor of a static object runs, so even the
// earliest registration reads a valid false.
bool g_tableMade = false;

// Fills the first row that matches both id and held flag; without a match the table stays as it
// is. Several registrations for one row run one after another on the same row, so the later one
// sees what the earlier one set.
void ApplyRow(std::vector<QZ_TemplateRow>& table, const PendingRow& p) {
  for (auto& r : table)
    if (r.id == p.id && r.held == p.held) {
      p.fill(r);
      return;
    }
}

}  // namespace

std::vector<QZ_TemplateRow>& QZ_TemplateTable() {
  // Runs once, on the first call. A fill must not ask for the table itself at this point, since
  // the static is still being initialised and entering it again is undefined.
  static std::vector<QZ_TemplateRow> table = [] {
    std::vector<QZ_TemplateRow> t = MakeTable();
    for (const PendingRow& p : Pending()) ApplyRow(t, p);
    Pending().clear();
    g_tableMade = true;
    return t;
  }();
  return table;
}

QZ_TemplateRegistration::QZ_TemplateRegistration(int id, Fill fill, bool held) {
  if (!fill) return;
  if (g_tableMade) {
    ApplyRow(QZ_TemplateTable(), {id, held, fill});
  } else {
    Pending().push_back({id, held, fill});
  }
}

// The pointer leads into the static table itself, so changes made through it are seen by later
// calls. Null when no row has this id and flag.
QZ_TemplateRow* QZ_FindTemplateRow(int id, bool held) {
  for (auto& r : QZ_TemplateTable())
    if (r.id == id && r.held == held) return &r;
  return nullptr;
}

// Only the document and frame factories are required; the view factory is passed on as it stands.
// The row is read at the time of the call, so registrations should have run by then. The caller
// owns the result.
std::unique_ptr<QZ_MultiDocTemplate> QZ_MakeTemplate(const QZ_TemplateRow& row) {
  if (!row.newDoc || !row.newFrame) return nullptr;
  auto t = std::make_unique<QZ_MultiDocTemplate>(row.id, row.docString, row.newDoc, row.newFrame,
                                                 row.newView);
  t->SetMenu(row.menu);
  return t;
}

namespace {
constexpr int kFormationTemplate = 134;

// The data pane of the input frame: once the document has its path, the
// frame reads the table.
class InputDataView : public CGridViewData {
public:
  explicit InputDataView(QZ_InputFrame* frame) : frame_(frame) {}
  // This call may end with the pane itself being dropped, when the document turns out not to be a
  // table.
  void OnInitialUpdate() override { frame_->LoadTableOfDocument(); }

private:
  QZ_InputFrame* frame_;
};

// Compares the end of the path without regard to case: DATA.CSV matches, data.csv.txt does not.
bool TemplatesIsTableFile(const std::string& path) {
  std::string lower;
  // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
  // bytes, hence the cast.
  for (char c : path) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* ext : {".ps0", ".his", ".csv"}) {
    size_t n = std::strlen(ext);
    // The length test comes first because the unsigned subtraction would wrap for a path shorter
    // than the extension.
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}
}  // namespace

QZ_InputFrame::QZ_InputFrame(QWidget* parent) : QZ_Frame(parent) {}
QZ_InputFrame::~QZ_InputFrame() = default;

// Failing to create the main view fails the whole call, whereas a data or graph pane that cannot
// be made is just left out. Both panes are made here, before the initial update, because
// LoadTableOfDocument needs the two together.
bool QZ_InputFrame::OnCreateClient(platform::CreateContext& ctx) {
  platform::View* v = CreateView(ctx);
  if (!v) return false;
  auto* tabs = new QTabWidget(this);
  tabs->setDocumentMode(true);
  tabs->addTab(v->Widget(), dynamic_cast<platform::WebView*>(v) ? QStringLiteral("Hints")
                                                                : QStringLiteral("Input file"));
  setWidget(tabs);
  SetActiveView(v);
  if (ctx.docTemplate && ctx.docTemplate->ResourceId() == kFormationTemplate) {
    data_ =
        static_cast<CGridViewData*>(CreateView(ctx, [this] { return new InputDataView(this); }));
    graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
    if (data_) tabs->addTab(data_->Widget(), QStringLiteral("Data"));
    if (graph_) tabs->addTab(graph_->Widget(), QStringLiteral("X-Ys graph"));
  }
  return true;
}

// Without a document the path is empty, which is no table name, so the extra panes go. A file with
// a table extension must also yield a positive read result and at least one column; otherwise a
// warning is logged and the panes are removed as well.
void QZ_InputFrame::LoadTableOfDocument() {
  auto* tabs = qobject_cast<QTabWidget*>(widget());
  platform::Document* doc = GetActiveDocument();
  const std::string path = doc ? doc->GetPathName() : std::string();
  if (data_ && graph_ && TemplatesIsTableFile(path)) {
    auto table = std::make_unique<QZ_MultiVarObj>();
    if (table->ReadFile(path) > 0 && table->GetColumnCount() > 0) {
      // The frame takes ownership before ShowTable, which hands the panes plain pointers to this
      // object.
      table_ = std::move(table);
      ShowTable();
      return;
    }
    platform::Log(platform::LogLevel::Warning, "%s is not a readable table: %s", path.c_str(),
                  table->LastReadError().c_str());
  }
  // Not a table: the raw text pane stays alone. The panes leave the document
  // now and are deleted from the event loop (the initial update is still
  // walking the document's views).
  for (platform::View* v :
       {static_cast<platform::View*>(data_), static_cast<platform::View*>(graph_)}) {
    if (!v) continue;
    if (tabs) tabs->removeTab(tabs->indexOf(v->Widget()));
    v->DetachDocument();
    v->Widget()->deleteLater();
  }
  // Cleared at once although the widgets live until the event loop runs, so ShowTable and the pane
  // getters no longer reach them.
  data_ = nullptr;
  graph_ = nullptr;
}

void QZ_InputFrame::ShowTable() {
  if (!table_ || !data_ || !graph_) return;
  // Called only to bring the data tab to the front; the result is not needed.
  GetDataPane(1);
  data_->SetTable(table_.get(), graph_);
  graph_->SetTable(table_.get());
}

// The pane is returned whatever the flag says; a non-zero flag also selects its tab. Null for
// other templates and once the panes have been dropped.
CGridViewData* QZ_InputFrame::GetDataPane(int activate) {
  auto* tabs = qobject_cast<QTabWidget*>(widget());
  if (data_ && activate && tabs) tabs->setCurrentWidget(data_->Widget());
  return data_;
}

CGraphView* QZ_InputFrame::GetGraphPane(int activate) {
  auto* tabs = qobject_cast<QTabWidget*>(widget());
  if (graph_ && activate && tabs) tabs->setCurrentWidget(graph_->Widget());
  return graph_;
}

QZ_Doc* QZ_InputFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

// Looks through the tabs by type instead of keeping a pointer, so it stays right after tabs are
// removed. Null when the main view is the text editor.
platform::WebView* QZ_InputFrame::GetHtmlPane(int activate) {
  auto* tabs = qobject_cast<QTabWidget*>(widget());
  if (!tabs) return nullptr;
  for (int i = 0; i < tabs->count(); ++i)
    if (auto* w = dynamic_cast<platform::WebView*>(tabs->widget(i))) {
      if (activate) tabs->setCurrentIndex(i);
      return w;
    }
  return nullptr;
}
