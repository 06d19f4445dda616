#pragma once
// The map layer base: what every layer of both map programs has. A name and
// file, option rows that the layer sheet edits, data variables with show
// ranges, a time window, a data box, the geo objects with the symbol tables
// that draw them, and the virtual operations that containers, views, the
// options sheet and the Coulomb engine call. A plain QZ_Gmap is a complete
// layer: it reads, draws, picks, copies, pastes, exports and writes the
// geo-object text map.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/GeoObj.h"

namespace platform {
class DC;
class File;
}  // namespace platform
class QZ_GeoProj;
class QZ_MultiVarObj;
class QZ_Pal1C;
class QZ_Vector2D;
// The Coulomb engine's requests; the engine defines them.
struct QZ_CoulombEvents;
class QZ_SectionMapping;
class QZ_LayerHost;
struct QZ_CoulombPoint;
struct QZ_CoulombSection;
struct QZ_CoulombMesh;

// One row of the layer options sheet.
struct QZ_OptionRow {
  std::string first;  // shown beside a button
  std::string label;
  std::string kind;  // how the sheet shows the row (choice list, "QZ_CHECK", "BT:", ...)
  std::string hint;
  double value = 0;
  double value2 = -2e50;  // -2e50: the row has no second value
  std::int16_t type = 0;  // 0 cleared; 3 the base's rows and rows read from files
};

// One field of the text map's table.
struct QZ_GmapField {
  std::string name;
  std::string notes;
  std::string third;
  char type[2] = {'.', '.'};
};

// Action bits returned by option hooks, commands and animation steps.
enum : int {
  kQZ_RebuildSheet = 0x1,
  kQZ_RedrawView = 0x2,
  kQZ_RefreshFrame = 0x4,
  kQZ_StartTimer = 0x8,
  kQZ_StopTimer = 0x10,
  kQZ_SavePicture = 0x400,
  kQZ_StartVideo = 0x800,
  kQZ_AddVideoFrame = 0x1000,
  kQZ_CloseVideo = 0x2000,
  // The command's long part waits in TakeJob (only for a caller that set
  // runsJobs): the caller runs it on the worker thread.
  kQZ_RunJob = 0x4000
};
struct QZ_LayerJob;

// Everything the text-map header describes, kept together so that a read
// that fails halfway puts the layer back as it was.
struct QZ_GmapHeader {
  enum { kMaxRows = 40, kMaxVars = 32, kMaxFields = 32, kMaxClasses = 32, kMaxShape = 18 };

  std::string shortName;
  float east = 180, west = -180, north = 90, south = -90;  // data box
  float box6[6] = {};
  float zmin = 0, zmax = 0;

  QZ_OptionRow rows[kMaxRows];
  int rowCount = 8;
  double lower[kMaxVars] = {};  // show ranges
  double upper[kMaxVars] = {};

  std::string formPath;    // opener of the linked files
  std::string pluginPath;  // symbol plug-in library
  int sectionKind = 0;     // 6 DATA, 2 SHORT, 1 LARGE, -1 LALO, 0 FILES, -2 CSV
  int posField = -1;
  int lineMap = 0;
  int varCount = 0;
  int fieldCount = 0;
  QZ_GmapField fields[kMaxFields];
  int varIndex[kMaxVars] = {};
  // Link lines ("[LL") after each record; the field that announced them.
  int linkLines = 0;
  QZ_GmapField linkField;
  // The file field (linked files) is the field after the last numeric one.
  int fileField = 0;

  int sizeVar = 0, sizeCount = 0, colourVar = 0, colourCount = 0, rotationVar = 0;
  int shapeCount = 0;  // -1 horizontal well, -2 vertical well
  int shapeClosure = 0;
  float sizeLower[kMaxClasses] = {}, sizeUpper[kMaxClasses] = {}, sizeSize[kMaxClasses] = {};
  float colourLower[kMaxClasses] = {}, colourUpper[kMaxClasses] = {};
  std::vector<int> lineColour, fillColour, penFactor;  // one per colour class
  int shape[kMaxShape][2] = {};
};

class QZ_Gmap {
public:
  explicit QZ_Gmap(const std::string& path);
  virtual ~QZ_Gmap();
  QZ_Gmap(const QZ_Gmap&) = delete;
  QZ_Gmap& operator=(const QZ_Gmap&) = delete;

