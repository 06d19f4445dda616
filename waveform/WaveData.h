#pragma once
// The waveform set: one in-memory form of seismograms for every reader,
// writer, view and engine. A set owns its traces and stations; a trace points
// at (does not own) a station of the same set.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "waveform/FilterDesign.h"
#include "waveform/SacHeader.h"
#include "waveform/SampleStorage.h"

namespace platform {
class AtomicFileSet;
class DC;
}  // namespace platform
class QZ_ColorRank;
class QZ_MultiVarObj;
struct QZ_SpectrumSettings;

constexpr int WAVE_MAX_TRACES = 8192;
// The most samples one trace may hold (512 MB of floats); readers and
// resampling refuse what would grow beyond.
constexpr int WAVE_MAX_SAMPLES = 1 << 27;

// Set header; the fields mirror the SEG-2 file descriptor keywords.
struct QZ_WaveSetHeader {
  int traceCount = 0;
  char reserved[10] = {};
  int32_t acqSeconds = 0;       // TIME_SEC_USEC, first value
  int32_t acqMicroseconds = 0;  // TIME_SEC_USEC, second value
  char acqDate[16] = {};        // "%04d/%02d/%02d"
  char acqTime[16] = {};        // "%02d:%02d:%02d"
  char instrument[64] = {};
  char traceSort[16] = {};
  char timeUnits[32] = {};
  char units[32] = {};
  char waveUnits[16] = {};
  char note[128] = {};
  char comments[256] = {};
  char rcvNote[32] = {};
  int16_t numberSources = 0;
  int16_t numberReceivers = 0;
  int16_t rotation[2] = {0, 0};
};

// Display settings; InitDisplay gives the reset values.
struct QZ_WaveDisplay {
  float horizontalScale = 1.0f;
  float amplitudeScale = 1.0f;
  int16_t fillMode = 0;
  int16_t lineWidth = 10;
  int16_t colourMode = 0;
  int clipPercent = 0;
  int traceHeight = 1000;
  int timeTickStep = 10;
  int orderingMode = 0;
  int normalisation = 0;
  int displayFlags = 1;
  int64_t firstSample = 0;
  int64_t lastSample = 0;
  int channelLabels = 1;
  int noteLabels = 1;
  int amplitudeLabels = 0;
  int baselines = 0;
  float amplitudeStep = 1.0f;
  float maxAmplitude = 1.0f;
  float minAmplitude = -1.0f;
  float reductionVelocity = 0.0f;
  float windowStart = 0.0f;
  float windowEnd = 0.0f;
  float firstTime = 0.0f;
  float lastTime = 0.0f;
  int drawingWidth = 18000;
  int drawingHeight = 0;
  int pickAlignment = 0;  // the overlay aligned by 0 nothing, 1 the P pick, 2 the S pick
  int alignOnP = 0;       // 1: every trace drawn from 100 samples before its P pick
  // The view start "%4d%02d%02d%02d%02d%09.6f", written by the drawings.
  char viewStart[32] = {};
};

// The optional event record of a set.
struct QZ_WaveEvent {
  int16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0;
  float magnitude = 0.0f;
  float second = 0.0f;
  float depth = 0.0f;  // km
  double latitude = 0.0, longitude = 0.0;
  std::vector<unsigned char> buffer1, buffer2;
};

// A SAC header held by a trace header: copied deep with it.
class QZ_SacHeaderBox {
public:
  QZ_SacHeaderBox() = default;
  QZ_SacHeaderBox(const QZ_SacHeaderBox& o) : p_(o.p_ ? new QZ_SacHeader(*o.p_) : nullptr) {}
  QZ_SacHeaderBox& operator=(const QZ_SacHeaderBox& o) {
    if (this != &o) p_.reset(o.p_ ? new QZ_SacHeader(*o.p_) : nullptr);
    return *this;
  }
  QZ_SacHeader* get() const { return p_.get(); }
  void set(const QZ_SacHeader& h) {
    if (p_)
      *p_ = h;
    else
      p_.reset(new QZ_SacHeader(h));
  }
  void reset() { p_.reset(); }
  explicit operator bool() const { return p_ != nullptr; }

private:
  std::unique_ptr<QZ_SacHeader> p_;
};

