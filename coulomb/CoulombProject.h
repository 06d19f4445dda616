#pragma once
// The Coulomb project file: memo, map domain and projection, elevation
// model, regional stress, receiver fault and the sources (plane, curved,
// two-dip and one-line faults, referenced source files, finite-fault files,
// surface loads). The file is read as lines with keys found anywhere in a
// line, never as XML.
//
// A project is always read into a fresh QZ_CoulombProject; an engine takes
// it over only when the whole read succeeded (QZ_Coulomb::LoadProject,
// QZ_Coulomb::OpenProject), so a failed read leaves the current model as it
// was and reading the same file twice gives the same model, not a doubled one.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/EQMT.h"

class QZ_FaultPatch;
struct QZ_FaultReadContext;
class QZ_GeoProj;
class QZ_GeoProjMapper;
class QZ_SurfLoad;
namespace platform {
class File;
}

// The map domain a project sets. Map metres, degrees, elevations in metres.
struct QZ_CoulombDomain {
  double centreLon = 0, centreLat = 0;
  double west = 0, east = 0, south = 0, north = 0;  // geographic box
  double lineSpacing = 1.0;                         // graticule, degrees
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
  int nx = 0, ny = 0, nz = 0;
  double xLine = 0.5;  // line spacing of the x range
  int mapScale = 0;
  double lengthUnit = 1000.0;  // km in the file, m inside
  int terrainShown = 0;
  std::string demPath;  // elevation model named by the project, resolved
  double elevationMin = 0, elevationMax = 0;
};

// What the project reader needs of an elevation-model file: its bounds and
// elevation range. The terrain layers install the real reader; without one
// the named file is kept and nothing is read from it.
struct QZ_DemHeader {
  double west = 0, east = 0, south = 0, north = 0;
  double zmin = 0, zmax = 0;
};
class QZ_DemHeaderSource {
public:
  virtual ~QZ_DemHeaderSource() = default;
  virtual bool ReadGridHeader(const std::string& path, QZ_DemHeader& out) = 0;
};
// Installs the source (not owned); returns the previous one. nullptr removes it.
QZ_DemHeaderSource* QZ_SetDemHeaderSource(QZ_DemHeaderSource* source);

struct QZ_CoulombProject {
  QZ_CoulombProject();
  ~QZ_CoulombProject();
  QZ_CoulombProject(QZ_CoulombProject&&) noexcept;
  QZ_CoulombProject& operator=(QZ_CoulombProject&&) noexcept;

  std::string path, folder;  // folder ends with its separator, or is empty
  bool remote = false;       // read from a web address
  std::string title, author;
  QZ_CoulombDomain domain;
  std::unique_ptr<QZ_GeoProj> projection;
  std::unique_ptr<QZ_GeoProjMapper> mapper;  // over `projection`
  std::array<QZ_PrincipalStress, 3> regional{};
  QZ_FaultRecord receiver;    // radians; depth and friction as written
  float groundElevation = 0;  // m
  std::vector<std::unique_ptr<QZ_FaultPatch>> faults;
  std::vector<std::unique_ptr<QZ_SurfLoad>> loads;
  std::vector<std::string> notFollowed;  // referenced names refused or declined
  // Map-layer files of the mapping part ("file=" lines other than the
  // elevation model), resolved, in file order; hidden when the line says "Off".
  struct LayerFile {
    std::string path;
    bool hidden = false;
  };
  std::vector<LayerFile> layerFiles;
  // What a file cut short left unread (empty when it was read to its
  // closing line): the faults, loads and settings read before stay.
  std::string truncation;
  bool terrainOff = false;      // the elevation-model line says "Off"
  bool mapFromTerrain = false;  // the map was set up from the elevation model
};

class QZ_CoulombProjectReader {
public:
  explicit QZ_CoulombProjectReader(QZ_CoulombProject& out);
  ~QZ_CoulombProjectReader();
  QZ_CoulombProjectReader(const QZ_CoulombProjectReader&) = delete;
  QZ_CoulombProjectReader& operator=(const QZ_CoulombProjectReader&) = delete;

  // Reads an open project from its first line. False with the reason in
  // `error` when the text holds no "<project" element.
  bool Read(platform::File* file, std::string* error);

  // The sources of a referenced file: a finite-fault file when the name ends
  // in "txt", an XML-like file of source blocks, or a file of fault lines.
  // The number of sources or lines read; 0 when it cannot be opened. What
  // the file held and was not read is in BlocksNotRead() afterwards.
  int ReadSourceBlocks(const std::string& path);
  // What the last ReadSourceBlocks did not read (a file that ends inside its
  // blocks, the source limit, lines that are no fault lines, a surface load
  // that could not be read); empty when the file was read whole.
  const std::string& BlocksNotRead() const { return blocksNotRead_; }
  // One fault line (after the line's first '>'): 1 when added, 0 when it
  // holds fewer than fourteen fields.
  int ParseFaultLine(const char* line);
  // A finite-fault file as one parent fault with a sub-patch per sub-fault
  // (at most 1024); the number of sub-faults.
  int DivideSubFaults(const std::string& path);
  int ReadFaultPatchBlock(platform::File* file);
  int ReadCurvedFaultBlock(platform::File* file);
  int ReadTwoDipFaultBlock(platform::File* file);
  int ReadSurfaceLoadBlock(platform::File* file);

  // A name written in the project as the path to open: relative names join
  // the project's folder; a remote project's names are fetched only after the
  // user agreed once, and never outside the project's own folder. Empty
  // when the name is not to be followed.
  std::string Resolve(const std::string& name);

private:
  void ReadProjectionLines(platform::File* file, const char* line, bool area);
  void MakeProjection(const char* kindLine);
  void ReadDemLine(const char* line);
  void SyncMapRegion();
  // False when the input ended among the sources.
  bool ReadSources(platform::File* file, char* line);
  // Where the input of Read ended, if before the project's closing line.
  enum class ReadEnd { Closed, InMap, InStress, AfterReceiver, InSources };
  // The text of QZ_CoulombProject::truncation for that end.
  std::string TruncationText(ReadEnd end) const;

  QZ_CoulombProject& p_;
  std::unique_ptr<QZ_FaultReadContext> chain_;  // the curved faults read last
  int consent_ = 0;                             // remote references: 0 not asked, 1 yes, -1 no
  std::string lastSource_;                      // the name of the source read last
  std::string blocksNotRead_;                   // see BlocksNotRead
};

// The graticule spacing (degrees) of a map set up from a terrain whose
// larger span is S degrees.
double QZ_TerrainLineSpacing(double S);
// Joins faults of the list whose trace ends meet (squared map distance below
// 0.001 m^2) and re-divides both into their sub-patches.
void QZ_LinkFaultChain(std::vector<std::unique_ptr<QZ_FaultPatch>>& faults);
// The name of the quoted "file=" value of a source line (see the reader).
std::string QZ_SourceFileName(const char* line);
