/*
 * Turns earthquake events into a QZ_PSdata series and opens the dialog that analyses it, with a
 * tabbed sheet of grid pages beside the plots and result tables. Grid events arrive at the
 * OnGrid... methods, which pass them to the handler of their page; results go into cells or tables
 * and Redraw refreshes the plots. The dialog shares ownership of the series, while the sheet and
 * the views keep plain pointers to it, so a change of series has to renew all of them. When the
 * sheet has an owner frame with a document table, that table takes the results; otherwise the
 * dialog's own does.
 */
#include "seismicity/ui/StatDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DataVar.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "app/StatSeries.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/GmapPsEq.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointProcNonparam.h"
#include "seismicity/SelfExciteExt.h"
#include "app/SpaceTimeView.h"
#include "app/TPSView.h"
#include "app/CGraphView.h"
#include "app/QZ_Frame.h"
#include "seismicity/ui/GridTPS.h"

namespace {
// Does not own the dialog. The destructor clears it, so QZ_LastStatDialog does not return a dialog
// that has been closed and deleted.
CDlgTPS* g_last = nullptr;

// The number after the first "=" of a cell, in order; missing ones keep
// their defaults.
int ReadNumbers(const std::string& text, double* out, int n) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return 0;
  const char* p = text.c_str() + eq + 1;
  int k = 0;
  // Blanks separate numbers as well as commas: "=0.1 3, 5" gives three values, where
  // QZ_GridTPS::ParseCellNumbers would stop after the first.
  while (k < n) {
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    if (end == p) break;
    out[k++] = v;
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\t') ++p;
  }
  return k;
}
}  // namespace

// ---------------------------------------------------------------- sheet

QZ_GridEQ::QZ_GridEQ(CDlgTPS* owner, QZ_PSdata* series, const std::string& cause)
    : QWidget(owner), owner_(owner), s_(series), causeTitle_(cause) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  lay->addWidget(tabs_);
  CreateTabs();
}

void QZ_GridEQ::CreateTabs() {
  // The pages are built once; a second call finds the tabs and leaves them alone.
  if (tabs_->count() > 0) return;
  sheetExtra = -1;
  topRow = 0;
  buildState = 0;
  BuildPst();
  BuildHv();
  BuildTsHeader();
  BuildTps();
  BuildXy();
  // The injection wells' page: its rows come with the wells.
  inj_ = new QZ_GridTPS(this, kPageInjection, this);
  BuildInjection();
  tabs_->addTab(inj_, " INJection ");
  // buildState is 0 while the pages are being built and 1 once all of them exist.
  buildState = 1;
  // A double click on a help cell ("?=" and a document name) opens it
  // (QZ_GridTPS::OnDClicked).
}

void QZ_GridEQ::AttachFrame(QZ_Frame* frame) {
  if (!frame) return;
  // The page in front is remembered and put back at the end, so attaching a frame does not move
  // the user to another tab.
  const int front = tabs_->currentIndex();
  SetOwnerFrame(frame);
  if (CTPSView* pane = frame->GetTpsPane(1)) {
    pane->SetSeries(owner_->TargetPtr());
    pane->SetDrawMode(kPlotPointPlot);
  }
  tabs_->setCurrentIndex(front);
}

QZ_GridEQ::~QZ_GridEQ() = default;

// Reads the number after the first "=", or from the start when there is none: "N=25" and "25" both
// give 25. Unreadable or infinite values give 0, so a caller cannot tell them from a real zero.
double QZ_GridEQ::CellValue(int page, int row, int col) {
  const std::string t = CellText(page, row, col);
  const size_t eq = t.find('=');
  const char* p = t.c_str() + (eq == std::string::npos ? 0 : eq + 1);
  char* end = nullptr;
  const double v = platform::StrToDouble(p, &end);
  return end == p || !std::isfinite(v) ? 0.0 : v;
}

int QZ_GridEQ::CellInt(int page, int row, int col) {
  // The clamp comes before the conversion because a double outside the range of int has no defined
  // int value. The fraction is cut off: 2.9 gives 2.
  return int(std::clamp(CellValue(page, row, col), -1e9, 1e9));
}