// Trace header; the fields mirror the SEG-2 trace descriptor keywords.
// Pick indices are 32-bit: traces often hold more than 32767 samples.
struct QZ_WaveTraceHeader {
  char lineId[32] = {};
  char note[256] = {};
  int16_t traceNumber = 0;
  int16_t winChannel = 0;
  double rx = 0, ry = 0, rz = 0;  // receiver location
  double sx = 0, sy = 0, sz = 0;  // source location
  double magnitude = 0;
  double ampFactor = 1.0;
  double sizeFactor = 1.0;
  double maximum = 1.0;
  double minimum = -1.0;
  double mean = 0;
  double delta = 0.01;
  double skew = 0;
  double startTime = 0;
  int32_t pickP = 0;
  int32_t pickS = 0;
  int16_t ampPickSign = 0;
  int16_t sAmpPickSign = 0;
  double ampPick = 0;
  double sAmpPick = 0;
  double pickPValue = 0;
  double pickSValue = 0;
  int16_t stackCount = 0;
  int16_t dataFormat = 0;
  int32_t sampleCount = 0;
  int32_t capacity = 0;
  double reservedTime = 0;
  char unit[8] = {};
  char channel[9] = {};  // SAC's 8-character component name and its end
  double calib = 0;
  double calper = 0;
  double cmpaz = 0;
  double cmpinc = 0;
  double beginJulian = 0;  // absolute begin time, Julian day
  float seriesDuration = 0;
  QZ_SacHeaderBox sac;
};

// A station of a set.
class CStationObj {
public:
  CStationObj(const std::string& network, const std::string& station);
  virtual ~CStationObj() = default;

  std::string network, station, key;
  float longitude = -181.0f;  // -181: position unset
  float latitude = 0.0f;
  float elevation = 0.0f;
  int16_t value16[2] = {0, 0};  // [1]: digitiser resolution in bits
  float factor1 = 1.0f;
  float value2[2] = {0, 0};
  float factor2 = 1.5f;
  float pTime = 0, pAmplitude = 0, sTime = 0, sAmplitude = 0;
  int valueInt[2] = {0, 0};
  float distance = 0;  // km
  float azimuth = 0;   // degrees from north, source to station
  float valueF[2] = {0, 0};
  float pWeight = 0, sWeight = 0;
  float stationValues[3] = {0, 0, 0};  // SAC words 63..65 in the SAC sets
  std::string number = "99555";
  std::string component = "???";
  int valueInt2[2] = {0, 0};
  int16_t value16b[3] = {0, 0, 0};
  std::string sensor = "Unknown";
  std::string unitText = "Unknown";
  std::string instrument = "Unknown";
  std::string description;
  std::string extra;
  std::string weightText;  // the sheet's "Wei5" text, at most 31 characters
  uint8_t selected = 0;
  int16_t signs[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // [0] P amplitude sign, [2] S
  // Station-network values: P and S station corrections (s), a flag, the P
  // first-motion polarity (+1 up, -1 down, 0 none), the band letter of the
  // channels ('B' broadband, 'S' short period), the index in the layer and
  // the attenuation and amplification values.
  float tpCor = 0, tsCor = 0;
  int16_t flag = 0, polarity = 0, index = 0;
  char band = 0;
  float qp = 0, qs = 0, amplification = 1;

  // Copies the codes, texts, position, corrections, factors, pick times and
  // amplitudes, distance, azimuth and the selection; the marks (signs) are
  // cleared.
  void CopyFrom(const CStationObj& source);
  static std::unique_ptr<CStationObj> Clone(const CStationObj& source);
  // The joined code.
  std::string GetDisplayName() const { return key; }
};

class QZ_WaveTrace {
public:
  explicit QZ_WaveTrace(int n = 0);
  explicit QZ_WaveTrace(const QZ_WaveTraceHeader& h);
  virtual ~QZ_WaveTrace() = default;

