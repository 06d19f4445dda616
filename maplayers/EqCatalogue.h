#pragma once
// Earthquake catalogues: the plain event record, the EQT text catalogue and
// its binary sibling, the outside line layouts agencies publish, and the file
// import that merges a catalogue into a time-ordered event list.
#include <cstdint>
#include <string>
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
