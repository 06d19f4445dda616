/*
 * Holds a terrain layer's heights and turns them into a raster. Elevation files are loaded as
 * whole grids into tiles_, while a definition text fills imageTiles_ with tiles whose pages are
 * read when RenderToDem needs them. The constructor fills the option rows, ApplyOptions passes
 * them on to the shading and the palette, and the readers then set the header's box and, for
 * definitions and folders, the elevation range. Loading failures leave their reason in error_.
 * RenderToDem pastes both kinds of tile through a projection, so a reader has to run before it
 * finds anything to draw.
 */
#include "mapapp/GmapTerrain.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/Tokens.h"
#include "mapapp/TerrainDefinition.h"
#include "mapapp/FractMap.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapOptionRow.h"
#include "maplayers/ImgObjDem.h"
#include "numerics/Rand.h"
#include "platform/Log.h"

namespace {

constexpr double kDeg = 0.017453292519943295;
// A height far below any land or sea floor.
constexpr float kEmpty = -29000.0f;

// Both separators count, so "a\b/c.dem" gives "c.dem"; a name without a separator comes back
// whole.
std::string TerrainFileNameOf(const std::string& p) {
  const std::size_t k = p.find_last_of("/\\");
  return k == std::string::npos ? p : p.substr(k + 1);
}

void TerrainRow(QZ_OptionRow& r, const char* label, const char* kind, const char* hint, double v,
                double v2, int type) {
  r = QZ_MakeOptionRow(label, kind, hint, v, v2, type);
}

// Second value of a row that uses just one number.
constexpr double kTerrainNone = -2e50;

}  // namespace

// Row positions matter: the other methods find their values through the kRow constants, so
// inserting or moving a row here means changing those too. The palette has to exist before the
// closing ApplyOptions call, which dereferences it.
QZ_GmapTerrain::QZ_GmapTerrain(const std::string& p, const std::string& folder)
    : QZ_Gmap(p), folder_(folder) {
  palette = std::make_unique<QZ_Pal1C>();
  palette->SetName("H, m");
  palette->Set(-4000, 4000, 20, 240, 5);
  helpDoc = "Lunavex_DEM.pdf";
  QZ_OptionRow* r = header.rows;
  // The lake model's default centre is the middle of the box the header starts with.
  const double lo = (header.west + header.east) / 2, la = (header.south + header.north) / 2;
  TerrainRow(r[0], "Seperate", "", "Visualization options", 0, kTerrainNone, 0);
  TerrainRow(r[1], "Light angle", "", "Az(0-360), Ad(0-90)", -135, 25, 3);
  TerrainRow(
      r[2], "Shade",
      "0:No shading\n1:Light Shading\n2:Gradient\n3:Light-Shaded Phantogram\n4:Gradient-shaded "
      "phantogram\n",
      "Select shading mode", 1, kTerrainNone, 1);
  TerrainRow(r[3], "Brightness", "", "Brightness and back ground", 1.2, 0.2, 3);
  TerrainRow(r[4], "Z-Zoom", "", "-1-, zoom factor for Z coordinates", 2, kTerrainNone, 1);
  TerrainRow(r[5], "Palette", "QZ_PAL1C", "Select a palette", 5, kTerrainNone, 1);
  TerrainRow(r[6], "Hue_range", "999", "0-360, Hue rage for color mapping with Hue palette.", 20,
             240, 3);
  TerrainRow(r[7], "Elevation range", "", "Elevation range for color mapping.", -4000, 4000, 3);
  TerrainRow(r[8], "Seperate", "", "Create am lake model. ?=\"Lunavex_Dam.pdf\"", 0, kTerrainNone,
             1);
  TerrainRow(r[9], "Lo, La", "", "Coordinates of the center of the reservior", lo, la, 3);
  TerrainRow(r[10], "Dx, Dy", "", "km, Extension of the reservior", 100, 100, 3);
  TerrainRow(r[11], "Nx, Ny", "", "Number of cells", 500, 500, 3);
  TerrainRow(r[12], "Do..", "0: Set default pars.\n1: Create dam lake model\n",
             "Create dam lake model ", 0, 330, 0);
  TerrainRow(r[13], "(A,A')Lo:", "#.#", "Lo of A and A'", 108, 110, 3);
  TerrainRow(r[14], "(A,A')La:", "#.#", "La of A and A'", 28, 38, 3);
  TerrainRow(r[15], "Do..", "0: Make profile [type=1]\n1: Make polyprofile [type=1]\n",
             "Make profile", 0, 15, 0);
  header.rowCount = kRowCount;
  // The fractal rows exist just for a layer without a file. RunOption compares rowCount with the
  // larger count before it reads them.
  if (p.empty()) {
    TerrainRow(r[16], "Seperate", "", "Parameters for fractal realization", 0, kTerrainNone, 1);
    TerrainRow(r[17], "Hurst", "", "H=[0,1], Hurst exponent", 0.5, kTerrainNone, 1);
    TerrainRow(r[18], "Height scale", "", "-1-, Height scale in diamond-square algorithm", 10000,
               kTerrainNone, 1);
    TerrainRow(r[19], "Do..", "0: Diamond-Square algorithm[type=1]\n", "Create a new DEM", 0, 21,
               0);
    header.rowCount = kRowCountWithoutFile;
  }
  ApplyOptions();
}