  float* GetSamples() { return samples.empty() ? nullptr : samples.data(); }
  const float* GetSamples() const { return samples.empty() ? nullptr : samples.data(); }
  int GetSampleCount() const { return hdr.sampleCount; }
  double GetSample(int i) const { return samples[(size_t)i]; }
  double GetSampleTime(int i) const { return i * hdr.delta + hdr.startTime; }
  double GetDelta() const { return hdr.delta; }
  void SetDelta(double d) { hdr.delta = d; }
  double GetStartTime() const { return hdr.startTime; }
  void SetStartTime(double t) { hdr.startTime = t; }
  int GetStartSample() const { return (int)(hdr.startTime / hdr.delta); }
  int GetSamplingRate() const;
  double GetAmplitudeFactor() const { return hdr.ampFactor; }
  double GetDisplaySizeFactor() const { return hdr.sizeFactor; }
  double GetMaxAmplitude() const { return hdr.maximum; }
  double GetMinAmplitude() const { return hdr.minimum; }
  double GetCoordinate(int k) const;
  const char* GetChannelName() const { return hdr.channel; }
  void SetTraceNumber(int16_t n) { hdr.traceNumber = n; }
  void SetDataFormat(int16_t code) { hdr.dataFormat = code; }
  QZ_SacHeader* GetSacHeader() const { return hdr.sac.get(); }
  void SetSacHeader(const QZ_SacHeader& h) { hdr.sac.set(h); }
  void SetPickP(int index, float value);
  void SetPickS(int index, float value);
  void SetPickPValue(double v) { hdr.pickPValue = v; }
  int Append(const QZ_WaveTrace& other);
  bool Resize(int n);
  int Reserve(int n);
  void ClearSamples();
  void UpdateStatistics(bool removeMean);
  // The last step of UpdateStatistics, for loaders that gathered the maximum,
  // minimum and sum of samples 2 .. n-3 while reading (lv_wave::SampleStats).
  void ApplyStatistics(double maximum, double minimum, double sum, bool removeMean);
  void RemoveMean(int start, int end);
  int FindMinMax(int first, int last, float* min, float* max, float* halfRange = nullptr,
                 float* duration = nullptr) const;
  double GetSourceReceiverDistance() const;
  void Resample(float newDelta);
  // Measurements of the picking views (WaveMeasures.cpp). ChangeRate: a > 0
  // keeps the middle sample of each block of a, a < 0 interpolates by -a,
  // the picks and the SAC NPTS and DELTA follow.
  void ChangeRate(int a);
  // Spectra (WaveSpectra.cpp). FftSpectrum: the power of a window of 4m
  // samples from start (moved back to end at the last sample), m bins at
  // i * 0.5 / (m dt); window 0 Parzen, 1 square, 2 Welch. ArSpectrum: the
  // log10 spectrum of an autoregressive fit (order at most 20) at k
  // frequencies j * 0.5 / (k dt). Both return the bins written.
  int FftSpectrum(float* out, int windowType, bool normalise, int start, int length,
                  float startTaper, float endTaper) const;
  int ArSpectrum(float* out, int start, int length, int k, bool normalise, float startTaper,
                 float endTaper) const;
  // The automatic P onset of count samples from start (WaveArPick.cpp):
  // the AIC split of one AR model, refined on 256 samples around it; the
  // pick (a sample index) is set with its ratio, P amplitude and polarity.
  // 0 when no onset was found (the trace stays as it was).
  int PickArAic(int start, int count);
  // The split-point curve of count samples from start: the samples, scaled
  // to +-1000 with a little seeded noise, are split at every position
  // margin .. count - margin and the two AR models of the given order
  // scored by their summed AIC into out (count - 2 margin values). The
  // offset of the least from margin, -1 when the window is refused.
  int PickBySplit(int start, int count, int order, double* out, int margin) const;
  // The same normalised by the window's own largest absolute sample: the
  // offset k of the least AIC (the onset is start + k + margin), -1 when
  // the window is refused or flat. out holds count - 2 margin values.
  int PickByAic(int start, int count, int order, double* out, int margin) const;
  // Over the samples [pick, end): least, greatest, half their difference,
  // the offset of the greatest absolute sample from the pick, the ratio of
  // the mean absolute value there to that of as many samples before the
  // pick, and the polarity (+1/-1 when the ratio exceeds 1.5, else 0).
  // 0 for an empty window, else 1.
  int MeasureArrival(int pick, int end, float* least, float* greatest, float* half, int* offset,
                     float* ratio, int* polarity) const;
  // A fourth-order Butterworth band-pass of this trace (false, unchanged,
  // for corners outside 0 .. Nyquist or fl >= fh).
  bool BandPass(double fl, double fh);
  float HalfPeakToPeak(int64_t start, int64_t length) const;
  int OnsetMeasures(int64_t i1, int64_t i2, float* atOnset, float* atEnd, float* difference,
                    float* duration, float* ratio, int* polarity) const;
  int WindowMeasures(int64_t a, int64_t b, float* least, float* greatest, float* half, float* time,
                     float* ratio, int* polarity) const;
  // The P amplitude after pick p (stored in the trace and SAC USER1); the
  // time from the pick to it.
  double MeasurePAmplitude(int p, float* time);
  // The first P pulse after the SAC T1 pick: +1 or -1 with its area, level
  // ratio and duration.
  int FirstMotion(float* area, float* ratio, float* duration) const;
  // Unit-tracking calculus (WaveCalculus.cpp): a five-point derivative and a
  // recursive integral with a low-frequency cut; SAC IDEP goes up or down by
  // one, the unit text follows (factor: the amplitude factor's multiplier).
  // 0 for fewer than five samples (nothing changes), else 1.
  int Differentiate();
  int Integrate();
  static std::string DifferentiatedUnit(const std::string& unit, double* factor);
  static std::string IntegratedUnit(const std::string& unit, double* factor);

