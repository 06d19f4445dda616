#pragma once
// The synthetic-seismogram work object of the waveform sheet's template
// preparation: a layered model of its own (the default four-layer crust)
// and an optional log.
#include <cstdio>
#include <memory>

class QZ_WaveData;
class QZ_MultiVarObj;
class QZ_Earth_LayEHS;

class QZ_SynthSetup {
public:
  QZ_SynthSetup();
  ~QZ_SynthSetup();
  QZ_SynthSetup(const QZ_SynthSetup&) = delete;
  QZ_SynthSetup& operator=(const QZ_SynthSetup&) = delete;

  // Every trace with a SAC header gets its azimuth and distance from the
  // event, theoretical P and S times where T1 or T2 is negative (no pick),
  // and the placeholders USER5 = 1 (P polarity, label of T5 "UD_P") and
  // USER8 = 1 (S/P ratio, label of T8 "S/P rati"); the stations are sorted
  // by distance and the table gets one row per such trace. 1; 0 without a
  // set or table, or when no trace has a SAC header.
  int MeasureTemplateAmplitudes(QZ_WaveData* set, QZ_MultiVarObj* table);

  std::unique_ptr<QZ_Earth_LayEHS> earthModel;
  std::FILE* log = nullptr;
};
