#pragma once
// Data variables: the descriptor of one physical quantity (QZ_Var0D), a series
// of samples (QZ_Var1D) and a grid of values (QZ_Var2D). The samples belong to
// the caller (a model, a result table, a mesh); a variable only points at them
// and owns its display copies, scaled and transformed for drawing.
//
// Sample kinds (components): <= 0 one real double per sample, 1 a complex pair
// (re, im), >= 2 a three-component vector (x, y, z). Only SetValue, GetMagnitude
// and the series display update know the vector layout; everything else tells
// real (components <= 0) from pair (components > 0).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
class DC;
using COLORREF = std::uint32_t;
}  // namespace platform

class QZ_Var0D {
public:
  QZ_Var0D() = default;
  QZ_Var0D(const QZ_Var0D&) = default;
  QZ_Var0D& operator=(const QZ_Var0D&) = default;
  virtual ~QZ_Var0D() = default;

  // Virtual slots, in their order.
  virtual int GetPlotXY() const { return plotXY; }
  virtual void SetPlotXY(int v) { plotXY = v; }
  virtual int Reserved2(void*, void*) { return 0; }
  virtual int Reserved3(const char*, std::int32_t) { return 0; }
  virtual void ComputeRange() {}
  virtual double Mean() { return 0.0; }
  virtual void SetRange(double lo, double hi) {
    vmin = lo;
    vmax = hi;
  }
  virtual void SetMin(double v) { vmin = v; }
  virtual void SetMax(double v) { vmax = v; }
  virtual void Smooth(int passes, int unused = 0) {
    (void)passes;
    (void)unused;
  }

  // Stores everything, then prefixes the name by log mode: 1 "log, ", 2 "ln, ".
  void SetAttributes(const char* name, const char* unit, std::int16_t components, double vmin,
                     double vmax, double scale, std::int16_t logMode, int tag);
  const std::string& GetName() const { return name; }
  const std::string& GetUnit() const { return unit; }

  std::string name;
  std::string unit;
  double vmin = 0.0;
  double vmax = 1.0;
  double mean = 0.0;
  double scale = 1.0;
  std::int16_t components = 0;
  std::int16_t logMode = 0;
  std::int16_t penWidth = 20;
  std::int16_t plotStyle = 2;
  double displayMin = 0.0;
  double displayMax = 1.0;
  double displayFloor = -999999.0;
  int fileOutput = 0;
  int autoRange = 0;
  int selected = 1;
  int tag = 0;
  int plotXY = 0;
  int rangeFilter = 0;
};

class QZ_Var1D : public QZ_Var0D {
public:
  QZ_Var1D() = default;
  // Copies take the descriptor and the caller's pointers; display copies are
  // rebuilt by the next UpdateDisplay.
  QZ_Var1D(const QZ_Var1D& o);
  QZ_Var1D& operator=(const QZ_Var1D& o);
  ~QZ_Var1D() override = default;

  void ComputeRange() override;
  double Mean() override;
  void Smooth(int passes, int unused = 0) override;

  // Appended slots, in their order.
  virtual void SetRounded(int n, const char* name, const char* unit, int plotXY);
  virtual void Set(int n, double vmin, double vmax, const char* name, const char* unit, int plotXY);
  // Series file: mode 'b' binary (8-byte values as doubles, any other size as
  // floats), else text. 1 on success, 0 without values or file.
  virtual int Write(std::FILE* f, char mode, int valueBytes, double header);
  virtual int Save(const char* path, char mode, int valueBytes, double header);
  virtual int Load(const char* path, double* header, char mode, int valueBytes);
  virtual double RemoveMean();

  void Attach(const char* name, const char* unit, double* values, double* values2, int n,
              std::int16_t components, double vmin, double vmax, double scale, std::int16_t logMode,
              int tag);
  void SetSeries(const char* name, const char* unit, double* values, double* values2, int n,
                 std::int16_t components, std::int16_t logMode, int tag);
  void SetValue(int i, double a, double b = 0.0, double c = 0.0);
  double GetMagnitude(int i) const;
  void UpdateDisplay(bool recomputeRange, bool normalise);
  void ToLog10();
  void SetGridShape(int rows, int cols);
  int LoadGridOrdered(double** dst, int nx, int ny, const char* order) const;