  // Trace drawing (implemented with the drawing of a set): sample v stands
  // at y + as * (v - centre), held within clip of y when clip >= 1.
  void Draw(platform::DC* dc, int x, int y, int first, int last, float xs, float as, int fill,
            int width, uint32_t colour, int clip, float centre = 0.0f);
  void DrawSimple(platform::DC* dc, int x, int y, int first, int last, float xs, float as,
                  int fill);

  QZ_WaveTraceHeader hdr;
  // capacity entries; the first hdr.sampleCount are valid, the rest zeros
  lv_wave::SampleVector samples;
  std::vector<float> backup;  // saved copy, empty when none
  CStationObj* station = nullptr;
};

struct QZ_TraceLayoutEntry {
  int trace = 0;
  int baseline = 0;
};

using QZ_TraceList = std::vector<std::unique_ptr<QZ_WaveTrace>>;
using QZ_StationList = std::vector<std::unique_ptr<CStationObj>>;

class QZ_WaveData {
public:
  QZ_WaveData();
  virtual ~QZ_WaveData();
  QZ_WaveData(const QZ_WaveData&) = delete;
  QZ_WaveData& operator=(const QZ_WaveData&) = delete;

  // Virtual operations.
  virtual const char* GetTypeName() const { return "Waveform File"; }
  virtual int ExportByExtension(const std::string& path, int option, int first, int count);
  virtual int Append(QZ_WaveData* other);
  virtual int ExtractWindow(const std::string&, int, double, float) { return 0; }
  virtual int ExtractAroundTime(const std::string&, int, double, float, float) { return 0; }
  virtual int ReadFile(const std::string&, int, int64_t = 0, int64_t = 0) { return 0; }
  virtual int ScanWindows(const std::string&, float, float) { return 0; }
  virtual int LoadEvent(int step, int mode);
  virtual int GetEventNumber();
  virtual int LoadNextFile() { return 0; }
  virtual int GetDataFilePath(std::string&, const std::string&, int) { return 0; }
  virtual int GetDelta() const;
  virtual int GetSampleCount(int) const;
  virtual int GetDelta(int) const { return GetDelta(); }
  virtual int GetSampleCount() const { return GetSampleCount(0); }
  virtual int GetStartSample(int i) const;

