/*
 * Draws the tomography document as a model section, profiles or misfit curves, and travel-time
 * plots, and turns menu choices and mouse clicks into changes of the engine's model and data. The
 * three views share a base that finds the document and engine, builds the context menu and holds
 * commands back while a run works on the model. A change goes to the engine or mesh first; then a
 * hint sent through the document tells the views what to redraw. In the section a mouse event
 * first refreshes the hover state, which press and release then copy and act on. Page lengths are
 * hundredths of a millimetre, with y negative downwards.
 */
#include "tomography/ui/TomoViews.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include "app/PropPages.h"
#include "app/QZ_Frame.h"
#include "core/ColorRank.h"
#include "core/DataVar.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "tomography/TomoEngine.h"
#include "tomography/ui/TomoDoc.h"
#include "tomography/ui/TomoFrame.h"

using platform::DC;
using platform::POINT;

namespace tomo_views {

// Takes a zero-based index, while the settings number their images from 1, so callers pass the
// setting minus 1. An image set to 0 becomes -1 and comes back as null, the same as a missing
// engine or an index past the end.
QZ_Var1D* Variable(QZ_Tomo2D* e, int index) {
  return e && index >= 0 && index < e->GetVariableCount() ? e->GetVariable(index) : nullptr;
}

// The kinds are bits: 1 source, 2 receiver, 4 node, 8 cell. A node that is also a source is 4 + 1
// = 5, "S/N". A cell stands alone, so a value above 8 has no name and gives the empty string.
const char* KindName(int bits) {
  static const char* const names[] = {"", "S", "R", "S/R", "Node", "S/N", "R/N", "S/R/N", "Cell"};
  return bits >= 0 && bits <= 8 ? names[bits] : "";
}

}  // namespace tomo_views

// ---------------------------------------------------------------- base

CTomoViewBase::CTomoViewBase(QWidget* parent) : QZ_View(parent) {
  // Registered in the base, so each derived view can carry these three; whether its context menu
  // offers them depends on its own MenuItems list.
  OnCommand(ID_TOMO_EXPORT_PICTURE, [this] { SaveToGraphicFile({}); });
  OnCommand(ID_TOMO_COPY_DIB, [this] { CopyAsDib(); });
  OnCommand(ID_TOMO_COPY_EMF, [this] { CopyAsEmf(); });
}

// Null when no document is attached or it is of another type; callers have to test it.
CTomo2DDoc* CTomoViewBase::Doc() const { return dynamic_cast<CTomo2DDoc*>(GetDocument()); }

QZ_Tomo2D* CTomoViewBase::Engine() const {
  CTomo2DDoc* d = Doc();
  return d ? d->Engine() : nullptr;
}

// The frame is asked first. A refused command counts as handled (true), so its handler does not
// run and the model stays untouched by it during a run. Context menu choices come through here
// too.
bool CTomoViewBase::OnCmdMsg(int id) {
  auto* f = dynamic_cast<CTomo2DFrame*>(GetParentFrame());
  return (f && f->RefusedWhileRunning(id, *this)) || QZ_View::OnCmdMsg(id);
}

// Outside a CTomo2DFrame there is no run to wait for, so the answer is false.
bool CTomoViewBase::RunGoing() {
  auto* f = dynamic_cast<CTomo2DFrame*>(GetParentFrame());
  return f && f->IsRunning();
}

// For input that does not arrive as a command and so bypasses the check in OnCmdMsg: mouse
// releases and dropped files. Unlike RunGoing it also tells the user why nothing happened.
bool CTomoViewBase::RefusedWhileRunning() {
  auto* f = dynamic_cast<CTomo2DFrame*>(GetParentFrame());
  if (!f || !f->IsRunning()) return false;
  f->ShowStatusText(platform::BackgroundJob::kBusyText, 0);
  return true;
}

void CTomoViewBase::UpdateAll(long hint) {
  if (CTomo2DDoc* d = Doc()) d->UpdateAllViews(nullptr, hint);
}

// An inch is 2540 page units. The scroll offset is in pixels and must be added before scaling; y
// changes sign because the page counts downwards in negative numbers. At 96 dpi, zoom 1 and no
// scrolling, pixel (96, 48) becomes (2540, -1270).
POINT CTomoViewBase::ViewportToPage(QPoint p) const {
  const double sx = 2540.0 / (ScreenDpiX() * Zoom()), sy = 2540.0 / (ScreenDpiY() * Zoom());
  return POINT{int(std::lround((p.x() + horizontalScrollBar()->value()) * sx)),
               int(std::lround(-(p.y() + verticalScrollBar()->value()) * sy))};
}

// Decides which context menu entries get a tick. Hatching and contour are bits 1 and 2 of the
// document's draw flags and so are common to its views; the profile and plot modes belong to the
// single view, hence the casts to the derived types.
bool CTomoViewBase::IsChecked(int id) const {
  auto* self = const_cast<CTomoViewBase*>(this);
  CTomo2DDoc* d = self->Doc();
  if (!d) return false;
  const TomoViewSettings& s = d->Settings();
  if (id == ID_TOMO_HATCHING) return s.drawFlags & 1;
  if (id == ID_TOMO_CONTOUR) return s.drawFlags & 2;
  if (auto* p = dynamic_cast<const CProfView*>(this))
    return id == ID_TOMO_PROFILE_CURVES && p->profileMode == 2;
  if (auto* t = dynamic_cast<const CTrvTmView*>(this))
    return (id == ID_TOMO_DRAW_TIMES && t->plotMode == 0) ||
           (id == ID_TOMO_DRAW_POLAR && t->plotMode == 1) ||
           (id == ID_TOMO_DRAW_AMPLITUDES && t->plotMode == 2);
  return false;
}