// An unknown page gives null, which CellText and SetCellText take as no cell.
QZ_GridTPS* QZ_GridEQ::Grid(int page) {
  switch (page) {
    case kPageHv: return hv_;
    case kPagePst: return pst_;
    case kPageTs: return ts_;
    case kPageTps: return tps_;
    case kPageXy: return xy_;
    case kPageInjection: return inj_;
    default: return nullptr;
  }
}

// The page numbers are distinct, so at most one of these handlers runs.
void QZ_GridEQ::OnGridButton(int page, int row, int col) {
  if (page == kPageHv) RunHV(row, col);
  if (page == kPageXy) RunXY(row, col);
  if (page == kPageTps) RunTPS(row, col);
  if (page == kPageTs) RunTS(row, col);
  if (page == kPagePst) RunPSt(row, col);
  if (page == kPageInjection) RunInjection(row, col);
}

// A page's filling flag keeps the sheet's own writes from being taken as clicks: filling_ for the
// kPagePst page, tsFilling_ for the injection page.
void QZ_GridEQ::OnGridCheck(int page, int row, int col, bool on) {
  if (page == kPageTs) OnTsCheck(row, col, on);
  if (page == kPagePst && !filling_) OnEditPSt(row, col);
  if (page == kPageInjection && !tsFilling_) OnInjectionCheck(row, on);
}

void QZ_GridEQ::OnGridSpin(int page, int row, int col, long msg) {
  if (page == kPageTs) OnTsSpin(row, col, msg);
  // A step passes its message and a value of 0; a number typed into the spin cell comes through
  // OnGridEdit with message 0 and the value.
  if (page == kPagePst && !filling_) OnPstSpin(row, col, msg, 0);
}

void QZ_GridEQ::OnGridChoice(int page, int row, int col, int index) {
  if (page == kPageXy) OnXyChoice(row, index);
  if (page == kPageInjection && !tsFilling_) OnInjectionChoice(row, index);
  if (page == kPageTps) OnTpsChoice(row, col, index);
  if (page == kPageTs) OnTsChoice(row, col, index);
  if (page == kPagePst && !filling_ && index >= 0) OnPstChoice(row, col, index);
  // Only the kPageHv page goes on from here. A negative index means the cell's text is none of its
  // list lines.
  if (page != kPageHv || index < 0) return;
  if (row == kRowPlot && col == 1) {
    // The order must match the lines of the plot list, since the line index selects the kind:
    // index 3 gives kPlotDensity.
    static const int kinds[] = {kPlotSpaceTime, kPlotScatter, kPlotHistogram, kPlotDensity,
                                kPlotMagnitudeFrequency};
    if (index < 5) owner_->SetTpsMode(kinds[index]);
    return;
  }
  OnHvChoice(row, col, index);
}

void QZ_GridEQ::OnGridEdit(int page, int row, int col) {
  if (page == kPageXy && !tsFilling_) OnXyEdit(row, col);
  if (page == kPageInjection && !tsFilling_) OnInjectionEdit(row, col);
  if (page == kPageTps && !tsFilling_) OnTpsEdit(row, col);
  if (page == kPageTs && !tsFilling_) OnTsEdit(row, col);
  if (page == kPagePst && !filling_) {
    // A typed number in a spin cell is handled as a new spin value rather than as a text edit.
    if (pst_->QuickGetCellType(col, row) == platform::kGridSpin)
      OnPstSpin(row, col, 0, CellInt(page, row, col));
    else
      OnEditPSt(row, col);
  }
}

std::string QZ_GridEQ::CellText(int page, int row, int col) {
  if (QZ_GridTPS* g = Grid(page)) {
    // A cell outside the grid reads as empty text, which CellValue then turns into 0.
    if (row < 0 || row >= g->GetNumberRows() || col < 0 || col >= g->GetNumberCols()) return {};
    // A check box's text is its label (its state: QZ_GridTPS::Checked).
    if (g->QuickGetCellType(col, row) == platform::kGridCheckBox)
      return g->QuickGetLabelText(col, row);
    return g->QuickGetText(col, int(row));
  }
  return {};
}