  void Clear(bool keepStations);
  void ResetSetHeader();
  QZ_WaveSetHeader& GetSetHeader() { return setHeader; }
  QZ_TraceList& GetTraceList() { return traces; }
  QZ_StationList& GetStationList() { return stations; }
  int GetTraceCount() const { return setHeader.traceCount; }
  QZ_WaveTrace* GetTrace(int i) const;
  float* GetTraceSamples(int i) const { return GetTrace(i)->GetSamples(); }
  int GetTraceSampleCount(int i) const { return GetTrace(i)->GetSampleCount(); }
  double GetTraceDelta(int i) const { return GetTrace(i)->GetDelta(); }
  int DeleteTrace(int i);
  int InsertTraceCopy(const QZ_WaveTrace* src, int position, bool after);
  void SwapTraces(int i, int j);
  void SelectStation(int i);
  void SelectTrace(int i);
  int GetCurrentTraceIndex() const { return currentTrace; }
  QZ_TraceLayoutEntry* GetTraceLayout() { return traceLayout.data(); }
  QZ_WaveDisplay& GetDisplay() { return display; }
  CStationObj* GetCurrentStation() const { return currentStation; }
  // Adds a trace (taking it over) at the end and keeps the trace count.
  QZ_WaveTrace* AddTrace(std::unique_ptr<QZ_WaveTrace> t);
  CStationObj* AddStation(std::unique_ptr<CStationObj> s);

  // Whole-set processing.
  void InitDisplay();
  int RemoveMean(int start, int end, int trace);
  void Resample(float dt);
  // Every trace with a SAC header cut to the window (a, b) in seconds from
  // its first sample: the whole samples before a go (B, the start time and
  // the picks follow), at most (b - a) / DELTA samples stay. The trace
  // count; 0 (nothing changed) unless a < b.
  int CutWindow(double a, double b);
  int RotateToRT();
  // The amplitudes and samples of every selected station multiplied by b
  // (b < 0 also turns the polarity marks); WaveMeasures.cpp.
  void ScaleSelectedStations(float b);
  // Every trace differentiated or integrated (the samples kept as each
  // trace's backup first); the set's unit text follows. The traces changed.
  int Differentiate();
  int Integrate();
  // Fourth-order Butterworth filters (bilinear, prewarped) of every trace at
  // the sampling interval of trace 0: a high-pass at fl followed by a
  // low-pass at fh, or the high-pass alone. False (nothing changes) for
  // corners outside 0 .. Nyquist or fl >= fh (WaveButterworth.cpp).
  bool BandPass(double fl, double fh);
  bool HighPass(double fc);
  static std::string DifferentiatedSetUnit(const std::string& unit);
  static std::string IntegratedSetUnit(const std::string& unit);
  // Automatic P picks of every trace: the split of least AIC of two AR
  // models of the given order over count samples from start, refined by
  // PickArAic around it. The traces picked.
  int PickAllArAic(int start, int count, int order);
  // The source spectra of the selected stations' traces fitted by the model
  // of the settings (WaveSourceSpectra.cpp): the event's results into the
  // settings and, with a table, the fit table (mode 0) or the observed and
  // model spectra (another mode). The traces accepted.
  int SpectraQAndSiteTerms(QZ_SpectrumSettings& s, QZ_MultiVarObj* table, int mode);
  // The fit repeated for Vr/Vs = 0.5 .. 1.5 (21 rows of rupture dimension
  // and stress drop), and over Q0 = 100 .. 1000 and alpha = 0.1 .. 1 (the
  // mean SE of each pair); the settings are restored afterwards.
  int RuptureVelocitySweep(QZ_SpectrumSettings& s, QZ_MultiVarObj* table);
  int AttenuationErrorGrid(QZ_SpectrumSettings& s, QZ_MultiVarObj* table);
  // log10 FFT spectra over the display window of the selected stations'
  // traces of the settings' component choice (1 E/R, 2 N/T, 3 U/Z), one
  // column a trace; 0 when none.
  int ComponentSpectraTable(QZ_SpectrumSettings& s, QZ_MultiVarObj* table);
  void SortStations(int key);
  void UpdateStations(uint8_t selection);
  void AlignComponents(QZ_WaveTrace** list, int count);
  void SortComponents(const int* indices, int count);
  void GroupTracesByStation(int first);
  void ShiftTraces(int n, int first, int last);
  int MakeSacHeaders();
  QZ_SacHeader* MakeDefaultSacHeader(QZ_SacHeader* hdr, float delta, int npts, float b);

