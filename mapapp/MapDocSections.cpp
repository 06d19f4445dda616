// The section list of the map document: sections as profile layers, their
// lines on the map and their panels (the cut through the base images,
// object maps and the terrain profile) for the section view.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "faults/GeoProjMapper.h"
#include "faults/GmapProfile.h"
#include "faults/ProfileSectionPlane.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/SectionMapping.h"
#include "platform/DC.h"

// Returns the number of sections, also when the new one is rejected, so the result is no success
// flag. The dip comes in degrees and is kept so in the entry; only the plane gets radians.
int CTerrovaDoc::AddSection(QZ_GeoProj* proj, double lo1, double la1, double lo2, double la2,
                            float width, float depth, double dip, int append) {
  // Only the low byte of append counts. The list is emptied before the values are checked, so a
  // NaN with append 0 leaves no sections.
  if (!(append & 0xFF)) sections_.clear();
  if (!std::isfinite(lo1) || !std::isfinite(la1) || !std::isfinite(lo2) || !std::isfinite(la2) ||
      !std::isfinite(width) || !std::isfinite(depth) || !std::isfinite(dip))
    return int(sections_.size());
  if (proj) {
    const float* r = proj->GetRegionF();
    // Ends on or beyond the region's edge move 0.0001 inside it, as SectionDrawable wants both
    // ends in the region: with edges 130 and 140, 142 becomes 139.9999.
    auto pull = [](double v, double lo, double hi) {
      if (v >= hi) return hi - 0.0001;
      if (v <= lo) return lo + 0.0001;
      return v;
    };
    lo1 = pull(lo1, r[QZ_GeoProj::kWest], r[QZ_GeoProj::kEast]);
    lo2 = pull(lo2, r[QZ_GeoProj::kWest], r[QZ_GeoProj::kEast]);
    la1 = pull(la1, r[QZ_GeoProj::kSouth], r[QZ_GeoProj::kNorth]);
    la2 = pull(la2, r[QZ_GeoProj::kSouth], r[QZ_GeoProj::kNorth]);
  }
  QZ_MapSection s;
  // The letter comes from the count: the third section is C, and from the 26th on each is Z. Names
  // can repeat, for instance after a removal, so they are no key.
  s.name = std::string(1, char('A' + std::min<std::size_t>(sections_.size(), 25)));
  s.lo1 = lo1, s.la1 = la1, s.lo2 = lo2, s.la2 = la2;
  s.width = width, s.depth = depth, s.dip = dip;
  // The profile layer over the section's plane, 10 by 10 nodes.
  auto profile = std::make_shared<QZ_GmapProfile>("_new_");
  profile->plane = std::make_unique<QZ_GeoProfile>();
  const QZ_GeoProjMapper mapper(proj);
  profile->plane->Set(lo1, la1, lo2, la2, width, depth, 0.0f, float(dip * std::numbers::pi / 180.0),
                      proj ? &mapper : nullptr);
  profile->plane->MakeGrid(10, 10, 1);
  profile->SetTitle(s.name);
  profile->InitOptions();
  s.profile = std::move(profile);
  sections_.push_back(std::move(s));
  return int(sections_.size());
}

bool CTerrovaDoc::RemoveSection(int index) {
  if (index < 0 || index >= int(sections_.size())) return false;
  sections_.erase(sections_.begin() + index);
  return true;
}

// Finds the section by its profile layer, not by name. False means that it was not found, or that
// it already stands at the end it should move towards.
bool CTerrovaDoc::MoveSection(const QZ_Gmap* profile, int step) {
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (!profile || sections_[i].profile.get() != profile) continue;
    // With four sections, index 1 and step 5 give 6, clamped to 3.
    const long to = std::clamp(long(i) + step, 0L, long(sections_.size()) - 1);
    if (to == long(i)) return false;
    QZ_MapSection moved = std::move(sections_[i]);
    // Because the entry is erased first, to is its final index: moving B of A B C D to 3 leaves A
    // C D, then gives A C D B.
    sections_.erase(sections_.begin() + long(i));
    sections_.insert(sections_.begin() + to, std::move(moved));
    SetModifiedFlag(true);
    return true;
  }
  return false;
}