// Converts between page units and the dialog's millimetres: 10000 is shown as 100. The division
// drops what is under a millimetre, so 10050 comes back as 10000 even if the user changes nothing.
// The clamp applies to the values the dialog starts with. On cancel both references keep their
// values.
bool CTomoViewBase::RunPageSetup(const char* caption, int& width, int& height) {
  QZ_PropertySheet sheet(QString::fromUtf8(caption), this);
  auto* page = new CPPMap;
  page->m_sizeX = std::clamp(width / 100, 10, 320);
  page->m_sizeY = std::clamp(height / 100, 10, 320);
  sheet.AddPage(page);
  if (sheet.exec() != QDialog::Accepted) return false;
  width = page->m_sizeX * 100;
  height = page->m_sizeY * 100;
  return true;
}

// The command id travels in the action's data and goes to OnCmdMsg, so a menu opened before a run
// began is still refused afterwards. Only ticked entries are made checkable. Dismissing the menu
// gives a null action and does nothing.
void CTomoViewBase::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  for (const auto& [id, text] : MenuItems(e->pos())) {
    if (id == 0) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromStdString(text));
    a->setData(id);
    if (IsChecked(id)) {
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
  if (QAction* chosen = menu.exec(e->globalPos())) OnCmdMsg(chosen->data().toInt());
}

// ---------------------------------------------------------------- section

CSectView::CSectView(QWidget* parent) : CTomoViewBase(parent) {
  // The section's hint bit; the profile uses 8 and the travel-time view 16. The literal hints
  // passed to UpdateAll are built from these bits.
  m_hintMask = 4;
  m_pageSize = {10000, 10000};
  // Without tracking, Qt reports moves only while a button is down, and the status bar read-out
  // would not follow the pointer.
  viewport()->setMouseTracking(true);
  setAcceptDrops(true);
  auto settings = [this]() -> TomoViewSettings* { return Doc() ? &Doc()->Settings() : nullptr; };
  // Flips one bit of the shared draw flags, 1 for hatching and 2 for contour, the same bits
  // IsChecked reads. Flags at 1 become 3 when contour is chosen, and 1 again the next time.
  auto toggle = [this, settings](int bit) {
    if (TomoViewSettings* s = settings()) s->drawFlags ^= bit;
    UpdateAll(4);
  };
  OnCommand(ID_TOMO_HATCHING, [toggle] { toggle(1); });
  OnCommand(ID_TOMO_CONTOUR, [toggle] { toggle(2); });
  // Wraps the mesh commands: without a mesh the command does nothing, otherwise this view alone is
  // redrawn. That is enough for a selection; commands that alter values must send a new-model hint
  // afterwards so that the other views follow.
  auto onMesh = [this](auto f) {
    QZ_Tomo2D* e = Engine();
    if (!e || !e->GetMesh()) return;
    f(*e->GetMesh());
    Refresh();
  };
  // In the mesh calls of this view 1 stands for cells and 2 for nodes. These numbers differ from
  // the hover kinds, where a node is 4 and a cell 8.
  OnCommand(ID_TOMO_SELECT_CELLS,
            [onMesh] { onMesh([](QZ_Mesh2DSeis& m) { m.SetAllSelected(1, 1); }); });
  OnCommand(ID_TOMO_UNSELECT_CELLS,
            [onMesh] { onMesh([](QZ_Mesh2DSeis& m) { m.SetAllSelected(1, 0); }); });
  OnCommand(ID_TOMO_INVERT_CELLS,
            [onMesh] { onMesh([](QZ_Mesh2DSeis& m) { m.InvertSelection(1); }); });
  OnCommand(ID_TOMO_SELECT_NODES,
            [onMesh] { onMesh([](QZ_Mesh2DSeis& m) { m.SetAllSelected(2, 1); }); });
  OnCommand(ID_TOMO_UNSELECT_NODES,
            [onMesh] { onMesh([](QZ_Mesh2DSeis& m) { m.SetAllSelected(2, 0); }); });
  OnCommand(ID_TOMO_INVERT_NODES,
            [onMesh] { onMesh([](QZ_Mesh2DSeis& m) { m.InvertSelection(2); }); });
  OnCommand(ID_TOMO_CHECKERBOARD, [this, onMesh] {
    onMesh([](QZ_Mesh2DSeis& m) { m.SetCheckerboard(2, 2, 5, 3.0, 0.15); });
    UpdateAll(kTomoHintNewModel);
  });
  OnCommand(ID_TOMO_SMOOTH, [this, onMesh] {
    onMesh([](QZ_Mesh2DSeis& m) { m.SmoothNodeValues(); });
    UpdateAll(kTomoHintNewModel);
  });
  OnCommand(ID_TOMO_ADD_TO_INITIAL, [this, onMesh] {
    onMesh([](QZ_Mesh2DSeis& m) { m.AddCurrentToReference(); });
    UpdateAll(kTomoHintNewModel);
  });
  // An empty path means the dialog was cancelled; that is no error and brings up no message.
  OnCommand(ID_TOMO_SAVE_VALUES, [this] {
    QZ_Tomo2D* e = Engine();
    if (!e) return;
    const std::string p = platform::FileDialog::AskSave(
        "Save model data in both CELL and NODE mode", "Data file(*.txt)|*.txt||", {}, "txt");
    if (!p.empty() && !e->SaveValues(p, 3)) platform::MessageBox::Show("Cannot write " + p);
  });
  // Exports the variable shown in the left panel. When that panel shows the bare mesh there is no
  // variable, and the command ends before the file dialog opens.
  OnCommand(ID_TOMO_SAVE_LEM, [this] {
    QZ_Var1D* v = tomo_views::Variable(Engine(), Doc() ? Doc()->Settings().leftImage - 1 : -1);
    if (!v) return;
    const std::string p =
        platform::FileDialog::AskSave("Save " + v->name, "Data file(*.lem)|*.lem||", {}, "lem");
    if (!p.empty() && !SaveHueLayerLem(p)) platform::MessageBox::Show("Cannot write " + p);
  });
  OnCommand(ID_TOMO_CREATE_SURFACE, [this] { CreateSurface(); });
  // FitScale trims the entered size to the mesh's proportions, so the page may come out smaller
  // than typed. The direct update uses hint 0 because a new-model hint would put the page back to
  // 10000 by 10000 and lose the user's size.
  OnCommand(ID_TOMO_PROPERTY, [this] {
    int w = m_pageSize.cx, h = m_pageSize.cy;
    if (!RunPageSetup("Section", w, h)) return;
    m_pageSize = {w, h};
    FitScale();
    UpdateAll(kTomoHintPage);
    OnUpdate(nullptr, 0, nullptr);
  });
  OnCommand(ID_TOMO_LOAD_VALUES, [this] { LoadValues(false); });
  OnCommand(ID_TOMO_LOAD_INITIAL, [this] { LoadValues(true); });
}

