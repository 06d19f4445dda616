#pragma once
// The steps of one CAP inversion and what they hand each other (private to
// CapInversion.cpp, which runs them, and CapResultFiles.cpp, which writes
// the result files).
#include <memory>
#include <string>
#include <vector>

#include "earth/CAP.h"
#include "earth/CapRunSetup.h"
#include "numerics/IIR.h"

// One station on its way into the inversion (CapInversion.cpp).
struct QZ_CapStationDraft;

// One inversion from its read input to its result files, step by step: the
// run's settings, the source time function, filters and windows, the search
// grid, every station's windows and Green's functions, the search (or the
// bootstrap), the misfit volume, the text result and the windows written.
// What a step finds, the steps after it read.
struct QZ_CapInversion {
  // The Green's functions of each component (SH, SVr, SVz, Pnlr, Pnlz).
  static constexpr int kGreenCount[5] = {2, 4, 4, 4, 4};

  QZ_CapInversion(QZ_CAP& cap, QZ_CapInput& in, const QZ_CapRunSetup& setup);

  int Fatal();
  void Warn(const std::string& text);
  std::string At(const std::string& name) const { return CapRunPath(base, name); }
  std::string Shown(const std::string& p) const {
    return !base.empty() && p.compare(0, base.size(), base) == 0 ? p.substr(base.size()) : p;
  }

  void TakeDirectivity();
  void TakeParameters();
  bool MakeSourceTimeFunction();
  bool DesignFiltersAndWindows();
  bool LayOutSearch();
  void NameGreenFolders();

  bool PrepareStations();
  enum StationChoice { kTakeStation, kSkipStation, kLastStation };
  StationChoice ChooseComponents(QZ_CapStationDraft& st);
  bool ReadObservedRecords(QZ_CapStationDraft& st);
  bool MakeDirectivitySources(QZ_CapStationDraft& st);
  bool ReadGreenFunctions(QZ_CapStationDraft& st);
  bool ConvolveGreenFunctions(QZ_CapStationDraft& st);
  void TakeOffAngles(QZ_CapStationDraft& st);
  void PlaceWindows(QZ_CapStationDraft& st);
  bool CutComponent(QZ_CapStationDraft& st, int k);
  // False when a component the station uses has its window wholly outside
  // its record (a begin time far off): the station is then left out.
  bool WindowsMeetRecords(const QZ_CapStationDraft& st) const;

  void StartSearch();
  void ErrorEllipsoid(double sigma2, double err[3]);
  int RunBootstrap();
  void SearchOnce();
  void SearchWithRepeats();
  bool FoundMinimum();
  bool WriteMisfitVolume();
  void Summarise();
  void BuildMomentTensors();
  bool WriteDoubletResult();
  bool WriteResult();
  bool WriteWindows();

  QZ_CAP& cap;
  QZ_CapInput& in;
  const QZ_CapRunSetup& setup;
  // The kind of run and the names of its files.
  const int mode;
  const bool waveSet;
  const bool fullWave, doublet;
  const bool computeMissingGreen;
  const float sourceDepth, stationDepth;
  const float direction, ruptureVelocityArg;
  const std::string& base;
  const std::string id;
  // Depth codes of the names: whole tenths and hundredths of a kilometre,
  // truncated on a loaded set, rounded for an input file.
  const int d100;
  const int d10;
  int warnings = 0;
  // Directivity.
  int directivity = 0;
  double dirVp = 0, dirVs = 0, dirRise = 0, dirDuration = 0;
  double dirAngle = 0;
  double ruptureVelocity = 0;
  bool noPnl = false;
  // The source time function and the sampling interval.
  double dt = 0;
  std::vector<double> src;
  double sourceOffset = 0;
  // Filters, window lengths, shift limits and weights.
  double pnlNum[3 * kIirMaxSections] = {}, pnlDen[3 * kIirMaxSections] = {};
  double surNum[3 * kIirMaxSections] = {}, surDen[3 * kIirMaxSections] = {};
  int pnlSections = 0, surSections = 0;
  int nPnlMax = 0, nSurfMax = 0, nFull = 0;
  int maxShift[5] = {};
  double weight[5] = {};
  int nc = 0;
  // The search grid.
  QZ_CapRange ranges[3];
  int freeParams = 3;
  QZ_CapGrid grid;
  std::vector<double> misfitGrid;
  double strike0 = 0, dip0 = 0;
  std::string fkInput[5];
  // The stations and their first motions.
  std::vector<QZ_CapStation> stations;
  std::vector<QZ_CapPolarity> polarities;
  float eventLon = 0, eventLat = 0, eventDepth = 0;
  long long totalSamples = 0;
  double totalEnergy = 0;
  double largestDistance = 0, largestSH = 0;
  // The search and its solution.
  int ns = 0, npol = 0;
  const QZ_CapPolarity* pol = nullptr;
  std::unique_ptr<QZ_CapSolution> sol;
  int N = 1;
  double sigma2 = 0;
  double best = 0;
  double err[3] = {};
  double aic = 0, mw = 0, iso = 0, clvd = 0;
  double M0 = 0;
  double M[3][3] = {}, M2[3][3] = {};
};
