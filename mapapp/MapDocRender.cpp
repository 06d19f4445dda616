// The map document's rendering: the steps of a picture in drawing order
// (terrain image, base images, base map, object maps, sections, the user
// polygon, graticule, legends and title block), each step drawn, the room
// the legends and the title block take on the page, and the progress
// reports around the steps.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "core/Palette.h"
#include "faults/GmapProfile.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/GmapImgDlg.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GmapPs.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ImageKit.h"

namespace {
CTerrovaDoc::ProgressSink& MapDocRenderSink() {
  static CTerrovaDoc::ProgressSink sink;
  return sink;
}
}  // namespace

void CTerrovaDoc::SetProgressSink(ProgressSink sink) { MapDocRenderSink() = std::move(sink); }

namespace {
void MapDocRenderReport(int value, const std::string& message = {}) {
  if (MapDocRenderSink()) MapDocRenderSink()(value, message);
}
}  // namespace

void CTerrovaDoc::ReportStatus(const std::string& text) { MapDocRenderReport(-1, text); }

void CTerrovaDoc::ReportRenderStart() {
  MapDocRenderReport(0);
  MapDocRenderReport(1);
}

void CTerrovaDoc::ReportStepStart(const QZ_RenderStep& step) {
  switch (step.kind) {
    case QZ_RenderStep::kTerrainImage: MapDocRenderReport(-1, "Create img from dem"); break;
    case QZ_RenderStep::kBaseImage: MapDocRenderReport(-1, "Drawing BI"); break;
    case QZ_RenderStep::kBaseMap: MapDocRenderReport(-1, "Drawing BM"); break;
    case QZ_RenderStep::kObjectMap: MapDocRenderReport(-1, "Drawing ObjM"); break;
    case QZ_RenderStep::kGrid: MapDocRenderReport(-1, "Drawing Grid"); break;
    default: break;
  }
}

void CTerrovaDoc::ReportStepEnd(const QZ_RenderStep& step, int drawn, const QZ_RenderStep* next) {
  switch (step.kind) {
    case QZ_RenderStep::kTerrainImage: MapDocRenderReport(drawn * 10 + 12); break;
    case QZ_RenderStep::kBaseImage:
      MapDocRenderReport(drawn * 10 + 2);
      if (!next || next->kind != QZ_RenderStep::kBaseImage) MapDocRenderReport(drawn * 10 + 22);
      break;
    case QZ_RenderStep::kBaseMap:
    case QZ_RenderStep::kObjectMap: MapDocRenderReport(drawn * 10 + 22); break;
    case QZ_RenderStep::kLegends: MapDocRenderReport(drawn * 10 + 32); break;
    default: break;
  }
  // 60 once the pictures under the object maps are drawn.
  if (step.kind <= QZ_RenderStep::kBaseMap && (!next || next->kind > QZ_RenderStep::kBaseMap))
    MapDocRenderReport(60);
}

void CTerrovaDoc::ReportRenderEnd() { MapDocRenderReport(100); }

int CTerrovaDoc::RenderMap(platform::DC& dc, int x0, int y0, int cx, int cy) {
  if (!baseMap_) return 0;
  ReportRenderStart();
  SetDrawingOrigin(x0, y0);
  int drawn = 0;
  const std::vector<QZ_RenderStep> steps = RenderSteps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ReportStepStart(steps[i]);
    drawn += RenderStep(dc, steps[i], x0, y0, cx, cy);
    ReportStepEnd(steps[i], drawn, i + 1 < steps.size() ? &steps[i + 1] : nullptr);
  }
  ReportRenderEnd();
  return drawn;
}

std::vector<std::string> CTerrovaDoc::TitleLines() {
  std::vector<std::string> lines{title_, note_};
  if (groups_[kGroupObjectMaps] > 0)
    for (QZ_MapLayer& l : lists_[kObjectMaps])
      if (l.layer->IsVisible()) lines.push_back(l.layer->GetTitle());
  return lines;
}

