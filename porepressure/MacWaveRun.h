#pragma once
// The run of a poroelastic engine, the same for the 2-D and the 3-D one:
// start, step, release (declared in QZ_MacWaveBase). The engine gives the
// model's own parts: AllocateForRun, AdvanceOne, WriteReceivers and
// WriteSnapshot.
#include <string>

#include "porepressure/MacWave.h"

template <class Engine>
int QZ_MacWaveBase::StartRun(Engine& engine, const std::string& outputPath, int firstSteps) {
  engine.error_.clear();
  const std::size_t slash = outputPath.find_last_of('/');
  engine.folder_ = slash == std::string::npos ? std::string(".") : outputPath.substr(0, slash);
  if (engine.rock_.empty()) return engine.Fail("no model has been read"), 0;
  if (!engine.DeriveAndLog(engine.folder_)) return 0;
  if (!engine.AllocateForRun()) return 0;
  if (!engine.OpenStationFile(outputPath)) return 0;
  StepRun(engine, firstSteps);
  return 1;
}

template <class Engine>
int QZ_MacWaveBase::StepRun(Engine& engine, int n) {
  if (engine.U_.empty() || engine.step_ >= engine.nt) return 0;
  for (int s = 0; s < n; ++s) {
    if (engine.stopSource_) {
      if (engine.StopAsked()) return 0;
      engine.KeepForUndo();
    }
    engine.AdvanceOne();
    if (engine.StopAsked()) {
      // Cut short (or asked as it ended): the run stays at its last whole step.
      engine.Undo();
      return 0;
    }
    if (engine.out_) engine.WriteReceivers(engine.out_);
    if (engine.snapInterval > 0 && engine.snapInterval < engine.nt &&
        engine.step_ % engine.snapInterval == 0 && engine.step_ <= engine.snapLast)
      engine.WriteSnapshot();
    ++engine.step_;
  }
  return 1;
}
