/*
 * Fills the layer along two routes. Single grids, folders, dropped files and survey discs are
 * collected in tiles_, after which Rebuild derives the colour range, paints one picture per tile
 * and sets the layer's box. Definition texts and code lists bypass tiles_ and append objects with
 * file sources directly; for pictures without tiles the legend and the value text therefore fall
 * back to the base class. A palette has to be in table_ before Rebuild runs, because ColourGrid
 * fixes the colours in the pictures, and a later change shows only after another Rebuild. Loaders
 * leave the reason of a failure in error_.
 */
#include "mapapp/GmapImgMeshed.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/Palette.h"
#include "core/Tokens.h"
#include "mapapp/ImgObjDlg.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapFile.h"
#include "mapapp/TerrainDefinition.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GsiMesh.h"
#include "maplayers/ImgObjDem.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

constexpr float kVoidBelow = -29990.0f;

bool IsGridName(const std::string& p) {
  return EndsWithNoCase(p, ".lem") || EndsWithNoCase(p, ".dem");
}

bool IsPaletteName(const std::string& p) { return EndsWithNoCase(p, ".pal"); }

// An empty folder stays empty, so names joined to it remain relative instead of starting at the
// root directory.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

}  // namespace

QZ_GmapImg_Meshed::QZ_GmapImg_Meshed(const std::string& p, const std::string& folder)
    : QZ_GmapImg(p), folder_(folder) {
  kind = kKind;
  palette = std::make_unique<QZ_Pal1C>();
  palette->SetName("H, m");
  palette->Set(0, 4000, 20, 240, 5);
  header.shortName = GetFileNamePart(p, false);
  aux_ |= 1024;
}

QZ_GmapImg_Meshed::~QZ_GmapImg_Meshed() = default;

int QZ_GmapImg_Meshed::ReadFile(int) {
  error_.clear();
  if (EndsWithNoCase(path, "ZUMEI.CSV")) {
    // The index name has nine characters, so cutting nine off the path leaves its folder with the
    // separator: "/disc/ZUMEI.CSV" gives "/disc/". A folder given to the constructor takes
    // precedence.
    if (folder_.empty()) folder_ = path.substr(0, path.size() - 9);
    return LoadGsiMeshElevations(nullptr) > 0 ? 1 : 0;
  }
  if (QZ_GmapTerrain::IsDefinitionText(path)) return ReadDefinition(path) > 0 ? 1 : 0;
  // A code list has no mark of its own: the mesh data beside it in the folder decides, so this
  // test comes after the index and the definition text, which can be told from the file itself.
  if (!IsGridName(path) && GsiCodeListKinds(WithSeparator(folder_)) != 0)
    return LoadGsiCodeList(nullptr);
  // A listed definition of pictures has none of the keys the test looks
  // for: a text that parses as one is taken as one.
  if (!IsGridName(path) && ReadDefinition(path, true) > 0) return 1;
  // Whatever no earlier test claimed is tried as a grid. The quiet attempt above may have left its
  // reason in error_; a failure here replaces it with the grid reader's.
  if (!TakeGrid(path)) return 0;
  Rebuild(nullptr);
  return 1;
}