namespace {
// The slant height of a section's panel in metres: depth over the sine of
// the dip (a vertical section: its depth).
double MapSectionsSlant(const QZ_MapSection& s) {
  // The lower bound of 1 degree keeps the sine away from zero. A depth of 10000 at a dip of 30 or
  // -30 gives 20000.
  const double sine = std::sin(std::clamp(std::fabs(s.dip), 1.0, 90.0) * std::numbers::pi / 180.0);
  return std::fabs(double(s.depth)) / sine;
}
}  // namespace

bool CTerrovaDoc::SectionDrawable(const QZ_MapSection& s) {
  QZ_GeoProj* p = GetProjection();
  // A section the tree unchecked is not drawn.
  return p && s.profile && s.profile->IsVisible() && p->InRegion(s.lo1, s.la1) &&
         p->InRegion(s.lo2, s.la2);
}

double CTerrovaDoc::SectionLength(const QZ_MapSection& s) {
  QZ_GeoProj* p = GetProjection();
  if (!p) return 0;
  double a[2], b[2];
  p->ToMapXY(s.lo1, s.la1, a);
  p->ToMapXY(s.lo2, s.la2, b);
  return std::hypot(b[0] - a[0], b[1] - a[1]);
}

// Factor from map lengths to panel units, used across and down alike. It is 0 without a base map
// or a positive scale, and DrawSections then draws nothing.
double CTerrovaDoc::SectionScale() const {
  const double scale = baseMap_ ? baseMap_->GetScale() : 0;
  return scale > 0 ? double(sectionZoom_) * 100000.0 / scale : 0;
}

// Panels count as stacked: the widest sets the width, the heights add up. At a factor of 0.5, one
// vertical section 20000 long and 10000 deep needs 16000 by 7000. Either pointer may be null.
void CTerrovaDoc::GetSectionsExtent(int* width, int* height) {
  const double h = SectionScale(), v = h;
  double w = 0, total = 0;
  for (const QZ_MapSection& s : sections_) {
    if (!SectionDrawable(s)) continue;
    w = std::max(w, SectionLength(s) * h + 6000);
    total += MapSectionsSlant(s) * v + 2000;
  }
  if (width) *width = int(w);
  if (height) *height = int(total);
}

