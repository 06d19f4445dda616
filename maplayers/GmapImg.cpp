/*
 * Builds and draws a list of georeferenced pictures owned by pictures_. LoadImage picks a route by
 * the end of the path: a .dem becomes an elevation object, lem and asc a grid painted into a
 * bitmap, and the rest go to the picture readers. A successful load leaves a palette and a
 * palettePath, and that text steers the colours: unless it reads exactly "NULL", a legend held by
 * the layer overrides the pictures' own. Draw records the projection and scale that ValueTextAt
 * works with, so the read-outs follow the last drawing.
 */
#include "maplayers/GmapImg.h"

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/Palette.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/BilHeader.h"
#include "maplayers/Dem.h"
#include "maplayers/ImgObjDem.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"

QZ_GmapImg::QZ_GmapImg(const std::string& path) : QZ_Gmap(path) {
  kind = 0;
  ResetOptionRows();
  InitOptions();
}

QZ_GmapImg::~QZ_GmapImg() = default;

// Rebuilds the option rows from the current fields, so dlgFlag, the opacity and palettePath
// survive a call while the line size returns to 1.0. The palette row holds a copy of palettePath;
// a method that changes the path must call this afterwards or set the row's hint itself.
void QZ_GmapImg::InitOptions() {
  QZ_OptionRow* r = header.rows;
  for (int i = 0; i < kRowCount; ++i) r[i] = QZ_OptionRow();
  header.rowCount = kRowCount;
  auto set = [&](int i, const char* label, const std::string& kindText, const std::string& hint,
                 double value, int type) {
    r[i].label = label;
    r[i].kind = kindText;
    r[i].hint = hint;
    r[i].value = value;
    r[i].type = std::int16_t(type);
  };
  set(kRowSeparate, "Seperate", "", "Visualization options", 0, 0);
  set(kRowDlgFlag, "DLG flag", "0:Disable\n1:Line\n2:Area filling\n3:Line+Area\n",
      "Select a DLG flag", dlgFlag, 1);
  set(kRowOpacity, "Opacity(0-1)", "9", "Set opacity (0-1) of this layer", display.opacity, 1);
  set(kRowLineSize, "Line size", "#.#", "Factor for line thickness", 1.0, 1);
  // A button code of 90 or more: the sheet hands a click to the frame.
  set(kRowPalette, "Palette", "BT:", palettePath, 99, 1);
}

int QZ_GmapImg::OnOptionChanged(int row) {
  if (row < 0 || row >= header.rowCount) return 0;
  const double v = header.rows[row].value;
  if (row == kRowDlgFlag && std::isfinite(v)) dlgFlag = int(v);
  // The sheet's value may lie outside the range; 1.7 is stored as 1 and -0.2 as 0, while NaN or
  // infinity leaves the old opacity in place.
  if (row == kRowOpacity && std::isfinite(v)) display.opacity = float(std::clamp(v, 0.0, 1.0));
  if (row == kRowPalette) {
    const std::string& shown = header.rows[row].hint;
    // The file is read again only when the row shows the path already in palettePath, upper and
    // lower case being equal. The length test keeps out the four-character mark "NULL".
    if (shown.size() > 4 && EqualsNoCase(shown, palettePath)) LoadPalette(palettePath);
  }
  return 0;
}

int QZ_GmapImg::LoadPalette(const std::string& file) {
  // The new legend is built beside the old one and moved in only after it has shown at least one
  // colour, so a failed read costs the layer nothing.
  auto legend = std::make_unique<QZ_GeoPal>(file);
  if (legend->GetColorCount() < 1) {
    platform::LogText(platform::LogLevel::Warning,
                      file + ": no legend entry could be read; the palette is kept");
    return 0;
  }
  if (!legend->Notes().empty())
    platform::LogText(platform::LogLevel::Warning, file + ": " + legend->Notes());
  // From here palettePath is a file name and no longer "NULL", which makes DrawingPalette hand
  // this legend to every picture in place of its own.
  palette = std::move(legend);
  palettePath = file;
  header.rows[kRowPalette].hint = file;
  return 1;
}

