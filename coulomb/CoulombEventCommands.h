#pragma once
// The per-event Coulomb commands of point-set layers, shared by the
// documents of Lunavex and Lunavex_Map: the Coulomb stress change at every
// event (catalogue 112, timed layer 102, both nodal planes of a mechanism
// layer 212) and the tidal phases of a quantity at every event (modes 1 to
// 4 of the same three commands).
#include <string>

class QZ_Coulomb;
class QZ_Gmap;
class QZ_MultiVarObj;

// Mode 5: the dCFS table (grown to the event count when it is smaller);
// modes 1 to 4: the tidal phases of vertical displacement, dCFS, volume
// strain or shear (the quantity of the mode) kept in the layer's events,
// whose tidal flag is then set. Returns what the engine's routine returns
// (1 done); 0 with the reason in `why` otherwise (a wrong layer kind, no
// table, no memory, no earth-tide source).
int QZ_CoulombEventCommand(QZ_Coulomb& engine, QZ_Gmap* layer, int code, int mode,
                           QZ_MultiVarObj* table, std::string* why);