  // ---- virtual operations, in the order every layer knows them ----
  virtual void Serialize() {}
  virtual int GetAuxValue() { return 0; }
  virtual int OnOptionChanged(int /*row*/) { return 0; }
  virtual int RunOption(QZ_GeoProj* /*proj*/, int /*code*/, QZ_MultiVarObj* /*table*/) { return 0; }
  virtual QZ_Gmap* CreateLayer(QZ_GeoProj* /*proj*/, int /*kind*/) { return nullptr; }
  virtual int Step(int /*a*/, int /*b*/, int /*c*/) { return 0; }
  // After RunOption or Step returned kQZ_RunJob: the long part of the
  // command (maplayers/LayerJob.h); false when none waits.
  virtual bool TakeJob(QZ_LayerJob& /*job*/) { return false; }
  virtual int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon);
  // 1, or 0 (the old file untouched) when it cannot be written.
  virtual int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                        const std::vector<QZ_Vector2D>* polygon = nullptr);
  virtual int ReadFile(int mode = 0);
  virtual int ReadFileWithProjection(const QZ_GeoProj* /*proj*/) { return 0; }
  virtual int OpenTextMap();
  virtual void InitOptions() {}
  virtual int DrawExtra(int, int, int) { return 0; }
  virtual int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale);
  // OpenGL drawing in the current context: offsets from the projection's
  // region centre, heights times the projection's vertical factor.
  virtual int DrawGL(QZ_GeoProj* /*proj*/, float /*scale*/, float /*dx*/, float /*dy*/,
                     float /*dz*/) {
    return 0;
  }
  virtual QZ_GeoObj* FindObjectsNear(int x, int y, int ignored = 0);
  virtual QZ_GeoObj* InfoAt(int, int) { return nullptr; }
  virtual QZ_GeoObj* FindObjectsByLabel(const std::string& text);
  // Rebuilds object index from a text of the form CopyObjectText writes:
  // 1, or 0 with the object untouched when index is no object or the text
  // lacks the position after its first tab or has a value that is no number.
  virtual int PasteObject(const std::string& text, int index);
  virtual std::string CopyObjectText(int index);
  virtual QZ_Pal1C* GetPalette() { return nullptr; }
  virtual void* GetAuxObject() { return nullptr; }
  virtual std::string ValueTextAt(double /*x*/, double /*y*/, QZ_GeoProj* /*proj*/) { return {}; }
  virtual std::string ExtraTextAt(int) { return {}; }
  virtual int DrawLegend(platform::DC&, int /*x*/, int /*y*/, int /*w*/, int /*h*/) { return 0; }
  virtual int DrawScale(platform::DC&, int /*x*/, int /*y*/, int /*w*/, int /*h*/) { return 0; }
  // Drawing on a section (maplayers/SectionMapping.h); the number drawn.
  virtual int DrawOverlay(platform::DC&, int /*ox*/, int /*oy*/, QZ_GeoProj*, float /*scale*/,
                          const QZ_SectionMapping* /*section*/) {
    return 0;
  }
  virtual int SpareQuery(int, int) { return 0; }
  virtual std::string GetTitle() { return header.shortName; }
  virtual int ComputeForEvents(QZ_CoulombEvents&) { return 0; }
  virtual int ComputeAtPoint(QZ_CoulombPoint&) { return 0; }
  virtual int ComputeOnSection(QZ_CoulombSection&) { return 0; }
  virtual int ComputeOnMesh(QZ_CoulombMesh&) { return 0; }
  virtual std::string SelectionSummary() { return "Off"; }
  virtual double ValueAt(double /*x*/, double /*y*/) { return 0.0; }
  virtual QZ_GeoObj* NearestPoint(double /*x*/, double /*y*/) { return nullptr; }
  virtual int ExportKml(int ignored, std::FILE* file);
  virtual int ExportPoints(QZ_GeoProj* proj, std::FILE* file);
  virtual int SpareFlag() { return 1; }

  // ---- the text map ----
  // Reads the header up to the section line; 0 when the file is no text map
  // (the layer unchanged) or the header breaks a limit (a message says which).
  int ParseTextMap(platform::File* file);
  // Why the last read failed (empty after a success).
  const std::string& LastError() const { return error_; }

  // ---- drawing helpers ----
  int DrawWithSymbolPlugin(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale);
  // Places every object inside the region without drawing; the number placed.
  int UpdateScreenPoints(platform::DC* dc, int ox, int oy, QZ_GeoProj* proj, float scale);
  // A whole KML document (the "s_white" style and one placemark per object
  // inside the show ranges) or a point list, written atomically; the number
  // of objects written, -1 when the file cannot be written.
  int WriteKmlFile(const std::string& target);
  int WritePointsFile(const std::string& target, QZ_GeoProj* proj);
  // The KML placemark of one object (used by ExportKml and layers).
  static void WritePlacemark(std::FILE* f, const std::string& name, int number,
                             const QZ_GeoObj& obj);

  // Large point layers on pictures are drawn in bands by several threads;
  // tests switch it off to compare with the serial picture.
  static bool allowBandedDrawing;
  // Banded point layers write circles and pixels straight into the band's
  // pixels from stamps the painter made once per symbol size (the same
  // pixels); tests switch it off to compare with the painter's drawing.
  static bool allowSymbolStamps;

  // ---- accessors ----
  void ResetOptionRows();
  QZ_OptionRow* GetOptionRow(int i) { return &header.rows[i]; }
  int GetOptionRowCount() const { return header.rowCount; }
  float GetOptionValue(int i) const { return float(header.rows[i].value); }
  int GetVariableCount() const { return header.varCount; }
  QZ_GmapField* GetVariable(int i) { return &header.fields[header.varIndex[i]]; }
  double GetVariableMin(int i) const { return header.lower[i]; }
  double GetVariableMax(int i) const { return header.upper[i]; }
  double GetStartTime() const { return refTime; }
  float GetTimeZone() const { return timeZone; }
  void SetVisible(int v) { shown = v; }
  int IsVisible() const { return shown; }
  void SetTitle(const std::string& title) { header.shortName = title; }
  void SetDataBox(float west, float east, float south, float north, float zmin, float zmax);
  int GetObjectCount() const { return int(objects.size()); }
  QZ_GeoObj* GetObjectAt(int i) { return objects[std::size_t(i)].get(); }
  void AddObject(QZ_GeoObj* obj) { objects.emplace_back(obj); }
  // Takes object i out of the list and deletes it; search chains of the
  // layer that led to it end before it. False (nothing changes) when i is no
  // index of the list.
  bool RemoveObject(int i);
  void DeleteAllObjects() { objects.clear(); }
  const std::string& GetPath() const { return path; }
  void SetPath(const std::string& p) { path = p; }
  // Folders the symbol plug-ins may come from: the program's "plugins"
  // folder and the folder set under Settings/SymbolPluginFolder.
  static std::vector<std::string> PluginFolders();
  // The trusted file for a plug-in named in a map; empty (with a message in
  // *why) when there is none.
  static std::string ResolvePlugin(const std::string& named, std::string* why = nullptr);

  // ---- data ----
  std::string path;
  std::string helpDoc = "../Lunavex.pdf";
  std::string fourth;
  int kind = 1;  // family code of the layer class
  int editCount = 0;
  // Set by a caller of RunOption and Step that runs the long part of a
  // command as a job (kQZ_RunJob); the layer then works step by step on it.
  bool runsJobs = false;
  int spare1 = 0, spare2 = 0;
  int refreshRows[3] = {-1, -1, -1};
  std::unique_ptr<QZ_Pal1C> palette;  // owned; layers with colour scales
  int SourceSelection = 0;            // > 0: the layer takes part in Coulomb computations
  double refTime = 0;                 // Julian day
  double windowStart = 0, windowEnd = 0;
  float timeZone = 9.0f;
  int timeSpare = 0;
  int shown = 1;
  int keepCount = 0;             // a container does not delete a layer kept > 0
  QZ_Gmap* nextLayer = nullptr;  // chain set by the container
  QZ_GeoProj* proj = nullptr;    // of the last drawing pass; not owned
  QZ_LayerHost* host = nullptr;  // document that holds the layer; not owned
  QZ_GeoObj info;                // the point last inquired
  std::vector<std::unique_ptr<QZ_GeoObj>> objects;
  platform::POINT drawOrigin;
  QZ_GmapHeader header;

protected:
  // Reading pieces (text map).
  int ReadData(platform::File* file, const std::string& folder,
               std::vector<std::unique_ptr<QZ_GeoObj>>& out);
  std::string error_;
  // The first data line of an old map without a field table.
  std::string pendingLine_;
  bool hasPending_ = false;
};
