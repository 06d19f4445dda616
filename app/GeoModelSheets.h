#pragma once
#include <functional>
// The three sheets of the left column of the geological-model frame and the
// views that host them: the layer list (visibility, the current layer, adding
// a layer file), the current layer's options and data variables (edited in
// place; option buttons run the layer's commands; animations step on a
// timer), and the map settings with the creation of vertical sections.
#include <string>

#include "app/GridFit.h"
#include "app/GridHostView.h"

class QZ_Frame;
class QZ_Doc;
class QZ_Mesh;
class QZ_Gmap;
class QZ_GeoProj;
class QZ_Vector2D;
class QZ_GeoModelFrame;

// What the three sheets share: the way to their frame, document and model.
class QZ_GeoModelSheet : public QZ_GridFit {
  Q_OBJECT
public:
  using QZ_GridFit::QZ_GridFit;
  QZ_Frame* GetFrame() const;
  QZ_Doc* GetDoc() const;
  QZ_Mesh* GetModel() const;
  QZ_GeoProj* GetProjection() const;
  // The reference of a help cell: the document named after "=" in the cell
  // (or the default page), the anchor and the row, opened from the frame's
  // reference folder; never anything but a web page.
  void OpenHelp(int col, long row, const char* defaultPage);
};

class CGridLayList : public QZ_GeoModelSheet {
  Q_OBJECT
public:
  using QZ_GeoModelSheet::QZ_GeoModelSheet;
  void Setup();
  void Build();
  void HighlightRow(long row);
  // The row remembered as highlighted (one for the whole program).
  static long HighlightedRow();
  long FirstLayerRow() const { return firstLayerRow_; }
  // The row of a layer, -1 when it is not listed.
  long RowOfLayer(const QZ_Gmap* layer) const;

  void OnSH_LClicked(int col, long row, bool pressed) override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;

protected:
  void focusInEvent(QFocusEvent* e) override;
  // The cells take the focus, not the sheet: their focus counts as its own.
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  QZ_Gmap* LayerOfRow(long row) const;
  long firstExtraRow_ = 1;
  long firstLayerRow_ = 1;
};

class CGridLayOpt : public QZ_GeoModelSheet {
  Q_OBJECT
public:
  explicit CGridLayOpt(QWidget* parent = nullptr);
  ~CGridLayOpt() override;
  void Setup();
  void BuildRows();
  QZ_Gmap* SelectedLayer() const { return layer_; }
  long FirstOptionRow() const { return firstOption_; }
  long FirstVariableRow() const { return firstVariable_; }
  long DocumentRow() const { return documentRow_; }
  bool TimerRunning() const { return timerId_ != 0; }
  int TimerId() const { return timerId_; }
  // A layer command's long part is running on the worker thread.
  bool JobRunning() const { return jobRunning_; }
  // One animation tick (the window timer calls it; tests too).
  void OnRunTimer(int id);

  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;

  // A number typed into an option cell: "0x.." hexadecimal, a date and time
  // "y/m/d h:m:s" (the Julian day, zone 0) when the fifth character is '/',
  // else the first value of a range text.
  static double ParseOptionNumber(const char* text);
  // A value shown through an "fmt=" text of a layer file: only one double
  // conversion with plain text around it is used, anything else as "%g".
  static std::string FormatOptionNumber(const std::string& fmt, double v);

protected:
  void timerEvent(QTimerEvent* e) override;

private:
  void ApplyFlags(int flags);
  // The rest of a tick once its step has been made.
  void FinishTick(int flags);
  // The layer's waiting job (kQZ_RunJob) on the worker thread; `then` gets
  // the action bits of its end. False when none waited or it could not start.
  bool StartLayerJob(std::function<void(int)> then);
  void StartRunTimer(int ms);
  void StopRunTimer();
  void RunCommand(long row, int col, int option);

  QZ_Gmap* layer_ = nullptr;
  long firstOption_ = 0;
  int optionCount_ = 0;
  int variableCount_ = 0;
  long firstVariable_ = 0;
  long documentRow_ = -1;
  int timerId_ = 0;
  bool jobRunning_ = false;
};

class CGridMapOpt : public QZ_GeoModelSheet {
  Q_OBJECT
public:
  using QZ_GeoModelSheet::QZ_GeoModelSheet;
  enum : long {
    kRowX = 2,
    kRowProjection = 5,
    kRowCentre = 6,
    kRowScale = 7,
    kRowGrid = 8,
    kRowRefresh = 10,
    kRowLeft = 17,
    kRowRight = 18,
    kRowWidth = 19,
    kRowDepth = 20,
    kRowNew = 21,
    kRowZoom = 22,
    kRowRefreshSection = 23
  };
  virtual void BuildSheet();
  void ShowValues();
  void SetSectionPoints(const QZ_Vector2D& p0, const QZ_Vector2D& p1);

  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  void ShowHelp(int col, long row) override;

private:
  void ApplyRanges();
  void CreateSection(bool replace);
};

// The host views of the three sheets.
class CGridViewLayList : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CGridViewLayList(QWidget* parent = nullptr);
  CGridLayList* List() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
};

class CGridViewLayOpt : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CGridViewLayOpt(QWidget* parent = nullptr);
  CGridLayOpt* Options() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
};

class CGridViewMapOpt : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CGridViewMapOpt(QWidget* parent = nullptr);
  CGridMapOpt* Map() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
};
