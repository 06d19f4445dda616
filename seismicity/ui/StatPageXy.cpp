// The " X-Y " page of the statistics sheet: the statistic of the chosen
// per-point function at one map point (b-value of the nearest events, the
// Beta statistic or the z-test of the rate change at a main event).
#include <QString>
#include <cctype>
#include <cmath>
#include <cstring>

#include "app/QZ_Frame.h"
#include "core/DateTime.h"
#include "maplayers/GeoProj.h"
#include "platform/MessageBox.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"
#include "app/SpaceTimeView.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {
const char* const kFunctions[9] = {"00:none",     "01:b-value(ML)", "02:b-value(LS)",
                                   "03:q of NTF", "04:p(Season)",   "05:p(MoonAge)",
                                   "06:p(Tide)",  "07:Beta-static", "08:z-value"};
const char* const kXyMethods = "0:Fix event number\n1:Fix Radius\n";
constexpr double kKmPerDegree = 111.19492664;
}  // namespace

void QZ_GridEQ::SetGeoReference(double lon0, double lat0, bool byProjection) {
  lon0_ = lon0;
  lat0_ = lat0;
  byProjection_ = byProjection;
  tsFilling_ = true;
  SetCellText(kPageXy, kXyCheck, 1, QString::asprintf("Lo=%7.2f", lon0).toStdString());
  SetCellText(kPageXy, kXyCheck, 2, QString::asprintf("La=%6.2f", lat0).toStdString());
  tsFilling_ = false;
  // The " PS-t " rows that start from the centre of the catalogue.
  filling_ = true;
  SetCellText(kPagePst, axisRow_ + 10, 1,
              QString::asprintf("lo,la=%.4f, %.4f", lon0, lat0).toStdString());
  SetCellText(kPagePst, periodicRow_ + 8, 1, QString::asprintf("lo=%.4f", lon0).toStdString());
  SetCellText(kPagePst, periodicRow_ + 8, 2, QString::asprintf("la=%.4f", lat0).toStdString());
  filling_ = false;
}

void QZ_GridEQ::BuildXy() {
  const int P = kPageXy;
  xy_ = new QZ_GridTPS(this, kPageXy, this);
  QZ_GridTPS& g = *xy_;
  g.filling = true;
  tsFilling_ = true;
  g.ResetPage(8, 4);
  g.SetPageTitle(0, "Spatial distribution of EQ statistics");
  g.SetReadOnly(0, kXyFunction, "Function");
  std::string functions;
  for (const char* f : kFunctions) functions += std::string(f) + "\n";
  g.SetList(1, kXyFunction, functions, pointFunction);
  g.SetReadOnly(0, kXyMethod, "Method");
  g.SetList(1, kXyMethod, kXyMethods, spatialMethod);
  g.SetReadOnly(0, kXyEvents, "N");
  g.SetEditField(1, kXyEvents, std::to_string(spatialEvents));
  g.SetReadOnly(2, kXyEvents, "-");
  g.SetReadOnly(3, kXyEvents, "-");
  g.SetReadOnly(0, kXyRadius, "Rmax");
  g.SetEditField(1, kXyRadius, QString::asprintf("%g", spatialRadius).toStdString());
  g.SetReadOnly(2, kXyRadius, "-");
  g.SetReadOnly(3, kXyRadius, "-");
  g.SetReadOnly(0, kXyMain, "Tmain");
  const double tmain = s_->mainEventTime > 0 ? s_->mainEventTime : s_->timeOrigin;
  g.SetEditField(1, kXyMain, FormatJulianDay(tmain, s_->zoneHours));
  g.SetEditField(2, kXyMain, QString::asprintf("Ta=%g", mainEventSpan).toStdString());
  g.SetReadOnly(3, kXyMain, "");
  g.SetButtonCell(0, kXyCheck, "Check=.");
  g.SetEditField(1, kXyCheck, "Lo=   0.00");
  g.SetEditField(2, kXyCheck, "La=  0.00");
  g.SetReadOnly(3, kXyCheck, "-");
  g.SetPageTitle(7, "Visulization options");
  // The palette's hue range, shared with the density map of " H-V ".
  g.SetReadOnly(0, kXyPalette, "Palette");
  g.SetEditField(
      1, kXyPalette,
      QString::asprintf("h=%3.0f, %3.0f", s_->options.hueMin, s_->options.hueMax).toStdString());
  g.SetReadOnly(2, kXyPalette, "-");
  g.SetReadOnly(3, kXyPalette, "-");
  if (g.GetNumberCols() > 4) g.SetReadOnly(4, kXyPalette, "Color palette for visualization");
  tsFilling_ = false;
  g.filling = false;
  (void)P;
  tabs_->addTab(xy_, " X-Y ");
}

