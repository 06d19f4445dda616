#include "mapapp/ui/DlgEqPhase.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "core/DateTime.h"
#include "core/Tokens.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {

double DlgEqPhaseNumber(const QLineEdit* e, double def) {
  bool ok = false;
  const double v = QLocale::c().toDouble(e->text().trimmed(), &ok);
  return ok ? v : def;
}

// "yyyy/mm/dd" as a Julian day in the zone; false when it is no date.
bool DlgEqPhaseDay(const QLineEdit* e, float zone, double& jd) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(e->text().toStdString().c_str(), "%d/%d/%d", &y, &m, &d) != 3 || m < 1 ||
      m > 12 || d < 1 || d > 31)
    return false;
  jd = JulianDayOfDate(y, m, d, 0, 0, 0, zone);
  return true;
}

}  // namespace

CDlgEQphase::CDlgEQphase(CTerrovaDoc* doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  setWindowTitle("Phase data and relocation");
  auto* form = new QFormLayout(this);
  auto* step1 = new QPushButton("Create station & phase files..");
  form->addRow("Step-1", step1);
  connect(step1, &QPushButton::clicked, this, [this] { CreateStationAndPhaseFiles(); });

  doList_ = new QComboBox;
  doList_->addItems(
      {"0: Renumber event ID", "1: -", "2: Reset depth", "3: Reset depth of air quakes"});
  auto* doButton = new QPushButton("Do..");
  auto* doRow = new QHBoxLayout;
  doRow->addWidget(doList_);
  doRow->addWidget(doButton);
  form->addRow("Prepare", doRow);
  connect(doButton, &QPushButton::clicked, this, [this] { RunPreparation(); });
  depthMean_ = new QLineEdit("10");
  depthVariance_ = new QLineEdit("2");
  auto* depthRow = new QHBoxLayout;
  depthRow->addWidget(depthMean_);
  depthRow->addWidget(depthVariance_);
  form->addRow("dep_0", depthRow);

  shiftP_ = new QLineEdit("0");
  shiftS_ = new QLineEdit("0");
  auto* shiftButton = new QPushButton("Shift");
  auto* shiftRow = new QHBoxLayout;
  shiftRow->addWidget(shiftP_);
  shiftRow->addWidget(shiftS_);
  shiftRow->addWidget(shiftButton);
  form->addRow("Tp, Ts", shiftRow);
  connect(shiftButton, &QPushButton::clicked, this, [this] { ShiftPicks(); });

  form->addRow(
      new QLabel("Aproxiamte hypocenters of badly determined events with well-relocated "
                 "events according to distance in the travel time space"));
  well_[0] = new QLineEdit("2009/07/01");
  well_[1] = new QLineEdit("2010/07/31");
  bad_[0] = new QLineEdit("2009/01/01");
  bad_[1] = new QLineEdit("2010/06/30");
  auto* wellRow = new QHBoxLayout;
  wellRow->addWidget(well_[0]);
  wellRow->addWidget(well_[1]);
  form->addRow("Well", wellRow);
  auto* badRow = new QHBoxLayout;
  badRow->addWidget(bad_[0]);
  badRow->addWidget(bad_[1]);
  form->addRow("Bad", badRow);
  auto* run = new QPushButton("Run ..");
  form->addRow("", run);
  connect(run, &QPushButton::clicked, this, [this] { ApproximateBadEvents(); });
}

