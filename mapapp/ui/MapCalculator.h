#pragma once
// The map frame's "GeoCalculator" page: the rake angle of a fault plane
// (strike, dip) and a slip direction (azimuth, plunge), on the first of two
// tabs; the second shows the same rows and computes nothing.
#include "app/GridFit.h"
#include "app/GridHostView.h"

class QZ_Frame;

// The rake in degrees (not wrapped: up to 360) of strike S, dip D and the
// slip direction of azimuth A with the angle B from the vertical, all in
// degrees; x east, y north, z up. A dip below 0.01 rad is taken as 0.01.
double QZ_RakeOfSlip(double strikeDeg, double dipDeg, double azimuthDeg, double angleDeg);

class QZ_GridCalculator : public QZ_GridFit {
  Q_OBJECT
public:
  using QZ_GridFit::QZ_GridFit;
  void BuildSheet(QZ_Frame* frame);
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  // Reads strike, dip, azimuth and angle from sheet 0 and writes "R=%.1f".
  void ComputeRake();
  QZ_Frame* Frame() const { return frame_; }

private:
  void BuildPage(int sheet, const char* title);
  QZ_Frame* frame_ = nullptr;
};

class CGridView_Calculator : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CGridView_Calculator(QWidget* parent = nullptr);
  QZ_GridCalculator* Calculator() const;
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
};