// Reads a file either into the current values or, with toReference, into the initial ones. Only
// the first case renames the model after the file, since the name stands for the current values in
// the section's title. A negative result is a failure: the mesh's own error text is shown and no
// update is sent.
void CSectView::LoadValues(bool toReference) {
  QZ_Tomo2D* e = Engine();
  if (!e || !e->GetMesh()) return;
  const std::string p = platform::FileDialog::AskOpen(
      toReference ? "Load physical values as initial valuse" : "Load Cell/Node values",
      "Data file(*.txt;*.msd)|*.txt;*.msd||");
  if (p.empty()) return;
  if (e->GetMesh()->ReadValuesFile(p, toReference) < 0) {
    platform::MessageBox::Show("Cannot load the values of " + p + ":\n" +
                               e->GetMesh()->LastValueError());
    return;
  }
  if (!toReference) e->SetModelName(TomoFileTitle(p));
  UpdateAll(kTomoHintDisplay);
}

// The scale is fitted before the base class sets the view up; the final update then works out
// margins and scroll size from the fitted page.
void CSectView::OnInitialUpdate() {
  FitScale();
  QZ_View::OnInitialUpdate();
  OnUpdate(nullptr, 0, nullptr);
}

// Takes the smaller of the two ratios so that the whole mesh fits, with one scale for both axes,
// then cuts the page to the mesh's box. A mesh of 50 by 20 on a page of 10000 by 10000 gets
// min(200, 500) = 200 and a page of 10000 by 4000. The negated comparisons also turn away a size
// that is not a number.
void CSectView::FitScale() {
  QZ_Tomo2D* e = Engine();
  QZ_Mesh2DSeis* m = e ? e->GetMesh() : nullptr;
  if (!m || !(m->width > 0) || !(m->height > 0)) return;
  const double s = std::min(m_pageSize.cx / m->width, m_pageSize.cy / m->height);
  scaleX = scaleY = s;
  m_pageSize = {int(m->width * s), int(m->height * s)};
}

// Recomputes page, margins and scroll size before the cached picture is rebuilt. Outside the
// compact layout a page of 10000 by 4000 needs 18600 by 10700, and 37200 in width with a right
// panel.
void CSectView::OnUpdate(platform::View*, long hint, void*) {
  if (!AcceptsHint(hint)) return;
  CTomo2DDoc* d = Doc();
  const bool compact = d && d->Settings().imageOnly;
  // FitScale can only shrink the page, so a new model must start from the full square. After a 50
  // by 20 mesh the page is 10000 by 4000; a 20 by 50 mesh fitted into that would get 1600 by 4000
  // instead of 4000 by 10000.
  if (hint == kTomoHintNewModel || hint == kTomoHintOpened) {
    m_pageSize = {10000, 10000};
    FitScale();
  }
  m_xMargin = compact ? 100 : 2000;
  m_yMargin = compact ? -100 : -1500;
  int w = m_pageSize.cx + 200 + (compact ? 0 : 8400);
  // A right image of 0 still takes up a panel, the bare mesh; only a negative value means there is
  // none. DrawContent follows the same rule.
  if (d && d->Settings().rightImage >= 0) w *= 2;
  const int h = m_pageSize.cy + (compact ? 200 : 5200 - m_yMargin);
  m_scrollSize = {w, h};
  SetScrollSizes(m_scrollSize);
  FreeCache();
  RebuildCache();
  viewport()->update();
}

