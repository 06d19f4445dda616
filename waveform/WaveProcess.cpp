// Operations on whole waveform sets: display reset, mean removal, resampling,
// rotation, ordering and alignment of components, station bookkeeping, SAC
// headers for every trace, and stepping through numbered event files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DateTime.h"
#include "core/GreatCircle.h"
#include "core/MathUtil.h"
#include "core/Rounding.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"
#include "platform/StrFormat.h"
#include "waveform/WaveData.h"

namespace {

// Changes a loaded set in place through its two owning lists, the traces and the stations, where a
// trace refers to its station by plain pointer; sorting and grouping therefore move the owning
// pointers and not the objects. The component code goes by the third character of the channel
// name, which SortThree brings into the order E, N, Z that RotateToRT needs. Resample ends with
// InitDisplay, because the display range depends on the sample counts. For event files,
// SplitEventName takes the path apart, and LoadEvent reads the next file before DisposeEventFile
// touches the old one.
char ComponentLetter(const QZ_WaveTrace* t) { return t ? t->hdr.channel[2] : 0; }

// Rounds down to a value that is easy to read, so a fitted drawing does not grow: 17 becomes 15,
// 4.8 becomes 4 and 0.47 becomes 0.4.
float ReadableScale(float h) {
  if (h > 10) return std::floor(h / 5) * 5;
  if (h > 2) return std::floor(h);
  if (h > 0.2f) return std::floor(h * 10) / 10;
  if (h > 0.02f) return std::floor(h * 100) / 100;
  return (float)QZ_Math::FloorOneDigitF(h);
}

// The 1-or-5 times a power of ten step for an amplitude range.
float AmplitudeStep(double range) {
  // Walks up through 1e-5, 5e-5, 1e-4 and so on, and returns the step before the first one above
  // the range: 300 stops at 500 and gives 100, 70 stops at 100 and gives 50. A range of 0 still
  // gives 5e-6, so InitDisplay can divide by it.
  double pow10 = 1e-5;
  bool five = false;
  for (;;) {
    double v = five ? 5 * pow10 : pow10;
    if (v >= 1e6) break;
    if (v > range) return (float)(five ? v / 5 : v / 2);
    if (five) pow10 *= 10;
    five = !five;
  }
  return (float)range;
}

// Three-step ordering by component letter, as the component sorts do it.
template <class Less, class Swap>
void SortThree(int count, Less less, Swap swap) {
  // Both callbacks take positions and must see the current state, since later comparisons rely on
  // earlier swaps: Z N E becomes N Z E, then N E Z, then E N Z. Entries past the third are not
  // looked at.
  if (count < 2) return;
  if (less(1, 0)) swap(0, 1);
  if (count >= 3) {
    if (less(2, 1)) swap(1, 2);
    if (less(1, 0)) swap(0, 1);
  }
}

}  // namespace

