// The map document's page of properties at a clicked point, which the map
// view shows in the frame's HTML pane, and the terrain raster saved as a LEM
// grid.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "core/MathUtil.h"
#include "core/Tokens.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {

// A folder of the user's own (made with access for the user only); false
// when it cannot be made or is not the user's own real folder, so that no
// other user can place or read the page.
bool OwnPrivateFolder(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// The user's own folder in the system's temporary folder, and in it one of
// this program's own: two programs running side by side never write over
// each other's pages. Empty when either cannot be made as the user's own.
std::string PrivateTempFolder() {
  const std::string user =
      QDir::tempPath().toStdString() + "/Lunavex_Map-" + std::to_string(::getuid());
  const std::string folder = user + "/" + std::to_string(::getpid());
  if (!OwnPrivateFolder(user) || !OwnPrivateFolder(folder)) return {};
  // The pages are this run's: its folder goes when the program ends.
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::error_code ec;
      const std::string mine =
          QDir::tempPath().toStdString() + "/Lunavex_Map-" + std::to_string(::getuid());
      std::filesystem::remove_all(mine + "/" + std::to_string(::getpid()), ec);
      std::filesystem::remove(mine, ec);  // only when no other run has pages there
    });
    return true;
  }();
  (void)removedAtExit;
  return folder;
}

}  // namespace

std::string CTerrovaDoc::TempPagePath() const {
  if (!tempPage_.empty()) return tempPage_;
  const std::string folder = PrivateTempFolder();
  return folder.empty() ? std::string() : folder + "/gmap00.htm";
}

bool CTerrovaDoc::RenderRasterHeightAt(double lon, double lat, float* height) const {
  *height = 0;
  if (!raster_ || !raster_->GetGrid() || !baseMap_ || !baseMap_->GetGeoProj()) return false;
  // The raster's cells are the map's pixels (step x step page units) of the
  // part it was loaded for, its row 0 the southern one.
  const int left = rasterPlace_[0], top = rasterPlace_[1], step = rasterPlace_[4];
  const int cols = raster_->GetColumnCount(), rows = raster_->GetRowCount();
  const double f = baseMap_->Factor();
  if (!(f > 0) || step < 1 || !baseMap_->GetGeoProj()->InRegion(lon, lat)) return false;
  double m[2];
  baseMap_->GetGeoProj()->ToMapXYOffset(lon, lat, m);
  const double px = m[0] * f, py = -m[1] * f;  // page units from the corner, y southwards
  if (!std::isfinite(px) || !std::isfinite(py)) return false;
  const double j = std::floor((px - left) / step), fromTop = std::floor((py - top) / step);
  if (j < 0 || j >= cols || fromTop < 0 || fromTop >= rows) return false;
  const float z = raster_->GetGrid()[rows - 1 - int(fromTop)][int(j)];
  if (!(z > QZ_Dem::kNoData)) return false;
  *height = z;
  return true;
}