// Draws one panel with its top left corner at x, y and a colour bar to its right; an index without
// a variable gives the mesh lines alone. The engine, mesh and document are used untested here, so
// the caller must have checked them.
void CSectView::DrawPanel(DC& dc, int x, int y, int variable) {
  QZ_Tomo2D* e = Engine();
  QZ_Mesh2DSeis* m = e->GetMesh();
  QZ_Var1D* v = tomo_views::Variable(e, variable);
  if (!v) {
    m->DrawLines(dc, x, y, scaleX, scaleY);
    return;
  }
  const TomoViewSettings& s = Doc()->Settings();
  // The remainder keeps the palette number within 3 to 6 for settings from 0 up: palette 5 gives 3
  // + 1 = 4.
  QZ_ColorRank ranks(3 + s.palette % 4, 40, float(v->vmin), float(v->vmax), -1000.0f);
  // Variables 4 and 5 are drawn in the difference mode; the profile view makes the same choice and
  // has to stay in step.
  const int diff = (variable == 4 || variable == 5) ? 1 : 0;
  // With both bits cleared the panel falls back to 1, so it is drawn as with hatching alone.
  const unsigned flags = unsigned(s.drawFlags & 3) ? unsigned(s.drawFlags & 3) : 1u;
  m->DrawFilled(dc, x, y, scaleX, scaleY, v, &ranks, flags, diff);
  const int H = int(m->height * scaleY), W = int(m->width * scaleX);
  ranks.DrawBar(dc, x + W + 300, y, H, 1, 300);
}

// Nothing is drawn until the mesh has values. The order is the stacking order: filled panels
// first, then lines or symbols, the selection, the rays and the stations, since a filled panel
// drawn later would cover them. Lines, symbols, selection, rays and stations go on the left panel.
void CSectView::DrawContent(DC& dc) {
  QZ_Tomo2D* e = Engine();
  CTomo2DDoc* d = Doc();
  if (!e || !d || !e->GetMesh() || !e->GetMesh()->HasValues()) return;
  QZ_Mesh2DSeis* m = e->GetMesh();
  const TomoViewSettings& s = d->Settings();
  const bool compact = s.imageOnly;
  const int x = m_xMargin, y = m_yMargin;
  const int W = int(m->width * scaleX), H = int(m->height * scaleY);
  DrawPanel(dc, x, y, s.leftImage - 1);
  // The wide gap leaves room for the left panel's colour bar, which starts 300 units past the
  // mesh; the compact layout closes the gap to 200.
  const int x2 = x + W + (compact ? 200 : 2400);
  if (s.rightImage > 0)
    DrawPanel(dc, x2, y, s.rightImage - 1);
  else if (s.rightImage == 0)
    m->DrawLines(dc, x2, y, scaleX, scaleY);
  // Overlay 0 is the mesh lines, a positive number a variable drawn as symbols; a negative one
  // finds no variable and adds nothing.
  if (s.overlay == 0) {
    m->DrawLines(dc, x, y, scaleX, scaleY);
  } else if (QZ_Var1D* ov = tomo_views::Variable(e, s.overlay - 1)) {
    m->DrawValueSymbols(dc, x, y, scaleX, scaleY, ov, s.symbolRadius * 100);
  }
  m->DrawSelection(dc, x, y, scaleX, scaleY);
  if (s.rays) {
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(0, 128, 0)));
    e->DrawRays(dc, x, y, scaleX, scaleY, shownSource);
  }
  if (!compact) e->GetObservations()->DrawStations(dc, m->x0, m->y0, m->x1, m->y1, x, y, W, H);
  QZ_Var1D* shown = tomo_views::Variable(e, s.leftImage - 1);
  std::string title = e->ModelName();
  // A plain average over the variable's entries: each counts the same, whatever the size of its
  // cell. An empty variable shows 0 instead of dividing by zero.
  if (shown) {
    double sum = 0;
    for (int i = 0; i < shown->count; ++i) sum += shown->values[i];
    title = platform::StrFormat("%s, Mean=%f", e->ModelName().c_str(),
                                shown->count ? sum / shown->count : 0.0);
  }
  dc.SetTextAlign(platform::TA_BASELINE | platform::TA_LEFT);
  dc.TextOut(x, y + 300, title);
  if (!e->TracerNote().empty()) dc.TextOut(x, y - H - 800, e->TracerNote());
}

// Takes model coordinates and finds what lies there: stations before nodes, nodes before cells, so
// the small targets win over the cell around them. Kind and index are cleared first, so a point
// off the mesh, or a return before the search, leaves 0 and -1 and not the former hit.
void CSectView::HoverAt(float x, float y) {
  hoverX = x, hoverY = y;
  hoverKind = 0, hoverIndex = -1;
  if (mode == 2) return;
  // A run writes the model's values (and the bootstrap puts whole arrays
  // back) off the window's thread: the hover reads nothing of it meanwhile.
  if (RunGoing()) {
    // Kind 0 is left in place, so a press made during a run remembers no target.
    hoverText_ = kHoverWhileRunning;
    if (auto* f = dynamic_cast<QZ_Frame*>(GetParentFrame())) f->ShowStatusText(hoverText_, 0);
    return;
  }
  QZ_Tomo2D* e = Engine();
  if (!e || !e->GetMesh()) return;
  QZ_Mesh2DSeis* m = e->GetMesh();
  LObsData* o = e->GetObservations();
  const int si = o->SourceAtPoint(x, y, *m), ri = o->ReceiverAtPoint(x, y, *m);
  // A source and a receiver at the same point give kind 1 | 2 = 3, and the index is then the
  // source's.
  if (si >= 0 || ri >= 0) {
    hoverKind = (si >= 0 ? 1 : 0) | (ri >= 0 ? 2 : 0);
    hoverIndex = si >= 0 ? si : ri;
  } else if (int n = m->MeshNodeAtPoint(x, y); n >= 0) {
    hoverKind = 4, hoverIndex = n;
  } else if (int c = m->MeshCellAtPoint(x, y); c >= 0) {
    hoverKind = 8, hoverIndex = c;
  }
  if (hoverKind == 4 || hoverKind == 8) {
    // Translates the hover kind into the mesh's numbering: node 4 becomes 2, cell 8 becomes 1.
    const QZ_PhysValueSet v = m->GetValues(hoverKind == 4 ? 2 : 1, hoverIndex);
    hoverText_ = platform::StrFormat(
        "%s[%d] (V:%f, dV:%f, dir:%f, fuzzy:%f) press [Ctrl+LClick] or [Shift+LClick] v=%f! ",
        tomo_views::KindName(hoverKind), hoverIndex, v.V, v.dV, v.Dir, v.Fuzzy, double(presetV));
  } else if (hoverKind) {
    hoverText_ = platform::StrFormat("%s[%d] press [Shift+LClick] to shot! ",
                                     tomo_views::KindName(hoverKind), hoverIndex);
  } else {
    hoverText_ = platform::StrFormat(
        "press [Ctrl+Lclick] to set values or [Shift+LClick] to set v=%f! ", double(presetV));
  }
  if (auto* f = dynamic_cast<QZ_Frame*>(GetParentFrame())) f->ShowStatusText(hoverText_, 0);
}

