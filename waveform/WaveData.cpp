/*
 * Holds the working parts of a waveform set: station records, traces with samples and header, and
 * the set that owns both. Statistics flow from the raw samples through UpdateStatistics into
 * ApplyStatistics, which stores them in the header scaled by the amplitude factor. A trace's
 * sample count and capacity have to follow its vector, and the set header's trace count has to
 * follow the trace list, because lookups and loops rely on them. Traces only borrow their station
 * pointers, so the stations must outlive the traces that use them.
 */
#include "waveform/WaveData.h"

#include "core/Rounding.h"
#include "waveform/SampleKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/MathUtil.h"

CStationObj::CStationObj(const std::string& net, const std::string& sta)
    : network(net), station(sta), key(net + sta) {}

// The polarity is cleared along with the marks. Fields not named here, such as pWeight and
// stationValues, keep what the target already had.
void CStationObj::CopyFrom(const CStationObj& o) {
  network = o.network, station = o.station, key = o.key;
  sensor = o.sensor, unitText = o.unitText, instrument = o.instrument;
  description = o.description, extra = o.extra, weightText = o.weightText;
  number = o.number, component = o.component;
  longitude = o.longitude, latitude = o.latitude, elevation = o.elevation;
  tpCor = o.tpCor, tsCor = o.tsCor;
  factor1 = o.factor1, factor2 = o.factor2;
  pTime = o.pTime, pAmplitude = o.pAmplitude, sTime = o.sTime, sAmplitude = o.sAmplitude;
  distance = o.distance, azimuth = o.azimuth;
  valueF[0] = o.valueF[0], valueF[1] = o.valueF[1];
  flag = o.flag, band = o.band, index = o.index;
  qp = o.qp, qs = o.qs, amplification = o.amplification;
  selected = o.selected;
  polarity = 0;
  for (int16_t& s : signs) s = 0;
}

std::unique_ptr<CStationObj> CStationObj::Clone(const CStationObj& source) {
  auto s = std::make_unique<CStationObj>("", "");
  s->CopyFrom(source);
  return s;
}

// ---------------------------------------------------------------------------
// Traces.

QZ_WaveTrace::QZ_WaveTrace(int n) {
  if (n > 0) {
    // The capacity is rounded up to a multiple of 256: 1000 samples get 1024 entries, 256 stay
    // 256. When the allocation fails the header keeps its zero counts.
    int cap = ((n + 255) / 256) * 256;
    try {
      samples.assign((size_t)cap, 0.0f);
      hdr.sampleCount = n;
      hdr.capacity = cap;
    } catch (const std::bad_alloc&) {
      samples.clear();
    }
  }
}

// The samples are only filled with the header's mean; a caller that wants the real ones copies
// them in afterwards, as InsertTraceCopy does. The SAC header is copied deep with hdr, while
// station and backup stay empty.
QZ_WaveTrace::QZ_WaveTrace(const QZ_WaveTraceHeader& h) : hdr(h) {
  int n = std::max(0, h.sampleCount);
  try {
    samples.assign((size_t)n, (float)h.mean);
    hdr.capacity = n;
  } catch (const std::bad_alloc&) {
    samples.clear();
    hdr.sampleCount = hdr.capacity = 0;
  }
}

int QZ_WaveTrace::GetSamplingRate() const { return RoundToInt(1.0 / hdr.delta); }

double QZ_WaveTrace::GetCoordinate(int k) const {
  switch (k) {
    case 0: return hdr.rx;
    case 1: return hdr.ry;
    case 2: return hdr.rz;
    case 3: return hdr.sx;
    case 4: return hdr.sy;
    case 5: return hdr.sz;
    default: return 0.0;
  }
}

// The SAC time counts from the header's begin time: index 500 at a delta of 0.01 s with b = 2
// gives t1 = 7 s.
void QZ_WaveTrace::SetPickP(int index, float value) {
  hdr.pickP = index;
  hdr.pickPValue = value;
  if (QZ_SacHeader* s = GetSacHeader()) s->t1 = (float)(index * s->delta + s->b);
}

void QZ_WaveTrace::SetPickS(int index, float value) {
  hdr.pickS = index;
  hdr.pickSValue = value;
  if (QZ_SacHeader* s = GetSacHeader()) s->t2 = (float)(index * s->delta + s->b);
}

// Both counts are read before Resize changes them, so a trace can even be appended to itself. The
// new samples start at the old sample count, not at the old capacity. The statistics are not
// refreshed here.
int QZ_WaveTrace::Append(const QZ_WaveTrace& other) {
  int n = hdr.sampleCount, m = other.hdr.sampleCount;
  if (m <= 0) return 0;
  if (!Resize(n + m)) return 0;
  std::copy(other.samples.begin(), other.samples.begin() + m, samples.begin() + n);
  return m;
}