void QZ_GridEQ::OnXyChoice(int row, int k) {
  if (k < 0) return;
  if (row == kXyFunction) {
    if (k == pointFunction) return;
    pointFunction = k;
    // Beta and z work on a fixed radius, the others on a number of events.
    spatialMethod = k >= 7 ? 1 : 0;
    xy_->SetListIndex(1, kXyMethod, spatialMethod);
  } else if (row == kXyMethod) {
    spatialMethod = k;
  }
}

void QZ_GridEQ::OnXyEdit(int row, int col) {
  if (col != 1) return;
  const int P = kPageXy;
  // Counts and radii that cannot be searched with keep the previous value.
  if (row == kXyEvents) {
    const double v = CellValue(P, row, 1);
    if (v >= 1 && v <= 1e8) spatialEvents = int(v);
  } else if (row == kXyRadius) {
    const double v = CellValue(P, row, 1);
    if (v > 0) spatialRadius = float(v);
  } else if (row == kXyPalette) {
    float h[6];
    if (QZ_GridTPS::ParseCellNumbers(CellText(P, row, 1), h) == 2 && h[0] >= 0 && h[1] >= 0 &&
        h[0] <= 360 && h[1] <= 360) {
      s_->options.hueMin = h[0];
      s_->options.hueMax = h[1];
      owner_->Redraw();
    } else {
      platform::MessageBox::Show("The palette is two hues from 0 to 360: \"h=20, 220\".");
      const bool was = tsFilling_;
      tsFilling_ = true;
      xy_->SetEditField(1, kXyPalette,
                        QString::asprintf("h=%3.0f, %3.0f", s_->options.hueMin, s_->options.hueMax)
                            .toStdString());
      tsFilling_ = was;
    }
  }
}

void QZ_GridEQ::SetMapProjection(const QZ_GeoProj& proj, double originX, double originY,
                                 bool aboutOrigin) {
  mapProj_.reset(proj.Clone());
  mapOriginX_ = originX;
  mapOriginY_ = originY;
  mapAboutOrigin_ = aboutOrigin;
}

bool QZ_GridEQ::PointOffset(double lon, double lat, float& x, float& y) const {
  if (mapProj_) {
    double xy[2];
    if (mapAboutOrigin_)
      mapProj_->ToMapXY(lon, lat, xy);
    else
      mapProj_->ToMapXYOffset(lon, lat, xy);
    // Map metres; the series is in km.
    x = float((xy[0] - mapOriginX_) * 0.001);
    y = float((xy[1] - mapOriginY_) * 0.001);
    return true;
  }
  if (byProjection_) return false;
  x = float((lon - lon0_) * kKmPerDegree * std::cos(lat0_ * M_PI / 180));
  y = float((lat - lat0_) * kKmPerDegree);
  return true;
}

void QZ_GridEQ::RunXY(int row, int col) {
  (void)col;
  if (!s_ || s_->GetRowCount() == 0 || row != kXyCheck) return;
  float x = 0, y = 0;
  if (!PointOffset(0, 0, x, y)) {
    platform::MessageBox::Show("This function is unavailable!");
    return;
  }
  EstimateAt(CellValue(kPageXy, kXyCheck, 1), CellValue(kPageXy, kXyCheck, 2), false);
}

void QZ_GridEQ::OnMapCursor(double lon, double lat) {
  if (!s_ || s_->GetRowCount() == 0) return;
  const int P = kPageXy;
  tsFilling_ = true;
  SetCellText(P, kXyCheck, 1, QString::asprintf("Lo=%7.2f", lon).toStdString());
  SetCellText(P, kXyCheck, 2, QString::asprintf("La=%6.2f", lat).toStdString());
  tsFilling_ = false;
  float x = 0, y = 0;
  if (tabs_->currentIndex() == P && PointOffset(lon, lat, x, y)) EstimateAt(lon, lat, true);
}

