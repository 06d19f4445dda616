#pragma once
// Earthquake catalogues: the plain event record, the EQT text catalogue and
// its binary sibling, the outside line layouts agencies publish, and the file
// import that merges a catalogue into a time-ordered event list.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One earthquake. Times are local in the zone of the catalogue that holds it.
struct QZ_EqEvent {
  std::int16_t year = 0;
  std::uint8_t month = 0, day = 0, hour = 0, minute = 0;
  float magnitude = 0;
  float second = 0;
  float depth = 0;  // km, positive downwards
  double latitude = 0;
  double longitude = 0;
  std::int16_t tidalPhase = -999;  // whole degrees, -999 when none
  std::int16_t state = 0;          // 0 shown, -1 hidden, -2 first after the time window
  std::int16_t cluster = 0;
  float errorX = 0, errorY = 0, errorZ = 0;  // km: east-west, north-south, depth
  float probability = -1.0f;                 // independence probability, -1 when none
};

// The events of a catalogue layer, in time order: a vector whose every
// access that can change an event or the list (the non-const element,
// iterator and data accessors, the vector itself through Edit, every
// changing member) marks the list changed, so that a layer keeping what it
// made of the events knows, without reading them, whether they may differ.
// The mark is set before the access returns: a writer holding an element's
// address across a redraw must take it anew (or call MarkChanged) after the
// redraw.
class QZ_EqEvents {
public:
  using value_type = QZ_EqEvent;
  using size_type = std::size_t;
  using iterator = std::vector<QZ_EqEvent>::iterator;
  using const_iterator = std::vector<QZ_EqEvent>::const_iterator;

  QZ_EqEvents() = default;
  QZ_EqEvents(const QZ_EqEvents& o) : v_(o.v_) {}
  QZ_EqEvents(QZ_EqEvents&& o) noexcept : v_(std::move(o.v_)) { o.MarkChanged(); }
  QZ_EqEvents(std::vector<QZ_EqEvent> v) : v_(std::move(v)) {}
  QZ_EqEvents& operator=(QZ_EqEvents&& o) noexcept {
    MarkChanged(), o.MarkChanged();
    v_ = std::move(o.v_);
    return *this;
  }
  QZ_EqEvents& operator=(const QZ_EqEvents& o) {
    MarkChanged();
    v_ = o.v_;
    return *this;
  }
  QZ_EqEvents& operator=(std::vector<QZ_EqEvent> v) {
    MarkChanged();
    v_ = std::move(v);
    return *this;
  }

  // Reading.
  std::size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  std::size_t capacity() const { return v_.capacity(); }
  const QZ_EqEvent& operator[](std::size_t i) const { return v_[i]; }
  const QZ_EqEvent& at(std::size_t i) const { return v_.at(i); }
  const QZ_EqEvent& front() const { return v_.front(); }
  const QZ_EqEvent& back() const { return v_.back(); }
  const QZ_EqEvent* data() const { return v_.data(); }
  const_iterator begin() const { return v_.begin(); }
  const_iterator end() const { return v_.end(); }
  const_iterator cbegin() const { return v_.cbegin(); }
  const_iterator cend() const { return v_.cend(); }
  const std::vector<QZ_EqEvent>& Read() const { return v_; }
  operator const std::vector<QZ_EqEvent>&() const { return v_; }

  // Writing: each marks the list changed.
  QZ_EqEvent& operator[](std::size_t i) { return MarkChanged(), v_[i]; }
  QZ_EqEvent& at(std::size_t i) { return MarkChanged(), v_.at(i); }
  QZ_EqEvent& front() { return MarkChanged(), v_.front(); }
  QZ_EqEvent& back() { return MarkChanged(), v_.back(); }
  QZ_EqEvent* data() { return MarkChanged(), v_.data(); }
  iterator begin() { return MarkChanged(), v_.begin(); }
  iterator end() { return MarkChanged(), v_.end(); }
  std::vector<QZ_EqEvent>& Edit() { return MarkChanged(), v_; }
  void push_back(const QZ_EqEvent& e) { MarkChanged(), v_.push_back(e); }
  template <class... A>
  QZ_EqEvent& emplace_back(A&&... a) {
    MarkChanged();
    return v_.emplace_back(std::forward<A>(a)...);
  }
  void resize(std::size_t n) { MarkChanged(), v_.resize(n); }
  void resize(std::size_t n, const QZ_EqEvent& e) { MarkChanged(), v_.resize(n, e); }
  void reserve(std::size_t n) { MarkChanged(), v_.reserve(n); }
  void clear() { MarkChanged(), v_.clear(); }
  void shrink_to_fit() { MarkChanged(), v_.shrink_to_fit(); }
  void swap(std::vector<QZ_EqEvent>& o) { MarkChanged(), v_.swap(o); }
  void swap(QZ_EqEvents& o) { MarkChanged(), o.MarkChanged(), v_.swap(o.v_); }
  template <class... A>
  iterator insert(A&&... a) {
    MarkChanged();
    return v_.insert(std::forward<A>(a)...);
  }
  template <class... A>
  iterator erase(A&&... a) {
    MarkChanged();
    return v_.erase(std::forward<A>(a)...);
  }
  template <class... A>
  void assign(A&&... a) {
    MarkChanged();
    v_.assign(std::forward<A>(a)...);
  }