void QZ_WaveData::InitDisplay() {
  QZ_WaveDisplay& d = display;
  d.fillMode = 0;
  d.lineWidth = 10;
  d.colourMode = 0;
  d.clipPercent = 0;
  d.timeTickStep = 10;
  d.orderingMode = 0;
  d.normalisation = 0;
  d.displayFlags = 1;
  d.channelLabels = 1;
  d.noteLabels = 1;
  d.amplitudeLabels = 0;
  d.baselines = 0;
  d.reductionVelocity = 0;
  d.firstSample = 0;
  QZ_WaveTrace* t0 = GetTrace(0);
  if (!t0) return;
  int N = std::min(t0->GetSampleCount(), 4096);
  d.lastSample = N;
  // Aims at a width of 16384 units: 4096 samples give 4 units each, and 1000 samples give 15 after
  // rounding.
  d.horizontalScale = ReadableScale(16384.0f / (float)std::max(N, 1));
  int n = GetTraceCount();
  int h = n <= 5 ? 3000 : n <= 10 ? 2000 : n <= 20 ? 1000 : n <= 30 ? 500 : 25000 / n;
  h = (int)QZ_Math::FloorOneDigitF((float)h);
  d.traceHeight = h;
  d.drawingWidth = 18000;
  d.drawingHeight = std::min(h * n, 25000);
  double mx = -1e10, mn = 1e10, ws = 1e10;
  for (auto& t : traces) {
    mx = std::max(mx, t->hdr.maximum);
    mn = std::min(mn, t->hdr.minimum);
    ws = std::min(ws, t->hdr.startTime);
  }
  if (ws > 0) ws = 0;
  d.maxAmplitude = (float)mx;
  d.minAmplitude = (float)mn;
  d.windowStart = (float)ws;
  const QZ_WaveTrace* last = traces.back().get();
  d.windowEnd = (float)(last->GetSampleCount() * last->GetDelta() + last->GetStartTime());
  d.firstTime = (float)(d.firstSample * t0->GetDelta());
  d.lastTime = (float)(d.lastSample * t0->GetDelta());
  d.amplitudeStep = AmplitudeStep(mx - mn);
  // One amplitude step then covers about 2000 units at most: a step of 50 gives a scale of 40.
  d.amplitudeScale = (float)QZ_Math::FloorOneDigit(2000.0 / d.amplitudeStep);
  SelectStation(0);
}

int QZ_WaveData::RemoveMean(int start, int end, int trace) {
  if (trace < 0) {
    for (auto& t : traces) t->RemoveMean(start, end);
  } else if (QZ_WaveTrace* t = GetTrace(trace)) {
    t->RemoveMean(start, end);
  }
  ++modified;
  return 1;
}

void QZ_WaveData::Resample(float dt) {
  if (dt <= 0) return;
  for (auto& tp : traces) {
    QZ_WaveTrace* t = tp.get();
    double d = t->GetDelta();
    // Traces within one percent of dt are left as they are. Otherwise the count and the picks
    // scale with c: going from 0.01 to 0.005, c is 2 and 1000 samples become 2000.
    if (std::fabs(dt - d) < 0.01 * d) continue;
    float c = (float)(d / dt);
    int n = t->GetSampleCount();
    int m = (int)(n * c);
    if (m > n && !t->Resize(m)) continue;
    if (n > 0 && m > 0) QZ_Math::ResampleInPlace(t->samples.data(), n, m);
    t->hdr.delta = dt;
    t->hdr.sampleCount = std::max(m, 0);
    t->hdr.pickP = (int)(t->hdr.pickP * c);
    t->hdr.pickS = (int)(t->hdr.pickS * c);
    if (QZ_SacHeader* s = t->GetSacHeader()) {
      s->delta = dt;
      s->npts = t->hdr.sampleCount;
    }
  }
  if (GetTraceCount() > 0) InitDisplay();
}

// Expects triples in the order E, N, Z and deletes traces that do not fit into one; up to two left
// over at the end stay. The letters R and T replace E and N, and a first trace already marked R
// makes a repeated call do nothing. The return value is the number of rotated triples.
int QZ_WaveData::RotateToRT() {
  if (ComponentLetter(GetTrace(0)) == 'R') return 0;
  int rotated = 0;
  int i = 0;
  while (i + 2 < GetTraceCount()) {
    QZ_WaveTrace* e = GetTrace(i);
    QZ_WaveTrace* nn = GetTrace(i + 1);
    QZ_WaveTrace* z = GetTrace(i + 2);
    if (ComponentLetter(e) != 'E') {
      DeleteTrace(i);
      continue;
    }
    if (ComponentLetter(nn) != 'N') {
      DeleteTrace(i);
      continue;
    }
    if (ComponentLetter(z) != 'Z') {
      // The higher index goes first, since deleting i would move the next trace down to i.
      DeleteTrace(i + 1);
      DeleteTrace(i);
      continue;
    }
    double az = z->station ? z->station->azimuth : 0.0;
    double c = std::cos(az * M_PI / 180.0), s = std::sin(az * M_PI / 180.0);
    int k = std::min({e->GetSampleCount(), nn->GetSampleCount(), z->GetSampleCount()});
    for (int j = 0; j < k; ++j) {
      // Both values are read before either is overwritten. At azimuth 0 the radial is N and the
      // transverse E; at 90 the radial is E and the transverse -N.
      double ev = e->samples[(size_t)j], nv = nn->samples[(size_t)j];
      e->samples[(size_t)j] = (float)(nv * c + ev * s);   // radial
      nn->samples[(size_t)j] = (float)(ev * c - nv * s);  // transverse
    }
    e->hdr.channel[2] = 'R';
    nn->hdr.channel[2] = 'T';
    if (QZ_SacHeader* h = e->GetSacHeader()) h->kcmpnm[2] = 'R';
    if (QZ_SacHeader* h = nn->GetSacHeader()) h->kcmpnm[2] = 'T';
    ++rotated;
    i += 3;
  }
  return rotated;
}