QZ_GeoPal* QZ_GmapImg::LegendInUse() {
  // The cast gives null for a plain QZ_Pal1C, such as the one MakeEmpty or LoadGrid sets; only a
  // QZ_GeoPal can name units.
  auto* own = dynamic_cast<QZ_GeoPal*>(palette.get());
  if (own && palettePath != "NULL") return own;
  for (auto& picture : pictures_)
    if (QZ_GeoPal* legend = picture->GetPalette()) return legend;
  return own;
}

const QZ_GeoPal* QZ_GmapImg::DrawingPalette(QZ_ImgObj& picture) {
  // Unlike LegendInUse this does not fall back on the layer's ramp: with the path "NULL" the
  // picture's own legend is returned, or null when it has none.
  auto* own = dynamic_cast<QZ_GeoPal*>(palette.get());
  if (own && palettePath != "NULL") return own;
  return picture.GetPalette();
}

// Makes the bitmap object, registers its source and hands it to pictures_, which owns it from then
// on. The returned pointer stays valid while the list grows, since only the unique_ptrs move, and
// dies when the list is cleared. The corners come as west, north, east, south, not in the order of
// the box arrays used elsewhere here.
QZ_ImgObjBmp* QZ_GmapImg::AddImage(const std::string& file, int width, int height, double west,
                                   double north, double east, double south) {
  auto object = std::make_unique<QZ_ImgObjBmp>(west, north, east, south);
  // A picture named with "_Z1500" lies at the height 1500.
  object->zValue = GetKeyFloat(file, "_Z", 0.0f);
  header.shortName = file;
  kind |= 1;
  object->AddSource(width, height, file, true);
  QZ_ImgObjBmp* raw = object.get();
  pictures_.push_back(std::move(object));
  return raw;
}

// Takes ownership without touching kind or the short name; a caller that needs those sets them
// itself.
QZ_ImgObj* QZ_GmapImg::AddObject(std::unique_ptr<QZ_ImgObj> object) {
  pictures_.push_back(std::move(object));
  return pictures_.back().get();
}

int QZ_GmapImg::SetNullImage() {
  MakeEmpty();
  palette = std::make_unique<QZ_GeoPal>(0, 256, 256, 90, 0, 1, 1, 1, 1, 0);
  palette->SetName("NULL palette");
  palettePath = "NULL palette";
  // MakeEmpty has already filled the rows with the path "NULL", so the hint is written again for
  // the new text.
  header.rows[kRowPalette].hint = palettePath;
  return 1;
}