int CDlgEQphase::CreateStationAndPhaseFiles() {
  QZ_GmapSeisEvt* layer = doc_ ? doc_->SeismicEventLayer() : nullptr;
  if (!layer) {
    platform::MessageBox::Show("The map holds no phase data.");
    return 0;
  }
  QZ_GeoProj* proj = doc_->GetProjection();
  const std::vector<QZ_Vector2D>* polygon = doc_->GetPolygon();
  int done = 0;
  const std::string title = layer->surfaceElevation > 0.1f
                                ? "hypoDD-formatted station data file [station_elvcorrected.dat]"
                                : "hypoDD-formatted station data file [station.dat]";
  const std::string sta =
      platform::FileDialog::AskSave(title, "Station file (*.dat)|*.dat||", {}, "dat");
  if (!sta.empty()) {
    if (layer->WriteHypoDDStationFile(sta, proj, polygon) > 0)
      ++done;
    else
      platform::MessageBox::Show(layer->LastError().empty() ? "No station written to " + sta
                                                            : layer->LastError());
  }
  const std::string pha = platform::FileDialog::AskSave(
      "hypoDD-formatted phase data file [phase.pha]", "Phase file (*.pha)|*.pha||", {}, "pha");
  if (!pha.empty()) {
    if (layer->WriteHypoDDPhaseFile(pha, proj, polygon))
      ++done;
    else
      platform::MessageBox::Show(layer->LastError().empty() ? "Cannot write " + pha
                                                            : layer->LastError());
  }
  return done > 0 ? 1 : 0;
}

int CDlgEQphase::RunPreparation() {
  QZ_GmapSeisEvt* layer = doc_ ? doc_->SeismicEventLayer() : nullptr;
  if (!layer) return 0;
  const int item = doList_->currentIndex();
  if (item == 0) {
    if (platform::MessageBox::Show("Are you sure to renumber event ID?", platform::MB_OKCANCEL) !=
        platform::IDOK)
      return 0;
    return layer->RenumberEventIds();
  }
  if (item == 2 || item == 3) {
    const double mean = DlgEqPhaseNumber(depthMean_, 10), var = DlgEqPhaseNumber(depthVariance_, 2);
    char text[128];
    platform::SPrintC(text, sizeof text,
                      item == 2 ? "Set depth of all quakes to %.2f(%.2f) ?"
                                : "Set depth of air quakes to %.2f(%.2f) ?",
                      mean, var);
    if (platform::MessageBox::Show(text, platform::MB_OKCANCEL) != platform::IDOK) return 0;
    layer->ResetEventDepths(float(mean), float(var), item == 2 ? 0 : 1);
    doc_->UpdateAllViews(nullptr, kMapHintRedraw);
    return 1;
  }
  return 0;
}

int CDlgEQphase::ShiftPicks() {
  QZ_GmapSeisEvt* layer = doc_ ? doc_->SeismicEventLayer() : nullptr;
  if (!layer) return 0;
  const double p = DlgEqPhaseNumber(shiftP_, 0), s = DlgEqPhaseNumber(shiftS_, 0);
  char text[128];
  platform::SPrintC(text, sizeof text, "Shift: Tp +=%.4f, Ts += %.4f ?", p, s);
  if (platform::MessageBox::Show(text, platform::MB_OKCANCEL) != platform::IDOK) return 0;
  layer->ShiftPickTimes(float(p), float(s));
  return 1;
}

int CDlgEQphase::ApproximateBadEvents() {
  QZ_GmapSeisEvt* layer = doc_ ? doc_->SeismicEventLayer() : nullptr;
  if (!layer) return 0;
  double w0, w1, b0, b1;
  const float zone = layer->GetTimeZone();
  if (!DlgEqPhaseDay(well_[0], zone, w0) || !DlgEqPhaseDay(well_[1], zone, w1) ||
      !DlgEqPhaseDay(bad_[0], zone, b0) || !DlgEqPhaseDay(bad_[1], zone, b1)) {
    platform::MessageBox::Show("The periods are dates: yyyy/mm/dd");
    return 0;
  }
  const int n = layer->ApproximateBadEvents(doc_->GetProjection(), b0, b1, w0, w1);
  platform::MessageBox::Show(std::to_string(n) + " events approximated");
  doc_->UpdateAllViews(nullptr, kMapHintRedraw);
  return n > 0 ? 1 : 0;
}
