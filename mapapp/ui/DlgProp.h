#pragma once
// The legend palette's property dialog ("Property") and the palette
// creation dialog ("Create palette") of a map layer. The property dialog
// shows the colours as a 16-column table (and, for palettes with a pattern
// sheet, a pixel editor of the current entry's pattern), marks entries in
// or out, edits a colour with the right button and loads and saves the
// palette's legend file; "&Create" rebuilds it as a stepped scale.
#include <QDialog>
#include <QRect>
#include <functional>

class QZ_GeoPal;
class QLineEdit;
class QPushButton;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QRadioButton;
class QColor;

class CDlgProp : public QDialog {
  Q_OBJECT
public:
  explicit CDlgProp(QZ_GeoPal* palette, QWidget* parent = nullptr);

  // The entry under a point of the canvas, -1 outside the colour table.
  int EntryAt(QPoint p) const;
  int CurrentEntry() const { return current_; }
  int AnchorEntry() const { return anchor_; }
  QRect TableRect() const { return table_; }
  QRect PatternRect() const { return pattern_; }
  QWidget* Canvas() const { return canvas_; }
  QString EntryNameText() const;
  bool ColoursChanged() const { return coloursChanged_; }
  bool PatternsChanged() const { return patternsChanged_; }
  int DisplayMode() const { return mode_; }
  // The mouse as the canvas passes it on (tests drive it directly too).
  void MouseMove(QPoint p);
  void LeftPress(QPoint p);
  void LeftRelease(QPoint p);
  void DoubleClick();
  void RightRelease();
  // The colour question of a right release: true with the chosen colour,
  // false when cancelled. A colour dialog unless a test puts its own.
  static std::function<bool(QColor&)>& ColourChooser();

  void OnCreate();
  void OnLoad();
  void OnSave();
  void OnSaveAs();
  void OnToggleMode();
  void OnRefresh();
  void accept() override;

private:
  friend class CDlgPropCanvas;
  void Paint(class QPainter& p);
  void SetCurrent(int entry);
  QZ_GeoPal* palette_;
  QWidget* canvas_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QRect table_, pattern_, previews_[3];
  int current_ = 0;
  int anchor_ = -1;
  bool patternsChanged_ = false, coloursChanged_ = false;
  int mode_ = 0;
};

class CDlgPal : public QDialog {
  Q_OBJECT
public:
  explicit CDlgPal(QZ_GeoPal* palette, QWidget* parent = nullptr);
  // "Show": the controls' numbers into the members, the stepped palette.
  bool Show();
  void ChoosePreset(int item);
  void SetComponent(int component);
  int Component() const { return component_; }
  QSpinBox* HueBox(int i) const { return hue_[i]; }
  QDoubleSpinBox* SaturationBox(int i) const { return sat_[i]; }
  QDoubleSpinBox* ValueBox(int i) const { return val_[i]; }
  QDoubleSpinBox* LevelBox(int i) const { return level_[i]; }
  QSpinBox* StepBox(int i) const { return step_[i]; }

  double levels[5];
  int hues[6] = {300, 180, 120, 60, 20, 0};
  double saturations[6] = {1, 1, 1, 1, 1, 1};
  double values[6] = {1, 1, 1, 1, 1, 1};
  int steps[4] = {50, 50, 50, 50};

private:
  void ToControls();
  void UpdateEnabling();
  QZ_GeoPal* palette_;
  int component_ = 0;
  QDoubleSpinBox* level_[5] = {};
  QSpinBox* hue_[6] = {};
  QDoubleSpinBox* sat_[6] = {};
  QDoubleSpinBox* val_[6] = {};
  QSpinBox* step_[4] = {};
  QRadioButton* radio_[3] = {};
  QComboBox* preset_ = nullptr;
  QWidget* preview_ = nullptr;
};
