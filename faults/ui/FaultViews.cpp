// The drawing pages of the faulting frames and the host view of the sheet:
// the 2-D upper view (profiles along the fault, one variable against
// another, the monitor cell's trajectory), the 2-D map of the fault, the 3-D
// colour maps with their side profiles, and the history views of the
// recorded cells.
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/PropPages.h"
#include "core/ColorRank.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "faults/Fault2D.h"
#include "faults/FaultRS.h"
#include "faults/cycle/Fault2DModel.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"
#include "faults/ui/FaultFrames.h"
#include "maplayers/Model.h"
#include "platform/DC.h"
#include "platform/DrawCheck.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/MainFrame.h"

using platform::StrFormat;

// The sheet's cell types (buttons, lists) and fonts exist only once the grid
// is created: without it every button of the page is plain text.
CFlt2D_GridFaultingView::CFlt2D_GridFaultingView() : QZ_GridHostView(new CFlt2D_GridFaulting()) {
  FaultSheet()->CreateGrid();
}
CFlt2D_GridFaultingView::CFlt2D_GridFaultingView(CFlt2D_GridFaulting* sheet)
    : QZ_GridHostView(sheet) {
  FaultSheet()->CreateGrid();
}

// The static cast holds because both constructors hand the host view a CFlt2D_GridFaulting; a
// sheet of another type must never be passed down to the base.
CFlt2D_GridFaulting* CFlt2D_GridFaultingView::FaultSheet() const {
  return static_cast<CFlt2D_GridFaulting*>(Sheet());
}

void CFlt2D_GridFaultingView::OnInitialUpdate() { FaultSheet()->BuildSheets(); }

// ---------------------------------------------------------------- base

CFltDrawView::CFltDrawView(unsigned hintCode) { m_hintMask = hintCode; }

// Null when the view has no document or one that is not a faulting document, so callers test the
// result before using it.
CFltDocBase* CFltDrawView::FltDoc() const { return dynamic_cast<CFltDocBase*>(GetDocument()); }

// Climbs the chain of Qt parents, since splitters or containers may stand between the view and its
// frame. Null when no faulting frame encloses the view.
CFltFrameBase* CFltDrawView::FltFrame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CFltFrameBase*>(w)) return f;
  return nullptr;
}

// Turns a viewport pixel into page units of 0.01 mm, 2540 to the inch. The scroll offset is added
// first, then the zoomed resolution divided out. Page y grows upwards, so points below the top
// edge are negative: at 96 dpi, zoom 1 and no scrolling, pixel (96, 96) becomes about (2540,
// -2540).
platform::POINT CFltDrawView::ViewportToPage(QPoint p) const {
  const double x = (p.x() + horizontalScrollBar()->value()) / (ScreenDpiX() / 2540.0 * Zoom());
  const double y = -(p.y() + verticalScrollBar()->value()) / (ScreenDpiY() / 2540.0 * Zoom());
  return {static_cast<int>(x), static_cast<int>(y)};
}

// True while the enclosing frame is stepping; a view without a frame counts as idle. With tell set
// the refusal is also shown in the status line, which suits user actions but not automatic
// updates.
bool CFltDrawView::Busy(bool tell) const {
  CFltFrameBase* f = FltFrame();
  if (!f || !f->Stepping()) return false;
  if (tell) f->ShowStatusText(platform::BackgroundJob::kBusyText, 0);
  return true;
}

// Decides whether an update concerns this view. Bit 0x1000 only says that the change is an
// increment, so it is removed before the mask test: 0x1004 reaches a view with mask 4 but not one
// with mask 8, and 0x1000 alone reaches none. Hint 0 is meant for all views, yet even that is
// refused while the frame is stepping.
bool CFltDrawView::Takes(long hint) const {
  if (Busy(false)) return false;
  const long bits = hint & ~0x1000L;
  return hint == 0 || (bits & static_cast<long>(m_hintMask)) != 0;
}

// The hint has done its work once the mask test is passed, so the base class receives 0.
void CFltDrawView::OnUpdate(platform::View* sender, long hint, void* object) {
  if (!Takes(hint)) return;
  QZ_View::OnUpdate(sender, 0, object);
}

// The flag is cleared before rendering, because the drawing code reads it to decide between the
// whole page and an addition.
void CFltDrawView::FullPicture() {
  incremental_ = false;
  picture_ = RenderImage();
  viewport()->update();
}

// Draws the new part on top of the kept image instead of rendering the page again. With no image
// yet there is nothing to add to, so a full one is made.
void CFltDrawView::AddToPicture() {
  if (picture_.isNull()) {
    FullPicture();
    return;
  }
  // Set only around Render: left on, it would make the next print or copy leave out axes and
  // earlier records.
  incremental_ = true;
  {
    // The inner scope destroys the DC, and so finishes painting on the image, before the viewport
    // is asked to show it.
    platform::DC dc(&picture_);
    dc.SetMapMode(platform::MM_HIMETRIC);
    Render(dc);
  }
  incremental_ = false;
  viewport()->update();
}

// On screen a kept picture is simply copied; the drawing code runs again only for printing or when
// no picture exists. A view that changes its content must therefore renew or drop picture_, or the
// old image stays visible.
void CFltDrawView::OnDraw(platform::DC& dc) {
  if (dc.IsPrinting() || picture_.isNull()) {
    QZ_View::OnDraw(dc);
    return;
  }
  QPainter* p = dc.Painter();
  if (!p) return;
  // The image is stretched by the zoom and shifted by the scroll position, the same two terms that
  // ViewportToPage undoes for the mouse.
  const QRectF target(-horizontalScrollBar()->value(), -verticalScrollBar()->value(),
                      picture_.width() * Zoom(), picture_.height() * Zoom());
  p->drawImage(target, picture_);
}

void CFltDrawView::AddCommonItems(QMenu& menu) {
  menu.addSeparator();
  menu.addAction("Property", this, [this] { PageProperty(PropertyTitle()); });
  menu.addAction("Copy graph as DIB", this, [this] { CopyAsDib(); });
  menu.addAction("Copy graph as EMF", this, [this] { CopyAsEmf(); });
  menu.addAction("Export Picture...", this, [this] { SaveToGraphicFile(""); });
}

// The dialog edits the plot size in millimetres while the view keeps 0.01 mm: 15000 is shown as
// 150, and an accepted 150 is stored as 15000. Cancelling leaves everything as it was.
void CFltDrawView::PageProperty(const char* title) {
  QZ_PropertySheet sheet(QStringLiteral("Lunavex"), this);
  auto* page = new CPPMap(&sheet);
  page->m_sizeX = plotW_ / 100;
  page->m_sizeY = plotH_ / 100;
  if (title && *title) page->setWindowTitle(QString::fromUtf8(title));
  sheet.AddPage(page);
  if (sheet.exec() != QDialog::Accepted) return;
  plotW_ = page->m_sizeX * 100;
  plotH_ = page->m_sizeY * 100;
  // m_yMargin is negative, so subtracting it adds the top margin to the page height: 4000 - (-500)
  // + 2000 gives 6500.
  SetScrollSizes({plotW_ + m_xMargin + 6500, plotH_ - m_yMargin + 2000});
  if (CFltDocBase* d = FltDoc()) d->UpdateAllViews(nullptr, m_hintMask);
}

