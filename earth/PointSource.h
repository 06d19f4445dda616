#pragma once
// A point earthquake source: moment tensors of isotropic + CLVD + double-couple
// sources, far-field radiation amplitudes, the azimuth coefficients that
// combine Green's functions of azimuthal orders 0, 1 and 2, trapezoidal source
// time functions, and Z/R/T synthetics built from a ".sacs" Green set.
//
// Frame: x north, y east, z down; angles in degrees; moments in 1e20 dyne cm.
#include <string>
#include <vector>

#include "waveform/SacHeader.h"

class CStationObj;
class QZ_WaveData;
class QZ_WaveDataSAC_Ex;

void BuildMomentTensor(double iso, double clvd, double strike, double dip, double rake,
                       double M[3][3]);
// The sines and cosines of a mechanism's angles (and of twice the strike and
// dip), for a caller that builds many tensors on a grid of angles.
struct MomentTensorAngles {
  double sp = 0, cp = 1, s2p = 0, c2p = 1;  // strike
  double sd = 0, cd = 1, s2d = 0, c2d = 1;  // dip
  double sl = 0, cl = 1;                    // rake
  MomentTensorAngles() = default;
  MomentTensorAngles(double strike, double dip, double rake);
  void SetStrike(double strike);
  void SetDip(double dip);
  void SetRake(double rake);
};
// The same tensor from those (the same values as from the angles).
void BuildMomentTensor(double iso, double clvd, const MomentTensorAngles& angles, double M[3][3]);
void MomentTensorAzimuthCoefs(double azimuth, const double M[3][3], double coef[12]);
// The same from the sine and cosine of the azimuth (sin(az * pi / 180), ...),
// for a caller that uses one azimuth many times (inline: the grid searches
// form it for every mechanism at every station).
inline void MomentTensorAzimuthCoefs(double s, double c, const double M[3][3], double coef[12]) {
  const double c2 = c * c - s * s, s2 = 2 * s * c;
  coef[0] = coef[1] = (2 * M[2][2] - M[0][0] - M[1][1]) / 6;
  coef[2] = 0;
  coef[3] = coef[4] = -c * M[0][2] - s * M[1][2];
  coef[5] = -s * M[0][2] + c * M[1][2];
  coef[6] = coef[7] = -0.5 * (M[0][0] - M[1][1]) * c2 - M[0][1] * s2;
  coef[8] = -0.5 * (M[0][0] - M[1][1]) * s2 + M[0][1] * c2;
  coef[9] = coef[10] = (M[0][0] + M[1][1] + M[2][2]) / 3;
  coef[11] = 0;
}
// rise/duration in s at interval dt; new[] array of *n samples summing to 1.
// With sacPath the function is also written as a SAC file.
double* MakeTrapezoidSourceFunction(double rise, double duration, double dt, int* n,
                                    const char* sacPath);
float SourceDurationFromMagnitude(float Mw, float* rise, float step);
// Doppler factor of a line source seen at azimuth az (degrees) for a fault
// of strike and dip rupturing in direction r (degrees from the strike, in
// the fault plane) at velocity v, for a wave of phase velocity c:
// 1 - v (sin a sin r - sin dip cos a cos r) / c with a = az - strike.
double DirectivityFactor(double az, double strike, double dip, double r, double c, double v);
// Causal convolution truncated to n samples, in place.
void ConvolveInPlace(const double* coef, int nc, double* data, int n);

// One first-motion observation of the mechanism searches: phase 'P' or 'S'
// (sKind 'v' SV, anything else SH); value's sign is the polarity (0
// unknown), its size the amplitude; azimuth and take-off in degrees.
struct QZ_FmObservation {
  char phase = 'P', sKind = 0;
  float time = 0, value = 0, azimuth = 0, takeoff = 0;
};
// A search's parameter: value (fitted on return), spread of the last line
// search, allowed range and step.
struct QZ_FmParameter {
  float value = 0, spread = 0, minimum = 0, maximum = 0, step = 0;
};
// A search's result: the mechanism (degrees), the six second derivatives of
// the misfit at the minimum (strike, dip, rake, then strike-dip,
// strike-rake, dip-rake; per squared degree) and the misfit.
struct QZ_FmResult {
  float strike = 0, dip = 0, rake = 0;
  double derivatives[6] = {1, 1, 1, 1, 1, 1};
  double misfit = 0;
};

class QZ_SourcePar {
public:
  QZ_SourcePar();
  ~QZ_SourcePar();
  QZ_SourcePar(const QZ_SourcePar&) = delete;
  QZ_SourcePar& operator=(const QZ_SourcePar&) = delete;

