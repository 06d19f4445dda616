/*
 * Prepares the traces of one set as templates: it fills in distance, azimuth and missing P and S
 * times in their SAC headers and copies the values to a table. The times come from a QZ_FK given
 * the object's own layered model, so earthModel must be set before measuring. The headers
 * themselves are changed, not copies.
 */
#include "mapapp/TemplatePicks.h"

#include <algorithm>
#include <vector>

#include "core/DataVar.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

QZ_SynthSetup::QZ_SynthSetup() : earthModel(std::make_unique<QZ_Earth_LayEHS>(3e10, 3e10)) {
  earthModel->SetModelFourLayer();
}

// Defined here because unique_ptr needs the complete QZ_Earth_LayEHS to delete it, and the header
// only declares that class.
QZ_SynthSetup::~QZ_SynthSetup() = default;

int QZ_SynthSetup::MeasureTemplateAmplitudes(QZ_WaveData* set, QZ_MultiVarObj* table) {
  if (!set || !table || set->GetTraceCount() <= 0) return 0;
  const QZ_SacHeader* first = nullptr;
  for (int i = 0; i < set->GetTraceCount() && !first; ++i) first = set->GetTrace(i)->GetSacHeader();
  if (!first) return 0;
  set->SortStations(2);
  const int traces = set->GetTraceCount();
  if (!table->Allocate(10, traces)) return 0;
  QZ_FK fk;
  fk.SetModel(*earthModel);
  fk.SetSourceReceiver(first->evdp, 0);
  double** c = table->GetColumns();
  int n = 0;
  for (int i = 0; i < traces; ++i) {
    QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
    if (!h) {
      if (log) std::fputs(" Error: No SAC head in tenplate!\n", log);
      continue;
    }
    h->az = QZ_Math::GreatCircleAzimuth(h->evlo, h->evla, h->stlo, h->stla);
    h->dist = QZ_Math::GreatCircleDistance(h->evlo, h->evla, h->stlo, h->stla) / 1000.0f;
    // A negative time means no pick (SAC marks unset values with -12345). The travel time needs
    // h->dist, so the distance must be set first.
    if (h->t1 < 0) h->t1 = float(fk.TravelTime(h->evdp, 0, h->dist, 1, nullptr, nullptr, nullptr));
    if (h->t2 < 0) h->t2 = float(fk.TravelTime(h->evdp, 0, h->dist, 2, nullptr, nullptr, nullptr));
    h->user5 = 1, h->user8 = 1;
    SacSetText(h->kt5, 8, "UD_P");
    SacSetText(h->kt8, 8, "S/P ratio");
    // The first column holds the trace index, not the row: if trace 1 has no header, rows 0 and 1
    // show 0 and 2.
    const double row[7] = {double(i), h->dist, h->az, h->t1, h->t2, h->user5, h->user8};
    for (int k = 0; k < 7; ++k) c[k][n] = row[k];
    ++n;
  }
  table->columnCount = 7, table->dataRowCount = n;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(n, 0, n, "#", " ", 1);
  v[1].Set(n, 0, 100, "Dist", "km", 2);
  v[2].Set(n, 0, 360, "Az", "deg", 0);
  v[3].Set(n, 0, 20, "tP", "s", 0);
  v[4].Set(n, 0, 50, "tS", " ", 0);
  v[5].Set(n, 0, 50, "Pud", " ", 0);
  v[6].Set(n, 0, 50, "SH/P", " ", 2);
  table->header[0] =
      platform::StrFormat("EQ: %s, Vel_MD: %s", set->filePath.c_str(), earthModel->name.c_str());
  table->headerCount = 1;
  return 1;
}