// The view's own items come first and the shared ones last. The point is in page units, which lets
// a view offer items according to where the click fell.
void CFltDrawView::FillContextMenu(QMenu& menu, platform::POINT p) {
  FillMenu(menu, p);
  AddCommonItems(menu);
}

// No menu opens during a step, since its actions read and change the data being computed.
void CFltDrawView::contextMenuEvent(QContextMenuEvent* e) {
  if (Busy(true)) return;
  if (platform::MdiChildFrame* f = GetParentFrame()) f->setFocus();
  QMenu menu(this);
  FillContextMenu(menu, ViewportToPage(e->pos()));
  menu.exec(e->globalPos());
}

// ---------------------------------------------------------------- 2-D upper view

double CFlt2D_UpView::lastDrawnTime_ = 0;
// Static, so these two are shared by all trajectory views: the time of the last record drawn, and
// whether it has been set at all.
bool CFlt2D_UpView::lastDrawnSet_ = false;

// Mask 4 marks the upper views. Lengths are in 0.01 mm, and the scroll size is margin, plot and
// border together: 2500 + 15000 + 3000 = 20500 wide, 500 + 4000 + 2000 = 6500 high.
CFlt2D_UpView::CFlt2D_UpView() : CFltDrawView(4) {
  m_xMargin = 2500, m_yMargin = -500;
  plotW_ = 15000, plotH_ = 4000;
  m_scrollSize = {20500, 6500};
}

// The trajectory, mode 2, gets a square plot of 80 mm because both its axes carry variables; the
// other modes get a wide, low one. The scroll bars are touched only once sizes have been set, as
// this also runs before the base class's initial update.
void CFlt2D_UpView::SizeForMode() {
  QZ_Running* r = FltDoc() ? FltDoc()->GetRunning() : nullptr;
  const bool square = r && r->upViewMode == 2;
  plotW_ = square ? 8000 : 15000;
  plotH_ = square ? 8000 : 4000;
  m_scrollSize = {plotW_ + m_xMargin + 3000, plotH_ + 2000 - m_yMargin};
  if (HasScrollSizes()) SetScrollSizes(m_scrollSize);
}

void CFlt2D_UpView::OnInitialUpdate() {
  // Sized first, so that the base class finds m_scrollSize already fitted to the mode.
  SizeForMode();
  QZ_View::OnInitialUpdate();
}

// Only the trajectory keeps a picture: an increment is added to it and any other accepted hint
// renders it anew. The remaining modes are redrawn directly.
void CFlt2D_UpView::OnUpdate(platform::View*, long hint, void*) {
  if (!Takes(hint)) return;
  SizeForMode();
  QZ_Running* r = FltDoc() ? FltDoc()->GetRunning() : nullptr;
  const bool trajectory = r && r->upViewMode == 2;
  if (trajectory && (hint & 0x1000)) {
    AddToPicture();
    return;
  }
  if (trajectory) {
    FullPicture();
    return;
  }
  // OnDraw prefers a kept picture, so one left over from the trajectory mode would hide the new
  // profile if it were not dropped.
  DropPicture();
  Refresh();
}

void CFlt2D_UpView::DrawContent(platform::DC& dc) {
  CFltDocBase* d = FltDoc();
  auto* d2 = dynamic_cast<CFlt2D_Doc*>(d);
  QZ_Fault2D* f = d2 ? d2->fault.get() : nullptr;
  QZ_Fault2D_3X* m = f ? f->Model2D() : nullptr;
  QZ_Running* r = d ? d->GetRunning() : nullptr;
  if (!m || !r) return;
  QZ_Var1D* first = f->GetVariable(r->upVariable1);
  QZ_Var1D* second = r->upVariable2 >= 0 ? f->GetVariable(r->upVariable2) : nullptr;
  if (r->upVariable1 < 0) first = nullptr;
  // A missing second variable leads to the profile whatever the mode, since both other drawings
  // need a pair. Past this test second is not null.
  if (!second || r->upViewMode == 0) {
    const double s = m->DrawProfileAlong(&dc, m_xMargin, m_yMargin, plotW_, plotH_, first, second);
    scaleX = scaleY = s;
    return;
  }
  if (r->upViewMode == 1) {
    if (first) first->DrawAgainst(dc, m_xMargin, m_yMargin, plotW_, plotH_, second, 0, 3);
    return;
  }
  DrawTrajectory(dc, *m, *r, first, second);
}

// Draws the path of the monitor cell in the plane of two variables, one line from record to
// record. A full drawing begins at the window's origin with axes and caption; an increment
// continues from lastDrawnTime_ and adds only the new segments.
void CFlt2D_UpView::DrawTrajectory(platform::DC& dc, QZ_Fault2D_3X& m, QZ_Running& r,
                                   QZ_Var1D* first, QZ_Var1D* second) {
  // The variable numbers also index the values of each history record, so only 0 to 3 can be
  // plotted here.
  if (r.upVariable1 < 0 || r.upVariable1 > 3 || r.upVariable2 < 0 || r.upVariable2 > 3 || !first ||
      !second)
    return;
  const double t0 =
      QZ_Math::YdmsToYears(r.histOrigin[0], r.histOrigin[1], r.histOrigin[2], r.histOrigin[3]);
  const double t1 = QZ_Math::YdmsToYears(r.histEnd[0], r.histEnd[1], r.histEnd[2], r.histEnd[3]);
  if (!lastDrawnSet_) lastDrawnTime_ = t0, lastDrawnSet_ = true;
  const int W = plotW_;
  // A range without extent is widened to 1, which keeps the scales below finite.
  const double ax = first->vmin, bx = first->vmax > ax ? first->vmax : ax + 1;
  const double ay = second->vmin, by = second->vmax > ay ? second->vmax : ay + 1;
  // Page units per unit of the variable: a range of 0 to 10 on a plot 8000 wide gives 800.
  const double sx = W / (bx - ax), sy = W / (by - ay);
  // The lower left corner of the square. With the margin at -500 and W at 8000 it lies at y =
  // -8500, and larger values go up from there.
  const int cx = m_xMargin, cy = m_yMargin - W;
  // Axes are already in the picture when an increment is drawn; painting them again would cover
  // parts of the path.
  if (!incremental_) {
    DrawAxisX(dc, cx, cy, W, -1, static_cast<float>(ax), static_cast<float>(bx), 10,
              (first->name + ", " + first->unit).c_str());
    DrawAxisY(dc, cx, cy, W, -1, static_cast<float>(ay), static_cast<float>(by), 10,
              (second->name + ", " + second->unit).c_str());
    DrawAxisY(dc, cx + W, cy, W, 1, static_cast<float>(ay), static_cast<float>(by), -10, "");
    DrawAxisX(dc, cx, cy + W, W, 1, static_cast<float>(ax), static_cast<float>(bx), -10, "");
  }
  const auto& hist = m.history;
  // With no recorded cells the clamp yields 0, which is why cell is still compared with nRec and
  // with the length of the values before use.
  const int cell = std::clamp(m.monitorCell, 0, std::max(0, m.nRec - 1));
  if (!incremental_ && cell < m.nRec)
    dc.TextOut(cx + 2000, cy + 500, StrFormat("L=%5.1f km", m.rec[cell].pos[0] / 1000.0));
  if (hist.size() <= 1) return;
  // An increment starts at the last record already drawn, not after it, so the new line joins the
  // old one without a gap.
  const double start = incremental_ ? lastDrawnTime_ : t0;
  size_t k = 0;
  while (k < hist.size() && hist[k].time < start) ++k;
  if (k >= hist.size()) return;
  // Maps a record to the page. A record that has no value for the cell counts as 0 instead of
  // being read past its end.
  auto point = [&](const QZ_FaultHistoryRecord& h) {
    const double u = cell < (int)h.values[r.upVariable1].size() ? h.values[r.upVariable1][cell] : 0;
    const double v = cell < (int)h.values[r.upVariable2].size() ? h.values[r.upVariable2][cell] : 0;
    return platform::POINT{static_cast<int>(cx + (u - ax) * sx),
                           static_cast<int>(cy + (v - ay) * sy)};
  };
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(0, 0, 255)));
  platform::POINT p = point(hist[k]);
  dc.MoveTo(p.x, p.y);
  size_t last = k;
  for (size_t j = k + 1; j < hist.size() && hist[j].time <= t1; ++j) {
    p = point(hist[j]);
    dc.LineTo(p.x, p.y);
    last = j;
  }
  // The next increment resumes here, at the last record inside the window.
  lastDrawnTime_ = hist[last].time;
}