  // SAC files (a folder of them) read into one set, grouped by station.
  int LoadSacFiles(const std::vector<std::string>& paths);
  // The set written as one ".sacs" file: a path whose name ends in ".sacs"
  // (any case) is the file itself, anything else a folder or name prefix
  // that takes the set's time stamp. With a batch, as its member of the
  // given order (see platform::AtomicFile), landing at the batch's Commit.
  // *written, when given, gets the path of the file (also on failure).
  static int ExportSacs(const std::string& pathOrFolder, QZ_WaveData* set, int first, int count,
                        int traceIndex, uint8_t overwrite, uint8_t newFolder,
                        platform::AtomicFileSet* batch = nullptr, long order = -1,
                        std::string* written = nullptr);
  // Whether a file name ends in ".sacs" in any case.
  static bool IsSacsSetName(const std::string& name);

  // SEG-2 files and the text exports. ReadSeg2File appends traces first to
  // last (1-based file order; 0, 0 read all) and returns 1 for a SEG-2 file,
  // also when reading stopped early (with a logged message), 0 when the file
  // cannot be opened or is no SEG-2 file. The writers write count samples
  // from start of every trace (count <= 0: all samples) and return 1, or 0
  // with a logged message; the old file stays until the new one is whole.
  int ReadSeg2File(const std::string& path, int64_t first, int64_t last);
  int WriteSeg2File(const std::string& path, int start, int count, int dataFormat);
  int WriteTextFile(const std::string& path, int start, int count);
  int WriteTabTextFile(const std::string& path, int start, int count);

  // Drawing of the set (implemented with the trace drawing).
  int GetTraceBaseline(int position, int top) const;
  // Smallest plus largest baseline (sum) and the largest (top), with top 0.
  void GetDrawingExtent(int* sum, int* top) const;
  int Draw(platform::DC* dc, int x0, int y0, QZ_ColorRank* palette, uint8_t perspective,
           QZ_WaveData* overlay, const int* order);

  int modified = 0;
  QZ_WaveDisplay display;
  int currentTrace = 0;
  std::vector<QZ_TraceLayoutEntry> traceLayout;
  uint8_t winFlag = 0;
  std::unique_ptr<QZ_WaveEvent> event;
  int outputFormat = 4;
  int cachedEvent = -1;
  std::string filePath;
  QZ_FilterDesign filter;
  float zoneHours = 0.0f;
  int dataKind = 0;
  QZ_WaveSetHeader setHeader;
  QZ_TraceList traces;
  QZ_StationList stations;
  std::unique_ptr<QZ_WaveData> attached;  // the map program's working copy
  CStationObj* currentStation = nullptr;

protected:
  // Disposal of the current event file once its successor has been read.
  virtual bool DisposeEventFile(const std::string& current, const std::string& target, int mode);
};

// Writes every trace (or trace `index`) of a set as a SAC file of its own in
// folder. Returns the number of files written divided by 3; failures counts
// the files that could not be written.
int ExportSacFiles(const std::string& folder, QZ_WaveData* set, int first, int count, int index,
                   int* failures = nullptr);
