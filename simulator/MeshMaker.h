#pragma once
// The program's own mesh maker for the porous-flow simulator: a short
// description of axes, rocks, sources and initial conditions becomes the
// simulator's fixed-column card files (ELEME/CONNE mesh, GENER, INCON), a
// material list and a FLAC3D grid. Also the readers and editors of finished
// mesh files, the Voronoi maker of layered unstructured meshes and the call
// of an outside mesh-maker library.
//
// Every operation reports a refusal through QZ_TPmesh::LastError() (and the
// log); files are written atomically, numbers in the C locale with
// two-digit exponents.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One line of a description's formation block: a region rule with its rock.
class QZ_RockDefine {
public:
  std::string text;  // at most 256 characters are kept
};

// One line of a description's init block.
class QZ_InconDefine {
public:
  std::string rock = "all";
  float values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int count = 0;
  float threshold = -1.0e30f;  // after "fine<"
};

// A boundary source: rate per unit area and the simulator's source type word.
struct FluxSource {
  double rate = 0;
  std::string type;
};

// The element index record of QZ_TPmesh::ReadMeshIndex.
struct QZ_MeshIndexRecord {
  int16_t ix = 0, iy = 0, iz = 0, rock = 0;
};

// Bounding box and distinct, sorted centre values of a mesh's elements.
struct QZ_MeshAxes {
  float min[3] = {1e10f, 1e10f, 1e10f};
  float max[3] = {-1e10f, -1e10f, -1e10f};
  std::vector<float> values[3];  // x, y, z
  std::vector<std::string> rocks;
  int elementCount = 0;
  bool truncated = false;  // a list met its limit (ScanMeshAxes)
  int Count(int axis) const { return static_cast<int>(values[axis].size()); }
};

// A Voronoi site.
struct QZ_VoronoiSite {
  char name[6] = {0};
  int material = 0;
  double x = 0, y = 0, z = 0, thickness = 0;
};

class QZ_TPmesh {
public:
  // Limits of the element names and of the index reader.
  static constexpr int kMaxAxisNodes = 200;    // nodes per axis of a description
  static constexpr int kMaxNamedCells = 99;    // cells per axis in two-digit name fields
  static constexpr int kMaxLetterLayers = 26;  // cells along a lettered axis
  static constexpr int kMaxIndexValues = 512;  // distinct values per axis of ReadMeshIndex
  static constexpr int kMaxRocks = 32;
  static constexpr int kMaxFlux = 10;

  QZ_TPmesh();
  virtual ~QZ_TPmesh();
  QZ_TPmesh(const QZ_TPmesh&) = delete;
  QZ_TPmesh& operator=(const QZ_TPmesh&) = delete;

  // Why the last operation refused or failed (empty after a success that
  // cleared it). One text for the program: operations run on the UI thread.
  static const std::string& LastError();
  static void ClearError();

  // ---- definitions
  std::vector<std::unique_ptr<QZ_RockDefine>> rockDefinitions;
  std::vector<QZ_InconDefine> inconDefinitions;
  std::string rockNames[kMaxRocks];
  int rockNameCount = 0;
  void ClearRockDefinitions();
  void AddRockDefinition(const std::string& text);
  int CollectRockNames();
  // The index of a rock name in the table, the name count when absent.
  int RockIndex(const std::string& name) const;

  // ---- rock assignment
  struct NodeRock {
    float x = 0, y = 0, z = 0;
    char name[6] = {0};
  };
  // The node-point rock table of this mesh maker. Rows are x, y, z and the
  // rock: the order WriteMaterialIds writes, so its file reads back.
  std::vector<NodeRock> nodeRocks;
  // Reads a node-point table ("MaterialID.txt" layout); false when unreadable.
  bool ReadNodeRockTable(const std::string& path);
  std::string RockAt(double x, double y, double z);
  int SetupRandomField(const std::string& line);
  std::vector<double> field;  // nG x nG, row-major
  int fieldSize = 0;
  float fieldSpacing = 0;
  float fieldCdf[101] = {0};
  float fieldBins[101] = {0};

  // ---- description and dispatch
  int MakeMesh(const std::string& path);
  int WriteLatticePoints(const std::string& path);