// Writing past the last row adds rows, but a column outside the grid is ignored. A handler that
// writes a cell through this method comes back to OnGridEdit unless the grid's filling flag is
// set.
void QZ_GridEQ::SetCellText(int page, int row, int col, const std::string& text) {
  if (QZ_GridTPS* g = Grid(page)) {
    if (row < 0 || col < 0 || col >= g->GetNumberCols()) return;
    if (row >= g->GetNumberRows()) g->SetRowCount(row + 1);
    // For a check box only the label changes; its state stays, and the write does not count as an
    // edit.
    if (g->QuickGetCellType(col, row) == platform::kGridCheckBox) {
      g->QuickSetLabelText(col, row, text);
      g->RedrawCell(col, row);
      return;
    }
    g->QuickSetText(col, row, text);
    // The edit flag is set again with each text write: on kPageTps it follows TpsCellEditable, on
    // the other two pages column 0 is read-only and the rest can be edited.
    if ((page == kPageTps || page == kPageTs || page == kPagePst) &&
        g->QuickGetCellType(col, row) == platform::kGridText)
      g->SetCellEditable(
          col, row, page != kPageTps ? (col > 0 ? 1 : 0) : (TpsCellEditable(row, col) ? 1 : 0));
    g->RedrawCell(col, row);
    // A text the sheet puts into a cell counts as an edit of it, unless the
    // sheet is writing its own rows.
    if (!g->filling) OnGridEdit(page, row, col);
    return;
  }
}

void QZ_GridEQ::RunBValue() {
  QZ_MFdist* mf = s_->GetMFdist();
  const double* m = s_->GetColumn(s_->magnitudeColumn);
  const int n = s_->GetRowCount();
  // The fit needs a magnitude column and at least 10 events; otherwise only the message is written
  // and the plots are not redrawn.
  if (!m || n < 10) {
    SetCellText(0, PstRow(kRowBResult), 1, "N<10, further processing is not available !");
    return;
  }
  // The present settings are the defaults, so a cell holding only "=0.2" changes the first value
  // and keeps Mc and Mtr.
  double v[3] = {s_->dMSetting, mf->Mc, mf->Mtr};
  ReadNumbers(CellText(0, PstRow(kRowBValue), 1), v, 3);
  double g[3] = {mf->M0, mf->M1, mf->dM};
  ReadNumbers(CellText(0, PstRow(kRowMagnitudes), 1), g, 3);
  // The three values are taken together or not at all: the step must be positive and the upper
  // magnitude above the lower. "=2, 8, 0.1" passes; "=8, 2, 0.1" leaves the old range.
  if (g[2] > 0 && g[1] > g[0]) {
    mf->M0 = float(g[0]);
    mf->M1 = float(g[1]);
    mf->dM = float(g[2]);
  }
  const double dm = v[0] > 0 ? v[0] : 0.1;
  const int choice = std::max(0, ChoiceIndex(kPagePst, PstRow(kRowMcMethod), 1));
  double mc = v[1];
  if (choice == 1) mc = QZ_MFdist::McMaxCurvature(m, n, dm);
  if (choice == 2) mc = QZ_MFdist::McGoodnessOfFit(m, n, dm, 90);
  // The settings are stored before Compute, which is given only the magnitudes and their count.
  mf->Mc = float(mc);
  mf->Mtr = float(v[2]);
  s_->dMSetting = float(dm);
  mf->Compute(m, n);
  // The values used go back into the cell, so a computed Mc replaces the typed one and, at two
  // decimals, is the starting value of the next run.
  SetCellText(0, PstRow(kRowBValue), 1,
              QString::asprintf("=%g, %.2f, %g", dm, mf->Mc, mf->Mtr).toStdString());
  SetCellText(0, PstRow(kRowBResult), 1,
              QString::asprintf("b_ml=%.3f(%.3f), a=%.3f, N=%d, Mc=%.2f; b_ls=%.3f", mf->bML,
                                mf->seML, mf->aML, mf->nML, mf->Mc, mf->fit.b)
                  .toStdString());
  owner_->Redraw();
}

void QZ_GridEQ::RunWindows() {
  const std::string t = CellText(0, PstRow(kRowWindow), 1);
  // These hold when the label is missing. A label without a number reads as 0, and the step is
  // then raised to 1: "N=50, step=" runs with size 50 and step 1.
  int size = 100, step = 20;
  const size_t a = t.find("N="), b = t.find("step=");
  if (a != std::string::npos) size = std::atoi(t.c_str() + a + 2);
  if (b != std::string::npos) step = std::atoi(t.c_str() + b + 5);
  const int nw = s_->MovingWindows(size, std::max(1, step));
  // Setting the row count first makes room for the new items and drops rows left from a longer
  // run; with no windows the table ends up empty.
  windows_->setRowCount(nw);
  for (int i = 0; i < nw; ++i) {
    const QZ_WindowStat& w = s_->Windows()[i];
    // The order has to match the seven columns of the windows table.
    const double vals[] = {w.tMean, w.tStart, w.tEnd, w.rate, w.meanM, w.b, w.sigmaB};
    for (int c = 0; c < 7; ++c)
      windows_->setItem(i, c, new QTableWidgetItem(QString::number(vals[c], 'g', 6)));
  }
  if (nw == 0) platform::MessageBox::Show("Too few events in the time selection for one window.");
}

