#pragma once
// P receiver functions of a layered crust: the synthetic radial receiver
// function of flat attenuating layers over a half-space (Haskell propagator
// matrices, water-level deconvolution with a Gaussian filter), the project
// of an inversion (*.inv: parameter ranges, observed receiver functions as
// SAC windows, search options), its misfit, the H-kappa grid of a one-layer
// crust and the neighbourhood-algorithm search over the layered model.
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "earth/NA.h"

class QZ_WaveDataSAC;
class QZ_MultiVarObj;
namespace platform {
class DC;
class JobControl;
}  // namespace platform

// One layer of a synthetic, the last one of a model being the half-space.
struct QZ_RFLayer {
  float thickness = 0;  // km, 0 for the half-space
  float vs = 0;         // km/s
  float vpvs = 0;
  float qa = 0, qb = 0;
  float density = 0;  // g/cm3, filled by SyntheticRF
  float vp = 0;       // km/s, filled by SyntheticRF
  float factor = 1;   // multiplies the thickness in the phases
};
static_assert(sizeof(QZ_RFLayer) == 32, "a layer record is eight floats");

// One observed receiver function.
struct QZ_RFRecord {
  float angle = 0;            // incidence angle at the station, degrees
  float gauss = 2.5f;         // Gaussian width a, rad/s (SAC user0)
  float waterLevel = 0.001f;  // SAC user1
  float shift = 0;            // minus the window begin, s
  float weight = 1;
  float begin = 0, end = 0;  // s on the file's time axis
  float rate = 0;            // Hz
  int samples = 0;
  std::string path;
  bool loaded = false;  // false when the file could not be read (traces stay zero)
};

class QZ_ReceiverFunct : public QZ_NA {
public:
  static constexpr int kMaxRecords = 100;  // layer records of a synthetic
  static constexpr int kMaxSamples = 1024;
  static constexpr int kMaxFreq = kMaxSamples / 2 + 1;
  static constexpr int kMaxWaves = 1000;
  static constexpr int kBins = 25;

  QZ_ReceiverFunct();
  ~QZ_ReceiverFunct() override;

  // The rest of a project text (the caller has read its first two data
  // lines). False with the reason in LastError() naming the line.
  bool ReadProject(QZ_File* file);
  virtual bool ReadModel(QZ_File* file);
  bool LoadObservedRF(QZ_RFRecord* record);
  // A SAC file chosen by the user, its whole length as the window.
  bool AddObservedRF(const std::string& path);
  QZ_RFRecord* GetRF(int i);
  // Resets the traces' display: the windows over the drawing width, the
  // largest observed pulse 0.4 trace heights high.
  void FitDisplay();
  int GetRFCount() const { return (int)records.size(); }

  float Misfit(float* model, bool show) override { return ModelMisfit(model, show); }
  virtual float ModelMisfit(float* model, bool show);
  float FixedModelMisfit(QZ_RFLayer* layers, int count);
  int ShowBestModel();
  bool SavePredictedRF(const std::string& path);
  void CopyPredictedToObserved();
  // The misfit curves of a one-layer crust (record 0) over a half-space
  // (record 1): column 0 kappa, one column per H. Returns the columns used;
  // job, when given, gets the kappa rows done of all, and its Stop ends the
  // grid early with 0 (the table then holds no grid).
  int HKappaGrid(QZ_MultiVarObj* table, QZ_RFLayer* layers, const char* hRange,
                 const char* kappaRange, platform::JobControl* job = nullptr);
  // The grid's least misfit and where it lies (after a grid was made).
  double hkBestH = 0, hkBestKappa = 0, hkBestMisfit = 0;

  virtual bool InitEnsemble();
  virtual void BuildEnsemble();
  virtual void Draw(platform::DC* dc, int x, int top, int width, int height);
  virtual void WriteFinalModel(std::string& out, const float* model);
  virtual void WriteModelLine(std::string& out, int number, float misfit, const float* model);
  virtual void WriteIterationLine(std::string& out, int it, int samples, float mfmin, float mfmean,
                                  float mfcells, int best, const float* model);
  void OnBatchReported(int firstModel, int count) override;

  // The synthetic receiver function (samples <= 1024, records <= 100).
  void SyntheticRF(int count, QZ_RFLayer* model, float rate, float angle, float gauss,
                   float waterLevel, float shift, int samples, float* out, float noise) const;
  // Radial and vertical surface spectra for an incident P wave (waveType 1)
  // at the nfreq frequencies omega, which start at 0 in equal steps.
  void LayerResponse(int waveType, float angle, int count, QZ_RFLayer* model, const double* omega,
                     std::complex<float>* radial, std::complex<float>* vertical) const;
  // Sets nfft and nfreq for the longest window.
  void SetLongestWindow(int samples);

  // The layer records of a model vector; the count (half-space included),
  // 0 when nothing is left or the records would be more than 100.
  virtual int BuildLayers(const float* model, QZ_RFLayer* out) const;
  float MisfitOfLayers(QZ_RFLayer* layers, int count, bool show);

  int rfCount = 0;
  int layerCount = 0;
  int longestWindow = 0;
  int nfft = 2;
  int nfreq = 2;
  int kind = 1;
  std::vector<QZ_RFRecord> records;
  int currentRF = -1;
  std::unique_ptr<QZ_WaveDataSAC> traces;
  std::string projectPath;
  std::string dataFolder;
  std::vector<float> qAlpha, qBeta;
  std::vector<float> ensemble;  // 2 x 25 x 25
  int valueBins = kBins, depthBins = kBins;
  float displayDepth = 50.0f;
  float vsMin = 2.0f, vsMax = 5.5f;
  float kMin = 1.5f, kMax = 2.5f;
  // Parameters per layer (3, or 4 for the gradient variant).
  int perLayer = 3;

protected:
  bool Fail(const std::string& why);
  void EnsureTraces();
  int dataLine = 0;  // data lines read so far, for messages
};

// Layers whose shear velocity changes linearly from top to bottom.
class QZ_ReceiverFunct_S : public QZ_ReceiverFunct {
public:
  QZ_ReceiverFunct_S();
  bool ReadModel(QZ_File* file) override;
  float ModelMisfit(float* model, bool show) override;
  int BuildLayers(const float* model, QZ_RFLayer* out) const override;
  void BuildEnsemble() override;
  void WriteFinalModel(std::string& out, const float* model) override;
  void WriteModelLine(std::string& out, int number, float misfit, const float* model) override;
  void WriteIterationLine(std::string& out, int it, int samples, float mfmin, float mfmean,
                          float mfcells, int best, const float* model) override;
};
