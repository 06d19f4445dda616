// The KML 2.2 document of a map: five styles, the map picture as a ground
// overlay, the shown object maps' placemarks and the outline of the map
// region; and the point text of the shown object maps.
#include <cstdio>
#include <string>

#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"

namespace {
// Id and colour go in unescaped, so they have to be plain text. KML orders a colour as alpha,
// blue, green, red: "ff0000ff" is opaque red and "ffff0000" opaque blue.
void MapKmlLineStyle(std::FILE* f, const char* id, int width, const char* colour) {
  std::fprintf(f,
               "\t<Style id=\"%s\">\n\t\t<LineStyle>\n\t\t\t<width>%d</width>\n"
               "\t\t\t<color>%s</color>\n\t\t</LineStyle>\n\t</Style>\n",
               id, width, colour);
}

}  // namespace

// Returns no result, so the caller checks the stream for errors afterwards. The number formats
// follow the numeric locale; the caller has to hold a C numeric scope during the call, or
// coordinates may get decimal commas.
void CTerrovaDoc::WriteKml(std::FILE* f, const std::string& overlay) {
  QZ_GeoProj* p = GetProjection();
  // Without a projection or a region the picture is laid over the whole globe, -180 to 180 and -90
  // to 90.
  const float* r = p ? p->GetRegionF() : nullptr;
  const double east = r ? r[QZ_GeoProj::kEast] : 180, west = r ? r[QZ_GeoProj::kWest] : -180;
  const double north = r ? r[QZ_GeoProj::kNorth] : 90, south = r ? r[QZ_GeoProj::kSouth] : -90;
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", f);
  // The gx prefix of the altitude mode is declared (viewers reject it
  // undeclared).
  std::fputs(
      "<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
      "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n",
      f);
  std::fputs("  <Folder>\n    <name>Lunavex</name>\n", f);
  MapKmlLineStyle(f, "s_fault", 3, "ff0000ff");
  MapKmlLineStyle(f, "s_reserv", 2, "ffff0000");
  MapKmlLineStyle(f, "s_white", 2, "ffffffff");
  MapKmlLineStyle(f, "s_route", 2, "ffffff00");
  std::fputs(
      "\t<Style id=\"s_eq\">\n\t\t<IconStyle>\n\t\t\t<color>ff0000ff</color>\n"
      "\t\t\t<scale>1.0</scale>\n\t\t\t<Icon>\n"
      "\t\t\t\t<href>http://maps.google.com/mapfiles/kml/paddle/E.png</href>\n"
      "\t\t\t</Icon>\n"
      "\t\t\t<hotSpot x=\"32\" y=\"1\" xunits=\"pixels\" yunits=\"pixels\"/>\n"
      "\t\t</IconStyle>\n\t\t<LabelStyle>\n\t\t\t<scale>0.5</scale>\n"
      "\t\t\t<color>ffffffff</color>\n\t\t</LabelStyle>\n\t</Style>\n",
      f);
  // The picture name is escaped because a bare "&" or "<" in it would break the XML.
  std::fprintf(f,
               "    <GroundOverlay>\n      <name>Lunavex_Map</name>\n      <Icon>\n"
               "        <href>%s</href>\n      </Icon>\n      <LatLonBox>\n"
               "\t    <north>%f</north>\n\t    <south>%f</south>\n\t    <east>%f</east>\n"
               "\t    <west>%f</west>\n\t    <rotation>0.0</rotation>\n      </LatLonBox>\n"
               "    </GroundOverlay>\n",
               platform::XmlEscape(overlay).c_str(), north, south, east, west);
  // The outline depends on the group's setting, not on the count returned, so it is written even
  // when no layer is visible.
  if (groups_[kGroupObjectMaps] > 0) {
    ExportKmlPlacemarks(f);
    std::fputs(
        "\t<Placemark>\n\t  <name>bound,1</name>\n\t  <styleUrl>#s_white</styleUrl>\n"
        "      <LineString>\n        <extrude>1</extrude>\n"
        "        <gx:altitudeMode>relativeToSeaFloor</gx:altitudeMode>\n"
        "        <coordinates>\n",
        f);
    // A KML line does not close itself, so the first corner comes again at the end. For the whole
    // globe the first point reads "180.0000,90.0000,1000.0": longitude, latitude, altitude.
    const double ring[5][2] = {
        {east, north}, {east, south}, {west, south}, {west, north}, {east, north}};
    for (const auto& q : ring) std::fprintf(f, "          %.4f,%.4f,1000.0\n", q[0], q[1]);
    std::fputs("        </coordinates>\n      </LineString>\n\t</Placemark>\n", f);
  }
  std::fputs("  </Folder>\n</kml>\n", f);
}

int CTerrovaDoc::WriteKmlFile(const std::string& path, const std::string& overlay) {
  platform::CNumericScope cLocale;
  platform::AtomicFile file(path, "wb");
  if (!file.IsOpen()) {
    Tell("The KML document could not be written: " + path);
    return 0;
  }
  WriteKml(file.Get(), overlay);
  // The stream's error mark stays set, so one test covers the earlier writes, and Commit runs only
  // when it is clear.
  if (std::ferror(file.Get()) || !file.Commit()) {
    Tell("The KML document could not be written: " + path);
    return 0;
  }
  return 1;
}

// Failure is -1 because 0 is a valid result: with the object maps off, a file without points is
// still committed.
int CTerrovaDoc::WritePointText(const std::string& path) {
  platform::CNumericScope cLocale;
  platform::AtomicFile file(path, "wb");
  if (!file.IsOpen()) {
    Tell("The point data could not be written: " + path);
    return -1;
  }
  const int layers = ExportLayerPoints(file.Get());
  if (std::ferror(file.Get()) || !file.Commit()) {
    Tell("The point data could not be written: " + path);
    return -1;
  }
  return layers;
}

// The result counts layers, not objects. A built-in layer has to be visible and hold objects; one
// from the list only has to be visible, so an empty one counts too.
int CTerrovaDoc::ExportKmlPlacemarks(std::FILE* file) {
  if (!file || groups_[kGroupObjectMaps] < 1) return 0;
  int n = 0;
  // The built-in layers that hold objects first, as they are drawn.
  for (QZ_MapLayer& l : builtIn_)
    if (l.layer->IsVisible() && l.layer->GetObjectCount() > 0) {
      l.layer->ExportKml(0, file);
      ++n;
    }
  for (QZ_MapLayer& l : lists_[kObjectMaps])
    if (l.layer->IsVisible()) {
      l.layer->ExportKml(0, file);
      ++n;
    }
  return n;
}

// Picks layers by the same rules and in the same order as ExportKmlPlacemarks; change both
// together, or the two exports cover different layers.
int CTerrovaDoc::ExportLayerPoints(std::FILE* file) {
  if (!file || groups_[kGroupObjectMaps] < 1) return 0;
  int n = 0;
  // The built-in layers that hold objects first, as in the KML document.
  for (QZ_MapLayer& l : builtIn_)
    if (l.layer->IsVisible() && l.layer->GetObjectCount() > 0) {
      l.layer->ExportPoints(GetProjection(), file);
      ++n;
    }
  for (QZ_MapLayer& l : lists_[kObjectMaps])
    if (l.layer->IsVisible()) {
      l.layer->ExportPoints(GetProjection(), file);
      ++n;
    }
  return n;
}
