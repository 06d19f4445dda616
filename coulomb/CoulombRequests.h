#pragma once
// What the Coulomb engine asks a source map layer for (QZ_Gmap's
// ComputeAtPoint, ComputeOnSection, ComputeOnMesh): the layer adds the
// displacement and strain of its sources at time `time` (Julian day; 0 or
// less: every source counts) to the targets. Plain records of pointers, so
// that a layer includes no engine header beyond this one.
class QZ_Earth;
class QZ_GeoProj;
class QZ_Vector3D;

// One receiver (displacement and six strains, the engine's order), or, with
// a table, `count` rows of a result table (columns as the engine's tables:
// X, Y, Z, Ux, Uy, Uz, ..., strains).
struct QZ_CoulombPoint {
  float x = 0, y = 0, z = 0;  // map metres, z up
  QZ_Vector3D* displacement = nullptr;
  double* strain = nullptr;
  double** table = nullptr;
  int count = 0;
  QZ_Earth* earth = nullptr;
  const QZ_GeoProj* projection = nullptr;
  double time = 0;
};

// A grid of result layers (the engine's grid columns, rows x cols nodes).
struct QZ_CoulombSection {
  float*** table = nullptr;
  int rows = 0, cols = 0;
  QZ_Earth* earth = nullptr;
  const QZ_GeoProj* projection = nullptr;
  double time = 0;
};

// The tide at a place for a run of instants: `count` samples of a table of
// rows (0 time offset in days from `time`, 1-3 displacement east, north, up,
// 4-9 strain xx, yy, zz, xy, xz, yz) for the event tables.
struct QZ_CoulombEvents {
  float x = 0, y = 0, z = 0;
  double** table = nullptr;
  int count = 0;
  QZ_Earth* earth = nullptr;
  const QZ_GeoProj* projection = nullptr;
  double time = 0;
};

// One receiver of a mesh.
struct QZ_CoulombMesh {
  float x = 0, y = 0, z = 0;
  QZ_Vector3D* displacement = nullptr;
  double* strain = nullptr;
  QZ_Earth* earth = nullptr;
  const QZ_GeoProj* projection = nullptr;
  double time = 0;
};
