#pragma once
// Simulator result layer: the porous-flow simulator's rectilinear grid
// rebuilt from its mesh files ("Mesh.txt", or the mesh-maker description
// "mesh_grid_in.txt") as a gridded mesh layer with the material of every
// cell, the saved state (a text "SAVE" file, or a binary "_bin" results file
// of snapshots kept open and read one snapshot at a time) and variables
// derived from a snapshot and the base one (differences, ratios, a partner
// layer's variable, dilatancy, Coulomb stress change, slip tendency).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/GmapMesh.h"
#include "simulator/MeshMaker.h"

class QZ_GmapTough : public QZ_GmapMesh {
public:
  explicit QZ_GmapTough(const std::string& path);
  ~QZ_GmapTough() override;

  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int ReadFile(int mode = 0) override;
  void InitOptions() override;
  int LoadSnapshot(int s) override;

  // 1 when the mesh was read (also when the results file is missing), 0
  // (reason in LastError) otherwise.
  int ReadSimulatorFiles(const std::string& path);
  int ReadMeshText(const std::string& path);
  int ReadMeshXml(const std::string& path, double* lon, double* lat);
  // 1 when the header and at least the record layout fit the file.
  int OpenBinaryResults(const std::string& path);
  void ReadSnapshotTimes();
  // kind -1 repeats the last command; target 1 "New-1", 2 "New-2". 1 made.
  int MakeDerivedVariable(int kind, int target, int source);

  // Snapshots of a results file of `size` bytes with a header of L bytes,
  // n cells of h values: whole records (8-byte time and n h doubles) only.
  static std::int64_t SnapshotCount(std::int64_t size, std::int64_t L, std::int64_t n,
                                    std::int64_t h);

  std::vector<QZ_MeshIndexRecord> elements;
  int elementCount = 0;
  int resultVars = 0;  // h of the binary results
  struct Derived {
    int kind = -1, target = 0, source = 0;
  } lastDerived;

private:
  int ReadSaveText(const std::string& path);
  // Rocks of the cells from the nearest element of an element file.
  int ApplyElementFile(const std::string& path, const std::vector<std::string>& rocks);
  // Grid with the mesh's edges (x, y, z centres to edges) and `vars` variables.
  int BuildGrid(int vars);
  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  std::unique_ptr<std::FILE, FileCloser> results_;
  std::int64_t dataStart_ = 0, fileSize_ = 0;
  std::vector<float> cx_, cy_, cz_;     // edges of the mesh as read (metres)
  std::vector<std::int16_t> material_;  // per cell, from the mesh
  int materials_ = 1;
};