// Keeps the target under the button as it went down; a plain click acts on this one even if the
// pointer has moved on by the release.
void CSectView::Press() {
  pressX = hoverX, pressY = hoverY, pressKind = hoverKind, pressIndex = hoverIndex;
}

// Acts on a finished click. With Shift or Ctrl it edits what lies under the pointer now; a plain
// click uses the target remembered by Press. Shift is tested first and returns, so Shift and Ctrl
// together work as Shift alone.
void CSectView::Release(bool shift, bool ctrl) {
  releaseX = hoverX, releaseY = hoverY, releaseKind = hoverKind, releaseIndex = hoverIndex;
  // A click edits or selects values of the model a run works on.
  if (RefusedWhileRunning()) return;
  QZ_Tomo2D* e = Engine();
  if (!e || !e->GetMesh()) return;
  QZ_Mesh2DSeis* m = e->GetMesh();
  const bool cell = hoverKind == 8, node = (hoverKind & 4) && hoverKind < 8;
  if (shift) {
    if (cell || node) {
      m->SetOneVelocity(cell ? 1 : 2, hoverIndex, presetV);
      // 4108 is 4096 + 8 + 4, so the hint carries the bits of the profile and section views but
      // not the 16 of the travel times.
      UpdateAll(4108);
    }
    return;
  }
  if (ctrl) {
    if (!cell && !node) return;
    const int which = cell ? 1 : 2;
    const QZ_PhysValueSet v = m->GetValues(which, hoverIndex);
    // The dialog shows the direction in degrees while the mesh keeps radians: pi/2 is offered as
    // 90 and converted back on the way in. Cancelling leaves both values and selection alone.
    CDlgCell dlg(this);
    dlg.velocity = float(v.V), dlg.anisotropy = float(v.dV);
    dlg.direction = float(v.Dir * 57.29577951308232), dlg.fuzzy = float(v.Fuzzy);
    if (!dlg.Run()) return;
    // The clicked entry is among the ones edited.
    if (cell && m->triangles[std::size_t(hoverIndex)].selected <= 0)
      m->ToggleSelected(1, hoverIndex);
    // The toggle runs only for an unselected entry; on a selected one it would take the clicked
    // node out of the edit.
    if (node && m->nodes[std::size_t(hoverIndex)].selected <= 0) m->ToggleSelected(2, hoverIndex);
    // Writes to the selected entries, not just the clicked one. The dialog has no field for dA, so
    // the clicked entry's value is passed on as it was read.
    m->SetSelectedValues(which, dlg.velocity, dlg.anisotropy, dlg.direction * 0.017453292519943295,
                         dlg.fuzzy, v.dA, false, dlg.groupFlag ? hoverIndex : -1);
    UpdateAll(kTomoHintNewModel);
    return;
  }
  // A plain click on a node or cell flips its selection; on a source it picks the one whose rays
  // are drawn. Both concern the picture only, so the other views get no hint.
  if (pressKind == 8 || ((pressKind & 4) && pressKind < 8)) {
    m->ToggleSelected(pressKind == 8 ? 1 : 2, pressIndex);
    Refresh();
  } else if (pressKind == 1) {
    shownSource = pressIndex;
    Refresh();
  }
}

// Inverts the section's drawing: the mesh's lower edge y0 lies at page y = m_yMargin - H. With
// scale 200, a top margin of -1500 and a mesh 20 high, H is 4000, so page y -5500 gives y0 and
// -1500 gives y0 + 20.
void CSectView::mouseMoveEvent(QMouseEvent* ev) {
  QZ_Tomo2D* e = Engine();
  if (!e || !e->GetMesh()) return;
  // The mesh's extent too is the run's while it goes.
  if (RunGoing()) return HoverAt(hoverX, hoverY);
  const POINT p = ViewportToPage(ev->position().toPoint());
  const QZ_Mesh2DSeis* m = e->GetMesh();
  const double H = m->height * scaleY;
  HoverAt(float((p.x - m_xMargin) / scaleX + m->x0),
          float((p.y - (m_yMargin - H)) / scaleY + m->y0));
}

// The hover is brought up to this event's point first, because Press copies it and takes no
// position of its own.
void CSectView::mousePressEvent(QMouseEvent* ev) {
  if (ev->button() != Qt::LeftButton) return QZ_View::mousePressEvent(ev);
  mouseMoveEvent(ev);
  Press();
}