// ---------------------------------------------------------------- dialog

CDlgTPS::CDlgTPS(std::shared_ptr<QZ_PSdata> target, std::shared_ptr<QZ_PSdata> cause,
                 QWidget* parent)
    : QDialog(parent), target_(std::move(target)), cause_(std::move(cause)) {
  setWindowTitle("Time Point Processing");
  setModal(false);
  // Closing deletes the dialog, so a pointer kept from an earlier call is no longer valid after
  // that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* split = split_ = new QSplitter(Qt::Horizontal, this);
  // The sheet gets a plain pointer; target_ keeps the series alive for it.
  sheet_ = new QZ_GridEQ(this, target_.get(), cause_ ? cause_->title : std::string());
  split->addWidget(sheet_);
  auto* right = new QSplitter(Qt::Vertical, split);
  mfView_ = new QZ_SpaceTimeView(right);
  mfView_->SetSeries(target_.get());
  mfView_->SetPlotKind(kPlotMagnitudeFrequency);
  tpsView_ = new QZ_SpaceTimeView(right);
  tpsView_->SetSeries(target_.get());
  tpsView_->SetPlotKind(kPlotSpaceTime);
  // The dialog's own result table and its graph (used when the frame has
  // no document table).
  auto* resultRow = new QSplitter(Qt::Horizontal, right);
  results_ = new QTableWidget(resultRow);
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->hide();
  graph_ = new CGraphView(resultRow);
  graph_->hide();
  table_ = std::make_unique<QZ_MultiVarObj>();
  split->addWidget(right);
  split->setSizes({440, 660});
  auto* lay = new QHBoxLayout(this);
  lay->addWidget(split);
  resize(1100, 700);
  // This must follow the creation of both views, because a successful run ends in Redraw, which
  // uses them.
  sheet_->RunBValue();
  g_last = this;
}

CDlgTPS::~CDlgTPS() {
  if (g_last == this) g_last = nullptr;
}

// The frame's pane, when there is one, is switched along with the dialog's own view so both show
// the same kind.
void CDlgTPS::SetTpsMode(int kind) {
  tpsView_->SetDrawMode(kind);
  if (QZ_Frame* f = sheet_->OwnerFrame()) f->SetTpsMode(kind);
}

void CDlgTPS::AttachFrame(QZ_Frame* frame) { sheet_->AttachFrame(frame); }

void CDlgTPS::SetSeries(std::shared_ptr<QZ_PSdata> target, std::shared_ptr<QZ_PSdata> cause) {
  // Without a new target the dialog keeps its present series and sheet.
  if (!target) return;
  // Read before the old sheet is deleted, since the sheet is what holds the frame.
  QZ_Frame* frame = sheet_->OwnerFrame();
  QZ_GridEQ* old = sheet_;
  // The sheet is built anew rather than given another series, so cell entries and settings of the
  // old one are lost. Moving the shared pointer later does not move the series, so the address
  // passed here stays valid.
  sheet_ = new QZ_GridEQ(this, target.get(), cause ? cause->title : std::string());
  // The new sheet takes the old one's place in the splitter, which leaves the old widget for the
  // caller to delete.
  split_->replaceWidget(split_->indexOf(old), sheet_);
  delete old;  // before the old series go
  target_ = std::move(target);
  cause_ = std::move(cause);
  // The views still point to the previous series here and must be given the new one before they
  // paint again.
  mfView_->SetSeries(target_.get());
  tpsView_->SetSeries(target_.get());
  if (frame) sheet_->SetOwnerFrame(frame);
  sheet_->RunBValue();
  // RunBValue returns without redrawing when there are fewer than 10 events, so the redraw is
  // asked for here as well.
  Redraw();
}

