#pragma once
// The data sheet: a result table shown column by column (name, unit, range,
// samples), edited in place, with axis roles chosen by heading clicks and the
// column operations of its context menus; every change is handed on to the
// linked graph view. Sheet 0 shows the main table, sheet 1 its child table.
#include <string>

#include "platform/ui/Grid.h"

class QZ_MultiVarObj;
class CGraphView;

class QZ_GridData : public platform::Grid {
  Q_OBJECT
public:
  explicit QZ_GridData(QWidget* parent = nullptr);
  ~QZ_GridData() override;

  static constexpr int kMaxSamples = 1000;
  static constexpr int kMaxColumns = 100;
  static constexpr int kHeadRows = 4;

  void SetTable(QZ_MultiVarObj* table, CGraphView* graph);
  void SetChildTable(QZ_MultiVarObj* table);
  void AddRow(int sample);
  void RefreshGraph(QZ_MultiVarObj* table);
  void SaveTable();
  int LoadTable();
  void RefreshHeadings();
  void RefreshChildHeadings();

  QZ_MultiVarObj* MainTable() const { return main_; }
  QZ_MultiVarObj* ChildTable() const { return child_; }
  QZ_MultiVarObj* CurrentTable() const { return GetSheetNumber() == 0 ? main_ : child_; }
  CGraphView* GraphView() const { return graph_; }
  int SampleLimit() const { return sampleLimit_; }
  int ColumnLimit() const { return columnLimit_; }
  // The program-wide normalisation reference ("Normalization-0").
  static int& NormalizationReference();

  // Kit notifications.
  void OnSetup() override;
  void OnDClicked(int col, long row) override;
  void OnTH_LClicked(int col, long row, bool pressed) override;
  void OnCharDown(int* key, bool processed) override;
  bool OnEditStart(int col, long row) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  bool OnMenuStart(int col, long row, int section) override;
  void OnTabSelected(long id) override;
  // Names and units are texts; ranges and samples one number each.
  int CellValueKind(int col, long row) const override;

private:
  void WriteHeadRows(QZ_MultiVarObj* t, int cols, bool asNumbers);
  void WriteSamples(QZ_MultiVarObj* t, int cols, int n, bool asNumbers);
  void Reshow();
  int SampleCount(QZ_MultiVarObj* t) const;
  void DeleteSample(QZ_MultiVarObj* t, int i);
  void Histogram(int col, int bins);
  void PowerSpectrum(int col);

  int font_ = -1;
  int rowCapacity_ = 0;
  int nextRow_[2] = {0, 0};
  int sampleLimit_ = kMaxSamples;
  int columnLimit_ = kMaxColumns;
  QZ_MultiVarObj* main_ = nullptr;
  QZ_MultiVarObj* child_ = nullptr;
  CGraphView* graph_ = nullptr;
};