// Same order as for the press: the hover must be current before Release reads it.
void CSectView::mouseReleaseEvent(QMouseEvent* ev) {
  if (ev->button() != Qt::LeftButton) return QZ_View::mouseReleaseEvent(ev);
  mouseMoveEvent(ev);
  Release(ev->modifiers() & Qt::ShiftModifier, ev->modifiers() & Qt::ControlModifier);
}

// Qt delivers a drop only after the drag was accepted here. Any URL is let in; dropEvent picks out
// the local files.
void CSectView::dragEnterEvent(QDragEnterEvent* ev) {
  if (ev->mimeData()->hasUrls()) ev->acceptProposedAction();
}

// A drop is no command, so the run check is made here. The views are told once after the last
// file, and only if the engine took at least one.
void CSectView::dropEvent(QDropEvent* ev) {
  QZ_Tomo2D* e = Engine();
  if (!e || RefusedWhileRunning()) return;
  int taken = 0;
  for (const QUrl& u : ev->mimeData()->urls())
    if (u.isLocalFile() && e->DropFile(u.toLocalFile().toStdString())) ++taken;
  if (taken) UpdateAll(kTomoHintDisplay);
}

bool CSectView::SaveHueLayerLem(const std::string& path) {
  QZ_Tomo2D* e = Engine();
  QZ_Var1D* v = tomo_views::Variable(e, Doc() ? Doc()->Settings().leftImage - 1 : -1);
  if (!v) return false;
  return e->GetMesh()->ExportLayerLem(path, v, v->name, 0) != 0;
}

// Writes the left panel's variable to a file and starts the configured viewer on it. The variable
// and the viewer are checked before anything is written, and each failure except a missing
// variable shows a message.
bool CSectView::CreateSurface() {
  QZ_Var1D* v = tomo_views::Variable(Engine(), Doc() ? Doc()->Settings().leftImage - 1 : -1);
  if (!v) return false;
  const std::string viewer = platform::Profile::GetString("Tomography", "LemViewer", "");
  // QFileInfo resolves a bare name against the current folder and does not search PATH, so the
  // setting needs a path to the program.
  if (viewer.empty() || !QFileInfo(QString::fromStdString(viewer)).isExecutable()) {
    platform::MessageBox::Show(
        "No LEM viewer is set up (setting Tomography/LemViewer)" +
        (viewer.empty() ? std::string() : ": " + viewer + " cannot be started"));
    return false;
  }
  // A folder of this user's own: concurrent runs and installed systems are safe.
  const QString dir = QDir::tempPath() + QStringLiteral("/lunavex-tomo-%1").arg(getuid());
  QDir().mkpath(dir);
  const std::string lem = (dir + QStringLiteral("/surface.lem")).toStdString();
  if (!SaveHueLayerLem(lem)) {
    platform::MessageBox::Show("Cannot write " + lem);
    return false;
  }
  std::string error;
  if (!platform::Shell::Start(viewer, {lem, "-30", "60"}, dir.toStdString(), &error)) {
    platform::MessageBox::Show("Cannot start the LEM viewer " + viewer + ": " + error);
    return false;
  }
  return true;
}

std::vector<std::pair<int, std::string>> CSectView::MenuItems(QPoint at) const {
  // The section's width in pixels at 96 dpi: 10000 units give 377, so a click beyond x = 477 gets
  // the short menu with drawing and export entries only.
  const int W = int(m_pageSize.cx * 96.0 / 2540);
  if (at.x() > W + 100)
    return {{ID_TOMO_HATCHING, "Hatching"},
            {ID_TOMO_CONTOUR, "Contour"},
            {0, ""},
            {ID_TOMO_EXPORT_PICTURE, "Export Picture..."}};
  return {{ID_TOMO_HATCHING, "Hatching"},
          {ID_TOMO_CONTOUR, "Contour"},
          {0, ""},
          {ID_TOMO_SELECT_CELLS, "Select all cells"},
          {ID_TOMO_UNSELECT_CELLS, "Unselect all cells"},
          {ID_TOMO_INVERT_CELLS, "Reverse sellection"},
          {ID_TOMO_SELECT_NODES, "Select all nodes"},
          {ID_TOMO_UNSELECT_NODES, "Unselect all nodes"},
          {ID_TOMO_INVERT_NODES, "Reverse node sellection"},
          {0, ""},
          {ID_TOMO_CHECKERBOARD, "Pattern 1:X3Y5F05"},
          {ID_TOMO_SMOOTH, "Smooth"},
          {ID_TOMO_CREATE_SURFACE, "Create surface"},
          {ID_TOMO_ADD_TO_INITIAL, "Add current values to initial values"},
          {ID_TOMO_SAVE_VALUES, "Save current values"},
          {ID_TOMO_SAVE_LEM, "Save the hue-layer to LEM file"},
          {ID_TOMO_LOAD_VALUES, "Load Cell/Node Values"},
          {ID_TOMO_LOAD_INITIAL, "Load physical values as initial valuse"},
          {0, ""},
          {ID_TOMO_PROPERTY, "Property"},
          {ID_TOMO_EXPORT_PICTURE, "Export Picture..."}};
}

// ---------------------------------------------------------------- profile

