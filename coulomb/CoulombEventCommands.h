#pragma once
// The per-event Coulomb commands of point-set layers, shared by the
// documents of Lunavex and Lunavex_Map: the Coulomb stress change at every
// event (catalogue 112, timed layer 102, both nodal planes of a mechanism
// layer 212) and the tidal phases of a quantity at every event (modes 1 to
// 4 of the same three commands).
#include <string>
#include <vector>

#include "coulomb/Coulomb.h"
#include "maplayers/EqCatalogue.h"

class QZ_Gmap;
class QZ_MultiVarObj;
namespace platform {
class JobControl;
}

// Mode 5: the dCFS table (grown to the event count when it is smaller);
// modes 1 to 4: the tidal phases of vertical displacement, dCFS, volume
// strain or shear (the quantity of the mode) kept in the layer's events,
// whose tidal flag is then set. Returns what the engine's routine returns
// (1 done); 0 with the reason in `why` otherwise (a wrong layer kind, no
// table, no memory, no earth-tide source).
int QZ_CoulombEventCommand(QZ_Coulomb& engine, QZ_Gmap* layer, int code, int mode,
                           QZ_MultiVarObj* table, std::string* why);

// The tidal phases of modes 1 to 4 in three steps, so that the long middle
// one can go on the worker thread while the layer is drawn: the layer's
// events copied, the phases computed on the copies (reading the engine and
// its tide source only), and the phases put back into the layer.
struct QZ_TidalPhaseRun {
  int code = 0, mode = 0;
  float zone = 0;
  double start = 0;
  int planeChoice = 0;
  std::vector<QZ_EQMT> mechanisms;        // 212
  std::vector<QZ_EqEvent> quakes;         // 112
  std::vector<QZ_StartTimePoint> points;  // 102 and the other timed layers
  int done = 0;                           // what the engine returned
};
// False, with the reason, for a layer or mode that has no tidal phases or
// an engine without an earth-tide source (nothing to run then).
bool QZ_PrepareTidalPhaseRun(const QZ_Coulomb& engine, QZ_Gmap* layer, int code, int mode,
                             QZ_TidalPhaseRun& run, std::string* why);
// The engine's routine of the run's kind on its copies; job as there.
int QZ_ComputeTidalPhaseRun(QZ_Coulomb& engine, QZ_TidalPhaseRun& run,
                            platform::JobControl* job = nullptr);
// The computed phases into the layer (whose tidal flag is set); false, with
// the reason and the layer unchanged, when nothing was computed (no
// earth-tide source) or the layer no longer holds the events copied.
bool QZ_ApplyTidalPhaseRun(QZ_Gmap* layer, const QZ_TidalPhaseRun& run, std::string* why);
