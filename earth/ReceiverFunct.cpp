/*
 * Loads a receiver function inversion project, scores layered crust models against the observed
 * traces, scans a grid of crust thickness against Vp/Vs and writes the reports of the search.
 * ReadProject takes the model ranges first, then the SAC windows, then the search options, in the
 * order of the text. Record j is paired with two traces, the observed one at 2j and the predicted
 * one at 2j+1, and loading, misfit, display and saving rely on that pairing. A candidate model is
 * a flat vector grouped by parameter; BuildLayers turns it into layer records ending in the
 * half-space, and MisfitOfLayers compares one synthetic per record with the data. The gradient
 * variant has four parameters per layer instead of three and is reached through virtual calls.
 */
#include "earth/ReceiverFunct.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "numerics/FFT.h"
#include "numerics/Rand.h"
#include "platform/CLocale.h"
#include "platform/JobControl.h"
#include "platform/StrFormat.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace {

constexpr double kRfDeg = 0.017453292;
constexpr float kRfRefVp = 8.043f;
// Large but finite, so sums and means that include a refused model stay ordinary numbers while the
// model still ranks behind usable ones.
constexpr float kRfBadMisfit = 1e10f;

// Reads data lines until one holds text; false at the end of the file.
bool RfSkipTo(QZ_File* file, char* line, const char* text, int* counter) {
  // The buffer passed in must hold 256 characters. On success it still holds the matching line,
  // which the counter has already included.
  while (ReadDataLine(line, file, 256)) {
    ++*counter;
    if (std::strstr(line, text)) return true;
  }
  return false;
}

}  // namespace

QZ_ReceiverFunct::QZ_ReceiverFunct() { kind = 1; }

QZ_ReceiverFunct::~QZ_ReceiverFunct() = default;

QZ_ReceiverFunct_S::QZ_ReceiverFunct_S() {
  kind = 2;
  // ReadModel sizes its arrays and picks its line format from this value, so it has to be set
  // before a model is read.
  perLayer = 4;
}

bool QZ_ReceiverFunct::Fail(const std::string& why) {
  lastError = why;
  return false;
}

void QZ_ReceiverFunct::SetLongestWindow(int samples) {
  // The window only grows here, so one call per loaded record leaves the maximum; ReadProject sets
  // it back to 0 before loading. The transform length is the smallest power of two that holds it,
  // at least 2: a window of 300 samples gives nfft 512 and nfreq 257, and the largest window of
  // 1024 gives 1024 and 513, which is kMaxFreq.
  longestWindow = std::max(longestWindow, samples);
  nfft = 2;
  while (nfft < longestWindow) nfft *= 2;
  nfreq = nfft / 2 + 1;
}

// ---------------------------------------------------------------------------
// Project text.

void QZ_ReceiverFunct::EnsureTraces() {
  if (traces) return;
  traces = std::make_unique<QZ_WaveDataSAC>();
  QZ_WaveSetHeader& h = traces->GetSetHeader();
  std::snprintf(h.note, sizeof h.note, "%s", "Receive function");
  std::snprintf(h.instrument, sizeof h.instrument, "%s", "ASCHNNO");
  std::snprintf(h.timeUnits, sizeof h.timeUnits, "%s", "time(sec)");
  std::snprintf(h.waveUnits, sizeof h.waveUnits, "%s", "mm/s");
  std::snprintf(h.comments, sizeof h.comments, "%s", " ");
  std::snprintf(h.acqDate, sizeof h.acqDate, "%s", "20100814");
  std::snprintf(h.acqTime, sizeof h.acqTime, "%s", "00000000");
}