CProfView::CProfView(QWidget* parent) : CTomoViewBase(parent) {
  m_hintMask = 8;
  OnCommand(ID_TOMO_PROFILE_H, [this] { SetProfileMode(0); });
  OnCommand(ID_TOMO_PROFILE_V, [this] { SetProfileMode(1); });
  OnCommand(ID_TOMO_PROFILE_CURVES, [this] { SetProfileMode(2); });
  OnCommand(ID_TOMO_PROPERTY, [this] {
    int w = m_pageSize.cx, h = m_pageSize.cy;
    if (!RunPageSetup("Profile", w, h)) return;
    m_pageSize = {w, h};
    // The extra room matches the initial layout: a page of 10000 by 10000 gives 18500 by 13500.
    m_scrollSize = {w + 8500, h + 3500};
    SetScrollSizes(m_scrollSize);
    UpdateAll(kTomoHintPage);
  });
}

void CProfView::OnInitialUpdate() {
  m_xMargin = 2000, m_yMargin = -1500;
  m_pageSize = {10000, 10000};
  m_scrollSize = {18500, 13500};
  QZ_View::OnInitialUpdate();
  RebuildCache();
}

// Choosing the current mode again causes no redraw. The hint 8 is the profile views' own bit.
void CProfView::SetProfileMode(int m) {
  if (m == profileMode) return;
  profileMode = m;
  UpdateAll(8);
}

// Mode 2 plots the misfit curves over the iterations; modes 0 and 1 draw profiles of the left
// panel's variable, horizontal and vertical.
void CProfView::DrawContent(DC& dc) {
  QZ_Tomo2D* e = Engine();
  CTomo2DDoc* d = Doc();
  if (!e || !d || !e->GetMesh() || !e->GetMesh()->HasValues()) return;
  QZ_Mesh2DSeis* m = e->GetMesh();
  if (profileMode == 2) {
    const int n = std::max(e->GetTimeParams()->iterations, 1);
    // Two curves share the page: a height of 10000 gives each 4000. With the top margin at -1500
    // their lower edges lie at -5500 and -11000.
    const int w = m_pageSize.cx, h = m_pageSize.cy / 2 - 1000;
    int k = 0;
    for (int index : {10, 11}) {
      QZ_Var1D* v = tomo_views::Variable(e, index);
      if (!v) continue;
      // Cuts the curve to the iterations asked for, at most 50, the curve's length. This changes
      // the engine's variable itself, not a copy, and comes before the range is computed and the
      // curve drawn.
      if (v->name.find("Sigma") != std::string::npos || v->name.find("WIC") != std::string::npos)
        v->count = std::min(n, 50);
      v->ComputeRange();
      v->Draw(dc, m_xMargin, m_yMargin - h - k * (h + 1500), w, h, float(v->vmin), float(v->vmax),
              3 + k, 0, 0, 255, 3, "Iteration");
      // Counts drawn curves only, so if the first variable is missing the second moves up into its
      // place.
      ++k;
    }
    return;
  }
  // The same fit as in the section, but the page keeps its size here.
  const double s = std::min(m_pageSize.cx / m->width, m_pageSize.cy / m->height);
  const int left = d->Settings().leftImage - 1;
  if (QZ_Var1D* v = tomo_views::Variable(e, left))
    m->DrawGridProfile(dc, m_xMargin, m_yMargin, s, s, v, profileMode == 1,
                       (left == 4 || left == 5) ? 1 : 0, 1);
  dc.SetTextAlign(platform::TA_BASELINE | platform::TA_LEFT);
  // The title goes below the profile, at a depth capped at 6000: a mesh drawn 4000 high puts it at
  // -8000, one drawn 10000 high at -10000 and not -14000, which would fall below the initial
  // scroll area of 13500.
  dc.TextOut(m_xMargin, m_yMargin - int(std::min(s * m->height, 6000.0)) - 2500, e->ModelName());
}

std::vector<std::pair<int, std::string>> CProfView::MenuItems(QPoint) const {
  return {{ID_TOMO_PROFILE_H, "&Horizantal proifle"},
          {ID_TOMO_PROFILE_V, "&Vertical proifle"},
          {ID_TOMO_PROFILE_CURVES, "Sigma and WIC"},
          {0, ""},
          {ID_TOMO_PROPERTY, "Property"},
          {ID_TOMO_EXPORT_PICTURE, "Export Picture..."}};
}

// ---------------------------------------------------------------- travel times