// Growth adds zeros and shrinking drops the tail; both count as valid samples afterwards. On
// failure the header keeps its old counts.
bool QZ_WaveTrace::Resize(int n) {
  if (n < 0) return false;
  try {
    samples.resize((size_t)n, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  hdr.sampleCount = hdr.capacity = n;
  return true;
}

// An empty trace gets room only, its sample count untouched; a filled one grows through Resize,
// which raises the sample count too.
int QZ_WaveTrace::Reserve(int n) {
  if (samples.empty()) {
    try {
      samples.assign((size_t)std::max(0, n), 0.0f);
      hdr.capacity = n;
    } catch (const std::bad_alloc&) {
      samples.clear();
      hdr.sampleCount = hdr.capacity = 0;
    }
  } else if (hdr.capacity < n) {
    Resize(n);
  }
  return hdr.capacity;
}

void QZ_WaveTrace::ClearSamples() {
  std::fill(
      samples.begin(),
      samples.begin() + std::min<size_t>(samples.size(), (size_t)std::max(0, hdr.sampleCount)),
      0.0f);
}

void QZ_WaveTrace::UpdateStatistics(bool removeMean) {
  lv_wave::SampleStats st;
  st.count = std::min<int64_t>(std::max(0, hdr.sampleCount), (int64_t)samples.size());
  if (st.count > 0) st.Add(samples.data(), 0, st.count);
  ApplyStatistics(st.maximum, st.minimum, st.Total(), removeMean);
}

void QZ_WaveTrace::ApplyStatistics(double mx, double mn, double sum, bool removeMean) {
  const int n = hdr.sampleCount;
  double mean = n > 0 ? sum / n : 0.0;
  mx *= hdr.ampFactor;
  mn *= hdr.ampFactor;
  mean *= hdr.ampFactor;
  if (removeMean) {
    for (int i = 0; i < n; ++i) samples[(size_t)i] = (float)(samples[(size_t)i] - mean);
    mx -= mean;
    mn -= mean;
    mean = 0;
  }
  // A negative amplitude factor turns the extremes round: raw 3 and -1 with a factor of -2 become
  // -6 and 2, so they are swapped.
  if (mn > mx) std::swap(mn, mx);
  // A flat trace gets a tiny range about zero, so that maximum minus minimum is never zero.
  if (mx - mn < 1e-20) {
    mx = 1e-20;
    mn = -1e-20;
  }
  hdr.maximum = mx;
  hdr.minimum = mn;
  hdr.mean = mean;
}

// The mean comes from samples start to end, both included and clamped to the trace, but it is
// subtracted from the whole trace. A window that is empty after clamping changes nothing.
void QZ_WaveTrace::RemoveMean(int start, int end) {
  int n = hdr.sampleCount;
  if (n <= 0) return;
  start = std::max(start, 0);
  end = std::min(end, n - 1);
  if (end < start) return;
  float sum = 0.0f;
  for (int i = start; i <= end; ++i) sum += samples[(size_t)i];
  float mean = sum / (float)(end - start + 1);
  for (int i = 0; i < n; ++i) samples[(size_t)i] -= mean;
  UpdateStatistics(false);
}

// Here last is excluded, unlike the end of RemoveMean. The values are raw, without the amplitude
// factor.
int QZ_WaveTrace::FindMinMax(int first, int last, float* mn, float* mx, float* halfRange,
                             float* duration) const {
  float lo = 1e15f, hi = -1e15f;
  int end = std::min(last, hdr.sampleCount);
  for (int i = std::max(first, 0); i < end; ++i) {
    float v = samples[(size_t)i];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  *mn = lo;
  *mx = hi;
  if (halfRange) *halfRange = (hi - lo) * 0.5f;
  if (duration) *duration = (float)((last - first) * hdr.delta);
  return 1;
}

double QZ_WaveTrace::GetSourceReceiverDistance() const {
  double dx = hdr.rx - hdr.sx, dy = hdr.ry - hdr.sy, dz = hdr.rz - hdr.sz;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void QZ_WaveTrace::Resample(float newDelta) {
  int n = hdr.sampleCount;
  if (newDelta <= 0 || n <= 0) return;
  // Going from 0.01 to 0.02 s gives a ratio of 0.5: 1000 samples become 500 and a pick at 300
  // moves to 150.
  double ratio = hdr.delta / newDelta;
  // The limit is tested on the double, before the conversion to int could overflow; the negated
  // form also refuses a NaN.
  if (!(n * ratio <= WAVE_MAX_SAMPLES)) return;  // beyond the sample limit: left as it is
  int m = (int)(n * ratio);
  lv_wave::SampleVector out((size_t)std::max(m, 1), 0.0f);
  if (m > 0) QZ_Math::Resample(samples.data(), out.data(), n, m);
  if (m <= 0) out.clear();
  samples.swap(out);
  hdr.sampleCount = std::max(m, 0);
  hdr.capacity = (int)samples.size();
  hdr.delta = newDelta;
  hdr.pickP = QZ_Math::SaturatedInt(hdr.pickP * ratio);
  hdr.pickS = QZ_Math::SaturatedInt(hdr.pickS * ratio);
  if (QZ_SacHeader* s = GetSacHeader()) {
    s->npts = hdr.sampleCount;
    s->delta = newDelta;
  }
}

// ---------------------------------------------------------------------------
// Sets.

QZ_WaveData::QZ_WaveData() : traceLayout(WAVE_MAX_TRACES) { ResetSetHeader(); }

// The traces go first because they point at the stations. Left to the members' own order, the
// stations, declared after the traces, would be destroyed before them.
QZ_WaveData::~QZ_WaveData() {
  for (auto& t : traces) t->station = nullptr;
  traces.clear();
  stations.clear();
}

void QZ_WaveData::ResetSetHeader() {
  setHeader = QZ_WaveSetHeader{};
  std::strcpy(setHeader.timeUnits, "Time(sec)");
}

void QZ_WaveData::Clear(bool keepStations) {
  traces.clear();
  ResetSetHeader();
  if (!keepStations) {
    stations.clear();
    currentStation = nullptr;
  }
}

// The index is checked against both the header's count and the list, since the two are stored
// separately.
QZ_WaveTrace* QZ_WaveData::GetTrace(int i) const {
  if (i < 0 || i >= setHeader.traceCount || i >= (int)traces.size()) return nullptr;
  return traces[(size_t)i].get();
}

// Returns the number of traces left, so 0 means either a refusal or that the last one was deleted.
// The station stays in the set.
int QZ_WaveData::DeleteTrace(int i) {
  int n = setHeader.traceCount;
  if (n <= 0 || i < 0 || i >= n || i >= (int)traces.size()) return 0;
  traces.erase(traces.begin() + i);
  setHeader.traceCount = n - 1;
  ++modified;
  return setHeader.traceCount;
}

// A position out of range means the last trace. With three traces, position 1 and after set, the
// copy lands at index 2; in an empty set last is -1 and the copy is simply added.
int QZ_WaveData::InsertTraceCopy(const QZ_WaveTrace* src, int position, bool after) {
  int count = setHeader.traceCount;
  if (count >= WAVE_MAX_TRACES || !src) return count;
  int last = count - 1;
  if (position < 0 || position > last) position = last;
  auto copy = std::make_unique<QZ_WaveTrace>(src->hdr);
  int n = std::min<int>(src->hdr.sampleCount, (int)copy->samples.size());
  if (n > 0) std::copy(src->samples.begin(), src->samples.begin() + n, copy->samples.begin());
  if (position < 0) {
    traces.push_back(std::move(copy));
  } else {
    if (position >= (int)traces.size()) return 0;
    traces.insert(traces.begin() + position + (after ? 1 : 0), std::move(copy));
  }
  setHeader.traceCount = count + 1;
  return setHeader.traceCount;
}

void QZ_WaveData::SwapTraces(int i, int j) {
  if (i == j || i < 0 || j < 0 || i >= (int)traces.size() || j >= (int)traces.size()) return;
  std::swap(traces[(size_t)i], traces[(size_t)j]);
}

// Traces are joined pairwise by index, so both sets need the same number of traces.
int QZ_WaveData::Append(QZ_WaveData* other) {
  if (!other || other->GetTraceCount() != GetTraceCount()) return 0;
  for (int i = 0; i < GetTraceCount(); ++i) GetTrace(i)->Append(*other->GetTrace(i));
  ++modified;
  return 1;
}

void QZ_WaveData::SelectStation(int i) {
  currentTrace = 0;
  currentStation = nullptr;
  if (i < 0 || i >= (int)stations.size()) return;
  CStationObj* s = stations[(size_t)i].get();
  currentStation = s;
  int k = 0;
  // The match is by object, not by code, and the first trace of the station becomes the current
  // one.
  for (; k < (int)traces.size(); ++k)
    if (traces[(size_t)k]->station == s) break;
  currentTrace = k;
}

void QZ_WaveData::SelectTrace(int i) {
  QZ_WaveTrace* t = GetTrace(i);
  currentTrace = t ? i : 0;
  currentStation = t ? t->station : nullptr;
}

// The list holds pointers, so the returned trace stays at its address when later additions make
// the list grow.
QZ_WaveTrace* QZ_WaveData::AddTrace(std::unique_ptr<QZ_WaveTrace> t) {
  traces.push_back(std::move(t));
  setHeader.traceCount = (int)traces.size();
  return traces.back().get();
}

CStationObj* QZ_WaveData::AddStation(std::unique_ptr<CStationObj> s) {
  stations.push_back(std::move(s));
  return stations.back().get();
}

int QZ_WaveData::GetDelta() const {
  QZ_WaveTrace* t = GetTrace(0);
  return t ? (int)t->GetDelta() : 0;
}

// The index is ignored: trace 0 stands for the whole set.
int QZ_WaveData::GetSampleCount(int) const {
  QZ_WaveTrace* t = GetTrace(0);
  return t ? t->GetSampleCount() : 0;
}

int QZ_WaveData::GetStartSample(int i) const {
  QZ_WaveTrace* t = GetTrace(i);
  return t ? t->GetStartSample() : 0;
}