bool CTerrovaDoc::PageShown(platform::DC& dc, int x0) {
  // Only with room left of and above the map (a margin), and only when a
  // picture is drawn: the terrain image, a base image or the base map.
  if (x0 <= 0 || (dc.IsPrinting() && x0 <= 100)) return false;
  bool anyImage = false;
  if (groups_[kGroupBaseImages] > 0)
    for (QZ_MapLayer& l : lists_[kBaseImages]) anyImage = anyImage || l.layer->IsVisible();
  const bool terrainImage = terrain_ && terrain_->IsVisible() && groups_[kGroupTerrain] > 0;
  return terrainImage || anyImage || groups_[kGroupBaseMap] > 0;
}

bool CTerrovaDoc::LegendsShown(platform::DC& dc, int x0) {
  return legendSwitch_ != 0 && PageShown(dc, x0);
}

CTerrovaDoc::PageRoom CTerrovaDoc::GetPageRoom(platform::DC* measure, bool beside) {
  PageRoom room;
  room.beside = beside;
  int legends = 0;
  if (groups_[kGroupBaseImages] > 0)
    for (QZ_MapLayer& l : lists_[kBaseImages])
      if (l.layer->IsVisible() && l.layer->GetPalette()) ++legends;
  if (groups_[kGroupObjectMaps] > 0)
    for (QZ_MapLayer& l : lists_[kObjectMaps]) {
      if (!l.layer->IsVisible()) continue;
      if (l.layer->GetPalette() || dynamic_cast<QZ_GmapPs_*>(l.layer.get())) ++legends;
    }
  // The terrain's colour scale heads the first place of the column.
  const bool terrainBar = terrain_ && terrain_->IsVisible() && groups_[kGroupTerrain] > 0;
  const int places = std::max(legends, terrainBar ? 1 : 0);
  room.legendRoom = places > 0 ? 1000 + 2000 * (places - 1) + 3000 : 1000;
  const std::vector<std::string> lines = TitleLines();
  if (measure) {
    std::optional<platform::FontSelect> font;
    if (textFont_) font.emplace(*measure, *textFont_);
    for (const std::string& t : lines)
      room.titleWidth = std::max(room.titleWidth, measure->GetTextExtent(t).cx);
  }
  const int block = 750 * (int(lines.size()) - 1) + 500;
  // Below the map the graticule's labels need 800, the names of the legends
  // standing on the map's bottom line 900.
  room.titleGap = 1000;
  if (beside) {
    room.right = room.legendRoom + room.titleWidth + 500;
    room.below = 1000;
  } else {
    room.right = room.legendRoom;
    room.below = room.titleGap + block;
  }
  return room;
}

std::vector<QZ_RenderStep> CTerrovaDoc::RenderSteps() {
  std::vector<QZ_RenderStep> steps;
  if (!baseMap_) return steps;
  SelectCurrentLayers();
  if (terrain_ && groups_[kGroupTerrain] > 0)
    steps.push_back({QZ_RenderStep::kTerrainImage, nullptr});
  // Line graphs (kind bit 8) fill their areas with the base images and draw
  // their lines over all of them; those of the object maps draw their lines
  // before the base map.
  auto dlgFlags = [](QZ_Gmap* g) {
    if (dynamic_cast<QZ_GmapImg_DLG*>(g)) {
      const double v = g->GetOptionRow(QZ_GmapImg::kRowDlgFlag)->value;
      return std::isfinite(v) ? int(v) : 0;
    }
    auto* img = dynamic_cast<QZ_GmapImg*>(g);
    return img ? img->dlgFlag : 0;
  };
  if (groups_[kGroupBaseImages] > 0) {
    for (QZ_MapLayer& l : lists_[kBaseImages]) {
      if (!l.layer->IsVisible()) continue;
      if (!(l.layer->kind & 8))
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get()});
      else if (dlgFlags(l.layer.get()) & 2)
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get(), 2});
    }
    for (QZ_MapLayer& l : lists_[kBaseImages])
      if (l.layer->IsVisible() && l.layer->kind == 8 && (dlgFlags(l.layer.get()) & 1))
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get(), 1});
  }
  if (groups_[kGroupObjectMaps] > 0)
    for (QZ_MapLayer& l : lists_[kObjectMaps])
      if (l.layer->IsVisible() && (l.layer->GetAuxValue() & 8) && (dlgFlags(l.layer.get()) & 1))
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get(), 1});
  if (groups_[kGroupBaseMap] > 0) steps.push_back({QZ_RenderStep::kBaseMap, nullptr});
  if (groups_[kGroupObjectMaps] > 0) {
    // The built-in layers come first, drawn once they hold objects.
    for (QZ_MapLayer& l : builtIn_) {
      const auto* coulomb = dynamic_cast<const QZ_GmapCoulomb*>(l.layer.get());
      if (l.layer->IsVisible() &&
          (l.layer->GetObjectCount() > 0 || (coulomb && coulomb->HasModel())))
        steps.push_back({QZ_RenderStep::kObjectMap, l.layer.get()});
    }
    for (QZ_MapLayer& l : lists_[kObjectMaps])
      if (l.layer->IsVisible() && !(l.layer->kind & 8))
        steps.push_back({QZ_RenderStep::kObjectMap, l.layer.get()});
  }
  if (groups_[kGroupSections] > 0 && !sections_.empty())
    steps.push_back({QZ_RenderStep::kSections, nullptr});
  steps.push_back({QZ_RenderStep::kUserPolygon, nullptr});
  // The graticule lies over every layer and the polygon.
  steps.push_back({QZ_RenderStep::kGrid, nullptr});
  steps.push_back({QZ_RenderStep::kLegends, nullptr});
  return steps;
}

