#pragma once
// QZ_MultiVarObj: the one carrier of tabular results. A fixed-capacity block
// of columns of doubles (column after column, each rowCapacity long), one
// QZ_Var1D descriptor per column slot, a position variable (one value per
// column), sixteen header lines and an optional child table. Callers allocate
// once, fill columns and set columnCount themselves; the column operations
// append after the used columns or move columns down.
//
// Column roles (plotXY): bit 1 an X column, bit 2 a Y column, 4 size-and-colour,
// 0 hidden. Plot types (plotStyle): 1 symbols, 2 line, 4 both, 8 error bars.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class QZ_Pal1C;
class QZ_Var1D;
class QZ_Range;

namespace QZ_Math {
// |a| with the sign of b; b = 0 counts as positive.
double Sign(double a, double b);
}  // namespace QZ_Math

// Formula callbacks and labels of the tabulations and fits (Tabulate.h).
struct QZ_FormulaArgs;
struct QZ_FormulaLabels;
using QZ_FormulaFn = double (*)(QZ_FormulaArgs* args);
using QZ_PlainFn = double (*)(double x);
using QZ_DataFn = double (*)(void* user, int count, double* arg);

class QZ_MultiVarObj {
public:
  static constexpr int kHeaderSlots = 16;
  // Largest block a table takes (columns x rows doubles); Allocate refuses more.
  static constexpr long long kMaxCells = 1LL << 27;

  QZ_MultiVarObj();
  virtual ~QZ_MultiVarObj();
  QZ_MultiVarObj(const QZ_MultiVarObj&) = delete;
  QZ_MultiVarObj& operator=(const QZ_MultiVarObj&) = delete;

  // ---- storage
  // Allocate(0, 0) clears: values zeroed, plot types 2 and log modes 0, names
  // and counts kept. Returns 1; 0 (table unchanged) when the request exceeds
  // the program's limit.
  int Allocate(int columns, int rows);
  QZ_Var1D* GetColumnVar(int i);
  double** GetColumns() { return columnTable.empty() ? nullptr : columnTable.data(); }
  QZ_Var1D* GetVariables();
  int GetColumnCount() const { return columnCount; }
  int GetRowCapacity() const { return rowCapacity; }
  int GetColumnCapacity() const { return columnCapacity; }
  QZ_Pal1C* GetPalette() { return palette.get(); }
  void SetImageRefinement(int f) { imageRefinement = f; }
  void SetPaletteType(int type);
  // Column slot i's values (null outside the capacity).
  double* Column(int i) { return i >= 0 && i < columnCapacity ? columnTable[i] : nullptr; }

  // ---- column editing (return the new column count unless stated)
  int SetColumns(double** values, int columns, int rows, const char** names, const char** units);
  void SetColumnRange(double vmin, double vmax, int first, int last);
  void NormalizeColumn(int i);
  int KeepRowsInRange(int i);
  void SortRowsByColumn(int key, bool descending);
  void FindXRangeRows(int* first, int* last);
  bool IsRowInRanges(int row);
  void LevelCrossingTable(QZ_MultiVarObj* out, float level);
  int ScaleColumn(int i, float factor);
  int SumColumns(int first, int last, int plotXY);
  int AppendFile(const std::string& path);
  int IntegrateColumn(int i);
  int AddDerivativeColumn(int i);
  int DeleteColumn(int i);
  int CompactColumns();

  // ---- files (PsData.cpp). Readers return the rows read, 0 on failure;
  // a file that cannot be read leaves the table as it was.
  int ReadFile(const std::string& path);
  int ReadFishHistory(const std::string& path);
  int ReadCsv(const std::string& path);
  int WritePSData(std::FILE* file);
  int SavePSData(const char* path);
  // Why the last read failed (empty after a successful read).
  const std::string& LastReadError() const { return readError; }