int CTerrovaDoc::DrawSections(platform::DC& dc, int x, int y) {
  if (groups_[kGroupSections] < 1) return 0;
  QZ_GeoProj* p = GetProjection();
  if (!p) return 0;
  const double h = SectionScale(), v = h;
  // Written as a negation so that a NaN is turned away too.
  if (!(h > 0)) return 0;
  // (lx, ly) is the place below the last panel, (rx, ry) the one to its right; both start at the
  // given corner.
  int lx = x, ly = y, rx = x, ry = y;
  int drawn = 0;
  // No status-bar progress here: the panels are drawn inside the section
  // view's paint, and the status bar repaints at once.
  const QZ_GeoProjMapper mapper(p);
  for (const QZ_MapSection& s : sections_) {
    if (!SectionDrawable(s)) continue;
    // The plane follows the map's projection (the sheet may have rebuilt it
    // since the section was made).
    if (s.profile->plane) s.profile->plane->UpdateGeometry(&mapper);
    // A name starting with 'a' or a later character puts the panel beside the previous one; the
    // capitals given by AddSection stack downwards.
    const bool right = !s.name.empty() && s.name[0] >= 'a';
    const int ox = right ? rx : lx, oy = right ? ry : ly;
    double a[2], b[2];
    p->ToMapXY(s.lo1, s.la1, a);
    p->ToMapXY(s.lo2, s.la2, b);
    const QZ_VerticalSection mapping(a[0], a[1], b[0], b[1], 0.5 * double(s.width), 0.0);
    if (groups_[kGroupBaseImages] > 0)
      for (QZ_MapLayer& l : lists_[kBaseImages])
        if (l.layer->IsVisible()) drawn += l.layer->DrawOverlay(dc, ox, oy, p, float(h), &mapping);
    // Drawn after the base images so that it lies over them; mesh values and object maps follow on
    // top.
    s.profile->DrawSection(dc, ox, oy, p, h, 3);
    // Gridded mesh layers show their values under the section's plane.
    if (s.profile->plane) {
      const QZ_ProfileSectionPlane plane(*s.profile->plane);
      for (int list : {kObjectMaps, kBaseImages})
        for (QZ_MapLayer& l : lists_[list])
          if (auto* mesh = dynamic_cast<QZ_GmapMesh*>(l.layer.get()); mesh && mesh->IsVisible())
            drawn += mesh->DrawSectionPanel(dc, ox, oy, p, float(h), plane);
    }
    if (groups_[kGroupObjectMaps] > 0) {
      for (QZ_MapLayer& l : builtIn_)
        if (l.layer->IsVisible() && l.layer->GetObjectCount() > 0)
          drawn += l.layer->DrawOverlay(dc, ox, oy, p, float(h), &mapping);
      for (QZ_MapLayer& l : lists_[kObjectMaps])
        if (l.layer->IsVisible()) drawn += l.layer->DrawOverlay(dc, ox, oy, p, float(h), &mapping);
    }
    const double len = SectionLength(s);
    const int panelH = int(MapSectionsSlant(s) * v);
    {
      // The panel's frame, its name at both ends, then the relief along it.
      platform::PenSelect frame(dc, platform::Pen(platform::PS_SOLID, 1, 0x808080));
      // y falls downwards here. The frame runs down, across and up again, leaving the top side
      // open for the relief or, without terrain, a level line.
      dc.MoveTo(ox, oy);
      dc.LineTo(ox, oy - panelH);
      dc.LineTo(int(ox + len * h), oy - panelH);
      dc.LineTo(int(ox + len * h), oy);
      dc.TextOut(ox, oy + 600, s.name);
      dc.TextOut(int(ox + len * h), oy + 600, s.name + "'");
    }
    platform::PenSelect relief(dc, platform::Pen(platform::PS_SOLID, 2, 0x004080));
    if (terrain_ && raster_)
      raster_->DrawProfileLine(dc, ox, oy, p, float(h), s.lo1, s.la1, s.lo2, s.la2);
    else {
      dc.MoveTo(ox, oy);
      dc.LineTo(int(ox + len * h), oy);
    }
    ++drawn;
    // The same gap of 2000 as in GetSectionsExtent, which must change with it. From oy 0, a slant
    // of 10000 at factor 0.5 puts the next panel at -7000.
    ly = int(oy - MapSectionsSlant(s) * v - 2000);
    lx = x;
    rx = int(ox + len * h + 2000), ry = oy;
  }
  return drawn > 0 ? 1 : 0;
}

// Takes over a finished profile layer and reads the section's values back from its plane. Returns
// -1 if there is no plane, and the layer is then destroyed; otherwise kListCount, as sections live
// in sections_ and not in lists_.
int CTerrovaDoc::AddSectionLayer(std::unique_ptr<QZ_Gmap> layer) {
  auto* profile = dynamic_cast<QZ_GmapProfile*>(layer.get());
  if (!profile || !profile->plane) {
    Tell("A section needs its plane: " + layer->GetTitle());
    return -1;
  }
  const QZ_GeoProfile& g = *profile->plane;
  QZ_MapSection s;
  s.name = std::string(1, char('A' + std::min<std::size_t>(sections_.size(), 25)));
  s.lo1 = g.lon1, s.la1 = g.lat1, s.lo2 = g.lon2, s.la2 = g.lat2;
  s.width = g.halfThickness;
  s.depth = g.bottomZ - g.topZ;
  s.dip = double(g.dip) * 180.0 / std::numbers::pi;
  // The plane's dip is in radians, so 1.0472 becomes 60 above. Anything flatter than 1 degree, or
  // NaN, counts as vertical; -60 stays.
  if (!(std::fabs(s.dip) >= 1)) s.dip = 90;
  // profile points to the same object as layer, so layer must let go before the shared pointer
  // takes it, or it would be deleted twice.
  layer.release();
  s.profile.reset(profile);
  sections_.push_back(std::move(s));
  SetModifiedFlag(true);
  return kListCount;
}
