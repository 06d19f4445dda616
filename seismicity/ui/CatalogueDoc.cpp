/*
 * Opens an earthquake catalogue as a document and shows its computations in the tabs of one frame.
 * The document owns the event layer, and each command looks it up again through the frame's active
 * document, so a command without a catalogue does nothing. Short runs compute and fill a tab at
 * once; the tidal and ETAS runs go through BackgroundJob, with a finish callback that stores and
 * shows the result. At the end, UseCatalogue fills the template row with factories and menu, and
 * installs the hooks through which other code opens or refreshes statistics dialogs.
 */
#include "seismicity/ui/CatalogueDoc.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/DataVar.h"
#include "core/MultiVar.h"

#include "platform/ui/Command.h"
#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "app/StatSeries.h"
#include "app/Templates.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapTriMesh.h"
#include "maplayers/Mesh.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/EtasSpace.h"
#include "platform/ui/View.h"
#include "seismicity/ui/StatDialog.h"

CCatalogueDoc::CCatalogueDoc() = default;
CCatalogueDoc::~CCatalogueDoc() = default;

// The layer is read into a local first and handed to layer_ only after the base class has accepted
// the path. A failure at either step therefore leaves the layer held before in place. The message
// falls back to a general text when the reader gives no reason.
bool CCatalogueDoc::OnOpenDocument(const std::string& path) {
  std::string error;
  auto layer = QZ_CreateQuakeLayer(path, nullptr, &error);
  if (!layer) {
    platform::MessageBox::Show(error.empty() ? "No event could be read from " + path : error);
    return false;
  }
  if (!QZ_Doc::OnOpenDocument(path)) return false;
  layer_ = std::move(layer);
  return true;
}

// Null until a catalogue has been opened; the layer stays owned by the document.
QZ_Gmap* CCatalogueDoc::GetTargetPointSet() { return layer_.get(); }

namespace {

// The texts of the "Go.." items, in order.
std::vector<std::string> GoItemTexts() {
  std::vector<std::string> out;
  std::istringstream in(QZ_GmapPs_EQ::kGoItems);
  std::string line;
  // Empty lines are dropped, so an item's index counts only lines with text. That index is the
  // offset from ID_EQ_GO in the menu and the item number in RunGo, so the order of kGoItems must
  // agree with both.
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

// Six significant digits, with an exponent where that is shorter: 0.25 stays 0.25 and 1234567
// becomes 1.23457e+06.
QString Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return QString::fromLatin1(buf);
}

}  // namespace

CCatalogueFrame::CCatalogueFrame(QWidget* parent)
    : QZ_Frame(parent), table_(std::make_unique<QZ_MultiVarObj>()) {
  OnCommand(ID_EQ_STATISTICS, [this] { OpenEqStatistics(0); });
  // k is captured by value, because the handler runs long after the loop has ended. Command
  // ID_EQ_GO + 3 thus runs item 3.
  for (int k = 0; k < kEqGoItems; ++k) OnCommand(ID_EQ_GO + k, [this, k] { RunGo(k); });
  OnCommand(ID_EQ_DENSITY, [this] { RunDensityMap(); });
  OnCommand(ID_EQ_TIDAL, [this] { RunTidalPhases(); });
}
CCatalogueFrame::~CCatalogueFrame() = default;

// Only the first view is required: without it creation fails, while a missing data or graph pane
// is tolerated and checked for wherever it is used. The first view also becomes the active one,
// through which the frame finds its document.
bool CCatalogueFrame::OnCreateClient(platform::CreateContext& ctx) {
  platform::View* v = CreateView(ctx);
  if (!v) return false;
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  tabs_->addTab(v->Widget(), QStringLiteral("Catalogue"));
  setWidget(tabs_);
  SetActiveView(v);
  // The panes of the statistics results: added to the tabs on first use.
  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  // Both panes already have widgets but no tab yet, so they stay hidden until GetDataPane or
  // GetGraphPane adds them.
  for (platform::View* p :
       {static_cast<platform::View*>(data_), static_cast<platform::View*>(graph_)})
    if (p) p->Widget()->hide();
  return true;
}