  // ---- structured builders (1 on success, 0 with LastError() otherwise)
  int WriteColumnMeshX(const std::string& path, const std::string& range, double a, double b);
  int WriteColumnMeshZ(const std::string& path, const std::string& range, double a, double b);
  int MakeRadialMesh1D(const std::string& path, const std::string& range, double t, int flag);
  int WriteRadialMesh1D(const std::string& path, const std::vector<double>& r, double t, int flag);
  int MakeXZMeshFromRanges(const std::string& path, const std::string& xText,
                           const std::string& zText, double t, double angle, int flag,
                           const FluxSource* flux, int nFlux);
  int WriteXZMesh(const std::string& path, const std::vector<double>& x,
                  const std::vector<double>& z, double t, double angle, int flag,
                  const FluxSource* flux, int nFlux);
  int MakeXYMeshFromRanges(const std::string& path, const std::string& xText,
                           const std::string& yText, double t, double angle, int flag,
                           const FluxSource* flux, int nFlux);
  int WriteXYMesh(const std::string& path, const std::vector<double>& x,
                  const std::vector<double>& y, double t, double angle, int flag,
                  const FluxSource* flux, int nFlux);
  int MakeRZMeshFromRanges(const std::string& path, const std::string& rText,
                           const std::string& zText, const FluxSource* flux, int nFlux);
  int WriteRZMesh(const std::string& path, const std::vector<double>& r,
                  const std::vector<double>& z, const FluxSource* flux, int nFlux);
  int MakeXZTopoMeshFromRange(const std::string& path, const std::vector<double>& x,
                              const std::vector<double>& elev, const std::string& zText, double t,
                              int flag, const FluxSource* flux, int nFlux);
  int WriteXZTopoMesh(const std::string& path, const std::vector<double>& x,
                      const std::vector<double>& elev, const std::vector<double>& z, double t,
                      int flag, const FluxSource* flux, int nFlux);
  int WriteRZTopoMesh(const std::string& path, const std::vector<double>& r,
                      const std::vector<double>& elev, const std::string& zText,
                      const FluxSource* flux, int nFlux);
  int MakeFaultMeshFromRange(const std::string& faultLine, const std::string& path,
                             const std::vector<double>& x, const std::string& zText, double t,
                             int flag, const FluxSource* flux, int nFlux);
  int WriteFaultMesh(const std::string& faultLine, const std::string& path,
                     const std::vector<double>& x, const std::vector<double>& z, double t, int flag,
                     const FluxSource* flux, int nFlux);
  int MakeXYZMeshFromRanges(const std::string& path, const std::string& xText,
                            const std::string& yText, const std::string& zText,
                            const FluxSource* flux, int nFlux, float angle = 0);
  struct DipBand {
    double dip = 90, c = 0, zc = 0, w = 1.0;
  };
  int WriteXYZMesh(const std::string& path, const std::vector<double>& x,
                   const std::vector<double>& y, const std::vector<double>& z, float angle,
                   const DipBand& xBand, const DipBand& yBand, const FluxSource* flux, int nFlux);
  // "%1c%02d%2d" by mode (0: letter ix; 1: letter iy; 2: letter iz).
  static void FormatElementName(int ix, int iy, int iz, int mode, char* buffer);
  // The z nodes of a range text (topographic and fault builders); empty when unusable.
  static std::vector<double> ZListFromRange(const std::string& text);

  // ---- mesh file readers and side files
  static bool ReadMeshIndex(const std::string& path, QZ_MeshAxes& axes,
                            std::vector<QZ_MeshIndexRecord>& records);
  static int ScanMeshAxes(const std::string& path, QZ_MeshAxes& axes);
  static int WriteSampleInput(const std::string& path);
  static int WriteMaterialIds(const std::string& path);
  static int MarkBoundaryElements(const std::string& path, int flag);
  static int MarkElementsBeyondLimits(const std::string& path, const std::string& volume,
                                      const std::string& limits, int sides);
  static int TurnMeshUpsideDown(const std::string& path);
  static int WritePermeabilityFile(const std::string& path, const std::string& rock);
  static int WriteIncon(const std::string& path, double h0, double T0, double g1, double g2,
                        double X2, double X3, double X4);
  int WriteInconFromDefinitions(const std::string& path);
  // The same from the element lines of a mesh being written.
  int WriteInconFromElements(const std::string& path, const std::string& elementLines);
  int WriteFlac3DGrid(const std::string& path, const std::vector<double>& x,
                      const std::vector<double>& y, const std::vector<double>& z,
                      const std::vector<int>& rockIndex, const DipBand* xBand,
                      const DipBand* yBand);

  // ---- Voronoi maker, outside mesh maker, deck files
  std::vector<QZ_VoronoiSite> sites;
  std::vector<double> boundary;  // x, y pairs
  double tolerance2 = 0;
  int MakeVoronoiMesh(const std::string& path);
  int RunExternalMeshMaker(const std::string& path, const std::string& library);
  int WriteMeshMakerInput(const std::string& projectPath, const std::string& library);
  // The mesh deck from the lines of a project section (after its opening line).
  int WriteMeshFile(const std::string& target, const std::vector<std::string>& sectionLines);
  virtual int WriteMeshFromProject(const std::string& projectPath);

  // The folder outside mesh-maker libraries are loaded from (setting
  // "Simulator"/"MeshMakerFolder"; tests set it directly).
  static std::string PluginFolder();
  static void SetPluginFolder(const std::string& folder);
  // The entry in `folder` whose name equals `name` ignoring case ("" when none).
  static std::string FindFileNoCase(const std::string& folder, const std::string& name);
};

// Number fields of the card files: "%10.3E"-style with a two-digit exponent
// (magnitudes below 1e-99 are written as 0, above 9.999e99 clipped).
void MeshAppendE(std::string& out, double v, int width, int precision, bool plus = false);