void QZ_GridEQ::OnMapCursorLonLat(double lon1, double lat1, double lon2, double lat2) {
  if (!s_ || s_->GetRowCount() == 0) return;
  const int P = kPageXy;
  if (xy_->GetNumberRows() < 18) xy_->SetRowCount(18);
  tsFilling_ = true;
  SetCellText(P, 16, 1, QString::asprintf("lo=%.2f", lon1).toStdString());
  SetCellText(P, 16, 2, QString::asprintf("la=%.2f", lat1).toStdString());
  SetCellText(P, 17, 1, QString::asprintf("lo=%.2f", lon2).toStdString());
  SetCellText(P, 17, 2, QString::asprintf("la=%.2f", lat2).toStdString());
  tsFilling_ = false;
}

std::string QZ_GridEQ::HelpTarget(int page, int row, int col) {
  const std::string text = CellText(page, row, col < 0 ? 0 : col);
  const std::size_t at = text.find("?=");
  if (at == std::string::npos) return {};
  std::string name = text.substr(at + 2);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  if (name.empty()) return {};
  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto endsWith = [&](const char* e) {
    const std::size_t n = std::strlen(e);
    return upper.size() >= n && upper.compare(upper.size() - n, n, e) == 0;
  };
  if (endsWith("HTM") || endsWith("HTML")) name += QString::asprintf("#_%03d", row).toStdString();
  return name;
}

bool QZ_GridEQ::ShowHelp(int page, int row, int col) {
  const std::string name = HelpTarget(page, row, col);
  if (name.empty() || !frame_) return false;
  frame_->OpenReference(name, 0);
  return true;
}

void QZ_GridEQ::SetOwnerFrame(QZ_Frame* frame) { frame_ = frame; }
QZ_Frame* QZ_GridEQ::OwnerFrame() const { return frame_.data(); }

void QZ_GridEQ::EstimateAt(double lon, double lat, bool cursor) {
  const int P = kPageXy;
  float x = 0, y = 0;
  if (!PointOffset(lon, lat, x, y)) return;
  // The main event: a date that does not read keeps the previous one.
  QZ_DateTime dt;
  const std::string date = CellText(P, kXyMain, 1);
  ParseDateTime(date.c_str(), dt, 1);
  if (dt.year != 0 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31)
    s_->mainEventTime = JulianDayOfDateTime(dt, s_->zoneHours);
  mainEventSpan = float(CellValue(P, kXyMain, 2));
  const float zc = -10, dz = 5;
  QString text;
  if (pointFunction == 7) {
    float bp = 0, bn = 0;
    QZ_BetaAtPoint(*s_, x, y, zc, dz, spatialRadius, s_->mainEventTime, timeBin, bp, bn);
    text = QString::asprintf("Beta-statistic=%f(Poisson), %f(null), at (%f, %f)", bp, bn, lon, lat);
  } else if (pointFunction == 8) {
    float z = 0, r0 = 0, sd = 0;
    QZ_ZTestAtPoint(*s_, x, y, zc, dz, spatialRadius, s_->mainEventTime, timeBin, mainEventSpan,
                    spatialEvents, z, r0, sd);
    text = QString::asprintf("z-test: z=%.2f, R0=%.4f(%.4f), at (%f, %f)", z, r0, sd, lon, lat);
  } else {
    QZ_PointStats st;
    std::vector<double> mags;
    if (QZ_LocalStatistics(*s_, x, y, zc, dz, spatialRadius, spatialEvents, st, &mags)) {
      // The q-value of the nonextensive fit is not computed here: 0.
      if (cursor)
        text = QString::asprintf("b(ML)=%4.2f(%4.2f), p=%.4f(Moon age) at (%f, %f)", st.b,
                                 st.sigmaB, st.moonAge.schuster, lon, lat);
      else
        text = QString::asprintf("b(ML)=%4.2f(%4.2f), q=%.2f, p(Moon age)=%.4f, at (%f, %f)", st.b,
                                 st.sigmaB, 0.0, st.moonAge.schuster, lon, lat);
      QZ_MFdist* mf = s_->GetMFdist();
      mf->Compute(mags.data(), int(mags.size()));
      owner_->SetTpsMode(kPlotMagnitudeFrequency);
    } else {
      text = "No enough events within the distance!!, try to increase Rmax.";
    }
    tsFilling_ = true;
    SetCellText(P, kXyEvents, 2, std::to_string(st.used));
    SetCellText(P, kXyRadius, 2, QString::asprintf("%.2f", st.radius).toStdString());
    tsFilling_ = false;
  }
  tsFilling_ = true;
  SetCellText(P, kXyCheck, 3, text.toStdString());
  tsFilling_ = false;
  owner_->Redraw();
}