bool QZ_ReceiverFunct::ReadProject(QZ_File* file) {
  lastError.clear();
  // Starts at 2 because the caller has already consumed two data lines; each read below adds one,
  // so messages name the right line.
  dataLine = 2;
  dataFolder.clear();
  const std::string base = GetFolderPart(projectPath);
  if (outputFolder.empty()) outputFolder = base.empty() ? std::string("./") : base;
  char line[256];
  if (!RfSkipTo(file, line, "<model", &dataLine))
    return Fail("The project has no \"<model\" block before its end.");
  if (!ReadModel(file)) return false;
  if (!RfSkipTo(file, line, "<receiver_function", &dataLine))
    return Fail("The project has no \"<receiver_function\" block before its end.");
  if (!ReadDataLine(line, file, 256))
    return Fail("The \"<receiver_function\" block ends before its \"path=\" line.");
  ++dataLine;
  dataFolder = base + GetKeyWord(line, "path=", "");
  // An empty folder stays empty, since a lone separator would turn relative file names into paths
  // from the root. Otherwise the separator is a slash if the folder already contains one, and a
  // backslash if not.
  if (!dataFolder.empty() && dataFolder.back() != '/' && dataFolder.back() != '\\')
    dataFolder += dataFolder.find('/') != std::string::npos ? "/" : "\\";
  if (!ReadDataLine(line, file, 256))
    return Fail("The \"<receiver_function\" block ends before its \"waves=\" line.");
  ++dataLine;
  const int waves = GetKeyInt(line, "waves=", 1);
  if (waves < 0 || waves > kMaxWaves)
    return Fail(platform::StrFormat("Data line %d: \"waves=%d\" is outside 0 .. %d.", dataLine,
                                    waves, kMaxWaves));
  // Traces and records are matched by index, so both are emptied together before a project is read
  // again.
  traces.reset();
  EnsureTraces();
  records.clear();
  longestWindow = 0;
  // The "waves=" count is an upper limit: a closing tag or the end of the file ends the list early
  // without an error, and rfCount then comes from the records really read.
  for (int i = 0; i < waves; ++i) {
    if (!ReadDataLine(line, file, 256)) break;
    ++dataLine;
    if (std::strstr(line, "</re")) break;
    QZ_RFRecord r;
    r.path = dataFolder + GetKeyWord(line, "file=", "");
    r.angle = GetKeyFloat(line, "angle=", 0);
    r.weight = GetKeyFloat(line, "eight=", 0);
    r.begin = GetKeyFloat(line, "begin=", 0);
    r.end = GetKeyFloat(line, "end=", 0);
    if (!(r.angle > 0 && r.angle < 90))
      return Fail(
          platform::StrFormat("Data line %d: the incidence angle %g is outside 0 .. 90 "
                              "degrees.",
                              dataLine, r.angle));
    // The record joins the list before loading and is taken off again on failure. LoadObservedRF
    // has no failing return after it adds traces, so a refused record leaves no stray pair behind.
    records.push_back(r);
    if (!LoadObservedRF(&records.back())) {
      const std::string why = lastError;
      records.pop_back();
      return Fail(platform::StrFormat("Data line %d: %s", dataLine, why.c_str()));
    }
  }
  rfCount = (int)records.size();
  // With no records this is -1, for which GetRF returns null.
  currentRF = rfCount - 1;
  SetLongestWindow(longestWindow);
  InitEnsemble();
  FitDisplay();
  std::string why;
  if (!ReadOptions(file, &why)) return Fail("The search options: " + why + ".");
  return true;
}

