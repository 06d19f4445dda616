#include "mapapp/MapPictures.h"

#include <omp.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "faults/GmapProfile.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "platform/DC.h"

namespace {

double PointerValue(const void* p) { return double(reinterpret_cast<std::uintptr_t>(p)); }

// What a layer's picture depends on besides the view: its shown flag, its
// option edits, its option values and its object count.
void LayerState(QZ_Gmap* g, std::vector<double>& s) {
  s.push_back(PointerValue(g));
  s.push_back(g->IsVisible());
  s.push_back(g->editCount);
  s.push_back(g->GetObjectCount());
  const int rows = std::clamp(g->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
  s.push_back(rows);
  for (int i = 0; i < rows; ++i) {
    s.push_back(g->GetOptionRow(i)->value);
    s.push_back(g->GetOptionRow(i)->value2);
  }
}

}  // namespace

struct QZ_MapPictures::Entry {
  QZ_RenderStep::Kind kind = QZ_RenderStep::kBaseMap;
  const QZ_Gmap* layer = nullptr;
  std::vector<double> state;  // everything but the window
  int win[4] = {0, 0, 0, 0};  // x, y, w, h in device pixels from the map's corner
  QImage image;
  bool valid = false, used = false;
};

QZ_MapPictures::QZ_MapPictures() = default;
QZ_MapPictures::~QZ_MapPictures() = default;

void QZ_MapPictures::Clear() {
  ++generation_;
  entries_.clear();
}

void QZ_MapPictures::SetMargin(double share) { margin_ = std::clamp(share, 0.0, 2.0); }

namespace {

std::vector<double> StateOf(CTerrovaDoc& doc, const QZ_RenderStep& step, int dpiX, int dpiY,
                            long generation) {
  std::vector<double> s;
  CBaseMap* bm = doc.GetBaseMap();
  QZ_GeoProj* p = bm->GetGeoProj();
  s.push_back(double(generation));
  s.push_back(step.kind);
  s.push_back(PointerValue(bm));
  s.push_back(bm->Factor());
  s.push_back(bm->ProjectionKind());
  const QZ_LonLat c = p->GetCentre();
  s.push_back(c.lon);
  s.push_back(c.lat);
  const float* r = p->GetRegionF();
  for (int k : {QZ_GeoProj::kWest, QZ_GeoProj::kEast, QZ_GeoProj::kSouth, QZ_GeoProj::kNorth})
    s.push_back(r[k]);
  s.push_back(dpiX);
  s.push_back(dpiY);
  switch (step.kind) {
    case QZ_RenderStep::kBaseImage:
    case QZ_RenderStep::kObjectMap:
      if (step.layer) LayerState(step.layer, s);
      s.push_back(step.dlgPass);
      // A catalogue leaves its colour bar to the legends when they are drawn.
      if (dynamic_cast<QZ_GmapPs_*>(step.layer)) {
        s.push_back(doc.LegendSwitch());
        for (int g = 0; g < CTerrovaDoc::kGroupCount; ++g) s.push_back(doc.GroupSwitch(g));
      }
      break;
    case QZ_RenderStep::kBaseMap:
    case QZ_RenderStep::kGrid: bm->AppendDrawState(s); break;
    case QZ_RenderStep::kUserPolygon:
      for (const QZ_Vector2D& v : p->GetPolygon()) {
        s.push_back(v.x);
        s.push_back(v.y);
      }
      break;
    case QZ_RenderStep::kLegends: {
      // Everything the legends and the title block show.
      std::hash<std::string> hash;
      s.push_back(doc.LegendSwitch());
      s.push_back(doc.TitleBeside());
      for (int g = 0; g < CTerrovaDoc::kGroupCount; ++g) s.push_back(doc.GroupSwitch(g));
      s.push_back(double(hash(doc.MapTitle()) % 1000000007u));
      s.push_back(double(hash(doc.MapNote()) % 1000000007u));
      s.push_back(PointerValue(doc.CurrentTerrain()));
      for (int list : {CTerrovaDoc::kBaseImages, CTerrovaDoc::kObjectMaps, CTerrovaDoc::kTerrain})
        for (QZ_MapLayer& l : doc.Layers(list)) {
          LayerState(l.layer.get(), s);
          s.push_back(double(hash(l.layer->GetTitle()) % 1000000007u));
        }
      break;
    }
    case QZ_RenderStep::kSections: {
      // Every section's ends, name and whether its profile is shown.
      std::hash<std::string> hash;
      for (const QZ_MapSection& sec : doc.Sections()) {
        for (double v : {sec.lo1, sec.la1, sec.lo2, sec.la2}) s.push_back(v);
        s.push_back(double(hash(sec.name) % 1000000007u));
        s.push_back(sec.profile ? sec.profile->IsVisible() : 1);
      }
      break;
    }
    case QZ_RenderStep::kTerrainImage:
      // The terrain set, the current terrain layer and the raster itself (a
      // rendering elsewhere that reloads it redraws the picture).
      s.push_back(PointerValue(doc.CurrentTerrain()));
      s.push_back(doc.RasterLoads());
      s.push_back(doc.RasterEdits());
      for (QZ_MapLayer& l : doc.Layers(CTerrovaDoc::kTerrain)) LayerState(l.layer.get(), s);
      break;
  }
  return s;
}

bool Covers(const int win[4], int x, int y, int w, int h) {
  return x >= win[0] && y >= win[1] && x + w <= win[0] + win[2] && y + h <= win[1] + win[3];
}

}  // namespace

namespace {
int g_composeDepth = 0, g_deepestCompose = 0;
struct ComposeDepthGuard {
  ComposeDepthGuard() { g_deepestCompose = std::max(g_deepestCompose, ++g_composeDepth); }
  ~ComposeDepthGuard() { --g_composeDepth; }
};
}  // namespace

int QZ_MapPictures::ComposeDepth() { return g_composeDepth; }
int QZ_MapPictures::DeepestCompose() { return g_deepestCompose; }

QImage QZ_MapPictures::Compose(CTerrovaDoc& doc, int w, int h, int ox, int oy, int dpiX, int dpiY,
                               int marginX, int marginY) {
  const ComposeDepthGuard depth;
  drawn_ = composed_ = 0;
  ++composes_;
  w = std::max(1, w), h = std::max(1, h);
  dpiX = std::max(1, dpiX), dpiY = std::max(1, dpiY);
  const int dpmX = int(std::lround(dpiX / 0.0254)), dpmY = int(std::lround(dpiY / 0.0254));
  QImage out(w, h, QImage::Format_RGB32);
  {
    // White, on all threads (which also fault the fresh pages in).
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const int rows = out.isNull() ? 0 : h;
#pragma omp parallel for schedule(static) if (std::int64_t(rows) * stride > (1 << 20))
    for (int y = 0; y < rows; ++y)
      std::memset(bits + qsizetype(y) * stride, 0xFF, std::size_t(stride));
  }
  out.setDotsPerMeterX(dpmX);
  out.setDotsPerMeterY(dpmY);
  if (!doc.GetBaseMap()) return out;
  const double kx = 2540.0 / dpiX, ky = 2540.0 / dpiY;
  int mw = 0, mh = 0;
  doc.GetBaseMap()->PixelSize(&mw, &mh);  // page units

  std::vector<QZ_RenderStep> steps = doc.RenderSteps();
  // The graticule, the legends and the title block need room left of the
  // map (a margin).
  if (marginX <= 0)
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [](const QZ_RenderStep& st) {
                                 return st.kind == QZ_RenderStep::kLegends ||
                                        st.kind == QZ_RenderStep::kGrid;
                               }),
                steps.end());
  doc.ReportRenderStart();
  doc.SetDrawingOrigin(marginX, marginY);
  // The view's part of the map in device pixels from the map's corner, and
  // the part a changed step draws: the view and its margins.
  const int vx = -ox, vy = -oy;
  const int mx = int(margin_ * w), my = int(margin_ * h);
  for (auto& e : entries_) e->used = false;
  std::vector<Entry*> shown(steps.size(), nullptr);
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const QZ_RenderStep& st = steps[i];
    Entry* e = nullptr;
    for (auto& c : entries_)
      if (!c->used && c->kind == st.kind && c->layer == st.layer) {
        e = c.get();
        break;
      }
    if (!e) {
      entries_.push_back(std::make_unique<Entry>());
      e = entries_.back().get();
      e->kind = st.kind;
      e->layer = st.layer;
    }
    e->used = true;
    shown[i] = e;
    std::vector<double> state = StateOf(doc, st, dpiX, dpiY, generation_);
    state.push_back(marginX);
    state.push_back(marginY);
    const bool covers = e->valid && Covers(e->win, vx, vy, w, h);
    if (covers && state == e->state) continue;
    e->valid = false;
    e->state = std::move(state);
    // The terrain keeps the part of the map it covers while that still holds
    // the view: the raster stays as it is (an edited raster keeps its edits).
    if (!(covers && st.kind == QZ_RenderStep::kTerrainImage)) {
      e->win[0] = vx - mx, e->win[1] = vy - my, e->win[2] = w + 2 * mx, e->win[3] = h + 2 * my;
    }
    todo.push_back(i);
  }
  // Pictures of hidden layers are kept (shown again, they need no drawing);
  // those of layers the document no longer holds are let go.
  auto held = [&](const Entry& e) {
    if (!e.layer) return true;  // terrain, base map and polygon
    for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
      for (QZ_MapLayer& l : doc.Layers(list))
        if (l.layer.get() == e.layer) return true;
    return false;
  };
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(),
                     [&](const std::unique_ptr<Entry>& e) { return !e->used && !held(*e); }),
      entries_.end());

  // The dearest steps first: the terrain, then layers by object count.
  std::stable_sort(todo.begin(), todo.end(), [&](std::size_t a, std::size_t b) {
    auto cost = [&](std::size_t i) -> double {
      if (steps[i].kind == QZ_RenderStep::kTerrainImage) return 1e18;
      return steps[i].layer ? steps[i].layer->GetObjectCount() : 0;
    };
    return cost(a) > cost(b);
  });
  auto drawOne = [&](std::size_t i) {
    Entry* e = shown[i];
    // The step's former picture lends its memory when it has the size (no
    // fresh pages to fault in); cleared on all threads.
    QImage image;
    if (e->image.width() == e->win[2] && e->image.height() == e->win[3] &&
        e->image.format() == QImage::Format_ARGB32_Premultiplied)
      image = std::move(e->image);
    else
      image = QImage(e->win[2], e->win[3], QImage::Format_ARGB32_Premultiplied);
    e->image = QImage();
    if (image.isNull()) return;  // no memory: the step is left out this time
    {
      uchar* bits = image.bits();
      const qsizetype stride = image.bytesPerLine();
      const int rows = image.height();
#pragma omp parallel for schedule(static) if (std::int64_t(rows) * stride > (1 << 20))
      for (int y = 0; y < rows; ++y)
        std::memset(bits + qsizetype(y) * stride, 0, std::size_t(stride));
    }
    image.setDotsPerMeterX(dpmX);
    image.setDotsPerMeterY(dpmY);
    {
      platform::DC dc(&image);
      // Page units of 0.01 mm, y upwards (layers size their symbols, pens and
      // texts in those); the map's corner sits where the window puts it.
      dc.SetMapMode(platform::MM_HIMETRIC);
      // The logical point (marginX, marginY) lands on the map's corner.
      dc.SetViewportOrg(-e->win[0] - int(std::lround(marginX / kx)),
                        -e->win[1] - int(std::lround(-marginY / ky)));
      if (steps[i].kind == QZ_RenderStep::kTerrainImage) {
        // The terrain raster covers only the part of the map drawn here.
        const int left = int(std::max(0, e->win[0]) * kx), top = int(std::max(0, e->win[1]) * ky);
        doc.SetRasterWindow(left, top, std::min(mw, int((e->win[0] + e->win[2]) * kx)) - left,
                            std::min(mh, int((e->win[1] + e->win[3]) * ky)) - top);
      }
      doc.RenderStep(dc, steps[i], marginX, marginY, mw, mh);
      dc.Close();
    }
    e->image = std::move(image);
    e->valid = true;
  };
  const int n = int(todo.size());
  if (parallel && n > 1) {
    // Each changed step on its own thread. The terrain step's loops (raster
    // load, colouring) are parallel: its thread gets the threads the others
    // leave; the layers draw serially.
    const int threads = std::max(1, omp_get_max_threads());
    const int outer = std::min(n, threads);
    const int terrainThreads = std::max(1, threads - outer + 1);
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(std::max(levels, 2));
#pragma omp parallel for schedule(dynamic, 1) num_threads(outer)
    for (int k = 0; k < n; ++k) {
      const std::size_t i = todo[std::size_t(k)];
      omp_set_num_threads(steps[i].kind == QZ_RenderStep::kTerrainImage ? terrainThreads : 1);
      drawOne(i);
    }
    omp_set_max_active_levels(levels);
  } else {
    // In turn: the status bar follows the steps.
    for (int k = 0; k < n; ++k) {
      const std::size_t i = todo[std::size_t(k)];
      doc.ReportStepStart(steps[i]);
      drawOne(i);
      doc.ReportStepEnd(steps[i], k + 1, k + 1 < n ? &steps[todo[std::size_t(k + 1)]] : nullptr);
    }
  }
  // Drawing may reset a layer's edit count or reload the raster: the state
  // after drawing is the one the picture shows.
  for (std::size_t i : todo)
    if (shown[i]->valid) {
      shown[i]->state = StateOf(doc, steps[i], dpiX, dpiY, generation_);
      shown[i]->state.push_back(marginX);
      shown[i]->state.push_back(marginY);
    }
  drawn_ = n;

  // The pictures laid over each other in drawing order, in bands of rows on
  // all threads: each band's painter lays every picture over its own rows,
  // pixel for pixel as one painter over the whole picture would.
  std::vector<Entry*> laid;
  for (Entry* e : shown)
    if (e && e->valid && !e->image.isNull()) laid.push_back(e);
  composed_ = int(laid.size());
  const int bands = std::max(1, std::min(h / 16, 4 * std::max(1, omp_get_max_threads())));
  uchar* const outBits = out.bits();
  const qsizetype outStride = out.bytesPerLine();
#pragma omp parallel for schedule(dynamic, 1) if (bands > 1 && std::int64_t(w) * h > 65536)
  for (int b = 0; b < bands; ++b) {
    const int y0 = int(std::int64_t(h) * b / bands), y1 = int(std::int64_t(h) * (b + 1) / bands);
    if (y1 <= y0) continue;
    QImage rows(outBits + qsizetype(y0) * outStride, w, y1 - y0, outStride, out.format());
    QPainter painter(&rows);
    for (Entry* e : laid) painter.drawImage(QPoint(ox + e->win[0], oy + e->win[1] - y0), e->image);
  }
  // The shown terrain lights or shades the whole picture (the processed
  // picture), unless the document shows the plain one.
  if (doc.ShownPicture() == CTerrovaDoc::kProcessedPicture && doc.CurrentTerrain() &&
      doc.CurrentTerrain()->IsVisible() && doc.GroupSwitch(CTerrovaDoc::kGroupTerrain) > 0)
    doc.ShadeTerrain(out.bits(), out.width(), out.height(), long(out.bytesPerLine()), 4, ox, oy,
                     kx);
  doc.ReportRenderEnd();
  return out;
}