void CFlt2D_UpView::FillMenu(QMenu& menu, platform::POINT) {
  menu.addAction("Save the plotted variable", this, [this] { SaveVariable(); });
  // Only the first plotted variable is smoothed, and in place: the fault's own values change, not
  // just the curve.
  menu.addAction("Smooth the plotted parameters along the fault", this, [this] {
    auto* d2 = dynamic_cast<CFlt2D_Doc*>(FltDoc());
    QZ_Running* r = d2 ? d2->GetRunning() : nullptr;
    QZ_Var1D* v = d2 && d2->fault && r && r->upVariable1 >= 0
                      ? d2->fault->GetVariable(r->upVariable1)
                      : nullptr;
    if (!v) return;
    v->Smooth(1);
    Refresh();
  });
}

void CFlt2D_UpView::SaveVariable() {
  auto* d2 = dynamic_cast<CFlt2D_Doc*>(FltDoc());
  QZ_Running* r = d2 ? d2->GetRunning() : nullptr;
  QZ_Var1D* v = d2 && d2->fault && r && r->upVariable1 >= 0 ? d2->fault->GetVariable(r->upVariable1)
                                                            : nullptr;
  if (!v) return;
  const std::string p =
      platform::FileDialog::AskSave("Save " + v->name, "Data file(*.txt;*.dat)|*.txt;*.dat||");
  if (p.empty()) return;
  // The model time goes into the file with the values; it is 0 when the document has no friction
  // model.
  const double t = d2->Friction() ? d2->Friction()->t : 0.0;
  // A result of zero or less means that nothing was written.
  if (v->Save(p.c_str(), 'b', 4, t) <= 0)
    platform::MessageBox::Show("Cannot write " + p + ".",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// ---------------------------------------------------------------- profile views

CFlt2D_ProfView::CFlt2D_ProfView() : CFltDrawView(8) {
  m_xMargin = 3000, m_yMargin = -1000;
  plotW_ = plotH_ = 10000;
  m_scrollSize = {16500, 13000};
}

void CFlt2D_ProfView::DrawContent(platform::DC& dc) {
  auto* d2 = dynamic_cast<CFlt2D_Doc*>(FltDoc());
  QZ_Fault2D_3X* m = d2 && d2->fault ? d2->fault->Model2D() : nullptr;
  // An empty extent in either direction would make the scale below a division by zero.
  if (!m || m->E <= m->W || m->N <= m->S) return;
  // The smaller of the two scales fits the whole map without distortion: an extent of 40 by 20 in
  // a plot of 10000 by 10000 gives 250, and a map of 10000 by 5000.
  const double s = std::min(plotW_ / (m->E - m->W), plotH_ / (m->N - m->S));
  scaleX = scaleY = s;
  m->DrawMap(&dc, m_xMargin, m_yMargin, static_cast<int>((m->E - m->W) * s),
             static_cast<int>((m->N - m->S) * s));
}

CFlt3D_ProfView::CFlt3D_ProfView() : CFltDrawView(8) {
  m_xMargin = 3000, m_yMargin = -1000;
  plotW_ = plotH_ = 10000;
  m_scrollSize = {16500, 13000};
}

// ---------------------------------------------------------------- 3-D upper view

CFlt3D_UpView::CFlt3D_UpView()
    : CFltDrawView(4), colorRank(std::make_unique<QZ_ColorRank>(0, 20, 0.0f, 1.0f, 100000.0f)) {
  // Room left of the first map for its axis labels and title, right of the
  // second for its colour bar and name, below both for the caption.
  m_xMargin = 2800, m_yMargin = -2000;
  plotW_ = plotH_ = 10000;
  // At full width the second map starts at 2800 + 10000 + 4500 = 17300 and ends at 27300, which
  // leaves 4500 for its colour bar.
  m_scrollSize = {31800, 15000};
}

// Defined here, where QZ_ColorRank is a complete type, as the unique_ptr needs that to delete it.
CFlt3D_UpView::~CFlt3D_UpView() = default;

// Gives the common scale of both axes and the resulting map size; drawing, picking and the menu
// share it so that they agree on where the map lies. A grid of 100 by 50 in a plot of 10000 by
// 10000 gets scale 100, width 10000 and height 5000. Returns false without a grid or with an empty
// extent, and the outputs are then untouched.
bool CFlt3D_UpView::MapScale(double* s, int* w, int* h) const {
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(FltDoc());
  QZ_Model2D* g = d3 && d3->fault ? d3->fault->grid.get() : nullptr;
  if (!g || !(g->x1 > g->x0) || !(g->y1 > g->y0)) return false;
  *s = std::min(plotH_ / (g->y1 - g->y0), plotW_ / (g->x1 - g->x0));
  *w = static_cast<int>((g->x1 - g->x0) * *s);
  *h = static_cast<int>((g->y1 - g->y0) * *s);
  return true;
}

// Draws two maps side by side, each from its own upper and side variable; a negative number leaves
// that layer out. The frame and axes come last in each pass so that the colours do not cover them.
void CFlt3D_UpView::DrawContent(platform::DC& dc) {
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(FltDoc());
  QZ_Fault3D* f = d3 ? d3->fault.get() : nullptr;
  QZ_Running* r = d3 ? d3->GetRunning() : nullptr;
  double s = 0;
  int w = 0, h = 0;
  if (!f || !r || !f->model || !MapScale(&s, &w, &h)) return;
  scaleX = scaleY = s;
  QZ_Model2D& g = *f->grid;
  const int up[2] = {r->upVariable1, r->upVariable2};
  const int side[2] = {r->sideVariable1, r->sideVariable2};
  int y = 0, dd = 0, mm = 0;
  float sec = 0;
  QZ_Math::YearsToYdms(f->model->t, &y, &dd, &mm, &sec);
  const std::string label =
      StrFormat("(%0dy%0dd%0dm%7.4fs)  %s", y, dd, mm, static_cast<double>(sec), f->title.c_str());
  // Each map stands in its box, the grid's extent: the profile of the
  // selected column is drawn over it on the map's own Y axis (its value axis
  // above the box), so no second pair of Y axes cuts through the map.
  for (int i = 0; i < 2; ++i) {
    // The second map is moved right by one map width plus 4500, the gap that holds the first map's
    // colour bar.
    const int x = m_xMargin + i * (w + 4500), yy = m_yMargin;
    if (up[i] >= 0)
      if (QZ_Var2D* v = f->GetVariable(up[i]); v && f->palette) {
        f->palette->SetName(v->name + ", " + v->unit);
        f->palette->Set(v->vmin, v->vmax, r->paletteHue1, r->paletteHue2, f->palette->type);
        platform::DrawCheckFrameScope box(dc, x, yy, x + w, yy - h, "colour map");
        g.Draw(dc, x, yy, s, s, f->palette.get(), v, 1);
        // Bit 1 asks for hatching and bit 2 for contours, so 3 draws both and 0 neither.
        if (r->upViewMode & 3)
          g.DrawContours(dc, x, yy, s, s, v, colorRank.get(),
                         static_cast<unsigned>(r->upViewMode & 3));
      }
    // Both maps use the same palette object, so the bar has to be drawn in this pass, before the
    // second map sets another range and name.
    if (up[i] >= 0 && f->palette && f->GetVariable(up[i]))
      f->palette->DrawBar(dc, x + w + 500, yy, 2500, 700, 1);
    if (side[i] >= 0)
      if (QZ_Var2D* v = f->GetVariable(side[i])) g.DrawProfileAtX(dc, x, yy, s, s, v, nullptr, 0);
    g.DrawFrame(dc, x, yy, s, s);
    g.DrawAxes(dc, x, yy, s, s, label);
  }
}

// Handles a click on the first map and returns 1 if it hit a cell, otherwise 0. Points outside
// that map's box, the second map included, are ignored.
int CFlt3D_UpView::PickCell(platform::POINT p) {
  if (Busy(true)) return 0;
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(FltDoc());
  double s = 0;
  int w = 0, h = 0;
  if (!d3 || !d3->fault || !MapScale(&s, &w, &h)) return 0;
  if (p.x < m_xMargin || p.x > m_xMargin + w || p.y > m_yMargin || p.y < m_yMargin - h) return 0;
  int ci = -1, cj = -1;
  // The form that fills in the indices serves as the test; the short call after it is made only
  // when a cell was hit.
  if (!d3->fault->grid->CellAtPoint(p.x, p.y, m_xMargin, m_yMargin, s, s, &ci, &cj)) return 0;
  d3->fault->grid->CellAtPoint(p.x, p.y, m_xMargin, m_yMargin, s, s);
  // The upper views are always told, and the lower page in front is added through its mask: a
  // history page with mask 16 gives 20, so both kinds redraw from one call.
  long hint = 4;
  if (CFltFrameBase* fr = FltFrame())
    if (auto* lower = dynamic_cast<QZ_View*>(fr->GetActiveLowerPage()))
      hint = lower->m_hintMask + 4;
  d3->UpdateAllViews(nullptr, hint);
  return 1;
}

void CFlt3D_UpView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mouseReleaseEvent(e);
  PickCell(ViewportToPage(e->position().toPoint()));
}

void CFlt3D_UpView::OnUpdate(platform::View*, long hint, void*) {
  if (!Takes(hint)) return;
  Refresh();
}

// Scheme 5 is the Reverse command and is passed on each time, because choosing it twice is
// meaningful. The other schemes are applied only if they differ from the current one.
void CFlt3D_UpView::PaletteCommand(int scheme) {
  if (scheme == 5)
    colorRank->SelectScheme(5);
  else if (colorRank->GetScheme() != scheme)
    colorRank->SelectScheme(scheme);
  if (CFltDocBase* d = FltDoc()) d->UpdateAllViews(nullptr, 4);
}

// The map items appear only left of the first plot's right limit, since they act on the first
// upper variable. MapScale succeeding also means that the document and its fault exist.
void CFlt3D_UpView::FillMenu(QMenu& menu, platform::POINT p) {
  double s = 0;
  int w = 0, h = 0;
  const bool onMap = MapScale(&s, &w, &h) && p.x <= m_xMargin + plotW_;
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(FltDoc());
  QZ_Running* r = d3 ? d3->GetRunning() : nullptr;
  if (onMap) {
    menu.addAction("Save the H layer", this, [this] { SaveLayer(); });
    menu.addAction("Create surface for H", this, [this] { OpenLemViewer(); });
    menu.addAction("Smooth the H layer", this, [this, d3, r] {
      if (!d3 || !r || r->upVariable1 < 0) return;
      if (QZ_Var2D* v = d3->fault->GetVariable(r->upVariable1)) v->Smooth(1);
      Refresh();
    });
    menu.addAction("LEM autosave", this, [this] { AutoSave(); });
    menu.addSeparator();
    const std::pair<int, const char*> schemes[4] = {
        {0, "Red-Blue"}, {1, "Gray"}, {2, "RGYB"}, {3, "Rainbow"}};
    // A structured binding cannot be captured by name alone in C++17, hence the copy k = k. The
    // scheme in use is greyed out.
    for (const auto& [k, text] : schemes) {
      QAction* a = menu.addAction(text, this, [this, k = k] { PaletteCommand(k); });
      a->setEnabled(colorRank->GetScheme() != k);
    }
    menu.addAction("Reverse", this, [this] { PaletteCommand(5); });
    QAction* pf = menu.addAction("Palette File...", this, [this] {
      const std::string path = platform::FileDialog::AskOpen("Load Rank-Palette file",
                                                             "Rank-Palette file(*.pal)|*.pal||");
      if (path.empty()) return;
      // The views are redrawn only if the file was read.
      if (colorRank->ReadFile(path.c_str()))
        if (CFltDocBase* d = FltDoc()) d->UpdateAllViews(nullptr, 4);
    });
    pf->setCheckable(true);
    // Scheme 4 stands for a palette loaded from a file, so the check mark shows that one is in
    // use.
    pf->setChecked(colorRank->GetScheme() == 4);
    // Each entry flips its own bit and leaves the other alone: from mode 1, hatching, choosing
    // Contour gives 3, and choosing Hatching after that gives 2.
    for (int bit = 0; bit < 2; ++bit) {
      QAction* a = menu.addAction(bit ? "Contour" : "Hatching", this, [this, r, bit] {
        if (!r) return;
        r->upViewMode ^= (1 << bit);
        if (CFltDocBase* d = FltDoc()) d->UpdateAllViews(nullptr, 4);
      });
      a->setCheckable(true);
      a->setChecked(r && (r->upViewMode & (1 << bit)));
    }
  }
}

void CFlt3D_UpView::SaveLayer() {
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(FltDoc());
  QZ_Running* r = d3 ? d3->GetRunning() : nullptr;
  if (!d3 || !d3->fault || !r || r->upVariable1 < 0) return;
  QZ_Var2D* v = d3->fault->GetVariable(r->upVariable1);
  if (!v) return;
  const std::string p =
      platform::FileDialog::AskSave("Save " + v->name, "Data file(*.txt;*.lem)|*.txt;*.lem||");
  if (p.empty()) return;
  if (d3->fault->ExportVariable(p, v) <= 0)
    platform::MessageBox::Show("Cannot write " + p + ".",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Returns the remembered viewer program. If it is unset or no longer on disk and ask is true, the
// user is asked and the answer remembered; cancelling returns an empty path and keeps the stored
// setting. With ask false the stored text is returned as it is.
std::string CFlt3D_UpView::LemViewerPath(bool ask) {
  std::string program = platform::Profile::GetString("Faulting", "LemViewer", "");
  if ((program.empty() || !std::filesystem::exists(program)) && ask) {
    program = platform::FileDialog::AskOpen("Where is the LEM viewer program?", "Programs(*)|*||");
    if (!program.empty()) platform::Profile::SetString("Faulting", "LemViewer", program);
  }
  return program;
}

// Writes the first upper variable as a LEM file next to the viewer program and starts the viewer
// on it. Returns false when there is no variable or no program, or when writing or starting fails;
// only the last two show a message.
bool CFlt3D_UpView::OpenLemViewer() {
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(FltDoc());
  QZ_Running* r = d3 ? d3->GetRunning() : nullptr;
  if (!d3 || !d3->fault || !d3->fault->model || !r || r->upVariable1 < 0) return false;
  QZ_Var2D* v = d3->fault->GetVariable(r->upVariable1);
  if (!v) return false;
  const std::string program = LemViewerPath(true);
  if (program.empty()) return false;
  const std::string folder = std::filesystem::path(program).parent_path().string();
  const std::string lem = (std::filesystem::path(folder) / "tmp000.lem").string();
  if (!d3->fault->grid->SaveLem(lem, v, "Elapse time", d3->fault->model->t)) {
    platform::MessageBox::Show("Cannot write " + lem + ".",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  // The viewer starts from an argument list: the file, "-30" and "60".
  const QStringList args = {QString::fromStdString(lem), QStringLiteral("-30"),
                            QStringLiteral("60")};
  // Started detached, the viewer goes on when this program closes. Success means only that the
  // process was launched, not that it could read the file.
  if (!QProcess::startDetached(QString::fromStdString(program), args,
                               QString::fromStdString(folder))) {
    platform::MessageBox::Show("Cannot start the LEM viewer " + program + ".",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

// Returns the number of files saved. Without a fault it returns 0 silently; otherwise the user is
// told the result, zero included.
int CFlt3D_UpView::AutoSave() {
  auto* d3 = dynamic_cast<CFlt3D_Doc*>(FltDoc());
  if (!d3 || !d3->fault) return 0;
  const int n = d3->fault->SaveSnapshots();
  platform::MessageBox::Show(n > 0 ? StrFormat("%d LEM files have been saved.", n)
                                   : std::string("No data masked as autosave-enabled!"),
                             platform::MB_OK | platform::MB_ICONINFORMATION);
  return n;
}

// ---------------------------------------------------------------- history views

CFltHistView::CFltHistView(bool is3D) : CFltDrawView(16), is3D_(is3D) {
  m_xMargin = 2000, m_yMargin = -3000;
  plotW_ = 18000, plotH_ = 12000;
  // Room under the time axis for the origin line.
  m_scrollSize = {26000, 19000};
  // Without tracking Qt reports moves only while a button is held, and the time under the pointer
  // could not follow the mouse.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
}

QZ_Fault0_3X* CFltHistView::Model() const {
  CFltDocBase* d = FltDoc();
  return d ? d->Friction() : nullptr;
}

// Chooses between extending the kept picture and rendering it anew. A hint of 0x1010 extends it,
// while 16, 20 or 0 renders it in full.
void CFltHistView::OnUpdate(platform::View*, long hint, void*) {
  if (Busy(false) || (hint != 0 && !(hint & 16))) return;
  QZ_Fault0_3X* m = Model();
  // A list that was replaced or shortened since the last drawing (a load, a
  // reset, a restore) is drawn anew: the reference record may be gone.
  const bool listChanged = !m || m->history.size() < drawnSize_ ||
                           (!m->history.empty() && m->history.front().time != drawnFront_);
  // An increment also needs the reference record, because slip is plotted relative to it.
  if ((hint & 0x1000) && !listChanged && haveReference_) {
    AddToPicture();
    return;
  }
  FullPicture();
}

// The page height of a cell's baseline, counted down from the top of the plot. In 3-D the cells
// are spaced by index: with the margin at -3000 and a scale of 200, cell 3 lies at -3600. In 2-D
// the second coordinate of the cell takes the place of the index.
int CFltHistView::CellY(const QZ_Fault0_3X& m, int i) const {
  if (is3D_) return static_cast<int>(m_yMargin - cellScale * i);
  return static_cast<int>(m_yMargin - cellScale * m.rec[i].pos[1]);
}

// The same position before scaling. It must follow the same rule as CellY, or CellAt would pick
// other cells than those drawn.
double CFltHistView::CellPosition(const QZ_Fault0_3X& m, int i) const {
  return is3D_ ? i : m.rec[i].pos[1];
}

// Works in a fixed order: time window and scales, then axes and baselines, then the range of
// records, and over these the first variable, the mean slip, the event circles and the second
// variable. The window and scales are left in members, from which the mouse handlers convert
// points back to times and cells.
void CFltHistView::DrawContent(platform::DC& dc) {
  QZ_Fault0_3X* m = Model();
  CFltDocBase* d = FltDoc();
  QZ_Running* r = d ? d->GetRunning() : nullptr;
  if (!m || !r || m->nRec < 1) return;
  const int x0 = m_xMargin, y0 = m_yMargin, W = plotW_, H = plotH_;
  // In 2-D the traces start 35 mm further right, leaving room for the side profile.
  const int xh = is3D_ ? x0 : x0 + 3500;
  const int B = H / 16;
  auto* f2 = dynamic_cast<QZ_Fault2D_3X*>(m);
  // An increment redraws, as the full drawing does, the strip of the page
  // from a little before the last drawn time to the right: the picture then
  // equals a full drawing pixel for pixel, at the cost of that strip only.
  const bool partial = incremental_;
  // Taken now, because lastDrawnTime is overwritten further down with the end of this drawing.
  const double resumeAt = lastDrawnTime;
  {
    windowStart = QZ_Math::YdmsToYears(r->histOrigin[0], r->histOrigin[1], r->histOrigin[2],
                                       r->histOrigin[3]);
    windowEnd = QZ_Math::YdmsToYears(r->histEnd[0], r->histEnd[1], r->histEnd[2], r->histEnd[3]);
    // An empty or reversed window becomes one year long, so the time scale stays positive and
    // finite.
    if (!(windowEnd > windowStart)) windowEnd = windowStart + 1;
    // Page units per year: a window of 10 years on a plot 18000 wide gives 1800.
    timeScale = W / (windowEnd - windowStart);
    cellScale = is3D_ ? static_cast<float>(H / std::max(1, m->n))
                      : static_cast<float>(f2 && f2->L > 0 ? H / f2->L : 1.0f);
  }
  auto X = [&](double t) { return static_cast<int>(xh + (t - windowStart) * timeScale); };
  // Begins 0.6 mm before the resume time, so the thick end of the old line is repainted too.
  const int clipLeft = X(resumeAt) - 60;
  if (partial) {
    // The clip protects everything left of the strip, then the strip is cleared. Without the
    // clearing, the axes and traces would be painted over their older copies.
    const platform::RECT strip{clipLeft, y0 + 4000, xh + W + 8000, y0 - H - 4000};
    dc.IntersectClipRect(strip.left, strip.top, strip.right, strip.bottom);
    dc.FillRect(strip, platform::Brush(platform::RGB(255, 255, 255)));
  }
  const bool hatch = r->histHatch != 0;
  // Limited to 0 to 3 because the number also indexes the values of the history records.
  QZ_Var0D* U =
      r->histVariable1 >= 0 && r->histVariable1 <= 3 ? d->FaultVar0D(r->histVariable1) : nullptr;
  QZ_Var0D* V =
      r->histVariable2 >= 0 && r->histVariable2 <= 3 ? d->FaultVar0D(r->histVariable2) : nullptr;
  const platform::COLORREF uPen = is3D_ ? platform::RGB(0, 0, 255) : platform::RGB(255, 0, 0);
  const platform::COLORREF vPen = is3D_ ? platform::RGB(255, 0, 0) : platform::RGB(0, 0, 255);
  QZ_Pal1C* pal = d->FaultPalette();
  float aU = 0, bU = 1;
  if (U) {
    aU = static_cast<float>(U->vmin), bU = static_cast<float>(U->vmax);
    if (!(bU > aU)) bU = aU + 1;
    if (pal) {
      pal->SetValueRange(aU, bU);
      pal->SetName(U->name + ", " + U->unit);
    }
  }
  {
    // The side profile lies left of any strip, so an increment need not draw it.
    if (f2 && !is3D_ && !partial) {
      auto* d2 = dynamic_cast<CFlt2D_Doc*>(d);
      QZ_Fault2D* fo = d2 ? d2->fault.get() : nullptr;
      if (fo)
        f2->DrawProfileDown(&dc, x0, y0, 2500, H,
                            r->sideVariable1 >= 0 ? fo->GetVariable(r->sideVariable1) : nullptr,
                            r->sideVariable2 >= 0 ? fo->GetVariable(r->sideVariable2) : nullptr);
    }
    // Hatching fills the cells with colour, so a colour bar takes the place of the baselines and
    // the value axis.
    if (hatch && pal && U) {
      pal->DrawVerticalBar(dc, xh + W + 200, y0 - H / 2, 4000, 1000, 1.0);
    } else {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 5, platform::RGB(64, 64, 64)));
      // Going down from the top, a cell gets a baseline only if it is at least lineSpacing below
      // the previous one drawn. With the top at -3000 and a spacing of 300, a cell at -3050 is
      // skipped, one at -3100 is drawn, and the next must be at -3400 or lower. The traces below
      // apply the same rule, so each has its baseline.
      int last = y0 + 200;
      for (int i = 0; i < m->nRec; ++i) {
        const int yi = CellY(*m, i);
        if (last - yi < lineSpacing) continue;
        dc.MoveTo(xh - 250, yi);
        dc.LineTo(xh - 250 + W, yi);
        last = yi;
      }
      if (!is3D_) {
        // Marks the monitor cell across the side profile; the clamp keeps the index within the
        // recorded cells.
        const int s = std::clamp(m->monitorCell, 0, m->nRec - 1);
        dc.MoveTo(x0, CellY(*m, s));
        dc.LineTo(x0 + 2500, CellY(*m, s));
      }
      if (U)
        DrawAxisY(dc, xh + W + 200, y0 - H / 2, B, -1, aU, bU, 2, U->name.c_str(),
                  is3D_ ? platform::RGB(0, 0, 255) : platform::RGB(0, 0, 255));
    }
    const char* unitNames[4] = {"Year", "Day", "Minute", "Second"};
    // The axis is labelled in the largest unit in which the end exceeds the origin, seconds if
    // there is none above them. An origin at year 10 and an end at year 12 give an axis from 0 to
    // 2 in years. ZoomWindow sets the smaller fields equal to the origin's, so this one difference
    // is the whole length.
    int unit = 3;
    for (int k = 0; k < 3; ++k)
      if (r->histEnd[k] > r->histOrigin[k]) {
        unit = k;
        break;
      }
    DrawAxisX(dc, xh, y0 - H, W, -1, 0.0f,
              static_cast<float>(r->histEnd[unit] - r->histOrigin[unit]), 10, unitNames[unit]);
    // The axis counts from 0, so the window's absolute origin is printed below it.
    dc.TextOut(x0 + 2500, y0 - H - 2500,
               StrFormat("%dy%03dd%03dm%03ds  %s", r->histOrigin[0], r->histOrigin[1],
                         r->histOrigin[2], r->histOrigin[3], d->GetTitle().c_str()));
  }
  const auto& hist = m->history;
  // Remembered for OnUpdate, which compares them with the list to detect that it was replaced or
  // shortened.
  drawnSize_ = hist.size();
  drawnFront_ = hist.empty() ? 0.0 : hist.front().time;
  if (hist.size() < 2) return;
  // The records are in time order: the window's ends by bisection.
  auto firstAtOrAfter = [&](double t) {
    return static_cast<size_t>(
        std::lower_bound(hist.begin(), hist.end(), t,
                         [](const QZ_FaultHistoryRecord& h, double v) { return h.time < v; }) -
        hist.begin());
  };
  size_t start = firstAtOrAfter(windowStart);
  // If the window starts after the last record, that record is the reference, and the drawing
  // stops just below as nothing follows it.
  const size_t ref = start < hist.size() ? start : hist.size() - 1;
  if (!partial) {
    // Kept as a copy, so it stays valid while the history grows. An increment must not replace it,
    // or the new part of a slip trace would be offset from the old.
    reference_ = hist[ref];
    haveReference_ = true;
  }
  start = ref + 1;
  if (!haveReference_ || start >= hist.size()) return;
  // The first record drawn: the reference, or in an increment the last one
  // well left of the strip (the traces then cross it as they do in full).
  size_t from = start - 1;
  if (partial) {
    // Steps 200 page units, 2 mm, back in time: at 1800 units per year that is about 0.11 year.
    // The record before that point is the first one drawn, so a line entering the strip has its
    // true slope. The lower bound on the scale avoids a division by zero.
    const double tLeft = resumeAt - 200 / std::max(timeScale, 1e-300);
    const size_t left = firstAtOrAfter(tLeft);
    if (left > from + 1) from = left - 1;
  }
  // One past the last record in the window; a record exactly at windowEnd is still included.
  size_t end = static_cast<size_t>(
      std::upper_bound(hist.begin() + start, hist.end(), windowEnd,
                       [](double v, const QZ_FaultHistoryRecord& h) { return v < h.time; }) -
      hist.begin());
  // Traces, with every record: the device draws a pixel column's run of
  // points as its extremes, so short slip-rate bursts stay visible.
  auto traces = [&](int k, float a, float b, platform::COLORREF colour) {
    // Variables 0 and 1 swing about the middle of their range, the others rise from its lower end.
    // Slip, number 2, is measured from the reference record instead, so each of its traces starts
    // at its baseline.
    const float base = k <= 1 ? (a + b) / 2 : a;
    // The full range is B high, a sixteenth of the plot. With B at 750 and a range of 0.4 to 0.8
    // the scale is 1875, and a value of 0.7 lies about 187 units above a baseline that stands for
    // 0.6.
    const double sc = B / (b - a);
    const bool slip = k == 2;
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, colour));
    std::vector<platform::POINT> p;
    p.reserve(end - start + 2);
    int last = y0 + 200;
    for (int i = 0; i < m->nRec; ++i) {
      const int yi = CellY(*m, i);
      if (last - yi < lineSpacing) continue;
      last = yi;
      const float b0 =
          slip && i < (int)reference_.values[k].size() ? reference_.values[k][i] : base;
      p.clear();
      for (size_t j = from; j < end; ++j) {
        const auto& rec = hist[j];
        // A record without a value for this cell falls on the baseline and does not break the
        // line.
        const float v = i < (int)rec.values[k].size() ? rec.values[k][i] : b0;
        p.push_back({X(rec.time), static_cast<int>(yi + (v - b0) * sc)});
      }
      if (p.size() > 1) dc.Polyline(p.data(), static_cast<int>(p.size()));
    }
  };
  if (U) {
    if (hatch && pal) {
      // Without outlines the colour cells meet directly; borders would darken dense records.
      platform::PenSelect pen(dc, platform::Pen(platform::PS_NULL, 0, 0));
      const bool slip = r->histVariable1 == 2;
      for (int i = 0; i < m->nRec; ++i) {
        int bottom, height;
        if (is3D_) {
          bottom = static_cast<int>(y0 - (i - 0.5) * cellScale);
          height = static_cast<int>(cellScale) + 10;
        } else {
          // In 2-D a band reaches from one cell to the next of the same segment. The last cell of
          // a segment has none, so no colour bridges the gap between segments.
          if (i + 1 >= m->nRec || m->rec[i + 1].segment != m->rec[i].segment) continue;
          bottom = CellY(*m, i + 1);
          height =
              static_cast<int>((CellPosition(*m, i + 1) - CellPosition(*m, i)) * cellScale) + 10;
        }
        int x = X(hist[from].time);
        // Each rectangle spans the time from the previous record to this one and takes this
        // record's colour. It is drawn one unit wider so that rounding leaves no white seams.
        for (size_t j = from + 1; j < end; ++j) {
          const auto& rec = hist[j];
          float v =
              i < (int)rec.values[r->histVariable1].size() ? rec.values[r->histVariable1][i] : 0;
          if (slip && i < (int)reference_.values[2].size()) v -= reference_.values[2][i];
          const int xr = X(rec.time);
          platform::BrushSelect brush(dc, platform::Brush(pal->ValueToColor(v, 1.0)));
          dc.Rectangle(x, bottom + height, xr + 1, bottom);
          x = xr;
        }
      }
    } else {
      traces(r->histVariable1, aU, bU, uPen);
    }
  }
  lastDrawnTime = end < hist.size() ? hist[end].time : hist.back().time;
  // end is exclusive, so the record before it is the last one drawn and the place where the next
  // increment resumes.
  if (end > 0) lastDrawnTime = hist[std::min(end, hist.size()) - 1].time;
  if (m->ns > 0) {
    std::vector<platform::POINT> p;
    for (size_t j = from; j < end; ++j)
      p.push_back({X(hist[j].time), static_cast<int>(y0 + 500 + 10 * hist[j].meanSurfaceSlip)});
    if (p.size() > 1) dc.Polyline(p.data(), static_cast<int>(p.size()));
  }
  {
    // The radius grows with magnitude but never falls below 0.5 mm: Mw 6 gives 180 units, and Mw 1
    // gives 50 instead of 30.
    auto circle = [&](const QZ_FaultEvent& e) {
      const int c = std::clamp(e.cell, 0, m->nRec - 1);
      const int rad = static_cast<int>(std::max(50.0f, 30.0f * e.Mw));
      const int cx = X(e.time), cy = CellY(*m, c);
      dc.Ellipse(cx - rad, cy + rad, cx + rad, cy - rad);
    };
    // Hollow circles leave the traces under them visible.
    platform::BrushSelect hollow(dc, platform::Brush::Hollow());
    if (!m->detected.empty()) {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(255, 0, 0)));
      for (const QZ_FaultEvent& e : m->detected) {
        if (e.time < windowStart) continue;
        // Stopping here relies on the detected events being in time order.
        if (e.time > windowEnd) break;
        circle(e);
      }
    }
    if (m->last.time > windowStart && m->last.time <= windowEnd) {
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(125, 0, 0)));
      circle(m->last);
    }
  }
  if (V) {
    // Drawn after the first variable so that its lines stay visible over the hatching, with its
    // value axis a quarter of the way down instead of halfway.
    float aV = static_cast<float>(V->vmin), bV = static_cast<float>(V->vmax);
    if (!(bV > aV)) bV = aV + 1;
    DrawAxisY(dc, xh + W + 200, y0 - H / 4, B, -1, aV, bV, 2, V->name.c_str(),
              platform::RGB(255, 0, 0));
    traces(r->histVariable2, aV, bV, vPen);
  }
  if (partial) dc.SelectClipNone();
}