int QZ_GmapImg_Meshed::ReadDefinition(const std::string& file, bool quiet) {
  error_.clear();
  const std::string base = WithSeparator(folder_.empty() ? GetFolderPart(file) : folder_);
  QZ_TerrainDefinition def;
  // Parsing into a local definition keeps a text that fails from touching the name, the palette or
  // the objects, which ReadFile relies on when it goes on to try the same path as a grid.
  if (!terrain_def::ReadFile(file, base, def, &error_)) {
    if (!quiet) platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  header.shortName = def.title;
  aux_ = 1024;
  static const int kModeBits[4] = {0, 4, 2, 8};
  kind |= kModeBits[def.mode];
  // The palette named where a terrain definition has its height range.
  bool havePalette = false;
  if (!def.paletteName.empty()) {
    // The name is joined to the folder only after this check accepts it. A refused name costs just
    // the palette: havePalette stays false and the tiles are still made.
    if (terrain_def::SafeName(def.paletteName)) {
      palette = std::make_unique<QZ_GeoPal>(base + def.paletteName);
      palettePath = base + def.paletteName;
      header.rows[kRowPalette].hint = palettePath;
      havePalette = true;
    } else {
      platform::LogText(platform::LogLevel::Warning,
                        file + ": the palette " + def.paletteName + " leaves the folder; not read");
    }
  }
  if (def.generated) aux_ |= kModeBits[def.mode];
  // The box starts inside out (west 180, east -180), so the first tile replaces all four sides and
  // the later ones can only widen it.
  float box[4] = {180, -180, 90, -90};
  for (const QZ_TerrainTileDef& t : def.tiles) {
    std::unique_ptr<QZ_ImgObj> obj;
    if (def.mode == 1) {
      auto d = std::make_unique<QZ_ImgObjDem>(t.west, t.north, t.east, t.south);
      d->extentX = t.extentX, d->extentY = t.extentY;
      if (def.generated) d->meshCode = t.code, d->title = t.title;
      obj = std::move(d);
      if (!def.generated) aux_ |= 4;
    } else {
      // Line-graph tiles of the listed form read their file when first drawn.
      if (!def.generated && t.lineGraph)
        obj = std::make_unique<QZ_ImgObjDlg>(t.west, t.north, t.east, t.south);
      else
        obj = std::make_unique<QZ_ImgObjBmp>(t.west, t.north, t.east, t.south);
      if (!def.generated) aux_ |= t.lineGraph ? 8 : 1;
    }
    for (const QZ_TerrainPageDef& pg : t.pages)
      obj->AddSource(pg.width, pg.height, pg.path, !havePalette);
    box[0] = std::min(box[0], float(t.west)), box[1] = std::max(box[1], float(t.east));
    box[2] = std::min(box[2], float(t.south)), box[3] = std::max(box[3], float(t.north));
    AddObject(std::move(obj));
  }
  SetDataBox(box[0], box[1], box[2], box[3], 0, 0);
  return int(def.tiles.size());
}

// The result is a bit mask: 3 means both kinds are there. A missing folder sets the error code and
// gives an empty iteration, so its bit simply stays clear. One regular file is enough, hence the
// early break.
int QZ_GmapImg_Meshed::GsiCodeListKinds(const std::string& root) {
  int kinds = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(root + "data/1kmav", ec)) {
    if (e.is_regular_file(ec)) {
      kinds |= 1;
      break;
    }
  }
  if (std::filesystem::is_regular_file(root + "Form50m.txt", ec)) kinds |= 2;
  return kinds;
}

int QZ_GmapImg_Meshed::LoadGsiCodeList(float* box) {
  error_.clear();
  const std::string root = WithSeparator(folder_);
  const int kinds = GsiCodeListKinds(root);
  // Both refusals come before the name, the palette or any object is touched, so a failed call
  // changes nothing but error_.
  if (!kinds) {
    error_ = root + " holds neither the 1 km / 250 m nor the 50 m mesh data";
    return 0;
  }
  std::FILE* f = std::fopen(path.c_str(), "rt");
  if (!f) {
    error_ = path + ": cannot be opened";
    return 0;
  }
  header.shortName = std::string("Elevation") +
                     (kinds == 1   ? "(1Km/250m)"
                      : kinds == 2 ? "(50m)"
                                   : "(1Km/250m/50m)") +
                     ",GSI";
  palette = std::make_unique<QZ_GeoPal>(0, 5120, 256, 90, 0, 1, 1, 1, 1, 0);
  // Not "NULL": the tiles are drawn by this palette.
  palettePath = "NULL, using default palette";
  float b[4] = {180, -180, 90, -90};
  char line[80];
  int last = -1, made = 0;
  while (made < kMaxDiscSheets * 4 && std::fgets(line, sizeof line, f)) {
    int code = 0;
    char word[80];
    // A line without both a number and a word ends the list, while a code outside 0 to 9999 is
    // merely skipped further down. The width 79 leaves room for the terminating null in word.
    if (std::sscanf(line, "%d %79s", &code, word) != 2) break;
    if (code > 10000) code /= 100;
    // Only neighbouring repeats are dropped. Six-digit codes of one primary mesh that follow each
    // other, such as 533945 and 533946, both become 5339 and make a single tile; the same mesh
    // listed again later makes another.
    if (code == last) continue;
    last = code;
    if (code < 0 || code > 9999) continue;
    // The last two digits are the longitude less 100, the first two the latitude times 1.5. Code
    // 5339 gives west 139 and south 53 * 2 / 3 = 35.33, so its tile reaches to 140 east and 36
    // north.
    const double west = code % 100 + 100, south = (code / 100) * 2.0 / 3;
    auto d = std::make_unique<QZ_ImgObjDem>(west, south + 2.0 / 3, west + 1, south);
    d->extentX = 80, d->extentY = 80;
    char name[64];
    if (kinds & 2) {
      std::snprintf(name, sizeof name, "data/%04d/%04d??.MEM", code, code);
      d->AddSource(1600, 1600, root + name, true);
    }
    if (kinds & 1) {
      std::snprintf(name, sizeof name, "data/250m/%04d.SEM", code);
      d->AddSource(320, 320, root + name, true);
      std::snprintf(name, sizeof name, "data/1kmav/%04dav.TEM", code);
      d->AddSource(80, 80, root + name, true);
    }
    b[0] = std::min(b[0], float(west)), b[1] = std::max(b[1], float(west + 1));
    b[2] = std::min(b[2], float(south)), b[3] = std::max(b[3], float(south + 2.0 / 3));
    AddObject(std::move(d));
    ++made;
  }
  std::fclose(f);
  aux_ |= 4;
  if (made) SetDataBox(b[0], b[1], b[2], b[3], 0, 5120);
  if (box) std::copy(b, b + 4, box);
  return 1;
}