// With activate 0 this only returns the pane and leaves the tabs alone. Otherwise the pane is
// added at its first use and brought to the front; the indexOf test keeps later calls from adding
// it twice.
CGridViewData* CCatalogueFrame::GetDataPane(int activate) {
  if (data_ && activate && tabs_) {
    if (tabs_->indexOf(data_->Widget()) < 0) tabs_->addTab(data_->Widget(), QStringLiteral("Data"));
    tabs_->setCurrentWidget(data_->Widget());
  }
  return data_;
}

CGraphView* CCatalogueFrame::GetGraphPane(int activate) {
  if (graph_ && activate && tabs_) {
    if (tabs_->indexOf(graph_->Widget()) < 0)
      tabs_->addTab(graph_->Widget(), QStringLiteral("X-Ys graph"));
    tabs_->setCurrentWidget(graph_->Widget());
  }
  return graph_;
}

// Shows the frame's own table_ in both panes. The graph is activated last and so ends up in front.
// Both panes are given a plain pointer to table_, which the frame owns.
void CCatalogueFrame::ShowTable() {
  if (!table_ || !data_ || !graph_) return;
  GetDataPane(1);
  GetGraphPane(1);
  data_->SetTable(table_.get(), graph_);
  graph_->SetTable(table_.get());
}

// Null when there is no active document or when it is not a QZ_Doc, so callers test the result.
QZ_Doc* CCatalogueFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

void CCatalogueFrame::OpenEqStatistics(int code) {
  // The simulated-events layer (96) lives on a map, not here.
  if (code == 96) return;
  auto* doc = dynamic_cast<CCatalogueDoc*>(GetDoc());
  if (!doc || !doc->Layer()) return;
  // The dialog's results go into this frame's table and panes.
  CDlgTPS* d = QZ_OpenStatistics(*doc->Layer(), nullptr, nullptr);
  if (!d) return;
  d->AttachFrame(this);
  // The sheet reaches the catalogue layer (stored trigger probabilities go
  // into its events) while the document is open.
  QPointer<CCatalogueFrame> self(this);
  // The source looks the document up at each call instead of keeping a layer pointer, and the
  // guarded self turns null when the frame is deleted. It then reports false with a null target.
  // There is no cause layer and no projection here, hence the two nulls.
  d->Sheet()->SetLayerSource([self](QZ_GmapPs_*& t, QZ_GmapPs_*& c, QZ_GeoProj*& p) {
    auto* cd = self ? dynamic_cast<CCatalogueDoc*>(self->GetDoc()) : nullptr;
    t = cd ? cd->Layer() : nullptr;
    c = nullptr;
    p = nullptr;
    return t != nullptr;
  });
}

// Tabs are found by their visible text, so the names passed in act as keys. A tab of that name
// holding another kind of widget gives null.
QTableWidget* CCatalogueFrame::TabTable(const QString& name) const {
  if (!tabs_) return nullptr;
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->tabText(i) == name) return qobject_cast<QTableWidget*>(tabs_->widget(i));
  return nullptr;
}

// One tab per name is reused by later runs. clear() removes cells and headers but keeps the row
// and column counts, so each caller sets both counts before filling.
QTableWidget* CCatalogueFrame::ShowTab(const QString& name) {
  QTableWidget* t = TabTable(name);
  if (!t) {
    t = new QTableWidget(tabs_);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabs_->addTab(t, name);
  }
  t->clear();
  tabs_->setCurrentWidget(t);
  return t;
}

// The values are copied into the cells as text, so the table may be a local of the caller. Data is
// held by column: GetColumns()[c][r] is row r of variable c. The table's first header line becomes
// the tooltip.
void CCatalogueFrame::ShowTable(const QString& name, QZ_MultiVarObj& table) {
  QTableWidget* t = ShowTab(name);
  const int rows = table.dataRowCount, cols = table.columnCount;
  t->setColumnCount(cols);
  t->setRowCount(rows);
  QStringList names;
  for (int c = 0; c < cols; ++c) {
    const QZ_Var1D& v = table.GetVariables()[c];
    names << QString::fromStdString(v.GetName());
    for (int r = 0; r < rows; ++r)
      t->setItem(r, c, new QTableWidgetItem(Number(table.GetColumns()[c][r])));
  }
  t->setHorizontalHeaderLabels(names);
  t->setToolTip(QString::fromStdString(table.header[0]));
}