// Returns the first cell lying below the given height, not the nearest one: with the top at -3000
// and a scale of 200, a pointer at -3450 gives cell 3 at -3600, although cell 2 at -3400 is
// closer. Below the last cell the result is -1. This relies on positions increasing with the
// index.
int CFltHistView::CellAt(int pageY) const {
  QZ_Fault0_3X* m = Model();
  if (!m) return -1;
  for (int i = 0; i < m->nRec; ++i)
    if ((pageY - m_yMargin) + cellScale * CellPosition(*m, i) > 0) return i;
  return -1;
}

void CFltHistView::mouseMoveEvent(QMouseEvent* e) {
  const platform::POINT p = ViewportToPage(e->position().toPoint());
  hoverCell = CellAt(p.y);
  // The left edge of the traces, which must match the one used in DrawContent.
  const int xh = is3D_ ? m_xMargin : m_xMargin + 3500;
  if (timeScale > 0) {
    // The window is kept in years and mouse times in seconds; the factor is a year of 365.25 days
    // of 86400 seconds.
    mouseTime = ((p.x - xh) / timeScale + windowStart) * 31557600.0;
    if (CFltFrameBase* f = FltFrame()) f->ShowStatusText(TimeText(mouseTime), 0);
  }
  QZ_View::mouseMoveEvent(e);
}

