#pragma once
// The Coulomb run sheet (" CLB_Run "): the module's command sheet. Its cells
// hold the inputs of every computation after a project is open and its
// buttons run them: the point evaluation (with an optional report file), the
// time series at the point, profiles and space-time tables along a line, the
// 2-D vertical fault, Coulomb stress on the receiver faults, horizontal grids
// in longitude and latitude and the 3-D volume of such grids, and vertical
// and dipping sections. The sheet keeps no state: each command reads its
// cells anew. Grid runs show their progress in the status bar and stop on the
// frame's Stop command.
#include <string>

#include "app/GridFit.h"
#include "app/GridHostView.h"

class CLB_Frame;
class QZ_CoulombVyr;
class QZ_Vector2D;

class CLB_GridOut : public QZ_GridFit {
  Q_OBJECT
public:
  explicit CLB_GridOut(QWidget* parent = nullptr);
  ~CLB_GridOut() override;

  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  void ShowHelp(int col, long row) override;
  void OnCellEdited(int, long, const char*) override {}
  // Lays the 65 rows out from the current model.
  virtual void BuildSheet();

  void SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1);
  void SetSectionXY(const QZ_Vector2D& p0, const QZ_Vector2D& p1);
  void SetObservationLonLat(const QZ_Vector2D& p);
  void SetPickedPoint(const QZ_Vector2D& p, double z);

  // The frame the sheet's host sits in (null before it is placed).
  CLB_Frame* Frame() const;
  // Runs the command of a cell as a click on it would (tests and scripts).
  int RunCell(int col, long row) { return OnCellTypeNotify(0, col, row, 3, 0); }
};

class CLB_GridOutView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CLB_GridOutView(QWidget* parent = nullptr);
  CLB_GridOut* GetGrid() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}

private:
  bool built_ = false;
};