QZ_ImgObjDem* QZ_GmapImg::LoadBilDemImage(const std::string& file, int& a, int& b) {
  a = 0, b = 0;
  std::string title = GetFileNamePart(file, false);
  double west = 0, north = 0, width = 0, height = 0;
  float lowest = 0, highest = 0;
  int cols = 0, rows = 0;
  QZ_BilHeader bil;
  if (bil_header::Read(bil_header::PathOf(file), bil, nullptr)) {
    double e = 0, s = 0;
    bil.Box(west, e, s, north);
    width = e - west, height = north - s;
    // The counts are limited before they are narrowed to int, so a huge or negative number in the
    // header cannot wrap.
    cols = int(std::clamp<long long>(bil.cols, 0, 1 << 30));
    rows = int(std::clamp<long long>(bil.rows, 0, 1 << 30));
  } else {
    // Without a side header the box must come from the grid's own header, which is looked for in
    // these three kinds alone; a DEM file therefore needs its side header.
    if (!EndsWithNoCase(file, "LEM") && !EndsWithNoCase(file, "TIF") &&
        !EndsWithNoCase(file, "ASC"))
      return nullptr;
    QZ_LemHeader h;
    const int v = QZ_Dem::ReadGridHeader(file, &h);
    if (v < 1) return nullptr;
    // The casts take the counts as unsigned 16-bit numbers, so each lies in 0 to 65535.
    cols = std::uint16_t(h.nx), rows = std::uint16_t(h.ny);
    if (v == 1) {
      // The primary mesh code of the name: row code r, column code c of
      // the four characters eight before the end of the path.
      if (file.size() < 8) return nullptr;
      // For a path ending in "5438.lem" the code is "5438": r = 54 and c = 38 give west 138, north
      // 54 * 2 / 3 + 2 / 3 = 36.667, and a cell one degree wide and two thirds of a degree high,
      // down to latitude 36.
      const std::string code = file.substr(file.size() - 8, 4);
      if (!std::all_of(code.begin(), code.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return nullptr;
      const int r = std::stoi(code.substr(0, 2)), c = std::stoi(code.substr(2, 2));
      if (r > 90 || c > 90) return nullptr;
      west = c + 100, width = 1;
      north = r * 2.0 / 3 + 2.0 / 3, height = 2.0 / 3;
    } else {
      // Later header versions carry the corners and the value range themselves; the widths are
      // taken in double so that the subtraction adds no float rounding.
      west = h.x0, north = h.y1, width = double(h.x1) - h.x0, height = double(h.y1) - h.y0;
      lowest = h.vmin, highest = h.vmax;
      if (h.title1Length > 0) title.assign(h.title1, std::strlen(h.title1));
    }
  }
  auto object = std::make_unique<QZ_ImgObjDem>(west, north, west + width, north - height);
  object->lowest = lowest, object->highest = highest;
  QZ_ImgObjDem* raw = object.get();
  // The object is in the list before its source is added; raw remains good because the move
  // transfers ownership and leaves the object where it is.
  pictures_.push_back(std::move(object));
  kind |= 4;
  raw->AddSource(cols, rows, file, true);
  raw->title = title;
  return raw;
}

// Tries the file's own name with its ending replaced, so "a/b.lem" looks for "a/b.pal", and then
// scans the folder. palette and palettePath change only when a file is found; on false both are as
// they were, and the callers then put in a default ramp.
bool QZ_GmapImg::FindPaletteBeside(const std::string& file) {
  std::string candidate = file;
  const std::size_t dot = candidate.find_last_of('.');
  candidate = (dot == std::string::npos ? candidate : candidate.substr(0, dot)) + ".pal";
  if (std::FILE* f = std::fopen(candidate.c_str(), "rt")) {
    std::fclose(f);
    palette = std::make_unique<QZ_GeoPal>(candidate);
    palettePath = candidate;
    return true;
  }
  std::string folder = GetFolderPart(file);
  std::error_code ec;
  const std::filesystem::path dir(folder.empty() ? std::string(".") : folder);
  // The order of a directory listing is not specified, so with several palettes in the folder the
  // one taken depends on the file system. A folder that cannot be opened yields no entries through
  // ec.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || !EndsWithNoCase(name, ".pal")) continue;
    palettePath = folder + name;
    palette = std::make_unique<QZ_GeoPal>(palettePath);
    return true;
  }
  return false;
}

QZ_ImgObjDem* QZ_GmapImg::OpenDemImage(float* west, float* east, float* south, float* north) {
  header.shortName = path.size() > 12 ? path.substr(path.size() - 12) : path;
  int a = 0, b = 0;
  QZ_ImgObjDem* object = LoadBilDemImage(path, a, b);
  if (!object) return nullptr;
  if (west) *west = float(object->west);
  if (east) *east = float(object->east);
  if (south) *south = float(object->south);
  if (north) *north = float(object->north);
  if (!FindPaletteBeside(path)) {
    double lo = 0, hi = 256;
    QZ_LemHeader h;
    // The header's range is used only when it is a real one: values from -20 to 3000 stretch the
    // ramp over them, while equal limits leave 0 to 256.
    if (QZ_ImgObjDem::ReadLemHeader(path, h) >= 2 && h.vmax > h.vmin) lo = h.vmin, hi = h.vmax;
    palette = std::make_unique<QZ_GeoPal>(lo, hi, 256, 90, 0, 1, 1, 1, 1, 0);
    // This text differs from the bare "NULL", so DrawingPalette does pass the ramp on, and the
    // heights are coloured by it.
    palettePath = "NULL, using default palette";
  }
  header.rows[kRowPalette].hint = palettePath;
  return object;
}

int QZ_GmapImg::LoadDemFiles(const std::vector<std::string>& paths, float* west, float* east,
                             float* south, float* north) {
  header.shortName = (paths.empty() ? std::string() : paths.front()) + "...";
  // The box starts inside out so that the first object made sets all four sides; when none is
  // made, the outputs receive these starting values.
  float box[4] = {180, -180, 90, -90};
  bool paletteMet = false;
  int count = 0;
  for (const std::string& p : paths) {
    if (p.empty()) break;
    const std::string end = UpperAscii(p.size() >= 3 ? p.substr(p.size() - 3) : p);
    if (end == "DEM" || end == "LEM" || end == "TIF" || end == "ASC") {
      // Counted before loading, so a grid that gives no object still adds to the result.
      ++count;
      int a = 0, b = 0;
      if (QZ_ImgObjDem* o = LoadBilDemImage(p, a, b)) {
        box[0] = std::min(box[0], float(o->west)), box[1] = std::max(box[1], float(o->east));
        box[2] = std::min(box[2], float(o->south)), box[3] = std::max(box[3], float(o->north));
      }
    } else if (end == "PAL" && !paletteMet) {
      palette = std::make_unique<QZ_GeoPal>(p);
      palettePath = p;
      paletteMet = true;
    }
  }
  // The search goes by the layer's own path, not by the listed files, and runs only when the list
  // named no palette.
  if (!paletteMet && !FindPaletteBeside(path)) {
    palette = std::make_unique<QZ_GeoPal>(0, 256, 256, 90, 0, 1, 1, 1, 1, 0);
    palettePath = "NULL, using default palette";
  }
  header.rows[kRowPalette].hint = palettePath;
  if (west) *west = box[0];
  if (east) *east = box[1];
  if (south) *south = box[2];
  if (north) *north = box[3];
  return count;
}

void QZ_GmapImg::MakeEmpty() {
  pictures_.clear();
  grid_ = false;
  kind = 0;
  palette = std::make_unique<QZ_Pal1C>();
  palette->Set(0, 255, 90.0, 0.0, 0);
  palette->SetName("NULL palette");
  // Set before InitOptions, which copies it into the palette row.
  palettePath = "NULL";
  header.shortName = "Null";
  InitOptions();
}

// Paints the whole grid into one bitmap through a fresh palette. The heights are not kept, as dem
// ends with the method; later drawing and the legend work from the picture and the palette. On
// failure error_ holds the reason and grid_ is not set.
int QZ_GmapImg::LoadGrid(float box[4]) {
  QZ_Dem dem;
  if (!dem.ReadFile(path) || !dem.GetGrid() || dem.GetColumnCount() < 1) {
    error_ = dem.LastError().empty() ? "not a grid of heights or values" : dem.LastError();
    return 0;
  }
  const QZ_LemHeader& h = dem.header;
  box[0] = h.x0, box[1] = h.x1, box[2] = h.y0, box[3] = h.y1;
  // The grid's values over the layer's palette (blue high, green low).
  palette = std::make_unique<QZ_Pal1C>();
  double lo = h.vmin, hi = h.vmax;
  // Written as a negated comparison so that NaN limits fail it too; an empty, reversed or infinite
  // range becomes 0 to 255.
  if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 255;
  palette->Set(lo, hi, 90.0, 0.0, 0);
  const platform::ImageDesc image = dem.MakeLegendImage(palette.get(), 0, nullptr);
  if (image.IsEmpty()) {
    error_ = "no memory for the picture of the grid";
    return 0;
  }
  QZ_ImgObjBmp* object =
      AddImage(path, image.Width(), image.Height(), box[0], box[3], box[1], box[2]);
  object->SetPicture(0, image.dib.ToImage());
  grid_ = true;
  return 1;
}

int QZ_GmapImg::LoadImage(float* west, float* east, float* south, float* north) {
  error_.clear();
  header.shortName = GetFileNamePart(path, false);
  float box[4] = {-180, 180, -90, 90};  // west, east, south, north
  int ok = 0;
  if (EndsWithNoCase(path, ".dem")) {
    // An elevation grid with its ".hdr" text: one elevation object drawn
    // through the palette found beside it.
    if (!OpenDemImage(&box[0], &box[1], &box[2], &box[3])) {
      error_ = "no elevation grid with a .hdr header or a grid header";
      return 0;
    }
    // The box comes from the object, and InitOptions follows OpenDemImage because that call
    // settles palettePath.
    SetDataBox(box[0], box[1], box[2], box[3], 0, 0);
    InitOptions();
    if (west) *west = box[0];
    if (east) *east = box[1];
    if (south) *south = box[2];
    if (north) *north = box[3];
    return 1;
  }
  if (EndsWithNoCase(path, "lem") || EndsWithNoCase(path, "asc")) {
    ok = LoadGrid(box);
  } else {
    platform::Dib dib;
    std::string title;
    if (platform::ReadImageGeoreference(path, dib, title, box[0], box[1], box[2], box[3]) &&
        dib.Width() > 0) {
      // Neither a side file nor a box in the name: the whole world.
      if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0)
        box[0] = -180, box[1] = 180, box[2] = -90, box[3] = 90;
      QZ_ImgObjBmp* object =
          AddImage(path, dib.Width(), dib.Height(), box[0], box[3], box[1], box[2]);
      object->SetPicture(0, dib);
      ok = 1;
    } else {
      // Read once more for the reason alone: the picture is not kept.
      std::string why;
      if (EndsWithNoCase(path, ".bmp")) {
        platform::Dib again;
        platform::ReadBmpFile(path, again, &why);
      } else {
        platform::ImageDesc again;
        why = platform::ImageResultText(platform::LoadImageByExtension(path, again));
      }
      error_ = why.empty() ? "the file is not a readable picture" : why;
    }
    // The default palette: a ramp over 0..255, hue from 90 falling to 0.
    if (ok) palette = std::make_unique<QZ_GeoPal>(0, 255, 256, 90, 0, 1, 1, 1, 1, 0);
  }
  if (!ok) return 0;
  // Marks the palette as a default, so pictures keep their own legends; a grid still gets its bar,
  // as DrawLegend looks at grid_ first.
  palettePath = "NULL";
  SetDataBox(box[0], box[1], box[2], box[3], 0, 0);
  InitOptions();
  if (west) *west = box[0];
  if (east) *east = box[1];
  if (south) *south = box[2];
  if (north) *north = box[3];
  return 1;
}