void CFltHistView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    // The move handler runs first so that mouseTime belongs to the point pressed, not to the last
    // hover position.
    mouseMoveEvent(e);
    downTime = mouseTime;
  }
  QZ_View::mousePressEvent(e);
}

void CFltHistView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QZ_View::mouseReleaseEvent(e);
  // Brings time and cell up to the point of release before they are judged.
  mouseMoveEvent(e);
  ReleaseAt(downTime, mouseTime, hoverCell);
}

// Ends a mouse gesture given as two times in seconds and a cell. A drag to the right zooms the
// time window; anything shorter than 100 seconds, or a drag to the left, counts as a click and
// selects the cell to monitor.
void CFltHistView::ReleaseAt(double down, double up, int cell) {
  upTime = up;
  if (Busy(true)) return;
  QZ_Fault0_3X* m = Model();
  CFltDocBase* d = FltDoc();
  QZ_Running* r = d ? d->GetRunning() : nullptr;
  if (!m || !r) return;
  if (down + 100 > up) {
    // A click picks the recorded cell under the pointer; below the last one
    // nothing changes.
    if (cell < 0 || cell >= m->nRec) return;
    m->monitorCell = cell;
    // Only the upper views depend on the monitor cell's path and caption, so the history picture
    // is not rendered again.
    d->UpdateAllViews(nullptr, 4);
    return;
  }
  // Writes the new window straight into the run settings; the sheet is refreshed next so that its
  // cells show the same numbers as the plot.
  ZoomWindow(down, up, r->histOrigin, r->histEnd);
  if (CFltFrameBase* f = FltFrame())
    if (CFlt2D_GridFaulting* s = f->GetSheet(0)) s->RefreshCells();
  d->UpdateAllViews(nullptr, 16);
}