void CDlgTPS::Redraw() {
  mfView_->update();
  tpsView_->update();
}

void CDlgTPS::ShowTable(const QZ_MultiVarObj& table) {
  // Negative counts are treated as 0, giving an empty table.
  const int cols = std::max(table.columnCount, 0), rows = std::max(table.dataRowCount, 0);
  results_->clear();
  results_->setColumnCount(cols);
  results_->setRowCount(rows);
  QStringList names;
  // The cast is there to call the accessors; nothing is changed through t.
  auto& t = const_cast<QZ_MultiVarObj&>(table);
  for (int c = 0; c < cols; ++c) {
    names << QString::fromStdString(t.GetVariables()[c].GetName());
    const double* v = t.GetColumns()[c];
    for (int r = 0; r < rows; ++r)
      results_->setItem(r, c, new QTableWidgetItem(QString::number(v[r], 'g', 8)));
  }
  results_->setHorizontalHeaderLabels(names);
  results_->setToolTip(QString::fromStdString(table.header[0]));
  results_->show();
}

// Uses the same choice as ShowDocTable: a command that fills this table and then calls
// ShowDocTable shows what it has just written.
QZ_MultiVarObj* CDlgTPS::DocTable() {
  if (QZ_Frame* f = sheet_->OwnerFrame())
    if (QZ_MultiVarObj* t = f->GetDocTable()) return t;
  return table_.get();
}

void CDlgTPS::ShowDocTable() {
  if (QZ_Frame* f = sheet_->OwnerFrame())
    if (f->GetDocTable()) {
      f->ShowTable();
      return;
    }
  // Without a document table the dialog shows its own one, both as cells and as a graph.
  ShowTable(*table_);
  graph_->SetTable(table_.get());
  graph_->show();
  graph_->Widget()->update();
}

CDlgTPS* QZ_LastStatDialog() { return g_last; }

std::shared_ptr<QZ_PSdata> QZ_SeriesFromLayer(QZ_GmapPs_EQ& layer, QZ_GeoProj* proj) {
  const auto& q = layer.quakes;
  auto s = std::make_shared<QZ_PSdata>();
  // An empty layer gives an empty series, not null; leaving here also avoids the division by zero
  // events and the read of the first event below.
  if (q.empty()) return s;
  double lon0 = 0, lat0 = 0;
  for (const auto& e : q) {
    lon0 += e.longitude;
    lat0 += e.latitude;
  }
  lon0 /= double(q.size());
  lat0 /= double(q.size());
  // Times are counted from the start of the first event's day: if that event is at 1000.75, day0
  // is 1000 and an event at 1002.25 gets 2.25. The subtraction is done in double because a float
  // near 2,460,000 can only step by 0.25 day.
  const double day0 = std::floor(EventJulianDay(q.front(), layer.timeZone));
  // Kilometres per degree, with the east-west value shrunk by the cosine of the mean latitude: at
  // 60 degrees one degree of longitude is about 55.6 km. Used only without a projection.
  const double kx = 111.19492664 * std::cos(lat0 * 3.14159265358979 / 180), ky = 111.19492664;
  std::vector<QZ_PsEvent> ev(q.size());
  int tidal = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    const QZ_EqEvent& e = q[i];
    QZ_PsEvent& p = ev[i];
    if (proj) {
      double xy[2];
      proj->Forward(e.longitude, e.latitude, xy);
      p.x = xy[0];
      p.y = xy[1];
    } else {
      p.x = (e.longitude - lon0) * kx;
      p.y = (e.latitude - lat0) * ky;
    }
    // Depth is positive downwards and z upwards, so a depth of 10 becomes -10.
    p.z = -e.depth;
    p.time = float(EventJulianDay(e, layer.timeZone) - day0);
    p.magnitude = e.magnitude;
    // A negative probability is stored as 0.
    p.probability = e.probability < 0 ? 0.0f : e.probability;
    // -999 stands for no phase. One event with a phase is enough to set the flag for the whole
    // series.
    if (e.tidalPhase != -999) {
      p.tidalPhase = e.tidalPhase;
      tidal = 1;
    }
    p.mark = e.cluster;
  }
  s->LoadEvents(ev, day0, layer.timeZone, layer.GetTitle(), "km", "day", 0, 0, nullptr, tidal);
  return s;
}

