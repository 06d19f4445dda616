/*
 * Works out a rake angle from four typed angles and shows it beside them in a small grid. The view
 * finds the enclosing frame and has the sheet build two like tabs; after that, a cell notification
 * on the first tab reads the angles again, passes them to the vector calculation and writes the
 * result into the fault row.
 */
#include "mapapp/ui/MapCalculator.h"

#include <cmath>

#include "app/QZ_Frame.h"
#include "platform/StrFormat.h"

double QZ_RakeOfSlip(double strikeDeg, double dipDeg, double azimuthDeg, double angleDeg) {
  constexpr double kRad = 0.017453292519943295;
  const double S = strikeDeg * kRad, A = azimuthDeg * kRad, B = angleDeg * kRad;
  double D = dipDeg * kRad;
  if (std::fabs(D) < 0.01) D = 0.01;
  const double s[3] = {std::sin(S), std::cos(S), 0};
  const double d[3] = {std::cos(D) * std::cos(S), -std::cos(D) * std::sin(S), -std::sin(D)};
  double n[3] = {d[1] * s[2] - d[2] * s[1], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& c : n) c /= len;
  const double p = M_PI / 2 - B;
  const double u[3] = {std::cos(p) * std::sin(A), std::cos(p) * std::cos(A), -std::sin(p)};
  auto dot = [](const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  double R = std::atan2(-dot(u, d), dot(u, s));
  // A slip vector on the upper side of the plane is turned by half a circle, which is how the
  // result can pass 180.
  if (dot(u, n) > 0) R += M_PI;
  return R * 57.29577951308232;
}

void QZ_GridCalculator::BuildSheet(QZ_Frame* frame) {
  if (frame) frame_ = frame;
  if (GetNumberSheets() < 2) {
    AddTab(" 1 ", 0);
    AddTab(" 2 ", 1);
  }
  SetNumberSheets(2);
  BuildPage(0, "Conversion of mechanism parameters");
  BuildPage(1, "Horizontal distrubution.");
  // BuildPage left sheet 1 current, and the notification computes on sheet 0 only.
  SetSheetNumber(0);
}

void QZ_GridCalculator::BuildPage(int sheet, const char* title) {
  SetSheetNumber(sheet);
  SetupSheet(20, 5);
  SetColWidth(0, 140);
  SetColWidth(1, 100);
  SetColWidth(2, 100);
  SetColWidth(3, 80);
  SetTitleRow(1, title, 1, 0);
  SetTextRow(2, "Fault..", "S=53", "D=55", " ", "Fault parameter");
  SetButtonCell(0, 2, "Fault..");
  SetTextRow(3, "P", "Az=84", "Ad=50", "-", "Fault parameter");
  for (long r = 2; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c) SetCellEditable(c, r, 1);
  RedrawAll();
}

void QZ_GridCalculator::ComputeRake() {
  const double S = GetCellValue(1, 2, "=", true), D = GetCellValue(2, 2, "=", true);
  const double A = GetCellValue(1, 3, "=", true), B = GetCellValue(2, 3, "=", true);
  QuickSetText(3, 2, platform::StrFormat("R=%.1f", QZ_RakeOfSlip(S, D, A, B)));
  RedrawRow(2);
}

// The base class handles the message first; the angles are read after it.
int QZ_GridCalculator::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 1;
  if (GetSheetNumber() == 0) ComputeRake();
  return 1;
}

CGridView_Calculator::CGridView_Calculator(QWidget* parent)
    : QZ_GridHostView(new QZ_GridCalculator(), parent) {
  setObjectName(QStringLiteral("GeoCalculator"));
}

QZ_GridCalculator* CGridView_Calculator::Calculator() const {
  return static_cast<QZ_GridCalculator*>(Sheet());
}

void CGridView_Calculator::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CGridView_Calculator::OnUpdate(platform::View*, long hint, void*) {
  // Rebuilds on hint 0 or when bit 0x8000 is set: 0x1F8000 passes, 0x1F0000 does not.
  if (hint != 0 && !(hint & 0x8000)) return;
  QZ_Frame* frame = nullptr;
  for (QWidget* w = parentWidget(); w && !frame; w = w->parentWidget())
    frame = dynamic_cast<QZ_Frame*>(w);
  Calculator()->BuildSheet(frame);
}