// Sorts pairs of value and index and then moves the owning pointers, so the station objects stay
// where they are and the traces' pointers to them remain valid. Equal values keep their order.
void QZ_WaveData::SortStations(int key) {
  std::vector<std::pair<float, size_t>> keys;
  for (size_t i = 0; i < stations.size(); ++i) {
    const CStationObj* s = stations[i].get();
    float v = key == 1 ? s->pTime : key == 2 ? s->distance : s->azimuth;
    keys.emplace_back(v, i);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  QZ_StationList sorted;
  for (auto& k : keys) sorted.push_back(std::move(stations[k.second]));
  stations.swap(sorted);
}

// Stations without a trace of the same key are removed; the others take their component name from
// the first matching trace. Where a station has at least three traces, the pick with the greatest
// SAC weight among the first three supplies the time and amplitude, for P and S separately.
void QZ_WaveData::UpdateStations(uint8_t selection) {
  for (size_t i = 0; i < stations.size();) {
    CStationObj* s = stations[i].get();
    s->selected = selection;
    while (!s->key.empty() && s->key.back() == ' ') s->key.pop_back();
    QZ_WaveTrace* found = nullptr;
    for (auto& t : traces)
      if (t->station && t->station->key == s->key) {
        found = t.get();
        break;
      }
    if (found) {
      if (QZ_SacHeader* h = found->GetSacHeader())
        s->component = SacGetText(h->kcmpnm, 8);
      else
        s->component = std::string(found->hdr.channel, strnlen(found->hdr.channel, 8));
      ++i;
    } else {
      for (auto& t : traces)
        if (t->station == s) t->station = nullptr;
      // Cleared before the erase, which would otherwise leave it pointing at a destroyed station.
      if (currentStation == s) currentStation = nullptr;
      stations.erase(stations.begin() + (long)i);
    }
  }
  for (auto& sp : stations) {
    CStationObj* s = sp.get();
    std::vector<QZ_WaveTrace*> mine;
    for (auto& t : traces)
      if (t->station == s && mine.size() < 3) mine.push_back(t.get());
    if (mine.size() < 3) continue;
    // Starting at -1 lets a weight of 0 win, but not the undefined SAC value -12345.
    s->pWeight = -1.0f;
    for (QZ_WaveTrace* t : mine)
      if (QZ_SacHeader* h = t->GetSacHeader(); h && h->user3 > s->pWeight) {
        s->pTime = h->t1;
        s->pAmplitude = (float)(h->user1 * t->GetAmplitudeFactor());
        s->pWeight = h->user3;
      }
    s->sWeight = -1.0f;
    for (QZ_WaveTrace* t : mine)
      if (QZ_SacHeader* h = t->GetSacHeader(); h && h->user4 > s->sWeight) {
        s->sTime = h->t2;
        s->sAmplitude = (float)(h->user2 * t->GetAmplitudeFactor());
        s->sWeight = h->user4;
      }
  }
}

void QZ_WaveData::SortComponents(const int* idx, int count) {
  if (count < 2) return;
  SortThree(
      count,
      [&](int a, int b) {
        return ComponentLetter(GetTrace(idx[a])) < ComponentLetter(GetTrace(idx[b]));
      },
      [&](int a, int b) { SwapTraces(idx[a], idx[b]); });
}

// Reorders the caller's list, not the set, and then cuts the traces themselves to a common start
// and a common duration.
void QZ_WaveData::AlignComponents(QZ_WaveTrace** list, int count) {
  if (count < 2) return;
  SortThree(
      count, [&](int a, int b) { return ComponentLetter(list[a]) < ComponentLetter(list[b]); },
      [&](int a, int b) { std::swap(list[a], list[b]); });
  // The latest start of the traces (reference dates may lie before day 0).
  double latest = list[0]->hdr.beginJulian;
  for (int i = 1; i < count; ++i) latest = std::max(latest, list[i]->hdr.beginJulian);
  for (int i = 0; i < count; ++i) {
    QZ_WaveTrace* t = list[i];
    // Days become samples: a trace that starts 2 s before the latest one loses about 200 samples
    // at an interval of 0.01. The cut is limited to the trace length, so a trace that ends before
    // the latest start becomes empty.
    int cut = QZ_Math::SaturatedInt((latest - t->hdr.beginJulian) * 86400.0 / t->GetDelta());
    if (cut > 0) {
      int n = t->GetSampleCount();
      cut = std::min(cut, n);
      std::copy(t->samples.begin() + cut, t->samples.begin() + n, t->samples.begin());
      t->hdr.sampleCount = n - cut;
    }
  }
  double shortest = 1e10;
  for (int i = 0; i < count; ++i)
    shortest = std::min(shortest, list[i]->GetSampleCount() * list[i]->GetDelta());
  for (int i = 0; i < count; ++i) {
    QZ_WaveTrace* t = list[i];
    // Rounding of shortest / interval never lengthens a trace.
    int n = QZ_Math::SaturatedInt(std::floor(shortest / t->GetDelta() + 1e-9));
    t->hdr.sampleCount = std::min(n, t->GetSampleCount());
    t->hdr.beginJulian = latest;
  }
}

// Traces before a keep their places. The rest follow the order of the station list, with groups of
// exactly three sorted by component letter, and are numbered from 0.
void QZ_WaveData::GroupTracesByStation(int a) {
  int count = GetTraceCount();
  if (a < 0) a = 0;
  if (a >= count) return;
  std::vector<bool> taken((size_t)count, false);
  std::vector<QZ_WaveTrace*> order;
  for (auto& sp : stations) {
    std::vector<int> mine;
    for (int i = a; i < count; ++i)
      if (traces[(size_t)i]->station == sp.get()) mine.push_back(i);
    if (mine.size() == 3)
      SortThree(
          3,
          [&](int x, int y) {
            return ComponentLetter(GetTrace(mine[x])) < ComponentLetter(GetTrace(mine[y]));
          },
          [&](int x, int y) { std::swap(mine[x], mine[y]); });
    for (int i : mine) {
      order.push_back(traces[(size_t)i].get());
      taken[(size_t)i] = true;
    }
  }
  // Traces of no listed station stay, after the grouped ones.
  for (int i = a; i < count; ++i)
    if (!taken[(size_t)i]) order.push_back(traces[(size_t)i].get());
  // Ownership moves over in the new order; a slot already moved from is null and cannot match
  // again. The resize then drops the emptied slots.
  QZ_TraceList tail;
  for (QZ_WaveTrace* t : order)
    for (int i = a; i < count; ++i)
      if (traces[(size_t)i].get() == t) {
        tail.push_back(std::move(traces[(size_t)i]));
        break;
      }
  traces.resize((size_t)a);
  int number = 0;
  for (auto& t : tail) {
    t->SetTraceNumber((int16_t)number++);
    traces.push_back(std::move(t));
  }
}

// A positive n moves samples later and repeats the first value, a negative n moves them earlier
// and repeats the last: 1 2 3 4 becomes 1 1 2 3 for 1 and 2 3 4 4 for -1. The length stays the
// same.
void QZ_WaveData::ShiftTraces(int n, int first, int last) {
  if (n == 0) return;
  for (int k = std::max(first, 0); k <= last; ++k) {
    QZ_WaveTrace* t = GetTrace(k);
    if (!t) break;
    int count = t->GetSampleCount();
    if (count <= 0) continue;
    float* x = t->samples.data();
    if (n < 0) {
      int s = std::min(-n, count);
      float lastValue = x[count - 1];
      for (int i = 0; i < count - s; ++i) x[i] = x[i + s];
      for (int i = count - s; i < count; ++i) x[i] = lastValue;
    } else {
      int s = std::min(n, count);
      float firstValue = x[0];
      for (int i = count - 1; i >= s; --i) x[i] = x[i - s];
      for (int i = 0; i < s; ++i) x[i] = firstValue;
    }
  }
}

QZ_SacHeader* QZ_WaveData::MakeDefaultSacHeader(QZ_SacHeader* hdr, float delta, int npts, float b) {
  return SacNewHeader(hdr, delta, npts, b);
}

// Traces that already have a header keep it, but the key of their station is still rebuilt from
// the trimmed network and station names. Parts of the date or time that cannot be read stay 0.
int QZ_WaveData::MakeSacHeaders() {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  platform::ScanC(setHeader.acqDate, "%4d/%2d/%2d", &year, &month, &day);
  platform::ScanC(setHeader.acqTime, "%2d:%2d:%2d", &hour, &minute, &second);
  int msec = RoundToInt(setHeader.acqMicroseconds * 0.001);
  int doy = DayOfYear(year, month, day);
  for (auto& tp : traces) {
    QZ_WaveTrace* t = tp.get();
    CStationObj* st = t->station;
    if (st) {
      while (!st->network.empty() && st->network.back() == ' ') st->network.pop_back();
      while (!st->station.empty() && st->station.back() == ' ') st->station.pop_back();
      st->key = st->network + st->station;
    }
    if (t->GetSacHeader()) continue;
    QZ_SacHeader h;
    MakeDefaultSacHeader(&h, (float)t->GetDelta(), t->GetSampleCount(), (float)t->GetStartTime());
    h.nzyear = year;
    h.nzjday = doy;
    h.nzhour = hour;
    h.nzmin = minute;
    h.nzsec = second;
    h.nzmsec = msec;
    SacSetDefinedText(h.kcmpnm, 8, std::string(t->hdr.channel, strnlen(t->hdr.channel, 8)).c_str());
    h.evlo = (float)t->hdr.sx;
    h.evla = (float)t->hdr.sy;
    h.evdp = (float)(-t->hdr.sz / 1000.0);  // km below the surface; sz is metres, up positive
    h.evel = 0;
    h.user0 = (float)t->hdr.magnitude;
    SacSetText(h.kuser0, 8, "mag");
    if (st) {
      SacSetStationCodes(&h, st->network, st->station);
      h.stlo = st->longitude;
      h.stla = st->latitude;
      h.stel = st->elevation;
      h.az = (float)QZ_Math::GreatCircleAzimuth(h.evlo, h.evla, h.stlo, h.stla);
      h.dist = (float)(QZ_Math::GreatCircleDistance(h.evlo, h.evla, h.stlo, h.stla) * 0.001);
      st->pAmplitude = 0;
    }
    h.stdp = 0;
    h.b = (float)t->GetStartTime();
    h.o = 0;
    // The time of the last sample, hence one interval less than the count: 101 samples at 0.5 from
    // 0 end at 50.
    h.e = h.b + (float)(h.npts - 1) * h.delta;
    h.idep = 7;
    h.user3 = 0;
    t->SetSacHeader(h);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Numbered event files.

namespace {

// A path is base, six digits and suffix: run000123.evt splits into run, 123 and .evt, while
// run000123_s01.evt has the eight characters _s01.evt as its suffix.
struct EventName {
  std::string base, suffix;
  int number = -1;
};

bool SplitEventName(const std::string& path, EventName& out) {
  if (path.size() < 10) return false;
  std::string tail = path.substr(path.size() - 10);
  size_t p = tail.find("_s");
  size_t suffixLen = (p != std::string::npos && p > 0) ? 8 : 4;
  if (path.size() < suffixLen + 6) return false;
  out.suffix = path.substr(path.size() - suffixLen);
  out.base = path.substr(0, path.size() - suffixLen - 6);
  std::string digits = path.substr(path.size() - suffixLen - 6, 6);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  out.number = std::atoi(digits.c_str());
  return true;
}

}  // namespace

// Mode 1 deletes after a question; other modes rename, and an empty or unchanged target counts as
// done. False means that the file was not deleted or moved.
bool QZ_WaveData::DisposeEventFile(const std::string& current, const std::string& target,
                                   int mode) {
  if (mode == 1) {
    std::string q = platform::StrFormat("Delete the event file %s?", current.c_str());
    if (platform::MessageBox::Show(q, platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
      return false;
    if (std::remove(current.c_str()) != 0) {
      platform::MessageBox::Show(platform::StrFormat("Cannot delete %s", current.c_str()),
                                 platform::MB_OK | platform::MB_ICONWARNING);
      return false;
    }
    return true;
  }
  if (target.empty() || target == current) return true;
  // Checked first because rename replaces an existing target on some platforms.
  if (platform::FileExists(target)) {
    platform::MessageBox::Show(
        platform::StrFormat("%s already exists; %s was not moved", target.c_str(), current.c_str()),
        platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  if (std::rename(current.c_str(), target.c_str()) != 0) {
    platform::MessageBox::Show(platform::StrFormat("Cannot move %s", current.c_str()),
                               platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  return true;
}

// Tries e + step, e + 2 * step and so on until a file exists, asking after each 1000 misses, and
// gives up below 0 or after 30000 tries. Returns the number found, or -1 when no event was loaded.
int QZ_WaveData::LoadEvent(int step, int mode) {
  EventName name;
  if (step == 0 || !SplitEventName(filePath, name)) return -1;
  const int e = name.number;
  std::string found;
  int foundNumber = -1;
  for (int k = 1; k <= 30000; ++k) {
    long cand = (long)e + (long)k * step;
    if (cand < 0) return -1;
    std::string path = name.base + platform::StrFormat("%06ld", cand) + name.suffix;
    if (platform::FileExists(path)) {
      found = path;
      foundNumber = (int)cand;
      break;
    }
    if (k % 1000 == 0) {
      std::string q = platform::StrFormat("event# %06ld was not found, continue?", cand);
      if (platform::MessageBox::Show(q, platform::MB_YESNO) == platform::IDNO) return -1;
    }
  }
  if (found.empty()) return -1;
  // Read the successor first: the current file is disposed of only when that worked.
  std::string current = filePath;
  if (!ReadFile(found, 1, 0, 0)) return -1;
  filePath = found;
  cachedEvent = e;
  std::string target;
  switch (mode) {
    case 2: target = name.base + "S_" + platform::StrFormat("%06d", e) + name.suffix; break;
    case 3: target = name.base + "X_" + platform::StrFormat("%06d", e) + name.suffix; break;
    case -1: target = name.base + platform::StrFormat("%06d", e) + name.suffix; break;
    default: break;
  }
  // The result is not used: the new event is already loaded, and a refused deletion leaves the old
  // file in place.
  if (mode == 1 || !target.empty()) DisposeEventFile(current, target, mode);
  return foundNumber;
}

// A cached number wins. Otherwise the last five characters before the extension are read, so
// run000123.evt gives 123; a dot in a folder name does not count as the start of an extension.
int QZ_WaveData::GetEventNumber() {
  if (cachedEvent >= 0) return cachedEvent;
  std::string p = filePath;
  size_t dot = p.find_last_of('.');
  size_t sep = p.find_last_of("/\\");
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep) && dot > 0) p.resize(dot);
  if (p.size() < 5) return std::atoi(p.c_str());
  return std::atoi(p.substr(p.size() - 5).c_str());
}