int QZ_GmapImg::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  // The projection, origin and scale are stored before the early return, so a layer too faint to
  // draw still answers ValueTextAt with current ones.
  proj = p;
  drawOrigin = {ox, oy};
  lastScale_ = scale;
  display.dlgFlag = dlgFlag;
  // The negated test also turns away a NaN opacity; anything under 0.02 counts as invisible.
  if (!p || !(display.opacity >= 0.02f)) return 0;
  const float* region = p->GetRegionF();
  int drawn = 0;
  for (auto& object : pictures_) {
    const QZ_ImgObj& o = *object;
    // A picture wholly outside the region is skipped; one without a valid
    // box is always drawn.
    if (o.east > o.west &&
        (o.west > region[QZ_GeoProj::kEast] || o.north < region[QZ_GeoProj::kSouth] ||
         o.east < region[QZ_GeoProj::kWest] || o.south > region[QZ_GeoProj::kNorth]))
      continue;
    drawn += object->Draw(dc, ox, oy, *p, scale, &display, DrawingPalette(*object));
  }
  return drawn;
}

// Uses the same opacity limit and region test as Draw, but stores neither projection nor scale;
// the read-outs keep those of the last Draw.
int QZ_GmapImg::DrawGL(QZ_GeoProj* p, float scale, float dx, float dy, float) {
  if (!p || !(display.opacity >= 0.02f)) return 0;
  const float* region = p->GetRegionF();
  int drawn = 0;
  for (auto& object : pictures_) {
    const QZ_ImgObj& o = *object;
    if (o.east > o.west &&
        (o.west > region[QZ_GeoProj::kEast] || o.north < region[QZ_GeoProj::kSouth] ||
         o.east < region[QZ_GeoProj::kWest] || o.south > region[QZ_GeoProj::kNorth]))
      continue;
    drawn += object->DrawGL(*p, scale, dx, dy, DrawingPalette(*object));
  }
  return drawn;
}