// Formats years, days, minutes and seconds at fixed widths, which keeps the status text steady as
// the mouse moves.
std::string CFltHistView::TimeText(double seconds) {
  int y = 0, d = 0, mi = 0;
  float s = 0;
  QZ_Math::SecondsToYdms(seconds, &y, &d, &mi, &s);
  return StrFormat("%05dY%03dD%04dM%6.2f", y, d, mi, static_cast<double>(s));
}

// Sets the window from a drag, rounding its length down to whole units of the largest one it
// contains. From year 10, day 20, a drag of 2 years and 5 days ends at year 12, day 20. The origin
// drops its seconds. Fields are added without a carry, so day 360 plus 10 stays 370.
void CFltHistView::ZoomWindow(double down, double up, int origin[4], int end[4]) {
  int Y0 = 0, D0 = 0, M0 = 0, Y = 0, D = 0, M = 0;
  float S0 = 0, S = 0;
  QZ_Math::SecondsToYdms(down, &Y0, &D0, &M0, &S0);
  origin[0] = Y0, origin[1] = D0, origin[2] = M0, origin[3] = 0;
  QZ_Math::SecondsToYdms(up - down, &Y, &D, &M, &S);
  // The sums are provisional: the branches below reset all fields smaller than the largest unit of
  // the span. Only a span under a minute keeps its seconds, rounded up so that it does not become
  // empty.
  end[0] = Y0 + Y, end[1] = D0 + D, end[2] = M0 + M, end[3] = static_cast<int>(std::ceil(S));
  if (Y > 0) {
    end[1] = origin[1], end[2] = origin[2], end[3] = origin[3];
  } else if (D > 0) {
    end[2] = origin[2], end[3] = origin[3];
  } else if (M > 0) {
    end[3] = origin[3];
  }
}