CTrvTmView::CTrvTmView(QWidget* parent) : CTomoViewBase(parent) {
  m_hintMask = 16;
  OnCommand(ID_TOMO_DRAW_TIMES, [this] { SetPlotMode(0); });
  OnCommand(ID_TOMO_DRAW_POLAR, [this] { SetPlotMode(1); });
  OnCommand(ID_TOMO_DRAW_AMPLITUDES, [this] { SetPlotMode(2); });
  // The plot size is passed by reference, so the dialog changes it in place; cancelling leaves
  // both the size and the scroll area.
  OnCommand(ID_TOMO_PROPERTY, [this] {
    if (!RunPageSetup("TrvTmory", plotWidth, plotHeight)) return;
    m_scrollSize = {plotWidth + 8500, plotHeight + 3500};
    SetScrollSizes(m_scrollSize);
    UpdateAll(kTomoHintPage);
  });
  OnCommand(ID_TOMO_LOAD_TRAVEL_TIME, [this] {
    if (Doc()) Doc()->LoadTravelTime();
  });
  // The context menu does not grey out entries, so the handler tests for calculated times itself,
  // by the same condition as the update handler below.
  OnCommand(ID_TOMO_SAVE_CALC_TIME, [this] {
    QZ_Tomo2D* e = Engine();
    if (!e || !e->GetTracer() || !e->GetTracer()->TravelTimes().Exists()) return;
    const std::string p = platform::FileDialog::AskSave(
        "Save calculated travel time", "Travel time file(*.txt)|*.txt||", {}, "txt");
    if (!p.empty() && !SaveCalculatedTravelTime(p)) platform::MessageBox::Show("Cannot write " + p);
  });
  OnUpdateCommand(ID_TOMO_SAVE_CALC_TIME, [this](platform::CmdUI& ui) {
    QZ_Tomo2D* e = Engine();
    ui.Enable(e && e->GetTracer() && e->GetTracer()->TravelTimes().Exists());
  });
  OnCommand(ID_TOMO_SAVE_AS_BASE, [this] {
    if (QZ_Tomo2D* e = Engine()) e->SetReference();
    UpdateAll(kTomoHintSteps);
  });
  // Calculated times take the place of the observed ones, which turns the current model into
  // synthetic data; noise can be added to it afterwards.
  OnCommand(ID_TOMO_SET_OBS_FROM_CALC, [this] {
    QZ_Tomo2D* e = Engine();
    if (!e || !e->GetTracer()) return;
    e->GetObservations()->SetFromCalculated(e->GetTracer()->TravelTimes(), 0);
    UpdateAll(kTomoHintObservations);
  });
  OnCommand(ID_TOMO_ADD_NOISE, [this] {
    QZ_Tomo2D* e = Engine();
    if (!e) return;
    // Shared by all travel-time views and counted up before use, so successive calls pass 2, 3, 4
    // and so on, and the sequence starts over with each program start.
    static unsigned draws = 1;
    e->GetObservations()->AddNoise(0, 0.2, 1, ++draws);
    UpdateAll(kTomoHintObservations);
  });
}

void CTrvTmView::OnInitialUpdate() {
  m_xMargin = 0, m_yMargin = 0;
  m_scrollSize = {18500, 9500};
  QZ_View::OnInitialUpdate();
  RebuildCache();
}

void CTrvTmView::focusInEvent(QFocusEvent* e) {
  QZ_View::focusInEvent(e);
  UpdateAll(16);
}

// Redraws this view alone: the plot mode is its own, and another travel-time view may show a
// different one.
void CTrvTmView::SetPlotMode(int m) {
  if (m == plotMode) return;
  plotMode = m;
  Refresh();
}

bool CTrvTmView::SaveCalculatedTravelTime(const std::string& path) {
  QZ_Tomo2D* e = Engine();
  if (!e || !e->GetTracer()) return false;
  return e->GetObservations()->SaveTravelTimeText(
      path, "TRAVEL_TIME_CAL:", e->GetTracer()->TravelTimes(), false);
}

// Variables 14 and 15 are read by index, so at least 16 must exist. Without calculated times calc
// is null and the plots get the observations alone.
void CTrvTmView::DrawContent(DC& dc) {
  QZ_Tomo2D* e = Engine();
  if (!e || e->GetVariableCount() < 16) return;
  LObsData* o = e->GetObservations();
  const TomoGrid* calc = e->GetTracer() && e->GetTracer()->TravelTimes().Exists()
                             ? &e->GetTracer()->TravelTimes()
                             : nullptr;
  QZ_Var1D* v = e->GetVariable(plotMode == 2 ? 15 : 14);
  v->UpdateDisplay(false, false);
  double lo = v->displayMin, hi = v->displayMax;
  // The range is found in steps: the stored one, then the smallest and largest of the data, then a
  // width of 1. Times that are all 0.5 give 0.5 to 1.5, so the axis never has zero length. The
  // negated test also catches values that are not numbers.
  if (!(hi > lo)) {  // no range stored: the data's own
    const TomoGrid& g = plotMode == 2 ? o->lnA : o->Tobs;
    if (!g.v.empty()) {
      lo = *std::min_element(g.v.begin(), g.v.end());
      hi = *std::max_element(g.v.begin(), g.v.end());
    }
    if (!(hi > lo)) hi = lo + 1;
  }
  // The polar plot ignores this range and takes the maximum of variable 1, cut to a whole number:
  // 4.9 becomes 4.
  if (plotMode == 0)
    o->DrawTravelTimes(dc, plotLeft, plotTop, plotWidth, plotHeight, lo, hi, calc);
  else if (plotMode == 1)
    o->DrawVelocityRose(dc, plotLeft, plotTop, plotWidth, plotHeight, int(e->GetVariable(1)->vmax),
                        calc);
  else
    o->DrawAmplitudes(dc, plotLeft, plotTop, plotWidth, plotHeight, lo, hi);
}

std::vector<std::pair<int, std::string>> CTrvTmView::MenuItems(QPoint) const {
  return {{ID_TOMO_LOAD_TRAVEL_TIME, "Load travel time"},
          {ID_TOMO_SAVE_CALC_TIME, "Save calculated travel time"},
          {ID_TOMO_SAVE_AS_BASE, "Save as TomoD base"},
          {ID_TOMO_SET_OBS_FROM_CALC, "Set TM_obs <== TM_cal"},
          {ID_TOMO_ADD_NOISE, "Add random error to travel times"},
          {0, ""},
          {ID_TOMO_DRAW_TIMES, "Draw travel times"},
          {ID_TOMO_DRAW_POLAR, "Draw ray velocity in polar coordinates"},
          {ID_TOMO_DRAW_AMPLITUDES, "Draw amplitudes"},
          {0, ""},
          {ID_TOMO_EXPORT_PICTURE, "Export Picture..."},
          {ID_TOMO_COPY_DIB, "Copy graph as DIB"},
          {ID_TOMO_COPY_EMF, "Copy graph as EMF"},
          {ID_TOMO_PROPERTY, "Property"}};
}