QZ_GmapTerrain::~QZ_GmapTerrain() = default;

// Copies the option rows into the shading and palette state. It has to run again after a row
// changes, since drawing state is not read from the rows directly.
int QZ_GmapTerrain::ApplyOptions() {
  const QZ_OptionRow* r = header.rows;
  const double az = r[kRowLight].value * kDeg, ad = r[kRowLight].value2 * kDeg;
  // Unit vector towards the light, with the second angle measured from the vertical: 0 puts the
  // light overhead, 90 on the horizon. The defaults -135 and 25 give about (-0.30, -0.30, 0.91).
  shading_.light =
      QZ_Vector3D(std::cos(az) * std::sin(ad), std::sin(az) * std::sin(ad), std::cos(ad));
  shading_.mode = int(r[kRowShade].value);
  shading_.brightness = float(r[kRowBrightness].value);
  shading_.background = float(r[kRowBrightness].value2);
  shading_.zZoom = float(r[kRowZoom].value);
  palette->SetType(int(r[kRowPalette].value));
  palette->SetHueRange(r[kRowHue].value, r[kRowHue].value2);
  palette->SetValueRange(r[kRowRange].value, r[kRowRange].value2);
  palette->UpdateRange();
  return 1;
}

int QZ_GmapTerrain::ReadFile(int) {
  error_.clear();
  // An empty path means generated terrain, a definition text fills the image tiles, and anything
  // else goes to the elevation loader. Each way is reduced to 1 for success and 0 for failure.
  if (path.empty()) {
    // No file: fractal terrain over the layer's box.
    auto tile = QZ_MakeFractalTerrainTile(header.west, header.east, header.south, header.north);
    // The store takes over the tile. Add is not reached when no tile was made, so error_ is still
    // empty then and gets the general message below.
    if (!tile || !tiles_.Add(std::move(tile), &error_)) {
      if (error_.empty()) error_ = "no fractal terrain could be made";
      return 0;
    }
    kind |= 4;
    return 1;
  }
  if (IsDefinitionText(path)) return ReadDefinition(path) > 0 ? 1 : 0;
  return LoadBilDemImage(path) ? 1 : 0;
}

// Judges by the first 4096 bytes, not by the file's extension. A file that cannot be opened counts
// as no definition, so ReadFile hands it on to the elevation loader, which reports the error.
bool QZ_GmapTerrain::IsDefinitionText(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return terrain_def::Looks(std::string_view(buf, n));
}