  // phase 1 P, 2 SV, 3 SH; anything else 0.
  static double RadiationAmplitude(const double M[3][3], double takeoff, double azimuth, int phase);
  void SetDoubleCouple(double azimuthMinusStrike, double dip, double rake);
  // ---- mechanism searches (FocalMechanismSearch.cpp)
  // Radiation type of an observation: 1 P, 2 SV, 3 SH.
  static int RadiationType(const QZ_FmObservation& o);
  // The double couple on a 5-degree grid that minimises the weighted
  // fraction of disagreeing polarities; observations count where the
  // predicted amplitude reaches the threshold, weighing |value|; with a
  // negative threshold every observation counts with weight 1. mechanism gets strike, dip and rake,
  // misfit the best value, derivatives the six second derivatives. The refinement flag: 0 a clean
  // minimum, above 0 filled neighbours, 1 also when the grid holds no minimum (callers take 1 as
  // failure).
  static int FocalMechanismPolaritySearch(const QZ_FmObservation* obs, int count,
                                          QZ_FmResult* mechanism, double* misfit,
                                          double* derivatives, float threshold);
  // Nested line searches over scale, Giso and Gclvd, each step a grid over
  // strike, dip and rake minimising the squared amplitude misfit; the three
  // parameters (scale, Giso, Gclvd) are set on return.
  static QZ_FmResult FocalMechanismGridSearch(const QZ_FmObservation* obs, int count,
                                              QZ_FmParameter parameters[3]);
  struct FmGrid {
    int n[3];
    float first[3], step[3];
    std::vector<double> values;  // strike fastest, then dip, then rake
  };
  static QZ_FmResult FocalMechanismLineSearch(int level, const QZ_FmObservation* obs, int count,
                                              QZ_FmParameter parameters[3], FmGrid& grid,
                                              bool refine);
  // Replaces the source function (the previous one is freed); returns the samples.
  double* SetTrapezoidSource(float rise, float duration, double dt);
  void SetMechanism(float s, float d, float r) { strike = s, dip = d, rake = r; }

  // 3 when the synthetics were made, 0 when the Green set cannot be read.
  int RunDoubleCouple(float azimuth, float Mw, float strike, float dip, float rake,
                      QZ_WaveDataSAC_Ex* out);
  // Into three more records of `out` (resized here), or as SAC files when null.
  int MakeSeismograms(float azimuth, QZ_WaveDataSAC_Ex* out);
  int MakeSeismogramsFromFile(float azimuth);
  // The same synthetics written into an open waveform set: the traces of
  // `output` numbered (current trace of `reference`) + 2 (Z), + 0 (R) and
  // + 1 (T) that carry a SAC header receive the components, aligned on the
  // Green set's start time and divided by the traces' amplitude factors.
  // 3 when made, 0 when the Green set cannot be read.
  int MakeSeismogramsFromFile(float azimuth, const QZ_WaveData* reference, QZ_WaveData* output);
  // Designs the record's filter as a Butterworth band-pass of filterOrder
  // between f1 and f2 Hz for sampling interval dt s; the filter switch stays
  // as it is. False, with the sections untouched, when the design fails or
  // needs more sections than the record holds.
  bool SetBandPass(float f1, float f2, float dt);

  double moment = 1.0;
  double* sourceFunction = nullptr;
  double riseTime = 0.2, duration = 1.0;
  double coef[9] = {};
  int termCount = 3;
  int filterOn = 0;
  int outputKind = 0;  // -1 displacement, 0 velocity, 1 acceleration
  std::string greenFolder, greenBase, outFolder, outBase;
  CStationObj* station = nullptr;
  QZ_WaveData* waveSet = nullptr;  // the loaded waveform set, not owned
  float strike = 0, dip = 90, rake = 0;
  float iso = 0, clvd = 0;
  int stationCount = 0;  // observations of the last mechanism search
  float ruptureDirection = -1;
  float vp = 5.2f, vs = 3.0f, ruptureVelocity = 2.4f;
  double sourceDepth = 0, latitude = 0, longitude = 0;
  QZ_SacHeader sourceHeader{};
  double filterNum[30] = {}, filterDen[30] = {};
  int filterOrder = 4, sectionCount = 0;

private:
  // Components Z, R, T of ns samples; 0 when the set has no records.
  int Combine(float azimuth, double* comp[3], int& ns, double& dt, QZ_SacHeader& green);
  void FillHeader(QZ_SacHeader& h, const QZ_SacHeader& green, float azimuth) const;
};

class QZ_MultiVarObj;

// Settings of the synthetic-seismogram commands and the table of the ".sacs"
// sets of a folder.
class QZ_SynthContext {
public:
  QZ_SynthContext() { SetDefaults(); }
  void SetDefaults();
  // Reads every ".sacs" set of sacFolder (not descending into sub-folders) and
  // fills one table row per set read: index, station longitude and latitude,
  // source depth (km) and magnitude word of its first record. Returns the count.
  int LoadSacSets(const std::string& greenFolder, const std::string& sacFolder,
                  QZ_MultiVarObj* table);

  float par[13] = {};
  QZ_SourcePar source;
  int flag = 0;
};