bool QZ_ReceiverFunct::ReadModel(QZ_File* file) {
  char line[256];
  if (!RfSkipTo(file, line, "<range", &dataLine))
    return Fail("The \"<model\" block has no \"<range\" line before the end of the file.");
  if (!ReadDataLine(line, file, 256))
    return Fail("The \"<range\" block ends before its size line.");
  ++dataLine;
  int L = 0;
  float mode = 0;
  // Both numbers are required. The layer count fixes the size of every array below, so it is
  // checked before anything is allocated.
  if (platform::ScanC(line, "%d %f", &L, &mode) != 2)
    return Fail(
        platform::StrFormat("Data line %d: \"%s\" is not \"layers mode\".", dataLine, line));
  if (L < 1 || L > kMaxRecords - 1)
    return Fail(platform::StrFormat("Data line %d: %d layers; a model holds 1 .. %d.", dataLine, L,
                                    kMaxRecords - 1));
  layerCount = L;
  // Model vectors are grouped by parameter, not by layer: parameter k of layer i sits at k * L +
  // i. With three layers, the third parameter (k = 2) of the second layer (i = 1) is at index 7.
  // The scales array has one extra leading entry for the mode, so its index is one higher.
  nd = perLayer * L;
  rangeMin.assign((size_t)nd, 0);
  rangeMax.assign((size_t)nd, 0);
  scales.assign((size_t)nd + 1, 0);
  scales[0] = mode;
  reference.assign((size_t)nd, 0);
  qAlpha.assign((size_t)L, 0);
  qBeta.assign((size_t)L, 0);
  int subLayers = 0;
  for (int i = 0; i < L; ++i) {
    if (!ReadDataLine(line, file, 256))
      return Fail(
          platform::StrFormat("The \"<range\" block ends after %d of its %d layers.", i, L));
    ++dataLine;
    float v[14] = {};
    int number = 0;
    // Each parameter brings a minimum, a maximum and a scale, and the two Q values close the line:
    // 11 numbers for three parameters, 14 for four. The layer number is converted too but not
    // counted, hence the 1 taken off the scan result.
    const int want = 3 * perLayer + 2;
    int got;
    if (perLayer == 3)
      got = platform::ScanC(line, "%d %f %f %f %f %f %f %f %f %f %f %f", &number, &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]) -
            1;
    else
      got = platform::ScanC(line, "%d %f %f %f %f %f %f %f %f %f %f %f %f %f %f", &number, &v[0],
                            &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                            &v[11], &v[12], &v[13]) -
            1;
    if (got < want)
      return Fail(
          platform::StrFormat("Data line %d: layer %d needs %d numbers after its number: "
                              "\"%s\".",
                              dataLine, i + 1, want, line));
    for (int k = 0; k < perLayer; ++k) {
      const int p = k * L + i;
      rangeMin[p] = v[3 * k];
      rangeMax[p] = v[3 * k + 1];
      scales[1 + p] = v[3 * k + 2];
      // Written as a negated comparison so that a NaN is refused as well.
      if (!(rangeMin[p] <= rangeMax[p]))
        return Fail(platform::StrFormat("Data line %d: layer %d has a minimum above its maximum.",
                                        dataLine, i + 1));
    }
    // A thickness of zero is allowed, because BuildLayers drops such a layer and the search can
    // thereby remove it; the other parameters must stay above zero.
    if (!(rangeMin[0 * L + i] >= 0))
      return Fail(
          platform::StrFormat("Data line %d: layer %d has a negative thickness.", dataLine, i + 1));
    for (int k = 1; k < perLayer; ++k)
      if (!(rangeMin[k * L + i] > 0))
        return Fail(
            platform::StrFormat("Data line %d: layer %d needs positive velocities and "
                                "ratios.",
                                dataLine, i + 1));
    qAlpha[i] = v[3 * perLayer];
    qBeta[i] = v[3 * perLayer + 1];
    // Counts the worst case with the same formula the gradient BuildLayers uses, taken at the
    // maximum thickness: 5 km gives 3 slices. The limit of 99 keeps one of the 100 records for the
    // half-space, so a model within its ranges does not overflow later.
    subLayers += perLayer == 4 ? (int)(rangeMax[i] / 2.0f) + 1 : 1;
  }
  if (subLayers > kMaxRecords - 1)
    return Fail(
        platform::StrFormat("The model may need %d layers of 2 km; a synthetic holds at "
                            "most %d.",
                            subLayers, kMaxRecords - 1));
  while (true) {
    if (!ReadDataLine(line, file, 256))
      return Fail("The \"<model\" block has no \"</model\" line before the end of the file.");
    ++dataLine;
    if (std::strstr(line, "</model")) break;
    // The reference model is optional; without this block the reference stays zero. Lines that are
    // neither this tag nor the closing one are skipped.
    if (std::strstr(line, "<true")) {
      for (int i = 0; i < L; ++i) {
        if (!ReadDataLine(line, file, 256))
          return Fail("The \"<true\" block ends before its layers.");
        ++dataLine;
        int number = 0;
        float a = 0, b = 0, c = 0;
        if (platform::ScanC(line, "%d %f %f %f", &number, &a, &b, &c) != 4)
          return Fail(platform::StrFormat("Data line %d: \"%s\" is not \"layer H v1 v2\".",
                                          dataLine, line));
        reference[0 * L + i] = a;
        reference[1 * L + i] = b;
        reference[2 * L + i] = c;
      }
    }
  }
  return true;
}

bool QZ_ReceiverFunct_S::ReadModel(QZ_File* file) { return QZ_ReceiverFunct::ReadModel(file); }