// Returns the number of tiles defined, 0 on failure. The definition is parsed in full before the
// header, rows or lists change, so a failed read leaves those as they were.
int QZ_GmapTerrain::ReadDefinition(const std::string& file) {
  error_.clear();
  std::string base = folder_;
  // folder_ serves as the base for page paths when it ends in a separator; otherwise the
  // definition's own folder does. "a/b/c.txt" gives "a/b/", and a bare file name gives an empty
  // base.
  if (base.empty() || (base.back() != '/' && base.back() != '\\')) {
    const std::size_t k = file.find_last_of("/\\");
    base = k == std::string::npos ? std::string() : file.substr(0, k + 1);
  }
  QZ_TerrainDefinition def;
  if (!terrain_def::ReadFile(file, base, def, &error_)) {
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  header.shortName = def.title;
  QZ_OptionRow* r = header.rows;
  // The range goes into the option row as well as the palette, so a later ApplyOptions sets the
  // same limits again.
  r[kRowRange].value = def.hmin, r[kRowRange].value2 = def.hmax;
  palette->SetValueRange(def.hmin, def.hmax);
  // Starts inside out, so the first tile replaces all four edges: a tile from 100 to 105 east
  // turns 180, -180 into 100, 105.
  float box[4] = {180, -180, 90, -90};
  for (const QZ_TerrainTileDef& t : def.tiles) {
    std::unique_ptr<QZ_ImgObj> obj;
    // Elevation tiles become QZ_ImgObjDem, the type RenderToDem looks for; the others are pictures
    // and add no heights.
    if (def.elevation) {
      auto d = std::make_unique<QZ_ImgObjDem>(t.west, t.north, t.east, t.south);
      d->extentX = t.extentX, d->extentY = t.extentY, d->meshCode = t.code, d->title = t.title;
      d->lowest = def.hmin, d->highest = def.hmax;
      obj = std::move(d);
    } else {
      obj = std::make_unique<QZ_ImgObjBmp>(t.west, t.north, t.east, t.south);
    }
    for (const QZ_TerrainPageDef& pg : t.pages) obj->AddSource(pg.width, pg.height, pg.path);
    box[0] = std::min(box[0], float(t.west)), box[1] = std::max(box[1], float(t.east));
    box[2] = std::min(box[2], float(t.south)), box[3] = std::max(box[3], float(t.north));
    // The three lists grow together, so one index names the same tile in imageTiles_, meshNumbers_
    // and meshTitles_.
    imageTiles_.push_back(std::move(obj));
    meshNumbers_.push_back(t.code);
    meshTitles_.push_back(t.title);
  }
  kind |= 4;
  header.west = box[0], header.east = box[1], header.south = box[2], header.north = box[3];
  return int(def.tiles.size());
}

// Loads the names that look like elevation files and returns how many passed that test, whether or
// not they then loaded. The box covers the loaded ones; if none loads it stays inside out (180,
// -180, 90, -90), and an empty list leaves the caller's box untouched.
int QZ_GmapTerrain::LoadDemFiles(const std::vector<std::string>& files, float* box) {
  if (files.empty()) return 0;
  SetTitle(files.front() + "...");
  float b[4] = {180, -180, 90, -90};
  int accepted = 0;
  for (const std::string& f : files) {
    // An empty name ends the list; names after it are not looked at.
    if (f.empty()) break;
    const std::string end = UpperAscii(f.size() >= 3 ? f.substr(f.size() - 3) : f);
    // The ending is compared in upper case, but a TIF also needs a lower-case "dem" somewhere in
    // its path: "x_dem.TIF" passes, "x_DEM.tif" does not.
    if (!(end == "DEM" || end == "LEM" || (end == "TIF" && f.find("dem") != std::string::npos)))
      continue;
    ++accepted;
    if (QZ_Dem* d = LoadBilDemImage(f)) {
      b[0] = std::min(b[0], d->header.x0), b[1] = std::max(b[1], d->header.x1);
      b[2] = std::min(b[2], d->header.y0), b[3] = std::max(b[3], d->header.y1);
    }
  }
  if (box) std::copy_n(b, 4, box);
  return accepted;
}

// Returns the code itself, not an index; 0 stands for not found.
int QZ_GmapTerrain::FindTileByCode(int code) const { return HasMeshNumber(code) ? code : 0; }

// An index out of range gives 0 here and an empty title in MeshTitle, so callers may probe without
// checking the count.
int QZ_GmapTerrain::MeshNumber(int i) const {
  return i >= 0 && i < int(meshNumbers_.size()) ? meshNumbers_[std::size_t(i)] : 0;
}

std::string QZ_GmapTerrain::MeshTitle(int i) const {
  return i >= 0 && i < int(meshTitles_.size()) ? meshTitles_[std::size_t(i)] : std::string();
}

bool QZ_GmapTerrain::HasMeshNumber(int number) const {
  for (int n : meshNumbers_)
    if (n == number) return true;
  return false;
}

// Returns 2 when the table was filled and 0 when nothing was done, including when there is no
// table.
int QZ_GmapTerrain::RunOption(QZ_GeoProj*, int code, QZ_MultiVarObj* table) {
  const QZ_OptionRow* r = header.rows;
  if (code == kProfileCommand && table) {
    // The working grid and drawn polyline of the document holding the layer.
    const QZ_Dem* grid = profileGrid_;
    const std::vector<QZ_Vector2D>* drawn = profileLine_;
    // The layer's own grid and line take precedence; the document fills in just what is missing.
    // With no host the cast gives null and this step is skipped.
    if (auto* doc = dynamic_cast<CTerrovaDoc*>(host)) {
      if (!grid) grid = doc->GetDem();
      if (!drawn) drawn = doc->GetPolygon();
    }
    if (!grid) return 0;
    std::vector<QZ_Vector2D> line;
    if (int(r[kRowProfile].value) == 1) {
      if (!drawn || drawn->size() < 2) return 0;
      line = *drawn;
    } else {
      // Each row holds one coordinate of both ends, so value pairs with value and value2 with
      // value2: the defaults give a line from (108, 28) to (110, 38).
      line = {{r[kRowProfileLon].value, r[kRowProfileLat].value},
              {r[kRowProfileLon].value2, r[kRowProfileLat].value2}};
    }
    return grid->ElevationProfile(line, table) ? 2 : 0;
  }
  if (code == kNewDemCommand && table && header.rowCount >= kRowCountWithoutFile) {
    const double hurst = r[kRowHurst].value, scale = r[kRowHeightScale].value;
    // Written as negated comparisons so that NaN is refused too. Both ends of the Hurst range, 0
    // and 1, are excluded.
    if (!(hurst > 0 && hurst < 1) || !(scale > 0) || !std::isfinite(scale)) return 0;
    QZ_Rand_Fract_BM fbm(hurst, scale, 1.0);
    fbm.FillTestTable(table, 1024, 1, 0);
    return 2;
  }
  return 0;
}

// Common path for every elevation file. The returned pointer is a loan from tiles_, null on
// failure, and must not be deleted.
QZ_Dem* QZ_GmapTerrain::LoadBilDemImage(const std::string& file) {
  QZ_Dem* dem = tiles_.Load(file, &error_);
  if (!dem) {
    platform::LogText(platform::LogLevel::Warning, error_);
    return nullptr;
  }
  kind |= 4;
  // The first file loaded names an unnamed layer; later files keep that name.
  if (header.shortName.empty()) header.shortName = TerrainFileNameOf(file);
  const float* b = tiles_.Box();
  // Taken from the store's box rather than from this one tile's header.
  header.west = b[0], header.east = b[1], header.south = b[2], header.north = b[3];
  return dem;
}

int QZ_GmapTerrain::ReadFolder(const std::string& folder, float* box) {
  error_.clear();
  std::vector<std::string> files;
  if (!QZ_ElevationTiles::ListFolder(folder, {".lem", ".dem"}, files, &error_)) {
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  // LEM tiles first; a DEM only where no LEM of its name is there (the LEM
  // made from it), so that no tile is laid twice.
  auto stemOf = [](const std::string& f) {
    // Stems are lower-cased so that "A.lem" and "a.dem" count as the same tile. A name without a
    // dot is kept whole.
    const std::size_t dot = f.find_last_of('.');
    return LowerAscii(f.substr(0, dot));
  };
  auto isLem = [](const std::string& f) {
    return f.size() > 4 &&
           (f.compare(f.size() - 4, 4, ".lem") == 0 || f.compare(f.size() - 4, 4, ".LEM") == 0 ||
            f.compare(f.size() - 4, 4, ".Lem") == 0);
  };
  std::vector<std::string> lemStems;
  for (const std::string& f : files)
    if (isLem(f)) lemStems.push_back(stemOf(f));
  // Keeps the listing order within each group. For a.dem, b.dem, a.lem the order becomes a.lem,
  // a.dem, b.dem; a.dem is then skipped and two files are read.
  std::stable_partition(files.begin(), files.end(), isLem);
  int read = 0;
  for (const std::string& f : files) {
    if (!isLem(f) && std::find(lemStems.begin(), lemStems.end(), stemOf(f)) != lemStems.end())
      continue;
    if (LoadBilDemImage(f)) ++read;
  }
  if (!read) {
    if (error_.empty()) error_ = folder + ": no LEM or DEM file";
    return 0;
  }
  // One readable file is enough for success, so messages from files that failed are dropped here;
  // LoadBilDemImage has already logged them.
  error_.clear();
  // The palette spans the tiles' heights, as a definition text's range does.
  float lo = 1e30f, hi = -1e30f;
  for (int i = 0; i < tiles_.Count(); ++i) {
    QZ_Dem* t = tiles_.Tile(i);
    float** g = t->GetGrid();
    if (!g) continue;
    for (int r = 0; r < t->GetRowCount(); ++r)
      for (int c = 0; c < t->GetColumnCount(); ++c) {
        const float z = g[r][c];
        if (z == QZ_Dem::kNoData || !std::isfinite(z)) continue;
        lo = std::min(lo, z), hi = std::max(hi, z);
      }
  }
  // False when no tile held a usable height, since lo then still exceeds hi; the old range stays.
  if (lo <= hi) {
    QZ_OptionRow* rows = header.rows;
    // Level ground still needs a range of some width: heights all at 120 give 120 to 121.
    rows[kRowRange].value = lo, rows[kRowRange].value2 = hi > lo ? hi : lo + 1;
    palette->SetValueRange(rows[kRowRange].value, rows[kRowRange].value2);
    palette->UpdateRange();
  }
  if (box) box[0] = header.west, box[1] = header.east, box[2] = header.south, box[3] = header.north;
  return read;
}

// Finds the extent by really loading the file, so the layer's tiles and header change as well. A
// definition reports the box of all its tiles, an elevation file its own. Null pointers are
// skipped.
bool QZ_GmapTerrain::ReadImageExtent(float* west, float* east, float* south, float* north) {
  if (IsDefinitionText(path)) {
    if (ReadDefinition(path) < 1) return false;
    if (west) *west = header.west;
    if (east) *east = header.east;
    if (south) *south = header.south;
    if (north) *north = header.north;
    return true;
  }
  QZ_Dem* d = LoadBilDemImage(path);
  if (!d) return false;
  if (west) *west = d->header.x0;
  if (east) *east = d->header.x1;
  if (south) *south = d->header.y0;
  if (north) *north = d->header.y1;
  return true;
}

// Lays every tile that meets the region into the raster. The caller prepares the cells and the
// header's vmin and vmax beforehand, because the limits are only widened here. The result says
// whether a tile was used, not whether a cell received a height; false also means an unusable
// raster or placement.
bool QZ_GmapTerrain::RenderToDem(QZ_Dem& raster, const QZ_GeoProj& proj,
                                 const QZ_RasterPlace& place) {
  float** out = raster.GetGrid();
  const int cols = raster.GetColumnCount(), rows = raster.GetRowCount();
  if (!out || cols < 1 || rows < 1 || !(place.factor > 0) || place.step < 1) return false;
  const float* region = proj.GetRegionF();
  bool used = false;
  const double inv = 1.0 / place.factor;
  // The plain projection gives a cell's longitude from its column alone and
  // its latitude from its row alone: the lattice lookup does the same sums
  // once per column and row.
  std::vector<double> lons, lats;
  // An exact type test, not a cast: a derived projection may make longitude depend on the row as
  // well, and must take the cell-by-cell way.
  if (typeid(proj) == typeid(QZ_GeoProj)) {
    lons.resize(std::size_t(cols));
    lats.resize(std::size_t(rows));
    // Any row would do for the longitudes, as any column does for the latitudes; row 0 and column
    // 0 are used.
    const double py0 = place.top + (rows - 1 + 0.5) * place.step;
    for (int j = 0; j < cols; ++j) {
      double ll[2];
      proj.ToLoLaOffsetF(float((place.left + (j + 0.5) * place.step) * inv), float(-py0 * inv), ll);
      lons[std::size_t(j)] = ll[0];
    }
    const double px0 = place.left + 0.5 * place.step;
    for (int i = 0; i < rows; ++i) {
      double ll[2];
      const double py = place.top + (rows - 1 - i + 0.5) * place.step;
      proj.ToLoLaOffsetF(float(px0 * inv), float(-py * inv), ll);
      lats[std::size_t(i)] = ll[1];
    }
  }
  auto paste = [&](const QZ_Dem& t) {
    // Empty longitudes mark a projection that needs the cell-by-cell way.
    if (!lons.empty()) {
      t.LatticeHeights(lons.data(), cols, lats.data(), rows, out);
      return;
    }
    // Every raster row reads the tile and writes only its own cells.
#pragma omp parallel for schedule(static) if (std::int64_t(cols) * rows > 65536)
    for (int i = 0; i < rows; ++i) {
      float* row = out[i];
      // Raster rows run opposite to y: with 3 rows, step 1 and top 0, row 0 lies at 2.5 and row 2
      // at 0.5. The half step aims at the cell's centre, and the sign of y is turned for the
      // projection.
      const double py = place.top + (rows - 1 - i + 0.5) * place.step;
      for (int j = 0; j < cols; ++j) {
        const double px = place.left + (j + 0.5) * place.step;
        double ll[2];
        proj.ToLoLaOffsetF(float(px * inv), float(-py * inv), ll);
        float z;
        // Bilinear between cell centres, so that lit relief shows no cell
        // steps; next to cells without data, and outside the centres, the
        // nearest cell.
        if (t.InterpolatedHeightAt(ll[0], ll[1], &z) || t.HeightAt(ll[0], ll[1], &z)) row[j] = z;
      }
    }
  };
  // Strict comparisons: a tile that merely touches the region's edge still counts as meeting it.
  auto outside = [&](double w, double e, double s, double n) {
    return e < region[QZ_GeoProj::kWest] || w > region[QZ_GeoProj::kEast] ||
           n < region[QZ_GeoProj::kSouth] || s > region[QZ_GeoProj::kNorth];
  };
  for (int k = 0; k < tiles_.Count(); ++k) {
    const QZ_Dem* tile = tiles_.Tile(k);
    const QZ_LemHeader& h = tile->header;
    if (outside(h.x0, h.x1, h.y0, h.y1)) continue;
    used = true;
    paste(*tile);
    raster.header.vmin = std::min(raster.header.vmin, h.vmin);
    raster.header.vmax = std::max(raster.header.vmax, h.vmax);
  }
  // Tiles of a definition: the page that suits the raster's density, read
  // over the region (picture tiles give no heights).
  const double regionWidth = double(region[QZ_GeoProj::kEast]) - region[QZ_GeoProj::kWest];
  for (const auto& obj : imageTiles_) {
    auto* d = dynamic_cast<QZ_ImgObjDem*>(obj.get());
    // Skips picture tiles, for which the cast gives null, and tiles without a page to read.
    if (!d || d->sourceCount < 1 || outside(d->west, d->east, d->south, d->north)) continue;
    QZ_GeoWindow window;
    // The overlap of tile and region, so that no more than the needed part of a page is asked for.
    window.west = std::max(float(d->west), region[QZ_GeoProj::kWest]);
    window.east = std::min(float(d->east), region[QZ_GeoProj::kEast]);
    window.south = std::max(float(d->south), region[QZ_GeoProj::kSouth]);
    window.north = std::min(float(d->north), region[QZ_GeoProj::kNorth]);
    // The grid lives for this one pass and is read again at the next render. A page that cannot be
    // read is passed over and the remaining tiles still go in.
    std::unique_ptr<QZ_Dem> grid = d->ReadLevel(d->ChooseLevel(cols, regionWidth), &window);
    if (!grid) continue;
    used = true;
    paste(*grid);
    raster.header.vmin = std::min(raster.header.vmin, grid->header.vmin);
    raster.header.vmax = std::max(raster.header.vmax, grid->header.vmax);
  }
  return used;
}