// Returns 1 when the job has started, not when the phases are ready, and 0 when nothing was
// started. The checks run before any work: another job running, no events, or a No to replacing
// existing phases.
int CCatalogueFrame::RunTidalPhases() {
  if (platform::BackgroundJob::Refuse()) return 0;
  auto* doc = dynamic_cast<CCatalogueDoc*>(GetDoc());
  if (!doc || !doc->Layer() || doc->Layer()->quakes.empty()) return 0;
  QZ_GmapPs_EQ& layer = *doc->Layer();
  if (layer.tidalFlag &&
      platform::MessageBox::Show("Are you sure to replace the old tidal phase data?",
                                 platform::MB_YESNO) == platform::IDNO)
    return 0;
  // One tide prediction (and one ocean-tide prediction) per event: on the
  // worker thread over copies of the events; the table and the events'
  // phases when it has ended whole.
  auto run = std::make_shared<QZ_GmapPs_EQ::TideRun>();
  std::string why;
  // A refused preparation ends here with its reason, before any job exists.
  if (!layer.PrepareTideRun(*run, &why)) {
    platform::MessageBox::Show(why, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  QPointer<CCatalogueFrame> self(this);
  const bool on = platform::BackgroundJob::Start(
      "Tidal phases of " + layer.GetTitle(),
      [run](platform::JobControl& c) { QZ_GmapPs_EQ::ComputeTideRun(*run, &c); },
      [self, run](const platform::JobOutcome& o) {
        // The frame may have been closed during the run, so it is tested before anything else, and
        // the document is looked up afresh.
        if (!self) return;
        auto* doc = dynamic_cast<CCatalogueDoc*>(self->GetDoc());
        if (!doc || !doc->Layer()) return;
        if (!o.error.empty()) {
          platform::MessageBox::Show(
              "The tidal phases failed: " + o.error + "; the events are unchanged.",
              platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return;
        }
        if (o.stopped) {
          self->ShowStatusText("Stopped by the user: the events keep their tidal phases.", 0);
          return;
        }
        // Reached only by a run that neither failed nor was stopped. TakeTideRun stands first in
        // the condition, so it is called whether or not the table ends up with columns to show.
        QZ_MultiVarObj table;
        if (doc->Layer()->TakeTideRun(*run, &table) && table.columnCount > 0)
          self->ShowTable(QStringLiteral("Result"), table);
      },
      this);
  return on ? 1 : 0;
}

// Returns what RunOption gives, or 0 when the item is out of range, there is no layer or a job is
// running. Item 1 also returns 0, since its results arrive later through StartEtasRun's callback.
int CCatalogueFrame::RunGo(int item) {
  auto* doc = dynamic_cast<CCatalogueDoc*>(GetDoc());
  if (!doc || !doc->Layer() || item < 0 || item >= kEqGoItems) return 0;
  // The catalogue's commands wait for the running computation.
  if (platform::BackgroundJob::Refuse()) return 0;
  if (item == 1) return StartEtasRun();
  QZ_GmapPs_EQ& layer = *doc->Layer();
  // Option row 16 carries the choice: its value must hold the item before RunOption is called for
  // that row.
  layer.header.rows[16].value = item;
  QZ_MultiVarObj table;
  const int result = layer.RunOption(nullptr, 16, &table);
  const std::vector<std::string> texts = GoItemTexts();
  const bool hasTable = std::size_t(item) < texts.size() &&
                        texts[std::size_t(item)].find("[type=1]") != std::string::npos;
  // A Result tab appears only for items whose text contains "[type=1]", and only if the run
  // returned non-zero and filled at least one column. Other items leave the tabs as they are.
  if (hasTable && result != 0 && table.columnCount > 0) ShowTable(QStringLiteral("Result"), table);
  return result;
}

int CCatalogueFrame::StartEtasRun() {
  const std::string control =
      platform::FileDialog::AskOpen("Select parameter file.", "Text file(*.txt)|*.txt||");
  // A cancelled dialog runs nothing; the tab keeps the last run.
  if (control.empty()) return 0;
  // The engine reads the control file and its catalogue from the disk: the
  // run touches nothing of the document, and its results come back here.
  auto engine = std::make_shared<QZ_ETASx>();
  // Holds Run's return value. It is shared because the worker writes it and the finish callback
  // reads it after this function has returned.
  auto started = std::make_shared<int>(0);
  QPointer<CCatalogueFrame> self(this);
  const bool on = platform::BackgroundJob::Start(
      "ETASx Run",
      [engine, started, control](platform::JobControl& c) {
        // The engine gets the job's control for the length of the run only; the pointer is cleared
        // afterwards because the engine outlives the call and is read again in the finish
        // callback.
        engine->control = &c;
        *started = engine->Run(control);
        engine->control = nullptr;
      },
      [self, engine, started, control](const platform::JobOutcome& outcome) {
        QZ_GmapPs_EQ::EtasRun run = QZ_GmapPs_EQ::SummariseEtasRun(*engine, *started, control);
        if (!outcome.error.empty()) run.end = "Failed: " + outcome.error;
        if (!self) return;
        if (auto* doc = dynamic_cast<CCatalogueDoc*>(self->GetDoc()))
          if (doc->Layer()) {
            // Stored before the display call, since ShowEtasRun reads the run from the layer and
            // not from an argument.
            doc->Layer()->lastEtasRun = run;
            self->ShowEtasRun();
          }
      },
      this);
  if (on) ShowStatusText("ETASx Run: started (Stop ends the run)", 0);
  return 0;
}

void CCatalogueFrame::ShowEtasRun() {
  auto* doc = dynamic_cast<CCatalogueDoc*>(GetDoc());
  if (!doc || !doc->Layer()) return;
  const QZ_GmapPs_EQ::EtasRun& run = doc->Layer()->lastEtasRun;
  // An empty control path means no run has been stored yet, so no ETAS tab is made.
  if (run.control.empty()) return;
  static const char* const kNames[8] = {"mu", "A", "c", "alfa", "p", "d", "q", "gamma"};
  QTableWidget* t = ShowTab(QStringLiteral("ETAS"));
  t->setColumnCount(2);
  // Eight parameters in rows 0 to 7, then AIC, Events, End and Control file in rows 8 to 11. The
  // order of kNames must match that of run.theta.
  t->setRowCount(12);
  t->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
  for (int k = 0; k < 8; ++k) {
    t->setItem(k, 0, new QTableWidgetItem(QString::fromLatin1(kNames[k])));
    t->setItem(k, 1, new QTableWidgetItem(Number(run.theta[k])));
  }
  t->setItem(8, 0, new QTableWidgetItem(QStringLiteral("AIC")));
  // A stopped run has no fit of its own to give an AIC (the parameters are
  // those of the last finished iteration).
  const bool stopped = run.end.rfind(EtasRunEndText(EtasRunEnd::Stopped), 0) == 0;
  // The stop test compares only the beginning of run.end, so a text that continues after the stop
  // phrase still shows a dash.
  t->setItem(8, 1, new QTableWidgetItem(stopped ? QStringLiteral("-") : Number(run.aic)));
  t->setItem(9, 0, new QTableWidgetItem(QStringLiteral("Events")));
  t->setItem(9, 1, new QTableWidgetItem(QString::number(run.events)));
  t->setItem(10, 0, new QTableWidgetItem(QStringLiteral("End")));
  t->setItem(10, 1, new QTableWidgetItem(QString::fromStdString(run.end)));
  t->setItem(11, 0, new QTableWidgetItem(QStringLiteral("Control file")));
  t->setItem(11, 1, new QTableWidgetItem(QString::fromStdString(run.control)));
  t->horizontalHeader()->setStretchLastSection(true);
  ShowStatusText("ETASx Run: " + run.end + " (the log is Log.txt beside the control file)", 0);
}

// Returns the number of mesh nodes, or 0 when nothing was drawn.
int CCatalogueFrame::RunDensityMap() {
  if (platform::BackgroundJob::Refuse()) return 0;
  auto* doc = dynamic_cast<CCatalogueDoc*>(GetDoc());
  if (!doc || !doc->Layer() || doc->Layer()->quakes.empty()) return 0;
  QZ_GmapPs_EQ& layer = *doc->Layer();
  // The starting bounds lie far outside any degree value, so the first event replaces all four.
  double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
  for (const QZ_EqEvent& e : layer.quakes) {
    west = std::min(west, double(e.longitude)), east = std::max(east, double(e.longitude));
    south = std::min(south, double(e.latitude)), north = std::max(north, double(e.latitude));
  }
  // The margin is 5 % of the larger extent but at least 0.05 degrees. Events over 4 degrees of
  // longitude and 2 of latitude get max(0.05, 0.2, 0.1) = 0.2 on every side; a single event gets
  // 0.05, so the region never has zero width.
  const double pad = std::max({0.05, 0.05 * (east - west), 0.05 * (north - south)});
  west -= pad, east += pad, south -= pad, north += pad;
  QZ_GeoProj proj(0.5 * (west + east), 0.5 * (south + north));
  proj.SetRegion(west, east, south, north, -1e6, 1e6);
  // The events are projected with the same projection that later serves DensityMap, the corner
  // points and Draw, so all of them share one map frame.
  layer.Project(&proj);
  const QZ_OptionRow& r10 = layer.header.rows[10];
  // A value outside 2 to 1000 falls back to 20 across, so 1 and 5000 both give 20. The range tests
  // come before the conversions to int, which are undefined for values an int cannot hold; a NaN
  // fails the tests and takes the default too.
  const int nx = r10.value >= 2 && r10.value <= 1000 ? int(r10.value) : 20;
  const int mode = r10.value2 > -1e6 && r10.value2 < 1e6 ? int(r10.value2) : 0;
  density_ = layer.DensityMap(&proj, nullptr, nx, mode);
  // Without a map the function leaves before touching the label, so a picture shown earlier stays.
  if (!density_) return 0;
  platform::Log(platform::LogLevel::Debug, "density map: %d nodes, %d across, mode %d",
                int(density_->GetPointList().size()), nx, mode);
  // The map fitted into a picture of 600 pixels across.
  double c0[2], c1[2], mid[2];
  proj.ToMapXYOffset(west, north, c0);
  proj.ToMapXYOffset(east, south, c1);
  proj.ToMapXYOffset(0.5 * (west + east), 0.5 * (south + north), mid);
  // Absolute values, because an axis may run either way on the map; the small floor keeps the
  // division below from meeting zero.
  const double w = std::max(1e-9, std::abs(c1[0] - c0[0])),
               h = std::max(1e-9, std::abs(c1[1] - c0[1]));
  // The longer side takes 560 of the 600 pixels, leaving 20 at each end. A region 400 by 200 map
  // units gets scale 1.4 and covers 560 by 280 pixels.
  const float scale = float(560.0 / std::max(w, h));
  QImage image(600, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    density_->GetOptionRow(10)->value = 0;  // cells without mesh lines
    // The offsets put the region's middle at pixel (300, 300): with scale 1.4 and mid[0] = 50 the
    // offset is 230, and 230 + 1.4 x 50 = 300.
    density_->Draw(dc, int(300 - scale * mid[0]), int(300 - scale * mid[1]), &proj, scale);
    // Drawing has to be finished before the image is turned into a pixmap; the block also ends the
    // DC's life before that.
    dc.Close();
  }
  if (!densityPane_) {
    densityPane_ = new QLabel(tabs_);
    densityPane_->setAlignment(Qt::AlignCenter);
    tabs_->addTab(densityPane_, QStringLiteral("Density"));
  }
  densityPane_->setPixmap(QPixmap::fromImage(image));
  densityPane_->setToolTip(
      QString::fromStdString(density_->GetTitle() + ": " + density_->GetVariableLabel(0)));
  tabs_->setCurrentWidget(densityPane_);
  return int(density_->GetPointList().size());
}

namespace {
platform::Document* NewCatalogueDoc() { return new CCatalogueDoc(); }
platform::MdiChildFrame* NewCatalogueFrame() { return new CCatalogueFrame(); }

// The hook behind the layer's own statistics command: 1 when a dialog was opened, else 0.
int OpenFromLayer(QZ_GmapPs_EQ& layer, QZ_GeoProj* proj) {
  return QZ_OpenStatistics(layer, proj, nullptr) ? 1 : 0;
}

// Without a frame there is no dialog to reuse, no series to pass on and nothing to attach, so the
// layer, projection and polygon alone define the dialog.
void OpenFromPointLayer(QZ_Gmap& layer, QZ_GeoProj* proj,
                        const std::vector<QZ_Vector2D>* lonLatPolygon, QZ_Frame* frame) {
  // A frame keeps its one dialog: the one it opened takes the new series.
  CDlgTPS* reuse = nullptr;
  if (frame)
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<CDlgTPS*>(w))
        if (d->Sheet() && d->Sheet()->OwnerFrame() == frame) reuse = d;
  // The series the frame's document holds for this layer (its model built
  // them just now), with the cause series.
  std::shared_ptr<QZ_PSdata> target, cause;
  if (QZ_Doc* doc = frame ? frame->GetDoc() : nullptr)
    if (QZ_Mesh* model = doc->GetModel())
      if (model->GetPSdata1()) {
        // Shared ownership lets the dialog keep the series independently of the model. The cause
        // is taken only together with a target and may itself be null.
        target = model->SharedPSdata1();
        cause = model->SharedPSdata2();
      }
  if (CDlgTPS* d = QZ_OpenMapStatistics(&layer, proj, lonLatPolygon, nullptr, reuse,
                                        std::move(target), std::move(cause)))
    if (frame) d->AttachFrame(frame);
}

// A frame's own dialog on its series (the Coulomb frame's "Statistics").
QDialog* OpenOnSeries(std::shared_ptr<QZ_PSdata> target, std::shared_ptr<QZ_PSdata> cause,
                      QZ_Frame* frame, QZ_StatisticsLayerSource layers) {
  // The frame is attached before the layer source is set, as in OpenEqStatistics. The new dialog
  // has no parent and is handed to the caller as a plain pointer.
  auto* d = new CDlgTPS(std::move(target), std::move(cause));
  d->AttachFrame(frame);
  d->Sheet()->SetLayerSource(std::move(layers));
  return d;
}

// The dialogs a frame asked for are attached to it again (a layer option
// changed what they show).
int CatalogueDocRefreshStatistics(QZ_Frame* frame) {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<CDlgTPS*>(w))
      if (d->Sheet() && d->Sheet()->OwnerFrame() == frame) {
        d->AttachFrame(frame);
        d->Redraw();
        ++n;
      }
  return n;
}

// The command ids used in this menu are the ones the CCatalogueFrame constructor binds, so an id
// added here needs a handler there.
void UseCatalogue(QZ_TemplateRow& row) {
  row.newDoc = &NewCatalogueDoc;
  row.newFrame = &NewCatalogueFrame;
  // The frame's own menu (the main menu is built from the template table,
  // which is being made here).
  using platform::MenuItem;
  row.menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N"),
                       MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
      MenuItem::Popup("&Statistics",
                      {MenuItem::Command(ID_EQ_STATISTICS, "&Earthquake statistics...", {},
                                         "Statistics of the catalogue's events")}),
  };
  std::vector<MenuItem> go;
  const std::vector<std::string> texts = GoItemTexts();
  // Stops at whichever is smaller, the number of bound commands or the number of texts, so no
  // entry lacks a handler or a label.
  for (int k = 0; k < kEqGoItems && std::size_t(k) < texts.size(); ++k)
    go.push_back(MenuItem::Command(ID_EQ_GO + k, texts[std::size_t(k)], {},
                                   "Space-Time ETAS model and catalogue utilities"));
  row.menu.push_back(MenuItem::Popup("&Go..", go));
  row.menu.push_back(MenuItem::Popup(
      "&Utilities", {MenuItem::Command(ID_EQ_DENSITY, "5: DelaunayTriangulation", {},
                                       "Seismicity density map on a triangle mesh")}));
  row.menu.push_back(MenuItem::Popup(
      "&Tidal and CFS",
      {MenuItem::Command(ID_EQ_TIDAL, "0: +Tidal phase(Solid vs Gotic2) [type=1]", {},
                         "Calculate tidal phase and dCFS from selected sources.")}));
  // These four hooks are plain function pointers, which lets layers and frames elsewhere reach the
  // dialogs without depending on this code.
  QZ_GmapPs_EQ::SetStatisticsCommand(&OpenFromLayer);
  QZ_SetStatisticsDialogOpener(&OpenFromPointLayer);
  QZ_SetStatisticsDialogRefresher(&CatalogueDocRefreshStatistics);
  QZ_SetSeriesStatisticsOpener(&OpenOnSeries);
}

// Nothing calls UseCatalogue by name; this object passes it to the template table under the
// Catalogue id while static objects are being initialised.
const QZ_TemplateRegistration kCatalogueRow(QZ_TemplateId::Catalogue, &UseCatalogue);
}  // namespace
