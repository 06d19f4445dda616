#pragma once
// The 2-D tomography document of Lunavex (*.msd): it owns the engine (made
// anew on every new or opened document), a result table, the list of loaded
// observation files and the display settings the module's views share; the
// "Cell Parameters" dialog edits the values of the chosen cells or nodes.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Doc.h"

class QZ_Tomo2D;
class QZ_MultiVarObj;
class QLineEdit;
class QCheckBox;

// Update hints of the module's views.
enum : long {
  kTomoHintNewModel = 12,
  kTomoHintOpened = 188,
  kTomoHintSteps = 28,
  kTomoHintObservations = 32,
  kTomoHintRays = 36,
  kTomoHintDisplay = 60,
  kTomoHintTree = 128,
  kTomoHintPage = 8,
};

// Command ids of the module.
enum : int {
  ID_TOMO_LOAD_TRAVEL_TIME = 32720,
  ID_TOMO_SAVE_CALC_TIME = 32724,
  ID_TOMO_SAVE_AS_BASE = 33006,
  ID_TOMO_SET_OBS_FROM_CALC = 33010,
  ID_TOMO_ADD_NOISE = 33009,
  ID_TOMO_DRAW_TIMES = 33011,
  ID_TOMO_DRAW_POLAR = 33017,
  ID_TOMO_DRAW_AMPLITUDES = 33012,
  ID_TOMO_EXPORT_PICTURE = 32731,
  ID_TOMO_COPY_DIB = 32732,
  ID_TOMO_COPY_EMF = 32736,
  ID_TOMO_PROPERTY = 32314,
  ID_TOMO_PROFILE_H = 32604,
  ID_TOMO_PROFILE_V = 32625,
  ID_TOMO_PROFILE_CURVES = 33008,
  ID_TOMO_HATCHING = 32810,
  ID_TOMO_CONTOUR = 32811,
  ID_TOMO_SELECT_CELLS = 33022,
  ID_TOMO_UNSELECT_CELLS = 33023,
  ID_TOMO_INVERT_CELLS = 33024,
  ID_TOMO_SELECT_NODES = 33025,
  ID_TOMO_UNSELECT_NODES = 33026,
  ID_TOMO_INVERT_NODES = 33027,
  ID_TOMO_CHECKERBOARD = 33018,
  ID_TOMO_SMOOTH = 32698,
  ID_TOMO_CREATE_SURFACE = 32674,
  ID_TOMO_ADD_TO_INITIAL = 33014,
  ID_TOMO_SAVE_VALUES = 33015,
  ID_TOMO_SAVE_LEM = 32570,
  ID_TOMO_LOAD_VALUES = 32734,
  ID_TOMO_LOAD_INITIAL = 33013,
  ID_TOMO_STOP = 34660,
  ID_TOMO_ABOUT = 57664,
};

struct TomoViewSettings {
  float hatchLow = 0, hatchHigh = 110;
  float factor1 = 1.0f, factor2 = 1.0f;
  int palette = 0;
  int leftImage = 1;  // variable number + 1
  int spare1 = 0, spare2 = 0;
  int overlay = 0;     // -1 none, 0 the mesh, n variable n - 1
  int rightImage = 5;  // as overlay
  int spare3 = 0;
  int symbolRadius = 5;  // mm
  int drawFlags = 1;     // bit 1 hatching, bit 2 contours
  int spare4 = 0;
  int matrixMode = 0;
  int imageOnly = 0;
  int rays = 0;
  int spare5 = 1;
  int differ = 0;
};

struct DataFileEntry {
  std::string name;
  int kind = 2;
};

class CTomo2DDoc : public QZ_Doc {
public:
  CTomo2DDoc();
  ~CTomo2DDoc() override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  QZ_MultiVarObj* GetTable() override { return table_.get(); }

  QZ_Tomo2D* Engine() const { return engine_.get(); }
  TomoViewSettings& Settings() { return settings_; }
  std::vector<DataFileEntry>& DataFiles() { return dataFiles_; }
  // "Load travel time": 1 after a confirmed dialog, 0 when cancelled.
  int LoadTravelTime();
  // Reads a travel-time file into the observations; false after the message.
  bool LoadTravelTimeFile(const std::string& path);

private:
  std::unique_ptr<QZ_Tomo2D> engine_;
  TomoViewSettings settings_;
  std::vector<DataFileEntry> dataFiles_;
  std::unique_ptr<QZ_MultiVarObj> table_;
};

// "Cell Parameters": the values applied to the chosen cells or nodes.
class CDlgCell : public QDialog {
  Q_OBJECT
public:
  explicit CDlgCell(QWidget* parent = nullptr);
  // Shows the dialog (or asks the test hook); true on OK with values in range.
  bool Run();
  // Empty when the values are in range, else what is wrong.
  std::string Check() const;
  // Tests answer the dialog here instead of a window (nullptr restores it).
  using Answer = std::function<bool(CDlgCell&)>;
  static void SetAnswerForTests(Answer a);

  int groupFlag = 0;
  float direction = 0, fuzzy = 0, anisotropy = 0;
  int group = 0;
  float velocity = 0;

protected:
  void accept() override;

private:
  void Load();
  bool Store();
  QCheckBox* groupBox_ = nullptr;
  QLineEdit *dir_ = nullptr, *fuzzy_ = nullptr, *aniso_ = nullptr, *group_ = nullptr,
            *vel_ = nullptr;
};