bool QZ_ReceiverFunct::LoadObservedRF(QZ_RFRecord* r) {
  QZ_SacHeader hdr{};
  float* data = SacReadFile(r->path.c_str(), &hdr);
  if (!data) return Fail("cannot read the SAC file " + r->path + ".");
  // The sample buffer is released with free on every return path, including the failures below;
  // the trace gets its own copy of the window.
  std::unique_ptr<float, decltype(&std::free)> own(data, &std::free);
  if (!(hdr.delta > 0) || hdr.npts < 1)
    return Fail(platform::StrFormat("the SAC file %s has delta %g and %d samples.", r->path.c_str(),
                                    hdr.delta, hdr.npts));
  r->rate = 1.0f / hdr.delta;
  // Usable header values replace the record's defaults for the Gaussian width and the water level;
  // unset ones leave the defaults in place.
  if (hdr.user0 > 0 && hdr.user0 != SAC_UNDEF_F) r->gauss = hdr.user0;
  if (hdr.user1 >= 0 && hdr.user1 != SAC_UNDEF_F) r->waterLevel = hdr.user1;
  r->shift = -r->begin;
  // Window ends to whole samples; a quotient a rounding error below a whole
  // number (5 / 0.1f = 49.9999) counts as that number.
  const double first = std::trunc((double)(r->begin - hdr.b) / hdr.delta + 1e-4);
  const double last = std::trunc((double)(r->end - hdr.b) / hdr.delta + 1e-4);
  if (first < 0 || last > hdr.npts || last - first < 1)
    return Fail(platform::StrFormat(
        "the window %g .. %g s lies outside the %d samples of %s "
        "(%g .. %g s).",
        r->begin, r->end, hdr.npts, r->path.c_str(), hdr.b, hdr.b + (hdr.npts - 1) * hdr.delta));
  // MisfitOfLayers holds the synthetic in a fixed array of kMaxSamples, so a longer window must
  // not get past this point.
  if (last - first > kMaxSamples)
    return Fail(platform::StrFormat("the window %g .. %g s of %s holds %d samples; at most %d.",
                                    r->begin, r->end, r->path.c_str(), (int)(last - first),
                                    kMaxSamples));
  r->samples = (int)(last - first);
  EnsureTraces();
  // Room for the whole pair is checked before either trace is added, so an observed trace never
  // ends up without its predicted partner.
  if (traces->GetTraceCount() + 2 > WAVE_MAX_TRACES) return Fail("too many receiver functions.");
  auto t = std::make_unique<QZ_WaveTrace>(r->samples);
  std::copy(data + (int)first, data + (int)first + r->samples, t->GetSamples());
  t->hdr.delta = 1.0 / r->rate;
  t->hdr.beginJulian = JulianDayOfDate(2010, 8, 14, 0, 0, 0.0f, 0.0f);
  t->hdr.startTime = r->begin;
  t->hdr.ampFactor = 1e-6;
  t->hdr.cmpinc = r->angle;
  std::snprintf(t->hdr.unit, sizeof t->hdr.unit, "%s", "mm/s");
  std::snprintf(t->hdr.channel, sizeof t->hdr.channel, "%s", "Obs RF");
  std::snprintf(t->hdr.note, sizeof t->hdr.note, "%s", GetFileNamePart(r->path, false).c_str());
  t->UpdateStatistics(false);
  QZ_WaveTrace* obs = traces->AddTrace(std::move(t));
  // The predicted trace starts as a copy so that it shares the observed time axis and header, and
  // is then zeroed until a misfit is computed with show set. The next line takes the last trace of
  // the set, so the copy has to land at the end.
  traces->InsertTraceCopy(obs, -1, true);
  QZ_WaveTrace* pred = traces->GetTrace(traces->GetTraceCount() - 1);
  std::fill(pred->samples.begin(), pred->samples.end(), 0.0f);
  std::snprintf(pred->hdr.channel, sizeof pred->hdr.channel, "%s", "Pre RF");
  r->loaded = true;
  SetLongestWindow(r->samples);
  return true;
}

bool QZ_ReceiverFunct::AddObservedRF(const std::string& path) {
  lastError.clear();
  QZ_SacHeader hdr{};
  if (SacReadHeader(path.c_str(), &hdr) != 1 || !(hdr.delta > 0) || hdr.npts < 1)
    return Fail("cannot read the SAC file " + path + ".");
  QZ_RFRecord r;
  r.path = path;
  r.begin = hdr.b;
  const int n = std::min(hdr.npts, kMaxSamples);
  // The end is built from the sample count, so LoadObservedRF works back to indices 0 and n. A
  // file of 3000 samples is cut to its first 1024 instead of being refused.
  r.end = hdr.b + n * hdr.delta;
  r.angle = 90;
  r.weight = 1;
  records.push_back(r);
  if (!LoadObservedRF(&records.back())) {
    records.pop_back();
    return false;
  }
  rfCount = (int)records.size();
  currentRF = rfCount - 1;
  FitDisplay();
  return true;
}