  // The mark: set by every writing access (from any thread), read and
  // cleared by the one keeper of what was made of the events.
  void MarkChanged() {
    if (!changed_.load(std::memory_order_relaxed)) changed_.store(true, std::memory_order_relaxed);
  }
  bool TakeChanged() { return changed_.exchange(false, std::memory_order_relaxed); }
  bool Changed() const { return changed_.load(std::memory_order_relaxed); }

private:
  std::vector<QZ_EqEvent> v_;
  std::atomic<bool> changed_{true};
};

// Universal-time Julian day of an event in the zone given.
double EventJulianDay(const QZ_EqEvent& e, float zone);

// Format codes of the catalogue import. 9 is the longitude-first EQT order.
enum QZ_CatalogueCode : int {
  kCatGeneric = 0,
  kCatPDE = 1,
  kCatSlashTyped = 2,
  kCatZMAP = 3,
  kCatMSeis = 4,
  kCatAcoustic = 5,
  kCatHypoDD = 6,
  kCatLonLatDD = 7,
  kCatLatLonDD = 8,
  kCatLonFirstEqt = 9,
  kCatCSV = 11,
  kCatHinet = 13,
  kCatANSS = 22,
  kCatSCSN = 26,
  kCatSCEC = 28,
  kCatCSI = 31,
  kCatBinary = 100,
};

// What the EQT writers need of the layer that holds the events.
struct QZ_EqtWriteOptions {
  float zone = 0;
  bool tidal = false;         // tidal column in every line
  int declustering = 0;       // 0 none, 1 ETAS model, 2 non-parametric
  std::string etasSummary;    // parameter summary of the ETAS model (kind 1)
  std::string source;         // path the events were read from
  bool clusterFirst = false;  // selected-events order: Cls always, first
};

class QZ_EqCatalogue {
public:
  // One EQT data line that carries the tidal column. 1 and the record filled,
  // or 0 and the record unchanged.
  static int ParseEqtLine(const char* line, QZ_EqEvent* e);

  // One line of an outside or generic layout (see the codes above). The line
  // may be changed. origin is longitude, latitude of the local layouts; X, Y,
  // Z their metre offsets; baseJd the base day of the acoustic series. On 0
  // the record is unchanged and *why, when given, names a reason worth
  // reporting (null for lines that are simply not events).
  static int ParseCatalogueLine(char* line, int code, QZ_EqEvent* e, const double* origin, double X,
                                double Y, double Z, double baseJd, int degreeMinute,
                                const char** why = nullptr);

  // Reads a catalogue file and merges its events into `events` in time order.
  // zone is set from the file; region is east, west, north, south or null;
  // maxCount below 1 means no limit (counting the events already held).
  // 0 when nothing could be read or the list is empty, else 1 + 2 (tidal
  // data) + 4 (ETAS declustering) or 8 (non-parametric declustering).
  // first and last get the head and tail event with the ranges' minima and
  // maxima of what was read.
  static int ImportCatalogue(const std::string& path, std::vector<QZ_EqEvent>& events,
                             QZ_EqEvent* first, QZ_EqEvent* last, float* zone, const float* region,
                             int maxCount);

  // Indices of events that follow their predecessor in time by less than
  // `seconds` (the list in time order).
  static std::vector<std::size_t> FindRepeatedEvents(const std::vector<QZ_EqEvent>& events,
                                                     float zone, double seconds = 5.0);

  // Writers. Each writes the whole file or leaves the old one; false with a
  // message in *error on failure.
  static std::string FormatEqtLine(const QZ_EqEvent& e, const QZ_EqtWriteOptions& o);
  static bool WriteEqt(const std::string& path, const std::vector<QZ_EqEvent>& events,
                       const QZ_EqtWriteOptions& o, std::string* error = nullptr);
  static bool WriteEqtLongitudeFirst(const std::string& path, const std::vector<QZ_EqEvent>& events,
                                     const QZ_EqtWriteOptions& o, std::string* error = nullptr);
  // ETAS-program order; times in days after startJd (universal), events in
  // the zone given.
  static bool WriteEtasOrder(const std::string& path, const std::vector<QZ_EqEvent>& events,
                             double startJd, float zone, std::string* error = nullptr);
  static bool WriteBinary(const std::string& path, const std::vector<QZ_EqEvent>& events,
                          std::string* error = nullptr);

  // The binary catalogue from bytes: appends the records (in file order) that
  // lie in the region, at most maxAdd. Returns the count added; *note gets a
  // message when the data ends in an incomplete record.
  static std::size_t ReadBinaryBytes(const unsigned char* data, std::size_t size,
                                     std::vector<QZ_EqEvent>& events, const float* region,
                                     std::size_t maxAdd, std::string* note = nullptr);
};
