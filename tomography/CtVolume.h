#pragma once
// A CT volume: a stack of unsigned 16-bit slices with its voxel size, the
// display state that every CT view shares (cursor, slice range, scale,
// display and OpenGL modes, cylinder radius, profile line) and its palette.
// It reads LM3 volumes, raw scanner slices, AVS field files and LEM grids,
// writes LM3 and a text table, and turns, rotates and mirrors the volume.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Lm3Header.h"
#include "core/Palette.h"
#include "core/Vector.h"

class QZ_MultiVarObj;
class QZ_Var1D_ex;
namespace platform {
class DC;
struct Archive;
class JobControl;
}  // namespace platform

class QZ_Mat3D {
public:
  // Display modes of the slice view.
  enum { kModeYZ = 0, kModeXZ = 1, kModeXY = 2, kModeCut = 3, kModeVolume = 4, kModeCylinder = 5 };

  QZ_Mat3D();
  virtual ~QZ_Mat3D();
  QZ_Mat3D(const QZ_Mat3D&) = delete;
  QZ_Mat3D& operator=(const QZ_Mat3D&) = delete;

  virtual void Free();
  // 1, or 0 (the volume empty and LastError() set) when the header is not a
  // volume this program can hold.
  virtual int Allocate(QZ_Mat3DHeader header);
  // The document's road: the archive holds the file's bytes (loading) or
  // receives them (storing).
  virtual int Serialize(platform::Archive& archive, bool append);
  // Reads a file straight into the volume; 0 with LastError() set when it
  // cannot be read.
  virtual int LoadFile(const std::string& path, bool append = false);
  // Writes the volume as LM3 (the path must end in "lm3"); the old file is
  // replaced only when the new one is complete.
  virtual int SaveFile(const std::string& path);
  virtual int Save();
  // Stores a changed voxel size in the volume's own LM3 file.
  virtual int WriteHeader();
  virtual int ExportText(const std::string& path);

  int AppendSlices(int n);
  void Rotate(float degrees);
  void Turn90();
  void FlipX();
  void FlipY();
  void FlipZ();
  float SizeX() const { return float(header.nx * header.dx * 0.001); }
  float SizeY() const { return float(header.ny * header.dy * 0.001); }
  float SizeZ() const { return float(header.nz * header.dz * 0.001); }

  bool IsEmpty() const { return voxels == nullptr; }
  int Nx() const { return header.nx; }
  int Ny() const { return header.ny; }
  int Nz() const { return header.nz; }
  std::uint16_t At(int x, int y, int z) const { return voxels[z][y][x]; }
  const std::uint16_t* Samples() const { return block; }
  std::uint16_t* Samples() { return block; }
  const std::uint16_t* WorkingCopy() const { return working.empty() ? nullptr : working.data(); }
  const std::string& LastError() const { return error_; }
  // Largest volume held: the samples live twice (the volume and its working
  // copy), which must fit in half of the machine's memory.
  static long long MemoryLimitBytes();

  // The display state every load recomputes: scale, drawn voxel sizes,
  // profile line, cursor, slice range, palette range, working copy, name.
  int SetUpAfterLoad();
  // Clamps the cursor and the slice range to the volume.
  void ClampCursor();

  // Drawing on a device context in logical units, y upward (CtVolumeDraw.cpp).
  // Draw picks the drawing of the display mode; (x, y) is the anchor the
  // views pass.
  void Draw(platform::DC& dc, int x, int y);
  void GetDrawingSize(int* width, int* height) const;
  void DrawSlice(platform::DC& dc, int x, int y, int orientation);
  void DrawCut(platform::DC& dc, int x, int y);
  void DrawVolume(platform::DC& dc, int x, int y);
  void DrawCylinderSurface(platform::DC& dc, int x, int y);
  void DrawBackFaces(platform::DC& dc, int x, int y);
  void DrawBoxEdges(platform::DC& dc, int x, int y, bool withCut);
  // Samples along the line p0-p1 into the sample buffer, the profile series
  // (with its spectra) and, when given, the table's five columns. Returns the
  // number of samples.
  int MakeProfile(QZ_MultiVarObj* table);
  void DrawProfile(platform::DC& dc, int x, int y, int width, int height);
  const QZ_Var1D_ex* Profile() const { return profile_.get(); }
  // Draws the volume into the current OpenGL context in the rendering style
  // of glMode: s scales millimetres to scene units, the box is the volume's
  // (mm, centred), step thins the voxels while the view moves. Returns 1.
  int RenderGL(float s, float xmin, float ymin, float zmin, float xmax, float ymax, float zmax,
               int step, float angleZ, float angleX);
  // Set (from the user's key or click) to cut a long volume drawing short;
  // the drawing clears it when it starts.
  volatile bool cancelDrawing = false;
  // A job drawing a copy of the volume: its Stop cuts the drawing short too.
  const platform::JobControl* drawJob = nullptr;

  QZ_Mat3DHeader header;
  std::uint16_t*** voxels = nullptr;  // [z][y][x] over one contiguous block
  std::uint16_t* block = nullptr;
  // The volume as loaded or last turned, taken when the samples first change.
  std::vector<std::uint16_t> working;
  std::string path;
  std::string name = "CT";
  // Section cursor.
  std::int16_t cx = 0, cy = 0, cz = 0, firstSlice = 0, endSlice = 0, glMode = 1;
  std::int16_t px = 0, py = 0, pz = 0;
  float rotation = 0;
  float radius = 0;    // mm; 0: no limit
  QZ_Vector3D p0, p1;  // profile ends, mm from the volume centre
  QZ_Pal1C palette;
  float scale = 1.0f;
  int displayMode = kModeXY;
  std::vector<double> samples;  // of the last profile (4096)

  // Where the bytes of a load come from (the file, or an archive's bytes).
  struct Source;

private:
  int LoadFrom(Source& src, bool append);
  int ReadLm3(Source& src);
  int ReadRawSquare(Source& src, bool append, bool dr);
  int ReadRawRows(Source& src);
  int ReadRawBlock(Source& src);
  int ReadLem();
  int ReadAvs(Source& src);
  int Fail(const std::string& why);
  bool Relink(int nx, int ny);
  bool EnsureWorkingCopy();
  platform::POINT Project(int x0, int y0, double x, double y, double z) const;
  void FillCell(platform::DC& dc, platform::POINT origin, int ex, int ey, int fx, int fy,
                std::uint16_t v);
  std::string error_;
  std::unique_ptr<QZ_Var1D_ex> profile_;
};
