#pragma once
// QZ_DemEx: a terrain mesh, a stack of float grids ("frames") over one lattice
// of cols x rows nodes. Frames 0, 1 and 2 hold the x, y and z of every node;
// each further frame holds one value field on the same nodes. Each frame has
// an 88-byte description. Builds synthetic "Geometry Terrain" meshes, turns an
// x y z point file into a one-frame height grid, reads and writes its binary
// mesh file and reads a 3-D image-stack volume ("lm3") as one frame per slice.
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Dem.h"

class QZ_Var2D;
class QZ_Rand_SpatialCorrelated;
class QZ_Rand_Fract_BM;

struct QZ_TerrainFrameInfo {
  char name[64] = {};
  double time = 0;
  float vmin = 0, vmax = 0;
  float noData = -1e10f;
  char unused[4] = {};
  static constexpr int kSize = 88;
  void Encode(unsigned char out[kSize]) const;
  // The name is copied up to its first zero or 63 characters.
  void Decode(const unsigned char in[kSize]);
  void SetName(const std::string& n);
};

class QZ_DemEx : public QZ_Dem {
public:
  // Largest node count the reader takes at full resolution (cols x rows x frames).
  static constexpr long long kFullResolution = 65536000LL;

  QZ_DemEx();
  ~QZ_DemEx() override;

  void Clear() override;
  int Create(QZ_LemHeader h) override;
  virtual int ReadTerrainMesh(const std::string& path);
  // All frames when firstFrame >= lastFrame; 2-byte samples when valueBytes < 4.
  virtual bool WriteTerrainMesh(const std::string& path, int valueBytes, int firstFrame,
                                int lastFrame);
  virtual bool SaveTerrainMesh();

  int BuildCorrelatedTerrain(QZ_Rand_SpatialCorrelated* generator, float width, int cols,
                             float height, int rows);
  int BuildFractalTerrain(QZ_Rand_Fract_BM* generator, double amplitude, double roughness,
                          double width, int cols, double height, int rows);
  int BuildFractalTerrainInBox(QZ_Rand_Fract_BM* generator, double amplitude, double roughness,
                               const float* box, int cols, int rows);
  int BuildTerrainFromPoints(const std::string& path);
  // One-frame grids for pictures: a square n x n correlated random field of
  // side L from the generator, and a fractal terrain of (m + 1) x (m + 1)
  // nodes, m the largest power of two not above max(cols, rows), with
  // height scale h and Hurst exponent H (the lattice spacing is 1). 1 made;
  // 0 with LastError() for sizes below 2 or beyond the grid limit.
  int FillRandomField(QZ_Rand_SpatialCorrelated* generator, float L, int n);
  int FillFractalTerrain(QZ_Rand_Fract_BM* generator, double h, double H, int cols, int rows,
                         int, int);
  // A surface or CT scan: an x y z point text (extension "xyz" or "txt", or
  // a text whose first line starts with '<': the header keys "min=",
  // "max=", "elt=", "scl=" of BuildTerrainFromPoints) or a LEM grid, as a
  // one-frame height grid. 1 on success; 0 with LastError() and the mesh
  // cleared.
  int ReadScanFile(const std::string& path);
  // The mesh as a LEM grid file: one frame (the only one, or firstFrame
  // when lastFrame is firstFrame + 1) as a plain height grid, several
  // frames as the mesh file; valueBytes 4 floats, below 4 shorts.
  bool WriteLemFile(const std::string& path, int valueBytes, int firstFrame, int lastFrame);
  // Frame f (first band) as a plain height grid with the mesh's header and
  // display range; 0 when the frame does not exist.
  int FrameToDem(int f, QZ_Dem& out);
  // The largest lattice a point file may announce, in nodes (the grid limit
  // by default; a smaller one bounds the work of a run, as the fuzz runs do).
  static void SetPointLatticeBudget(std::int64_t nodes);
  int ReadLm3Volume(const std::string& path);
  QZ_Var2D* LoadFrameA(int f);
  QZ_Var2D* LoadFrameB(int f);

  int GetFrameCount() const { return header.frameCount; }
  // Grid of frame f (first band): [column][row] pointers.
  float** Frame(int f);
  QZ_TerrainFrameInfo* FrameInfo(int f) {
    return f >= 0 && f < int(frameInfo.size()) ? &frameInfo[std::size_t(f)] : nullptr;
  }
  QZ_Var2D* View() { return view.get(); }

protected:
  // Frame f's first band, stored column by column.
  bool BandLayout(int f, const float** base, std::int64_t* rowStep,
                  std::int64_t* colStep) const override;

public:
protected:
  std::vector<float> block_;                // frames x bands x cols x rows
  std::vector<std::vector<float*>> grids_;  // per frame and band: column pointers
  std::vector<double> storeA_, storeB_;
  std::vector<double*> gridA, gridB;  // [column][row]
  std::vector<QZ_TerrainFrameInfo> frameInfo;
  std::unique_ptr<QZ_Var2D> view;

private:
  QZ_Var2D* LoadFrame(int f, std::vector<double*>& g, int* which);
  void AttachView(const std::string& name);
};