int CTerrovaDoc::RenderStep(platform::DC& dc, const QZ_RenderStep& step, int x0, int y0, int cx,
                            int cy) {
  if (!baseMap_) return 0;
  QZ_GeoProj* p = baseMap_->GetGeoProj();
  const float s = baseMap_->Factor();
  // Texts are written in the map's text font unless a layer picks its own.
  std::optional<platform::FontSelect> font;
  if (textFont_) font.emplace(dc, *textFont_);
  // The layers stay inside the map's frame: a view record narrower than the
  // map leaves objects and coastlines beyond it, which must not cover the
  // margins. (Only then: a clipped painter draws large catalogues on its
  // slow path.)
  struct FrameClip {
    platform::DC& dc;
    int saved = 0;
    FrameClip(platform::DC& d, const CBaseMap& bm, int x0, int y0, bool on) : dc(d) {
      if (!on) return;
      int w = 0, h = 0;
      bm.PixelSize(&w, &h);
      saved = dc.SaveDC();
      dc.IntersectClipRect(x0, y0, x0 + w, y0 - h);
    }
    ~FrameClip() {
      if (saved) dc.RestoreDC(saved);
    }
  } clip(
      dc, *baseMap_, x0, y0,
      step.kind != QZ_RenderStep::kGrid && step.kind != QZ_RenderStep::kLegends &&
          (baseMap_->ViewWest() > baseMap_->West() || baseMap_->ViewEast() < baseMap_->East() ||
           baseMap_->ViewSouth() > baseMap_->South() || baseMap_->ViewNorth() < baseMap_->North()));
  switch (step.kind) {
    case QZ_RenderStep::kTerrainImage: {
      if (!terrain_) return 0;
      // The terrain picture: the raster (reloaded only when what it shows
      // changed) coloured by the current terrain layer's palette, or grey
      // relief for the stereo modes, painted under everything else.
      const int loads = LoadRaster(cx, cy, dc.LogicalPerPixelX());
      if (loads > 0) {
        const QZ_TerrainShading& sh = terrain_->Shading();
        const int rstep = rasterPlace_[4];
        const int rx = x0 + rasterPlace_[0], ry = y0 - rasterPlace_[1];
        const int rw = rasterPlace_[2] * rstep, rh = -rasterPlace_[3] * rstep;
        const int cols = raster_->GetColumnCount(), rows = raster_->GetRowCount();
        platform::DC::PixelWindow win;
        if (sh.mode != 3 && sh.mode != 4 && dc.PicturePixels(rx, ry, rw, rh, cols, rows, &win)) {
          // One raster cell a device pixel: the colours go straight into
          // the picture (what the painter's copy of the colour picture
          // would leave there).
          if (win.x1 > win.x0 && win.y1 > win.y0)
            raster_->LegendPixels(terrain_->GetPalette(), win.bits + win.y0 * win.stride + win.x0,
                                  win.stride, win.x0 - win.left, win.y0 - win.top, win.x1 - win.x0,
                                  win.y1 - win.y0);
          return loads;
        }
        if (sh.mode != 3 && sh.mode != 4) {
          // The colour picture in memory kept from the last one (no fresh
          // pages), drawn to its rectangle by the painter.
          bool made = false;
          try {
            terrainPixels_.resize(std::size_t(cols) * std::size_t(rows));
            made = raster_->LegendPixels(terrain_->GetPalette(), terrainPixels_.data(), cols, 0, 0,
                                         cols, rows);
          } catch (const std::bad_alloc&) {
            std::vector<std::uint32_t>().swap(terrainPixels_);
          }
          if (made) {
            const QImage picture(reinterpret_cast<const uchar*>(terrainPixels_.data()), cols, rows,
                                 qsizetype(cols) * 4, QImage::Format_RGB32);
            dc.StretchImage(rx, ry, rw, rh, picture);
          }
          return loads;
        }
        platform::ImageDesc image;
        if (sh.mode == 3)
          image = raster_->MakeShadeImage(sh.zZoom, &sh.light);
        else
          image = raster_->MakeShadeImage(sh.zZoom, nullptr);
        if (!image.IsEmpty()) {
          dc.StretchDib(x0 + rasterPlace_[0], y0 - rasterPlace_[1], rasterPlace_[2] * rstep,
                        -rasterPlace_[3] * rstep, image.dib);
        }
      }
      return loads;
    }
    case QZ_RenderStep::kBaseImage:
    case QZ_RenderStep::kObjectMap:
      if (!step.layer) return 0;
      // A catalogue's time or depth colour bar goes with the legends when
      // they are drawn (under the map it would lie over the title block).
      if (auto* ps = dynamic_cast<QZ_GmapPs_*>(step.layer))
        ps->colourBarInLegends = LegendsShown(dc, x0);
      // The Coulomb layer is handed the map's projection first.
      if (auto* coulomb = dynamic_cast<QZ_GmapCoulomb*>(step.layer)) coulomb->ProjectSources(p);
      if (auto* dlg = dynamic_cast<QZ_GmapImg_DLG*>(step.layer); dlg && step.dlgPass)
        dlg->DrawPass(dc, x0, y0, p, s, step.dlgPass);
      else
        step.layer->Draw(dc, x0, y0, p, s);
      return 1;
    case QZ_RenderStep::kBaseMap:
      // The coastlines and boundaries of the current level (the graticule
      // is a step of its own, over all layers).
      baseMap_->DrawBaseData(dc, x0, y0);
      return 1;
    case QZ_RenderStep::kGrid:
      // Only with room left of and above the map (a margin), whatever the
      // base-map switch.
      if (x0 <= 0 || (dc.IsPrinting() && x0 <= 100)) return 0;
      baseMap_->DrawGrid(dc, x0, y0);
      return 0;
    case QZ_RenderStep::kLegends: {
      // Only with room left of and above the map (a margin), and only when a
      // picture was drawn: the terrain image, a base image or the base map.
      if (!PageShown(dc, x0)) return 0;
      const bool terrainImage = terrain_ && terrain_->IsVisible() && groups_[kGroupTerrain] > 0;
      int lx = 0, ly = 0;
      baseMap_->PixelSize(&lx, &ly);  // the legend size: the map's own
      const int column = x0 + lx + 1000 - (x0 % 1000 == 100 ? 1200 : 0);
      const PageRoom room = GetPageRoom(nullptr, titleBeside_);
      if (legendSwitch_ != 0) {
        // The legends stand on the map's bottom line; the terrain's colour
        // scale hangs from its top line in the first place, so a legend
        // there stays clear of that scale and its name (on a small map).
        const bool terrainBar = terrainImage && terrain_->GetPalette();
        const int terrainHeight = std::min(ly / 4, 2500);
        auto height = [&](int x, int h) {
          return terrainBar && x == column ? std::max(0, std::min(h, ly - terrainHeight - 1000))
                                           : h;
        };
        int x = column;
        if (groups_[kGroupBaseImages] > 0)
          for (QZ_MapLayer& l : lists_[kBaseImages])
            if (l.layer->IsVisible() &&
                l.layer->DrawLegend(dc, x, y0 - ly, 500, height(x, ly / 2)) > 0)
              x += 2000;
        if (groups_[kGroupObjectMaps] > 0)
          for (QZ_MapLayer& l : lists_[kObjectMaps]) {
            if (!l.layer->IsVisible()) continue;
            bool drew = l.layer->DrawLegend(dc, x, y0 - ly, 500, height(x, ly / 4)) > 0;
            // A catalogue's colour bar hangs from the top of its place (below
            // the terrain's scale in the first place).
            const int top = terrainBar && x == column ? y0 - terrainHeight - 1000 : y0;
            if (dynamic_cast<QZ_GmapPs_*>(l.layer.get()))
              drew = l.layer->DrawScale(dc, x, top, 500, std::min(ly / 4, 2500)) > 0 || drew;
            if (drew) x += 2000;
          }
        if (terrainBar)
          terrain_->GetPalette()->DrawVerticalBar(dc, column, y0, terrainHeight, 500, 1.0);
      }
      // The title block: the map's title and note, then the shown object maps.
      // Below the map, or beside it right of the legend column (GetPageRoom).
      int y = y0 - ly - room.titleGap + (x0 % 1000 == 100 ? 600 : 0);
      int x = x0;
      if (room.beside) {
        x = x0 + lx + room.legendRoom - (x0 % 1000 == 100 ? 1200 : 0);
        y = y0;
      }
      const unsigned align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
      dc.SetTextColor(0);
      for (const std::string& line : TitleLines()) {
        dc.TextOut(x, y, line);
        y -= 750;
      }
      dc.SetTextAlign(align);
      return 0;
    }
    case QZ_RenderStep::kSections: {
      // Each section as its line (black, 3 wide) with the name at the first
      // end and the name and "'" at the second.
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 3, 0x000000));
      const int bk = dc.SetBkMode(1);
      int drawn = 0;
      for (const QZ_MapSection& sec : sections_) {
        if (sec.profile && !sec.profile->IsVisible()) continue;
        double a[2], b[2];
        p->ToMapXYOffset(sec.lo1, sec.la1, a);
        p->ToMapXYOffset(sec.lo2, sec.la2, b);
        const int ax = int(x0 + s * a[0]), ay = int(y0 + s * a[1]);
        const int bx = int(x0 + s * b[0]), by = int(y0 + s * b[1]);
        dc.MoveTo(ax, ay);
        dc.LineTo(bx, by);
        dc.TextOut(ax, ay, sec.name);
        dc.TextOut(bx, by, sec.name + "'");
        ++drawn;
      }
      dc.SetBkMode(bk);
      return drawn > 0 ? 1 : 0;
    }
    case QZ_RenderStep::kUserPolygon: {
      // The user polygon is drawn from a copy of its projected vertices; the
      // polygon itself is never changed here.
      const std::vector<QZ_Vector2D>& poly = p->GetPolygon();
      std::vector<platform::POINT> pts;
      for (const QZ_Vector2D& v : poly) {
        if (!p->InRegion(v.x, v.y)) continue;
        double m[2];
        p->ToMapXYOffset(v.x, v.y, m);
        pts.push_back({int(x0 + s * m[0]), int(y0 + s * m[1])});
      }
      if (pts.size() >= 3) {
        platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 2, 0xff8000));
        dc.MoveTo(pts.back().x, pts.back().y);
        for (const platform::POINT& q : pts) dc.LineTo(q.x, q.y);
      }
      return 0;
    }
  }
  return 0;
}

void CTerrovaDoc::SetTextFont(const platform::Font& font) {
  textFont_ = std::make_shared<const platform::Font>(font);
}