// Replaces the history with one from a file, then moves model time and window end to its last
// record. Refused during a step. On failure it shows a message and returns false.
bool CFltHistView::LoadSolution(const std::string& path) {
  if (Busy(true)) return false;
  QZ_Fault0_3X* m = Model();
  CFltDocBase* d = FltDoc();
  QZ_Running* r = d ? d->GetRunning() : nullptr;
  if (!m || !r) return false;
  if (!m->LoadHistory(path)) {
    platform::MessageBox::Show(
        m->LastFileError().empty() ? "Cannot load " + path : m->LastFileError(),
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // A failed load may have emptied the list, and the kept picture would go on showing the traces
    // that are gone.
    if (m->history.empty()) FullPicture();
    return false;
  }
  if (!m->history.empty()) {
    m->t = m->history.back().time;
    // The end becomes a whole year by rounding to the nearest: 12.6 gives 13 and 12.3 gives 12.
    r->histEnd[0] = static_cast<int>(std::trunc(m->t + 0.5));
    r->histEnd[1] = r->histEnd[2] = r->histEnd[3] = 0;
  }
  if (CFltFrameBase* f = FltFrame())
    if (CFlt2D_GridFaulting* s = f->GetSheet(0)) s->RefreshCells();
  // 20 is 4 + 16, the upper and the history views; without the increment bit the history picture
  // is rendered in full.
  d->UpdateAllViews(nullptr, 20);
  return true;
}

void CFltHistView::FillMenu(QMenu& menu, platform::POINT) {
  // The least distance between neighbouring traces in 0.01 mm. A larger value thins out the cells
  // drawn but leaves the recorded data unchanged.
  const std::pair<int, const char*> spaces[4] = {{100, "Line space 1mm"},
                                                 {300, "Line space 3mm"},
                                                 {500, "Line space 05mm"},
                                                 {1000, "Line space 10mm"}};
  for (const auto& [v, text] : spaces) {
    QAction* a = menu.addAction(text, this, [this, v = v] {
      if (lineSpacing == v) return;
      lineSpacing = v;
      if (CFltDocBase* d = FltDoc()) d->UpdateAllViews(nullptr, 16);
    });
    a->setCheckable(true);
    a->setChecked(lineSpacing == v);
  }
  menu.addSeparator();
  const char* filter = "Data file(*.dat)|*.dat||";
  // The range from 0 to -1, with its end before its start, is what this entry passes to ask for
  // the whole history.
  menu.addAction("Save all monitoring solutions", this, [this, filter] {
    QZ_Fault0_3X* m = Model();
    if (!m) return;
    const std::string p =
        platform::FileDialog::AskSave("Save monitoring solution simulated", filter);
    if (!p.empty() && !m->SaveHistory(p, 0.0, -1.0))
      platform::MessageBox::Show(m->LastFileError(),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
  });
  // Uses the window of the latest drawing, in years, as DrawContent left it in the members.
  menu.addAction("Save monitoring solutions currently showed", this, [this, filter] {
    QZ_Fault0_3X* m = Model();
    if (!m) return;
    const std::string p =
        platform::FileDialog::AskSave("Save monitoring solution in currently shown window", filter);
    if (!p.empty() && !m->SaveHistory(p, windowStart, windowEnd))
      platform::MessageBox::Show(m->LastFileError(),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
  });
  menu.addAction("Load solution", this, [this, filter] {
    const std::string p = platform::FileDialog::AskOpen("Load solution", filter);
    if (!p.empty()) LoadSolution(p);
  });
}
