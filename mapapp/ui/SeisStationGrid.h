#pragma once
// The "Trace information" window of the waveform window: every trace of
// the loaded set a row, 26 header fields over three tabs ("Trace Info",
// "Sampling", "Source-Receiver-Pickup"). Editable fields are typed or
// pasted column-wise; each edit goes straight into its trace.
#include <QDialog>
#include <string>

#include "platform/ui/Grid.h"

class CSeisFrame;
class QZ_WaveData;
class QZ_WaveTrace;

class CStationGrid : public platform::Grid {
  Q_OBJECT
public:
  static constexpr int kFieldCount = 28;
  static constexpr int kMenuCopy = 1001, kMenuPaste = 1002;
  struct Field {
    const char* title;
    const char* mask;  // "" none; digits only, at most its length
    bool editable;
  };
  static const Field kFields[kFieldCount];
  static constexpr int kFirstField[3] = {0, 3, 13};
  static constexpr int kColumns[3] = {4, 10, 13};

  CStationGrid() = default;
  // Builds the three tabs for the frame's loaded set (none: empty tabs).
  void Setup(CSeisFrame* frame);
  QZ_WaveData* WaveData() const { return set_; }
  // The field of a column of the current tab (-1 none).
  int FieldOf(int col) const;
  // The text of field f of a trace, and a text parsed into it (false: the
  // field stays).
  static std::string FieldText(const QZ_WaveTrace& t, int f);
  static bool SetField(QZ_WaveTrace& t, int f, const std::string& text);

  bool OnEditStart(int col, long row) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  bool OnMenuStart(int col, long row, int section) override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  void OnTabSelected(long id) override;

private:
  void FillSheet(int sheet);
  QZ_WaveData* set_ = nullptr;
  int semibold_ = 0;
};

class CDlgStation : public QDialog {
  Q_OBJECT
public:
  explicit CDlgStation(QWidget* parent = nullptr);
  CStationGrid* Grid() const { return grid_; }

private:
  CStationGrid* grid_;
};