  // Drawing on a device context (logical units, y upward).
  // Draw: (x, y) lower left corner, w x h frame, lo..hi value range (own range
  // when lo >= hi); a1..a3 do not affect the drawing; axisBits 1 bottom, 2 left,
  // 4 right, 8 top axis.
  void Draw(platform::DC& dc, int x, int y, int w, int h, float lo, float hi, int a1, int a2,
            int a3, platform::COLORREF colour, int axisBits, const char* xTitle);
  // DrawAgainst: (x, y) upper left corner; this variable on x, other on y.
  void DrawAgainst(platform::DC& dc, int x, int y, int w, int h, QZ_Var1D* other,
                   platform::COLORREF colour, int axisBits);

  // Pointer to the display values (null when there are none).
  double* DisplayData() { return display.empty() ? nullptr : display.data(); }
  double* DisplayData2() { return display2.empty() ? nullptr : display2.data(); }

  int count = 0;
  int columns = 0;
  double* values = nullptr;   // caller's samples, not owned
  double* values2 = nullptr;  // optional second series of the same shape, not owned
  std::vector<double> display;
  std::vector<double> display2;
  std::vector<double*> rowTable;   // grid view over display (SetGridShape)
  std::vector<double*> rowTable2;  // grid view over display2
  double dx = 1.0;

private:
  int Stride() const;  // doubles per sample in values: 1, 2 or 3
  void RebuildRowTables(int rows);
};

// A row-pointer table over one contiguous zeroed block, [rows][cols].
class QZ_OwnedTable2D {
public:
  void Make(int rows, int cols);
  void Clear();
  double** Rows() { return rows_.empty() ? nullptr : rows_.data(); }
  bool Empty() const { return rows_.empty(); }

private:
  std::vector<double> block_;
  std::vector<double*> rows_;
};

class QZ_Var2D : public QZ_Var0D {
public:
  QZ_Var2D() = default;
  QZ_Var2D(const QZ_Var2D&) = delete;
  QZ_Var2D& operator=(const QZ_Var2D&) = delete;
  ~QZ_Var2D() override = default;

  void ComputeRange() override;
  double Mean() override { return mean; }
  void Smooth(int passes, int unused = 0) override;

  // Appended slots. Grid file: binary (mode 'b' with 4 or 8 bytes) y-outer
  // order, real band then imaginary band; otherwise text, one line per x.
  virtual int Write(std::FILE* f, char mode, int valueBytes);
  virtual int Save(const char* path, char mode, int valueBytes);

  void Attach(const char* name, const char* unit, double** grid, double** grid2, int nx, int ny,
              std::int16_t components, double vmin, double vmax, double scale, std::int16_t logMode,
              int tag);
  void UpdateDisplay(bool recomputeRange, int unused = 0);

  // LEM grid file writer (see LemFile.h for the format).
  int SaveLem(const char* path, float x0, float x1, float y0, float y1, const char* title2,
              double time, const char* title1, std::int16_t valueBytes);
  int WriteLem(std::FILE* f, float x0, float x1, float y0, float y1, const char* title2,
               double time, const char* title1, std::int16_t valueBytes);
  int SetLemFrameCount(std::FILE* f, std::int16_t n);

  // Value (or pair magnitude) of node [i][j] of the caller's grid.
  double NodeMagnitude(int i, int j) const;

  int nx = 0;
  int ny = 0;
  double** grid = nullptr;   // caller's [nx][ny] values (interleaved pairs for complex), not owned
  double** grid2 = nullptr;  // optional second grid, not owned
  double** displayGrid = nullptr;   // owned [nx][ny], view of displayStore
  double** displayGrid2 = nullptr;  // owned [nx][ny], view of displayStore2
  double gridDisplayMin = 0.0;
  double gridDisplayMax = 1.0;
  double gridDisplayFloor = -999999.0;

private:
  QZ_OwnedTable2D displayStore;
  QZ_OwnedTable2D displayStore2;
};