bool QZ_GmapImg_Meshed::TakeGrid(const std::string& file) {
  std::string why;
  if (!tiles_.Load(file, &why)) {
    error_ = why;
    platform::LogText(platform::LogLevel::Warning, why);
    return false;
  }
  return true;
}

bool QZ_GmapImg_Meshed::TakePalette(const std::string& file) {
  std::string why;
  if (!table_.ReadFile(file, &why)) {
    error_ = why;
    platform::LogText(platform::LogLevel::Warning, why);
    return false;
  }
  palettePath = file;
  return true;
}

int QZ_GmapImg_Meshed::ReadFolder(const std::string& folder, float* box) {
  error_.clear();
  std::vector<std::string> files;
  if (!QZ_ElevationTiles::ListFolder(folder, {".lem", ".dem", ".pal"}, files, &error_)) {
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  folder_ = folder;
  // A folder's grids are this layer's own, with or without a palette.
  return TakeFiles(files, false, box);
}

int QZ_GmapImg_Meshed::ReadDroppedFiles(const std::vector<std::string>& names, float* box) {
  error_.clear();
  std::vector<std::string> files;
  for (const std::string& n : names) {
    if (n.empty()) break;
    files.push_back(n);
  }
  return TakeFiles(files, true, box);
}

int QZ_GmapImg_Meshed::TakeFiles(const std::vector<std::string>& files, bool needPalette,
                                 float* box) {
  bool coloured = false;
  for (const std::string& f : files)
    if (IsPaletteName(f)) coloured = TakePalette(f) || coloured;
  // Palettes are tried before any grid is loaded, so dropped files without a usable one return
  // here with tiles_ untouched.
  if (needPalette && !coloured) return 0;
  int read = 0;
  for (const std::string& f : files)
    if (IsGridName(f) && TakeGrid(f)) ++read;
  if (!read) {
    // A grid that failed has already left its own reason, and the general text is used only when
    // there is none. Once one grid is read, error_ is cleared and the failures of the others
    // remain only in the log.
    if (error_.empty()) error_ = "no LEM or DEM file among the files";
    return 0;
  }
  error_.clear();
  Rebuild(box);
  return read;
}

int QZ_GmapImg_Meshed::LoadGsiMeshElevations(float* box) {
  error_.clear();
  const std::string root = WithSeparator(folder_);
  std::string why;
  const std::vector<std::string> codes = gsi_mesh::ReadIndex(root + "ZUMEI.CSV", &why);
  if (codes.empty()) {
    error_ = why.empty() ? root + "ZUMEI.CSV lists no primary mesh" : why;
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  if (int(codes.size()) > kMaxDiscSheets) {
    error_ = root + "ZUMEI.CSV lists " + std::to_string(codes.size()) +
             " primary meshes, more than " + std::to_string(kMaxDiscSheets);
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  // The whole factor that keeps every sheet's cells below the limit.
  const int full = gsi_mesh::kSheetSize;
  reduction_ = 1;
  // The factor doubles until the cells of all listed sheets fit. Were full 1600, ten sheets would
  // need 25.6 million cells against a limit of 16777216, so the factor becomes 2 and each sheet
  // keeps 800 x 800, 6.4 million in all. The product is taken in long long to avoid overflow.
  while (reduction_ < full &&
         (long long)codes.size() * (full / reduction_) * (full / reduction_) > kMaxDiscSamples)
    reduction_ *= 2;
  // Blocks are f x f samples, so f has to divide full; otherwise the rows and columns beyond n * f
  // would be left out of the tile.
  const int f = reduction_, n = full / f;
  int read = 0;
  std::vector<std::int16_t> sheet;
  for (const std::string& code : codes) {
    double w, e, s, nn;
    if (!gsi_mesh::PrimaryMeshBox(code, w, e, s, nn)) {
      platform::Log(platform::LogLevel::Warning, "%s: \"%s\" is no primary mesh code",
                    (root + "ZUMEI.CSV").c_str(), code.c_str());
      continue;
    }
    // The size is checked as well as the result because the averaging below indexes the buffer as
    // full x full samples without further tests.
    if (gsi_mesh::AssembleSheet(root, code, sheet) < 1 ||
        sheet.size() != std::size_t(full) * std::size_t(full)) {
      platform::Log(platform::LogLevel::Warning, "%s: no mesh file of the primary mesh %s",
                    root.c_str(), code.c_str());
      continue;
    }
    QZ_LemHeader h;
    h.nx = std::int16_t(n), h.ny = std::int16_t(n);
    h.x0 = float(w), h.x1 = float(e), h.y0 = float(s), h.y1 = float(nn);
    h.step = std::int16_t(50 * f);
    auto dem = std::make_unique<QZ_Dem>();
    if (!dem->Create(h)) {
      // Running out of memory ends the loop instead of skipping the sheet, but the sheets finished
      // so far are kept and shown.
      error_ = "no memory for the sheet of the primary mesh " + code;
      break;
    }
    float** g = dem->GetGrid();
    float lo = 1e30f, hi = -1e30f;
    // Each reduced cell: the mean of the block's samples that hold a value.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Voids are left out of both the sum and the count, so a coastal block is not pulled
        // towards the void marker: samples 10, 20 and two voids average 15 before scaling. A block
        // of voids alone becomes kNoData and stays out of the height range.
        double sum = 0;
        int count = 0;
        for (int a = 0; a < f; ++a) {
          const std::int16_t* row = sheet.data() + std::size_t(i * f + a) * std::size_t(full);
          for (int b = 0; b < f; ++b) {
            const std::int16_t v = row[j * f + b];
            if (v != gsi_mesh::kVoid) sum += v, ++count;
          }
        }
        const float z = count ? float(sum / count) * gsi_mesh::kScale : QZ_Dem::kNoData;
        g[i][j] = z;
        if (count) lo = std::min(lo, z), hi = std::max(hi, z);
      }
    dem->header.vmin = lo <= hi ? lo : 0, dem->header.vmax = lo <= hi ? hi : 0;
    if (!tiles_.Add(std::move(dem), &why)) continue;
    ++read;
  }
  sheet = {};
  if (!read) {
    if (error_.empty()) error_ = root + ": no sheet of the disc could be read";
    platform::LogText(platform::LogLevel::Warning, error_);
    return 0;
  }
  std::string name = root.substr(0, root.size() > 1 ? root.size() - 1 : 0);
  name = GetFileNamePart(name, false);
  header.shortName = "50m mesh elevations" + (name.empty() ? std::string() : " " + name);
  // Set before Rebuild, which chooses the rules for the colour range by it.
  disc_ = true;
  error_.clear();
  Rebuild(box);
  return read;
}

void QZ_GmapImg_Meshed::ColourGrid(const QZ_Dem& grid, const QZ_PaletteTable& table,
                                   const QZ_Pal1C& scale, QImage& out) {
  const int cols = grid.GetColumnCount(), rows = grid.GetRowCount();
  out = QImage(cols, rows, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return;
  float** g = const_cast<QZ_Dem&>(grid).GetGrid();
  if (!g) {
    out.fill(0);
    return;
  }
  const bool byTable = !table.Empty();
  // The pixel pointer is taken once before the parallel loop, because bits() may detach the image,
  // which must not happen in several threads at a time. Each thread then writes only its own rows.
  uchar* bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
#pragma omp parallel for schedule(static) if (std::int64_t(cols) * rows > 65536)
  for (int i = 0; i < rows; ++i) {
    const float* src = g[rows - 1 - i];  // the picture's top row is the northern row
    auto* dst = reinterpret_cast<std::uint32_t*>(bits + stride * i);
    for (int j = 0; j < cols; ++j) {
      const float z = src[j];
      // Written as a negated comparison so that NaN counts as void too; z < kVoidBelow would let
      // it through to the colour lookup.
      if (!(z >= kVoidBelow)) {
        dst[j] = 0;
        continue;
      }
      std::uint32_t rgb;
      if (byTable) {
        rgb = table.ColorOf(z);
      } else {
        unsigned char c[3];
        scale.ValueToRGBBytes(z, c, 1.0);
        rgb = (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
      }
      dst[j] = 0xff000000u | rgb;
    }
  }
}

void QZ_GmapImg_Meshed::Rebuild(float* box) {
  // The scale runs over the heights of the tiles.
  float lo = 1e30f, hi = -1e30f;
  // lo and hi start inverted, and a tile whose own range is inverted or reaches down to the void
  // values is passed over. If no tile counts, they stay inverted and the fallbacks below apply.
  for (int k = 0; k < tiles_.Count(); ++k) {
    const QZ_LemHeader& h = tiles_.Tile(k)->header;
    if (h.vmin <= h.vmax && h.vmin > kVoidBelow)
      lo = std::min(lo, h.vmin), hi = std::max(hi, h.vmax);
  }
  if (!disc_) {
    // Folders and dropped grids: hues all round the circle over the
    // tiles' range, or over -10000 to 30000 when that is narrower than 1.
    if (!(hi - lo >= 1)) lo = -10000, hi = 30000;
    palette->SetHueRange(0, 360);
  } else if (lo == hi) {
    hi = lo + 1;
  } else if (!(lo < hi)) {
    lo = 0, hi = 4000;
  }
  palette->SetValueRange(lo, hi);
  palette->UpdateRange();
  if (!table_.Empty()) palette->SetName(table_.name);
  // Kept aside because adding pictures may alter the layer's name and kind; both are put back
  // after the loop.
  const std::string title = header.shortName;
  ClearPictures();
  for (int k = 0; k < tiles_.Count(); ++k) {
    const QZ_Dem& t = *tiles_.Tile(k);
    QImage picture;
    ColourGrid(t, table_, *palette, picture);
    if (picture.isNull()) continue;
    const QZ_LemHeader& h = t.header;
    // A tile assembled in memory has no path of its own and takes the layer's. The corners go in
    // as west, north, east, south, whereas SetDataBox takes west, east, south, north.
    QZ_ImgObjBmp* o = AddImage(t.GetPath().empty() ? path : t.GetPath(), picture.width(),
                               picture.height(), h.x0, h.y1, h.x1, h.y0);
    o->SetPicture(0, picture);
  }
  // Pictures do not change what this layer is, nor its name.
  kind = kKind;
  header.shortName =
      title.empty() && tiles_.Count() ? GetFileNamePart(tiles_.Tile(0)->GetPath(), false) : title;
  const float* b = tiles_.Box();
  SetDataBox(b[0], b[1], b[2], b[3], lo, hi);
  if (box) std::copy(b, b + 4, box);
}

int QZ_GmapImg_Meshed::DrawLegend(platform::DC& dc, int x, int y, int w, int h) {
  if (!tiles_.Count()) return PictureCount() ? QZ_GmapImg::DrawLegend(dc, x, y, w, h) : 0;
  if (table_.Empty()) return palette->DrawBar(dc, x, y, h, w, 1);
  // One box per entry from the lowest (bottom) up, its upper value beside it.
  const int n = int(table_.entries.size());
  const int step = std::max(1, h / std::max(1, n));
  for (int k = 0; k < n; ++k) {
    const QZ_PaletteTable::Entry& e = table_.entries[std::size_t(k)];
    // y is the upper edge and values grow upwards. With y 1000, h 400 and four entries, step is
    // 100: entry 0 fills 600 to 700 and entry 3 fills 900 to 1000. The remainder of the division
    // stays empty at the top.
    const int top = y - h + (k + 1) * step;
    dc.FillSolidRect(x, top, w, -step, platform::RGB(e.r, e.g, e.b));
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", e.upper);
    dc.TextOut(x + w + 50, top, text);
  }
  dc.TextOut(x, y + 500, table_.name);
  return 1;
}

std::string QZ_GmapImg_Meshed::ValueTextAt(double x, double y, QZ_GeoProj* p) {
  if (!tiles_.Count() && PictureCount()) return QZ_GmapImg::ValueTextAt(x, y, p);
  for (int k = 0; k < tiles_.Count(); ++k) {
    float z;
    // A void in one tile does not end the search, so where tiles overlap the first one with a real
    // height answers. If none has one, the text is empty.
    if (tiles_.Tile(k)->HeightAt(x, y, &z) && z > kVoidBelow) {
      char text[48];
      std::snprintf(text, sizeof text, "H=%.1f m", double(z));
      return text;
    }
  }
  return {};
}
