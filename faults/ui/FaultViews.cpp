// The drawing pages of the faulting frames and the host view of the sheet:
// the fault map with the slip-rate profile (upper view), the profile of the
// first two variables along the fault, and the largest slip rate against
// time (history).
#include <algorithm>
#include <cmath>

#include "core/DataVar.h"
#include "faults/Fault2D.h"
#include "faults/FaultRS.h"
#include "faults/cycle/Fault3D.h"
#include "faults/cycle/Fault3DModel.h"
#include "faults/ui/FaultFrames.h"
#include "maplayers/Model.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

// The sheet's cell types (buttons, lists) and fonts exist only once the grid
// is created: without it every button of the page is plain text.
CFlt2D_GridFaultingView::CFlt2D_GridFaultingView() : QZ_GridHostView(new CFlt2D_GridFaulting()) {
  FaultSheet()->CreateGrid();
}
CFlt2D_GridFaultingView::CFlt2D_GridFaultingView(CFlt2D_GridFaulting* sheet)
    : QZ_GridHostView(sheet) {
  FaultSheet()->CreateGrid();
}

CFlt2D_GridFaulting* CFlt2D_GridFaultingView::FaultSheet() const {
  return static_cast<CFlt2D_GridFaulting*>(Sheet());
}

void CFlt2D_GridFaultingView::OnInitialUpdate() { FaultSheet()->BuildSheets(); }

CFltDrawView::CFltDrawView(Kind kind, unsigned hintCode) : kind_(kind) { m_hintMask = hintCode; }

CFltDocBase* CFltDrawView::FltDoc() const { return dynamic_cast<CFltDocBase*>(GetDocument()); }

void CFltDrawView::OnUpdate(platform::View* sender, long hint, void* object) {
  // Hint 12 reaches the upper and profile views; incremental run updates
  // (bit 0x1000) carry the hint codes of the views they refresh.
  const long bits = hint & ~0x1000L;
  if (hint != 0 && !(bits & static_cast<long>(m_hintMask))) return;
  QZ_View::OnUpdate(sender, hint, object);
}

namespace {
void FltViewPolyline(platform::DC& dc, const std::vector<platform::POINT>& p) {
  if (p.size() > 1) dc.Polyline(p.data(), static_cast<int>(p.size()));
}
}  // namespace

void CFltDrawView::DrawContent(platform::DC& dc) {
  CFltDocBase* d = FltDoc();
  QZ_Fault0_3X* m = d ? d->Friction() : nullptr;
  const int x0 = 1500, w = 13000, h = 7000, yTop = -1500;
  if (!m) {
    dc.TextOut(x0, yTop, "No fault model");
    return;
  }
  dc.TextOut(x0, yTop + 600,
             platform::StrFormat("%s   t = %.4f yr   %d cells", m->name.c_str(), m->t, m->n));
  platform::PenSelect frame(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
  const int yb = yTop - h;
  std::vector<platform::POINT> box = {
      {x0, yTop}, {x0 + w, yTop}, {x0 + w, yb}, {x0, yb}, {x0, yTop}};
  FltViewPolyline(dc, box);
  if (kind_ == kUpper) {
    if (auto* d3 = dynamic_cast<CFlt3D_Doc*>(d); d3 && d3->fault && d3->fault->grid) {
      QZ_Fault3D& f = *d3->fault;
      const QZ_Running* r = d->GetRunning();
      QZ_Var2D* v = f.GetVariable(r ? r->upVariable1 : 0);
      const double span = std::max(f.grid->x1 - f.grid->x0, f.grid->y1 - f.grid->y0);
      const double sc = span > 0 ? h / span : 1.0;
      if (v && v->grid) {
        f.grid->Draw(dc, x0, yTop, sc, sc, f.palette.get(), v, 1);
        dc.TextOut(x0 + static_cast<int>((f.grid->x1 - f.grid->x0) * sc) + 300, yTop - 300,
                   v->name);
      }
      return;
    }
    if (auto* f2 = dynamic_cast<QZ_Fault2D_3X*>(m)) {
      f2->DrawMap(&dc, x0, yb + h / 2, w, h / 2);
    }
    // log10 V along the recorded cells in the lower half.
    platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 20, platform::RGB(255, 0, 0)));
    std::vector<platform::POINT> p;
    const int nr = std::max(1, m->nRec);
    for (int k = 0; k < m->nRec; ++k) {
      const double v = std::clamp(m->logV[m->rec[k].cell], -15.0, 0.0);
      p.push_back({x0 + static_cast<int>(w * (k + 0.5) / nr),
                   yb + static_cast<int>(h / 2 * (v + 15) / 15)});
    }
    FltViewPolyline(dc, p);
    return;
  }
  if (kind_ == kProfile) {
    const QZ_Running* r = d->GetRunning();
    const int vars[2] = {r ? r->sideVariable1 : 4, r ? r->sideVariable2 : 5};
    const platform::COLORREF cols[2] = {platform::RGB(255, 0, 0), platform::RGB(0, 0, 255)};
    for (int q = 0; q < 2; ++q) {
      QZ_Var1D* v = d->FaultVariable(vars[q]);
      if (!v || !v->values || v->count < 1) continue;
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, cols[q]));
      const double lo = v->vmin, hi = v->vmax > v->vmin ? v->vmax : v->vmin + 1;
      std::vector<platform::POINT> p;
      for (int i = 0; i < v->count; ++i) {
        const double val = std::clamp(v->values[i] * v->scale, lo, hi);
        p.push_back({x0 + static_cast<int>(w * (i + 0.5) / v->count),
                     yb + static_cast<int>(h * (val - lo) / (hi - lo))});
      }
      FltViewPolyline(dc, p);
      dc.TextOut(x0 + q * 4000, yb - 300, v->name);
    }
    return;
  }
  // History: the largest log10 V of each record against time.
  if (m->history.empty()) return;
  const double t0 = m->history.front().time, t1 = std::max(m->history.back().time, t0 + 1e-9);
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 10, platform::RGB(0, 0, 255)));
  std::vector<platform::POINT> p;
  const size_t stride = std::max<size_t>(1, m->history.size() / 4000);
  for (size_t k = 0; k < m->history.size(); k += stride) {
    const auto& rec = m->history[k];
    const double v = std::clamp(static_cast<double>(rec.maxLogV), -15.0, 0.0);
    p.push_back({x0 + static_cast<int>(w * (rec.time - t0) / (t1 - t0)),
                 yb + static_cast<int>(h * (v + 15) / 15)});
  }
  FltViewPolyline(dc, p);
  dc.TextOut(x0, yb - 300, platform::StrFormat("max log(Vel) %.1f .. %.1f yr", t0, t1));
}