void QZ_ReceiverFunct::FitDisplay() {
  if (!traces || traces->GetTraceCount() == 0) return;
  // The set's reset display already spreads the longest window over the
  // drawing width; the largest observed pulse is drawn 0.4 trace heights high.
  traces->InitDisplay();
  QZ_WaveDisplay& d = traces->GetDisplay();
  float peak = 0;
  // Only the even traces are measured, so the predicted ones do not change the scale. If all
  // observed samples are zero, the scale set by InitDisplay stays and no division by zero occurs.
  for (int j = 0; 2 * j < traces->GetTraceCount(); ++j) {
    const QZ_WaveTrace* t = traces->GetTrace(2 * j);
    for (int k = 0; k < t->GetSampleCount(); ++k)
      peak = std::max(peak, std::fabs(t->GetSamples()[k] * (float)t->hdr.ampFactor));
  }
  if (peak > 0) d.amplitudeScale = (float)QZ_Math::FloorOneDigit(0.4 * d.traceHeight / peak);
}

QZ_RFRecord* QZ_ReceiverFunct::GetRF(int i) {
  // The pointer refers into the record vector, so adding records can invalidate it; fetch it again
  // after a load.
  return i >= 0 && i < (int)records.size() ? &records[(size_t)i] : nullptr;
}

// ---------------------------------------------------------------------------
// Misfit.

int QZ_ReceiverFunct::BuildLayers(const float* model, QZ_RFLayer* out) const {
  const int L = layerCount;
  int n = 0;
  for (int i = 0; i < L; ++i) {
    const float t = model[i];
    // Layers without thickness vanish from the synthetic, and the last layer kept is repeated as
    // the half-space: thicknesses 10, 0 and 25 give records 10, 25 and 0, and a count of 3. A
    // count of 0 means that no layer was left or the records would not fit.
    if (!(t > 0)) continue;
    if (n >= kMaxRecords - 1) return 0;
    out[n++] = QZ_RFLayer{t, model[L + i], model[2 * L + i], qAlpha[i], qBeta[i]};
  }
  if (n == 0) return 0;
  out[n] = out[n - 1];
  out[n].thickness = 0;
  return n + 1;
}

int QZ_ReceiverFunct_S::BuildLayers(const float* model, QZ_RFLayer* out) const {
  const int L = layerCount;
  int n = 0;
  for (int i = 0; i < L; ++i) {
    const float t = model[i];
    if (!(t > 0)) continue;
    // A layer is cut into equal slices thinner than 2 km, each with the velocity at its own top.
    // For 5 km from 3.0 to 3.6 km/s there are 3 slices of 1.67 km with 3.0, 3.2 and 3.4 km/s. The
    // half-space below then repeats the last slice, here 3.4.
    const int m = (int)(t / 2.0f) + 1;
    const float h = t / m;
    const float top = model[L + i], bottom = model[2 * L + i];
    for (int q = 0; q < m; ++q) {
      if (n >= kMaxRecords - 1) return 0;
      out[n++] =
          QZ_RFLayer{h, top + q * h * (bottom - top) / t, model[3 * L + i], qAlpha[i], qBeta[i]};
    }
  }
  if (n == 0) return 0;
  out[n] = out[n - 1];
  out[n].thickness = 0;
  return n + 1;
}

float QZ_ReceiverFunct::MisfitOfLayers(QZ_RFLayer* layers, int count, bool show) {
  if (count < 1) return kRfBadMisfit;
  layers[count - 1].thickness = 0;
  float misfit = 0;
  float syn[kMaxSamples];
  const QZ_RFLayer& hs = layers[count - 1];
  for (int j = 0; j < (int)records.size(); ++j) {
    const QZ_RFRecord& r = records[(size_t)j];
    if (!r.loaded || !traces || 2 * j + 1 >= traces->GetTraceCount()) continue;
    // The record's angle is turned into a ray parameter with the reference velocity, then by
    // Snell's law into the angle in this model's half-space. For 30 degrees and a half-space P
    // velocity of 8.1 km/s, the sine is 0.5 / 8.043 * 8.1 = 0.5035, about 30.2 degrees.
    const double p = std::sin(r.angle * kRfDeg) / kRfRefVp;
    const double s = p * hs.vs * hs.vpvs;
    // At a sine of 1 or more no real angle exists and asin would give NaN, so the record adds the
    // penalty and the remaining ones are still evaluated.
    if (!(s > 0 && s < 1)) {
      misfit += kRfBadMisfit;
      continue;
    }
    const float angle = (float)(std::asin(s) / kRfDeg);
    SyntheticRF(count, layers, r.rate, angle, r.gauss, r.waterLevel, r.shift, r.samples, syn, 0);
    const float* obs = traces->GetTrace(2 * j)->GetSamples();
    // Traces are written only on request. With show false the function just reads shared data and
    // keeps the synthetic on its own stack, which the parallel H-kappa grid depends on.
    if (show) {
      QZ_WaveTrace* pred = traces->GetTrace(2 * j + 1);
      std::copy(syn, syn + r.samples, pred->GetSamples());
      pred->UpdateStatistics(false);
    }
    for (int k = 0; k < r.samples; ++k) {
      // The weight is applied before squaring: a difference of 0.1 with weight 2 adds 0.04, four
      // times its unweighted share. The sum is not divided by the sample count, so longer windows
      // count for more.
      const float d = (obs[k] - syn[k]) * r.weight;
      misfit += d * d;
    }
  }
  return misfit;
}