bool CTerrovaDoc::WritePropertiesPage(double lon, double lat, int column, int row,
                                      int /*argument*/) {
  // The picture's pixel as red, green and blue (0 outside the picture).
  unsigned red = 0, green = 0, blue = 0;
  if (picture_ && column >= 0 && row >= 0 && column < picture_->width() &&
      row < picture_->height()) {
    const QRgb p = picture_->pixel(column, row);
    red = unsigned(qRed(p)), green = unsigned(qGreen(p)), blue = unsigned(qBlue(p));
  }
  const unsigned colour = red * 65536 + green * 256 + blue;
  const int colorRef = int(red | (green << 8) | (blue << 16));

  std::string page =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
      "<HTML>\n<HEAD>\n"
      "<TITLE>Properties:</TITLE>\n</HEAD>\n"
      "<BODY>\n"
      "<P>Properties at the clicked point\n"
      "<TABLE BORDER=1 BGCOLOR=#FFFFFF CELLPADDING=2 WIDTH=100% units=EN CELLSPACING=2>\n";
  char buf[128];
  page += " <TR>\n  <TD WIDTH=20% ALIGN=CENTER BGCOLOR=#ccffff>Coordinates</TD>\n  <TD WIDTH=80%>";
  QZ_Math::FormatDegrees(lon, buf, 1);
  page += buf;
  page += ' ';
  QZ_Math::FormatDegrees(lat, buf, 2);
  page += buf;
  float h = 0;
  if (RenderRasterHeightAt(lon, lat, &h)) {
    platform::SPrintC(buf, sizeof buf, " H=%f", double(h));
    page += buf;
  }
  platform::SPrintC(buf, sizeof buf, " cr: 0x%x)", colour);
  page += buf;
  page += "  </TD>\n </TR>\n";

  QZ_GeoProj* proj = baseMap_ ? baseMap_->GetGeoProj() : nullptr;
  // Base pictures first (a geological map names the unit under the point),
  // then the object maps.
  std::vector<QZ_Gmap*> shown;
  for (int list : {int(kBaseImages), int(kObjectMaps)})
    for (QZ_MapLayer& l : lists_[list])
      if (l.layer && l.layer->IsVisible()) shown.push_back(l.layer.get());
  for (QZ_Gmap* layer : shown) {
    const std::string text = (layer->GetAuxValue() & 8) ? layer->ExtraTextAt(colorRef)
                                                        : layer->ValueTextAt(lon, lat, proj);
    if (text.empty()) continue;
    page += " <TR>\n  <TD WIDTH=20% ALIGN=CENTER BGCOLOR=#ccffff>";
    page += platform::XmlEscape(layer->GetTitle());
    page += "  </TD>\n  <TD WIDTH=80%>";
    page += platform::XmlEscape(text);
    page += "  </TD>\n </TR>\n";
  }
  page += "</TABLE>\n";
  page += std::string("<P>Written by Lunavex_Map") + kVersion + " from the shown layers of " +
          platform::XmlEscape(title_) + ".</P>\n";
  page += "</BODY>\n</HTML>\n";

  const std::string path = TempPagePath();
  platform::AtomicFile f;
  if (path.empty() || !f.Open(path, "w") || !f.Write(page) || !f.Commit()) {
    platform::LogText(platform::LogLevel::Warning,
                      (path.empty() ? std::string("the temporary folder") : path) +
                          ": the properties page could not be written");
    return false;
  }
  linkedPage_ = path;
  return true;
}

bool CTerrovaDoc::WriteObjectPage(const QZ_GeoObj* object) {
  const std::string path = TempPagePath();
  bool written = object && !path.empty() && object->WriteHtmlPage(path, 0);
  if (object && !path.empty() && !written) {
    // No page of its own (its template is missing or is a program, or its
    // pattern lists no file): the texts of the object and of the objects
    // chained after it, one a line.
    std::string joined;
    int left = 10000;
    for (const QZ_GeoObj* o = object; o && left-- > 0; o = o->GetNext())
      joined += (joined.empty() ? "" : "\r\n") + o->GetFieldsText(0);
    QZ_GeoObj scratch(joined.empty() || joined[0] != '@' ? joined : " " + joined);
    written = scratch.WriteHtmlPage(path, 0);
  }
  if (!written) {
    platform::LogText(platform::LogLevel::Warning,
                      (path.empty() ? std::string("the temporary folder") : path) +
                          ": the object's page could not be written");
    return false;
  }
  linkedPage_ = path;
  return true;
}

int CTerrovaDoc::SaveRenderRaster(const std::string& path) {
  if (!raster_ || !raster_->GetHeights()) {
    Tell("There is no terrain raster to save.");
    return 0;
  }
  // "float" in the file's name asks for 4-byte samples.
  const std::string name = LowerAscii(path.substr(
      path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1));
  const bool floats = name.find("float") != std::string::npos;
  const int ok = floats ? raster_->WriteLem(path, true) : raster_->WriteLemShorts(path, true);
  if (!ok) {
    Tell(path + ": the terrain could not be written.");
    return 0;
  }
  return 1;
}
