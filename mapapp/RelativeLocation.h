#pragma once
// Location of one event set on a grid of offsets: relative to a reference
// event from the differences of their P and S picks (SAC T1, T2) at common
// stations, and on its own around its catalogue hypocentre (EVLO, EVLA,
// EVDP) with travel times through a layered model. Each fills the result
// table with one row per selected station, writes the misfit grid as an LM3
// volume beside the set and the new hypocentre into every trace's header.
#include <string>

class QZ_WaveData;
class QZ_Earth_LayEHS;
class QZ_MultiVarObj;

// What a grid location found (offsets in km, east, north, down).
struct QZ_RelLocResult {
  double dx = 0, dy = 0, dz = 0, dt = 0;
  double longitude = 0, latitude = 0, depth = 0;
  int flag = 0;      // 0 inside the grid, >0 on its edge, 1 without a minimum
  int stations = 0;  // stations that took part
  std::string lm3Path, error;
};

// Phases: bit 1 P, bit 2 S. With grid < 1 only the table of differences
// against azimuth is filled. a, b horizontal and vertical steps (km); c, d
// the half counts (nodes 2c + 1 and 2d + 1). 0 (nothing changed, error
// set) without a common selected station, a model, or a grid that fits
// (relative: at most 101^3 nodes; grid search: 41^3, a ray per node).
int RelativeLocationToReference(QZ_WaveData* set, QZ_WaveData* reference, double a, double b, int c,
                                int d, int phases, const QZ_Earth_LayEHS* model,
                                QZ_MultiVarObj* table, int grid, QZ_RelLocResult* out = nullptr);
// Love (T3) and Rayleigh (T4) pick differences of the common selected
// stations against azimuth, times the model's surface-wave velocities (km).
// With solve > 0 the epicentre offset comes from the sine fit the user made
// on that table ("y= A * sin(x + B) + C", x the azimuth in degrees): the
// distance change -(dX sin x + dY cos x) gives dX = -A cos B, dY = -A sin B;
// the new epicentre goes into every trace (depth kept). 0 (nothing moved, error set) without common
// stations, or a fit.
int RelativeLocationBySurfaceWaves(QZ_WaveData* set, QZ_WaveData* reference,
                                   const QZ_Earth_LayEHS* model, QZ_MultiVarObj* table, int solve,
                                   QZ_RelLocResult* out = nullptr);
int RelativeLocationGridSearch(QZ_WaveData* set, double a, double b, int c, int d, int phases,
                               const QZ_Earth_LayEHS* model, QZ_MultiVarObj* table,
                               QZ_RelLocResult* out = nullptr);
// The misfit grid as an LM3 volume (values 0..10000 of the largest).
bool WriteRelLocLm3(const std::string& path, const double* grid, int nx, int ny, int nz);