float QZ_ReceiverFunct::ModelMisfit(float* model, bool show) {
  QZ_RFLayer layers[kMaxRecords];
  // A virtual call, so this one body serves both uniform and gradient layers.
  const int n = BuildLayers(model, layers);
  if (n == 0) return kRfBadMisfit;
  return MisfitOfLayers(layers, n, show);
}

float QZ_ReceiverFunct_S::ModelMisfit(float* model, bool show) {
  return QZ_ReceiverFunct::ModelMisfit(model, show);
}

float QZ_ReceiverFunct::FixedModelMisfit(QZ_RFLayer* layers, int count) {
  if (count < 1 || count > kMaxRecords) return kRfBadMisfit;
  return MisfitOfLayers(layers, count, false);
}

int QZ_ReceiverFunct::ShowBestModel() {
  // Without a complete best model there is nothing to show. The vector goes to Misfit without
  // ToReal, so bestModel must already hold physical values, unlike the models OnBatchReported
  // converts.
  if (bestModel.size() < (size_t)nd || nd == 0) return 0;
  std::vector<float> m = bestModel;
  Misfit(m.data(), true);
  return 1;
}

void QZ_ReceiverFunct::CopyPredictedToObserved() {
  if (!traces) return;
  for (int j = 0; j < (int)records.size() && 2 * j + 1 < traces->GetTraceCount(); ++j) {
    QZ_WaveTrace* obs = traces->GetTrace(2 * j);
    const QZ_WaveTrace* pred = traces->GetTrace(2 * j + 1);
    const int n = std::min(obs->GetSampleCount(), pred->GetSampleCount());
    // MisfitOfLayers reads its data from these traces, so later misfits are measured against the
    // copied synthetic. Taking the shorter length keeps the copy inside both traces.
    std::copy(pred->GetSamples(), pred->GetSamples() + n, obs->GetSamples());
    obs->UpdateStatistics(false);
  }
}

bool QZ_ReceiverFunct::SavePredictedRF(const std::string& path) {
  lastError.clear();
  QZ_RFRecord* r = GetRF(currentRF);
  if (!r || !r->loaded || !traces || 2 * currentRF + 1 >= traces->GetTraceCount())
    return Fail("There is no predicted receiver function to save.");
  QZ_SacHeader hdr;
  SacNewHeader(&hdr, 1.0f / r->rate, r->samples, r->begin);
  hdr.iftype = 1;
  hdr.leven = 1;
  // The Gaussian width and water level go into the same header fields LoadObservedRF reads, so a
  // saved file brings its filter settings along when loaded again.
  hdr.user0 = r->gauss;
  hdr.user1 = r->waterLevel;
  const float* y = traces->GetTrace(2 * currentRF + 1)->GetSamples();
  if (SacWriteFile(path.c_str(), &hdr, y, 1.0f) != 0) {
    std::fprintf(stderr, "Error opening file %s\n", path.c_str());
    return Fail("Error opening file " + path);
  }
  return true;
}

// ---------------------------------------------------------------------------
// H-kappa grid.