CDlgTPS* QZ_OpenStatistics(QZ_GmapPs_EQ& layer, QZ_GeoProj* proj, QWidget* parent) {
  std::shared_ptr<QZ_PSdata> s = QZ_SeriesFromLayer(layer, proj);
  // An empty layer also ends here, before the means below divide by the number of events.
  if (s->GetRowCount() < 10) {
    platform::MessageBox::Show("N<10, further processing is not available !");
    return nullptr;
  }
  // The same mean position that QZ_SeriesFromLayer uses as origin without a projection, so the
  // sheet can relate kilometres to longitude and latitude.
  double lon0 = 0, lat0 = 0;
  for (const auto& e : layer.quakes) lon0 += e.longitude, lat0 += e.latitude;
  lon0 /= double(layer.quakes.size());
  lat0 /= double(layer.quakes.size());
  auto* d = new CDlgTPS(std::move(s), nullptr, parent);
  d->Sheet()->SetGeoReference(lon0, lat0, proj != nullptr);
  d->show();
  return d;
}

// Opens the dialog on a point layer, or puts new data into the one passed as reuse. A given series
// is used as it is; the layer is read and the polygon applied only when there is none.
CDlgTPS* QZ_OpenMapStatistics(QZ_Gmap* layer, QZ_GeoProj* proj,
                              const std::vector<QZ_Vector2D>* lonLatPolygon, QWidget* parent,
                              CDlgTPS* reuse, std::shared_ptr<QZ_PSdata> given,
                              std::shared_ptr<QZ_PSdata> givenCause) {
  auto* points = dynamic_cast<QZ_GmapPs*>(layer);
  // A null layer or one of another type makes the cast null, so kind is read only from a real
  // point layer.
  if (!points || !(layer->kind & 0x1000)) {
    platform::MessageBox::Show("Not MAP_PSDATA !!", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return nullptr;
  }
  // The centre and the polygon go the same way as the layer's points.
  const bool aboutOrigin = dynamic_cast<QZ_GmapPs_*>(layer) != nullptr;
  // Dereferences proj, so it may be called only where proj has been tested.
  auto toMap = [&](double lon, double lat, double xy[2]) {
    QZ_PointLayerToMap(*layer, *proj, lon, lat, xy);
  };
  double centre[2] = {0, 0};
  // Without a projection the centre stays at 0, 0 in both degrees and map coordinates.
  QZ_LonLat c{0, 0};
  if (proj) {
    c = proj->GetCentre();
    toMap(c.lon, c.lat, centre);
  }
  std::vector<QZ_PsPoint> polygon;
  if (proj && lonLatPolygon && lonLatPolygon->size() > 2)
    for (const QZ_Vector2D& v : *lonLatPolygon) {
      // Vertices outside the projection's region are left out; if none remain, the series is built
      // without a polygon.
      if (!proj->InRegion(v.x, v.y)) continue;
      double xy[2];
      toMap(v.x, v.y, xy);
      // In the events' map coordinates, as the series tests them.
      polygon.push_back({xy[0], xy[1]});
    }
  // The series the frame's document holds, or the layer's events.
  std::shared_ptr<QZ_PSdata> s =
      given ? std::move(given)
            : QZ_SeriesOfPointLayer(*points, proj, centre[0], centre[1],
                                    polygon.empty() ? nullptr : &polygon, points->tidalFlag);
  const int n = s->GetRowCount();
  if (n < 10) {
    platform::MessageBox::Show("Number of events N<10, insufficient for statistic processing!",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // From 2 to 9 events the user is warned but the dialog still opens; below 2 nothing opens.
    if (n < 2) return nullptr;
  }
  CDlgTPS* d = reuse;
  if (d)
    d->SetSeries(std::move(s), std::move(givenCause));
  else
    d = new CDlgTPS(std::move(s), std::move(givenCause), parent);
  d->setAttribute(Qt::WA_DeleteOnClose);
  // A reused dialog does not run the constructor, so it is made the latest one here.
  g_last = d;
  // This has to come after SetSeries, which replaces the sheet; a reference set earlier would go
  // with the old one.
  d->Sheet()->SetGeoReference(c.lon, c.lat, proj != nullptr);
  if (proj) d->Sheet()->SetMapProjection(*proj, centre[0], centre[1], aboutOrigin);
  d->show();
  d->raise();
  return d;
}