int QZ_GmapImg::DrawOutlines(platform::DC& dc, float originLon, float originLat, float scale) {
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 1, platform::RGB(192, 192, 128)));
  platform::BrushSelect brush(dc, platform::Brush(platform::RGB(192, 192, 255)));
  for (auto& object : pictures_) object->DrawOutline(dc, originLon, originLat, scale);
  return int(pictures_.size());
}

// Later pictures overwrite the text of earlier ones, which matches the drawing order: where two
// overlap, the one drawn last is named. A null projection means the one from the last Draw;
// without that or any legend the text is empty.
std::string QZ_GmapImg::ValueTextAt(double x, double y, QZ_GeoProj* p) {
  if (!p) p = proj;
  QZ_GeoPal* legend = LegendInUse();
  if (!legend || !p) return {};
  std::string text;
  for (auto& object : pictures_) {
    const QZ_GeoPal* used = DrawingPalette(*object);
    // A picture with no palette of its own is looked up in the layer's legend instead.
    if (!used) used = legend;
    const int i = object->PaletteIndexAt(nullptr, x, y, *p, lastScale_, used);
    if (i < 0) continue;
    char buf[32];
    // Index 7 with the name "Qa" and the note "sand" reads "PAL#:007 Qa:sand".
    std::snprintf(buf, sizeof buf, "PAL#:%03d ", i);
    text = buf;
    if (const char* name = used->GetEntryName(i)) text += name;
    if (const char* note = used->GetEntryNote(i)) text += std::string(":") + note;
  }
  return text;
}

std::string QZ_GmapImg::ExtraTextAt(int colour) {
  QZ_GeoPal* legend = LegendInUse();
  return legend ? legend->UnitTextForColour(COLORREF(colour)) : std::string();
}

int QZ_GmapImg::DrawLegend(platform::DC& dc, int x, int y, int w, int h) {
  // The grid's palette is a plain QZ_Pal1C that LegendInUse would not return, so it is drawn
  // directly. DrawBar takes the height before the width.
  if (grid_ && palette) return palette->DrawBar(dc, x, y, h, w, 1);
  QZ_GeoPal* legend = LegendInUse();
  if (!legend || legend->GetPath().empty()) return 0;
  return legend->DrawBar(dc, x, y, h, w, 1);
}

// Follows the same choice as DrawLegend and differs only in the last argument, 2 in place of 1.
int QZ_GmapImg::DrawScale(platform::DC& dc, int x, int y, int w, int h) {
  if (grid_ && palette) return palette->DrawBar(dc, x, y, h, w, 2);
  QZ_GeoPal* legend = LegendInUse();
  if (!legend || legend->GetPath().empty()) return 0;
  return legend->DrawBar(dc, x, y, h, w, 2);
}