int QZ_ReceiverFunct::HKappaGrid(QZ_MultiVarObj* table, QZ_RFLayer* in, const char* hRange,
                                 const char* kappaRange, platform::JobControl* job) {
  if (!table || !in) return 0;
  QZ_Range kr(kappaRange ? kappaRange : "", table->GetRowCapacity());
  QZ_Range hr(hRange ? hRange : "", table->GetColumnCapacity() - 1);
  // Rows are kappa values and columns thicknesses. One column is kept back because column 0 holds
  // the kappa axis.
  const int nK = std::min(kr.count, table->GetRowCapacity());
  const int nH = std::min(hr.count, table->GetColumnCapacity() - 1);
  if (nK < 1 || nH < 1) return 0;
  table->Allocate(0, 0);
  table->columnCount = nH + 1;
  double** col = table->GetColumns();
  const float crustVp = in[0].vp, hsVp = in[1].vs * in[1].vpvs;
  const double kf = kr.unitFactor, hf = hr.unitFactor;
  int rowsDone = 0;
  if (job) job->SetProgress(0, nK);
#pragma omp parallel for schedule(static)
  for (int r = 0; r < nK; ++r) {
    // An OpenMP loop cannot be left with break, so after a stop request the remaining rows are
    // passed over one by one.
    if (job && job->StopRequested()) continue;
    // Each row works on its own copy of the two layers, because thickness, Vs and the fields the
    // synthetic fills in change during the evaluation and threads would otherwise overwrite each
    // other. A thread writes only to its own row of the table.
    QZ_RFLayer local[2] = {in[0], in[1]};
    col[0][r] = kr.GetValue(r);
    local[0].vpvs = (float)(kr.GetValue(r) * kf);
    // The crust keeps its P velocity while kappa varies, so Vs follows from it: 6.3 km/s with a
    // kappa of 1.75 gives 3.6 km/s. The caller must therefore have set vp in the first record.
    local[0].vs = crustVp / local[0].vpvs;
    for (int i = 1; i <= nH; ++i) {
      local[0].thickness = (float)(hr.GetValue(i - 1) * hf);
      col[i][r] = FixedModelMisfit(local, 2);
    }
    if (job) {
      // Counting and reading happen in one atomic step, so each finished row reports a different
      // number even when threads end together; the reports may still arrive out of order.
      int done = 0;
#pragma omp atomic capture
      done = ++rowsDone;
      job->SetProgress(done, nK);
    }
  }
  // The table may be partly filled at this point, so a stopped grid is reported as 0 and the best
  // values of an earlier grid are left untouched.
  if (job && job->StopRequested()) return 0;
  // The least misfit of the grid, in row and column order (the first of
  // equals).
  hkBestMisfit = 1e300;
  for (int i = 1; i <= nH; ++i)
    for (int r = 0; r < nK; ++r)
      if (col[i][r] < hkBestMisfit) {
        hkBestMisfit = col[i][r];
        hkBestH = hr.GetValue(i - 1);
        hkBestKappa = kr.GetValue(r);
      }
  QZ_Var1D* v = table->GetVariables();
  kr.FillVar1D(&v[0], "Vp/Vs", "", 1);
  hr.FillVar1D(&table->positionVar, "H", "km", 0);
  // The ranges of the single curves are merged and rounded outwards, then given to every curve, so
  // that all thicknesses share one misfit axis.
  double lo = 1e30, hi = -1e30;
  for (int i = 1; i <= nH; ++i) {
    v[i].count = nK;
    v[i].values = col[i];
    v[i].ComputeRange();
    lo = std::min(lo, v[i].vmin);
    hi = std::max(hi, v[i].vmax);
  }
  lo = QZ_Math::FloorOneDigit(lo);
  hi = QZ_Math::CeilOneDigit(hi);
  for (int i = 1; i <= nH; ++i)
    v[i].Set(nK, lo, hi, platform::StrFormat("H=%6.2f", hr.GetValue(i - 1)).c_str(), " ", 2);
  table->dataRowCount = nK;
  // The crust record carries its P velocity (its Vs is set per grid point).
  const float crustShown = in[0].vs * in[0].vpvs > 0 ? in[0].vs * in[0].vpvs : crustVp;
  table->header[0] = platform::StrFormat("Misfit(H,K) (Vp=%f/%f)", crustShown, hsVp);
  table->header[1] =
      platform::StrFormat("Least misfit %g at H=%g km, K=%g", hkBestMisfit, hkBestH, hkBestKappa);
  // Raises the header count to cover the two lines written here without dropping further ones
  // already counted.
  table->headerCount = std::max(table->headerCount, 2);
  return nH + 1;
}

// ---------------------------------------------------------------------------
// Reports.

void QZ_ReceiverFunct::WriteFinalModel(std::string& out, const float* m) {
  const int L = layerCount;
  out += "*** Final model ***\n";
  out += "   layer #   thickness       Vs1       Vs2     Vp/Vs   Q_alpha    Q_beta\n";
  // Running depth to the layer's bottom, printed in brackets: thicknesses of 10 and 25 appear as
  // 10.0( 10.0) and 25.0( 35.0).
  float z = 0;
  for (int i = 0; i < L; ++i) {
    z += m[i];
    out += platform::StrFormat("%10d %5.1f(%5.1f) %9.4f %9.4f %10.2f %10.2f\n", i, m[i], z,
                               m[L + i], m[2 * L + i], qAlpha[i], qBeta[i]);
  }
}