  // ---- tabulation (Tabulate.cpp)
  int TabulatePlainFunction(QZ_PlainFn f, const QZ_FormulaLabels& labels, const char* range);
  int TabulateTwoFunctions(QZ_PlainFn f1, QZ_PlainFn f2, const QZ_FormulaLabels& labels,
                           const char* range);
  int TabulateFunction(QZ_FormulaFn f, QZ_FormulaArgs* args, const QZ_FormulaLabels& labels,
                       const char* range);
  int TabulateFunctionVsFirst(QZ_FormulaFn f, QZ_FormulaArgs* args, const QZ_FormulaLabels& labels,
                              const char* range1, const char* range2, int offset);
  int TabulateFunctionVsSecond(QZ_FormulaFn f, QZ_FormulaArgs* args, const QZ_FormulaLabels& labels,
                               const char* range2, const char* range1);
  int EvaluateFunctionColumns(QZ_FormulaFn f, QZ_FormulaArgs* args, const QZ_FormulaLabels& labels,
                              double second, int column, int mode);
  int TabulateDataFunction(QZ_DataFn g, void* user, int count, double* arg,
                           const QZ_FormulaLabels& labels, const char* range);
  int AddDataFunctionColumn(QZ_DataFn g, void* user, int count, double* arg,
                            const QZ_FormulaLabels& labels, const char* range);

  // ---- fits (ColumnFit.cpp)
  int FitColumns(int type, int lag, float* c);
  const char* FitSpline(int order, int dim);

  // ---- seismicity statistic tables (SeisStatTables.cpp)
  int MagnitudeFrequencyColumns(float* magnitudes, float* w, int n, QZ_Range* bins, float mc);
  int MeanDistanceColumns(float** pairs, float** weights, int n, QZ_Range* delays,
                          QZ_Range* distances);
  int PairDistanceColumns(float** pairs, float* flags, int n, QZ_Range* distances);

  // ---- series tables (TraceTables.cpp)
  // Appends "Trace": element j sums the deviations from the mean of column c
  // from j to the end. The new column count; 0 when c is not in use or no
  // column is free.
  int AppendTraceColumn(int c);
  // Appends the frequency column and the unnormalised power spectra of
  // columns first..last over the next power of two (at least 4) of column
  // first's length. The number of spectra; 0 (nothing changed) when first is
  // not in use or the columns or rows do not fit.
  int AppendPowerSpectra(int first, int last);
  // Replaces the table by index, samples [start, start + count) zero-padded to
  // the next power of two (at least 32), their transform as interleaved
  // complex values and the back transform. 1; 0 when the table cannot hold it.
  int TraceSpectrum(const float* samples, long long start, long long count);

  // ---- helpers for the operations above and their siblings
  int FindXColumn() const;  // first used column with plot-XY bit 1, -1 when none
  int FindYColumn() const;  // first used column with plot-XY bit 2, -1 when none
  // Copies the descriptor attributes that travel with a column's values.
  static void CopyAttributes(QZ_Var1D& dst, const QZ_Var1D& src);
  // Index of the first header line containing text, or -1.
  int FindHeader(const char* text) const;

  // ---- members
  int columnCount = 0;
  int dataRowCount = 0;
  int columnCapacity = 0;
  int rowCapacity = 0;
  std::vector<double*> columnTable;
  std::vector<double> block;
  std::vector<double> positionValues;
  std::vector<QZ_Var1D> vars;

private:
  // The position variable lives on the heap so that this header needs only
  // the declaration of QZ_Var1D (data variables' header, DataVar.h, stays out
  // of the many files that only fill tables).
  std::unique_ptr<QZ_Var1D> positionStore_;

public:
  QZ_Var1D& positionVar;
  std::array<std::string, kHeaderSlots> header;
  int headerCount = 1;
  int imageRefinement = 1;
  int chartStyle = 0;
  std::unique_ptr<QZ_Pal1C> palette;
  std::unique_ptr<QZ_MultiVarObj> child;
  float symbolSize = 50.0f;

private:
  bool HasFreeColumns(int k) const { return columnCount + k <= columnCapacity; }
  std::string readError;
  std::string fitResult;
  friend struct QZ_PsDataAccess;
};
