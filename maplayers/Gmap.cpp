/*
 * Sets up a map layer with its standard option rows, keeps its object list and data box, and finds
 * the library file of a symbol plug-in. The constructor clears the whole row table and then fills
 * the first eight rows from a constant table; Draw later reads these rows by number, so their
 * order must not change. ResolvePlugin tries the folders that PluginFolders lists, in that order,
 * and returns the first file that exists.
 */
#include "maplayers/Gmap.h"

#include "core/DateTime.h"
#include "core/Palette.h"
#include "platform/DynamicLibrary.h"
#include "platform/Portable.h"
#include "platform/Profile.h"

namespace {

struct BaseRow {
  const char* label;
  const char* kind;
  const char* hint;
  double value;
  int type;
};

const BaseRow kBaseRows[8] = {
    {"Seperate", "", "Visualization options", 0, 0},
    {"TitleFlag", "", "set title flag (bit mask)", 0, 3},
    {"TitlePos", "1:Top\n2:Right\n3:Bottom\n4:Left\n", "Select title position", 2, 3},
    {"TitleBG", "0:none\n1:white\n2:gray\n", "set title background", 1, 3},
    {"Fill", "0:None\n1:Red\n2:Black\n3:White\n4:Pink\n5:Brown\n6:Org\n7:Rnd\n", "Fill color", 3,
     3},
    {"Line", "0:None\n1:Red\n2:Black\n3:White\n4:Pink\n5:Brown\n6:Orig.\n", "Line color", 2, 3},
    {"Line width", "#", "Factor for line width", 1, 3},
    {"Size", "#.#", "Size factor for symbol", 1, 3},
};

}  // namespace

bool QZ_Gmap::allowBandedDrawing = true;
bool QZ_Gmap::allowSymbolStamps = true;

QZ_Gmap::QZ_Gmap(const std::string& p) : path(p) {
  // A longer path gives its last 12 characters as the title: "C:/maps/stations.txt" becomes
  // "stations.txt".
  header.shortName = p.empty() ? "null" : (p.size() > 12 ? p.substr(p.size() - 12) : p);
  header.sizeLower[0] = 0;
  header.sizeUpper[0] = 9.0f;
  header.sizeSize[0] = 1.0f;
  header.colourLower[0] = 0;
  header.colourUpper[0] = 9.0f;
  // The default time zone is already in place here, because member initialisers run before the
  // constructor body. The window then spans 100 days from this day.
  refTime = JulianDayOfDate(2100, 1, 1, 0, 0, 0, timeZone);
  windowStart = refTime;
  windowEnd = refTime + 100;
  ResetOptionRows();
  for (int i = 0; i < 8; ++i) {
    QZ_OptionRow& r = header.rows[i];
    r.label = kBaseRows[i].label;
    r.kind = kBaseRows[i].kind;
    r.hint = kBaseRows[i].hint;
    r.value = kBaseRows[i].value;
    r.type = std::int16_t(kBaseRows[i].type);
  }
  header.rowCount = 8;
}

QZ_Gmap::~QZ_Gmap() { DeleteAllObjects(); }

bool QZ_Gmap::RemoveObject(int i) {
  if (i < 0 || i >= GetObjectCount()) return false;
  const QZ_GeoObj* gone = objects[std::size_t(i)].get();
  // A chain of the last search that led to the object ends before it.
  for (auto& o : objects)
    if (o->GetNext() == gone) o->SetNext(nullptr);
  if (info.GetNext() == gone) info.SetNext(nullptr);
  // Erasing deletes the object, so the chains have to be cut first or they would point at freed
  // memory. Later objects move down by one index.
  objects.erase(objects.begin() + i);
  return true;
}

void QZ_Gmap::ResetOptionRows() {
  for (QZ_OptionRow& r : header.rows) {
    r.value = 0;
    r.value2 = -2e50;
    r.type = 0;
  }
}

void QZ_Gmap::SetDataBox(float west, float east, float south, float north, float zmin, float zmax) {
  header.west = west;
  header.east = east;
  header.south = south;
  header.north = north;
  header.zmin = zmin;
  header.zmax = zmax;
}

std::vector<std::string> QZ_Gmap::PluginFolders() {
  std::vector<std::string> out;
  const std::string own = platform::DynamicLibrary::ProgramFolder();
  // No separator is added, so the program folder has to end with a slash.
  if (!own.empty()) out.push_back(own + "plugins/");
  const std::string set = platform::Profile::GetString("Settings", "SymbolPluginFolder", "");
  if (!set.empty()) out.push_back(set);
  return out;
}

std::string QZ_Gmap::ResolvePlugin(const std::string& named, std::string* why) {
  // Only the file name of what a map names counts, and only trusted folders
  // are searched: native code never comes from a map's own folder or a web
  // address.
  const std::string file = platform::FileNameOf(platform::ToSlashes(named));
  if (file.empty()) {
    if (why) *why = "no plug-in named";
    return {};
  }
  for (const std::string& folder : PluginFolders())
    for (const std::string& name : platform::DynamicLibrary::CandidateNames(file)) {
      // One name can have several candidate file names; all of them are tried in one folder before
      // the next folder.
      const std::string p = platform::JoinPath(folder, name);
      if (platform::FileExists(p)) return p;
    }
  if (why)
    *why = "the symbol plug-in " + file +
           " is not in the program's plug-in folder or the folder set in the settings";
  return {};
}