void QZ_ReceiverFunct_S::WriteFinalModel(std::string& out, const float* m) {
  const int L = layerCount;
  out += "*** Final model ***\n";
  out += "   layer #   thickness       Vs1       Vs2     Vp/Vs   Q_alpha    Q_beta\n";
  float z = 0;
  for (int i = 0; i < L; ++i) {
    z += m[i];
    out += platform::StrFormat("%10d %5.1f(%5.1f) %9.2f %9.2f %9.2f %10.0f %10.0f\n", i, m[i], z,
                               m[L + i], m[2 * L + i], m[3 * L + i], qAlpha[i], qBeta[i]);
  }
}

void QZ_ReceiverFunct::WriteModelLine(std::string& out, int number, float misfit, const float* m) {
  const int L = layerCount;
  out += platform::StrFormat("  model:%5d   misfit value:%10.5f\n", number, misfit);
  for (int i = 0; i < L; ++i)
    out += platform::StrFormat("     %3d %9.3f %9.3f %9.3f\n", i + 1, m[i], m[L + i], m[2 * L + i]);
}

void QZ_ReceiverFunct_S::WriteModelLine(std::string& out, int number, float misfit,
                                        const float* m) {
  const int L = layerCount;
  out += platform::StrFormat("  model:%5d   misfit value:%10.5f\n", number, misfit);
  for (int i = 0; i < L; ++i)
    out += platform::StrFormat("     %3d %9.3f %9.3f %9.3f %9.3f\n", i + 1, m[i], m[L + i],
                               m[2 * L + i], m[3 * L + i]);
}

// An iteration's report: the summary line, then the best model's first
// `columns` parameters of each layer.
static void RfIterationLines(std::string& out, int it, int samples, float mfmin, float mfmean,
                             float mfcells, int best, const float* m, int L, int columns) {
  out += "   It Nsampled   Mfitmin  Mfitmean Mfitmeanc   Mopt\n";
  out += platform::StrFormat("%d %d %f %f %f %d\n", it, samples, mfmin, mfmean, mfcells, best);
  for (int i = 0; i < L; ++i) {
    out += platform::StrFormat("     %3d", i + 1);
    // Steps through the parameter groups of one layer; the callers pass 3 or 4 columns to match
    // their model vectors.
    for (int k = 0; k < columns; ++k) out += platform::StrFormat(" %10.3f", m[k * L + i]);
    out += "\n";
  }
  out += "\n";
}

void QZ_ReceiverFunct::WriteIterationLine(std::string& out, int it, int samples, float mfmin,
                                          float mfmean, float mfcells, int best, const float* m) {
  RfIterationLines(out, it, samples, mfmin, mfmean, mfcells, best, m, layerCount, 3);
}

void QZ_ReceiverFunct_S::WriteIterationLine(std::string& out, int it, int samples, float mfmin,
                                            float mfmean, float mfcells, int best, const float* m) {
  RfIterationLines(out, it, samples, mfmin, mfmean, mfcells, best, m, layerCount, 4);
}

void QZ_ReceiverFunct::OnBatchReported(int first, int count) {
  if (layerCount < 1) return;
  double cellSum = 0;
  // The mean over the selected cells uses at most nr entries and never more than the list holds;
  // with none, the summary gets 0 instead of a division by zero.
  const int k = std::min(nr, (int)cells.size());
  for (int i = 0; i < k; ++i) cellSum += misfits[(size_t)cells[i]];
  if (summary)
    WriteIterationLine(sumText, iteration, ntot, batchMin, meanMisfit,
                       k > 0 ? (float)(cellSum / k) : 0.0f, bestIndex, bestModel.data());
  if (detOpen) {
    std::vector<float> real((size_t)nd);
    for (int i = first; i < first + count; ++i) {
      // Models are stored in the search's own scaling, so each is converted into a scratch vector
      // before its physical values are printed.
      ToReal(Model(i), real.data());
      WriteModelLine(detText, i, misfits[(size_t)i], real.data());
    }
  }
  // The final model is added only once the iteration count has reached its limit, after the last
  // batch's own lines have been written.
  if (iteration >= itmax) WriteFinalModel(outText, bestModel.data());
}
