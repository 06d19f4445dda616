#pragma once
// Recorded GPS receiver logs ("*.gps"): ASCII records of raw broadcast
// ephemerides ($REPA), satellite data of an epoch ($SVDA), range
// measurements ($RGEA) and the receiver's own solution ($POSA). One reader
// compares the satellite positions computed from the broadcast orbits with
// those the receiver reported; the other runs the program's own single-point
// estimate epoch by epoch and tabulates the receiver's solution.
//
// The same receiver follows a live GPS on a serial link: NMEA 0183 GGA
// sentences of any talker ("$GPGGA", "$GNGGA", "$GLGGA", ...) become fixes.
#include <cstdint>
#include <string>
#include <vector>

#include "mapapp/GpsPosition.h"
#include "mapapp/SerialLink.h"

class QZ_MultiVarObj;

// Broadcast orbit and clock of one satellite (IS-GPS-200 subframes 1-3);
// angles in radians, rates in rad/s.
struct GpsEphemeris {
  int prn = 0;
  double af0 = 0, af1 = 0, af2 = 0;
  double crs = 0, deltaN = 0, m0 = 0, cuc = 0, e = 0, cus = 0, sqrtA = 0, toe = 0;
  double cic = 0, omega0 = 0, cis = 0, i0 = 0, crc = 0, omega = 0, omegaDot = 0, idot = 0;
  // Decodes three subframes of 60 hexadecimal digits each (ten 24-bit words
  // without parity, word 1 first); digits that are not hexadecimal read as 0.
  void Decode(int prn, const char* subframe1, const char* subframe2, const char* subframe3);
};

struct GpsSatelliteEntry {
  double prn = 0, x = 0, y = 0, z = 0, correction1 = 0, correction2 = 0, correction3 = 0,
         unused = 0, weightDivisor = 0;
};

struct GpsRangeObservation {
  int prn = 0;
  double pseudorange = 0;
  double more[6] = {};
  char text[9] = {};
};

// The epoch as the last lines of each kind left it.
struct GpsEpochState {
  static constexpr int kSatellites = 12, kObservations = 50;
  int svdaWeek = 0;
  double svdaSeconds = 0.1;
  int svdaCount = 0;
  GpsSatelliteEntry satellites[kSatellites];
  double rgeaSeconds = 0;
  int rgeaCount = 0;
  GpsRangeObservation observations[kObservations];
  int posaWeek = 0;
  double posaSeconds = -1, latitude = 0, longitude = 0, height = 0, undulation = 0;
  double stdLatitude = 0, stdLongitude = 0, stdHeight = 0;
  int status = 0;
};

// Eccentric anomaly of mean anomaly m and eccentricity e by secant steps from x0.
double SolveKepler(double x0, double m, double e);
// ECEF position (m) at the transmission time (seconds of week) of a signal
// whose corrected range is rho (m): the Earth's rotation during its travel
// is included.
GpsVector GpsSatellitePosition(const GpsEphemeris& eph, double transmitTime, double rho);

// A live fix: the UTC time field as it reads (hhmmss.ss), degrees, the
// antenna altitude (m) and the horizontal dilution of precision; then the
// fix's time in seconds on the link's own day count (the time of day plus
// 86400 for every midnight the link has crossed since it opened: GGA
// carries no date), and whether the sentence came without a checksum.
struct GpsFix {
  double time = 0;
  double latitude = 0, longitude = 0, altitude = 0, hdop = 0;
  double seconds = 0;
  bool unchecked = false;
};

class QZ_GpsReceiver {
public:
  static constexpr int kLineLength = 1000;
  // NMEA 0183: a sentence holds at most 82 characters, "$" to CR LF.
  static constexpr int kSentenceLength = 82;
  // The receiver of the program: its ephemerides and epoch persist between reads.
  static QZ_GpsReceiver& Shared();

  // Reads epochs until the k-th, then tabulates for the $SVDA satellites of
  // that epoch the computed and the reported positions. The epochs read; 0
  // (table untouched) when the file cannot be opened or has no epoch.
  int CheckSatellitePositions(const std::string& path, QZ_MultiVarObj* table, int k);
  // The receiver's solution of every epoch whose $SVDA, $RGEA and $POSA times
  // agree, after the program's own estimate of it. The rows written.
  int ReadPositionLog(const std::string& path, QZ_MultiVarObj* table, int maxRows);

  // One line into the epoch state or the ephemerides: 1 $REPA, 2 $SVDA,
  // 3 $RGEA, 4 $POSA, 0 any other line.
  int ParseLine(const char* line);
  // One position per $SVDA entry (0, 0, 0 without an observation); the count.
  int GpsSatellitePositionsAtEpoch(GpsVector* out);
  // Elevation and azimuth (degrees) of a $SVDA satellite from the position
  // state; `out` unchanged when the PRN is not listed.
  void SatelliteElevation(int prn, double& elevation, double& azimuth) const;
  // The satellites of the epoch with a range, above 5 degrees once the state
  // holds an estimate (before that every ranged satellite: the default state
  // is one point on Earth, and seen from it a log recorded far away has too
  // few satellites above the horizon for any estimate).
  GpsObservationSet BuildObservationSet() const;
  void ResetReceiverPosition() {
    position = GpsPositionState();
    haveEstimate = false;
  }

  // ---- the live receiver ----
  // The link's settings word when none is given: 4800 baud, 8N1.
  static constexpr std::uint32_t kDefaultSettings = 0x5116;
  // Opens port n of the listed ports (or a device path) with the settings
  // word (0: the default 4800 8N1) and 500 ms time-outs, for this reader
  // alone (a second open of the device is refused); the result code of the
  // link's open.
  int Open(int port, std::uint32_t settings = kDefaultSettings);
  int Open(const std::string& device, std::uint32_t settings = kDefaultSettings);
  // Always 1.
  int Close();
  bool IsOpen() const { return link.IsOpen(); }
  // Up to ten attempts, each reading what waits on the link (at most 1000
  // bytes); the bytes are kept across reads and calls and split into
  // sentences at "$" and the line ends, so a sentence split over reads
  // counts once. 1 with the newest fix of the bytes read. When the device
  // has gone the link is closed and `linkLost` set.
  int ReadFix(GpsFix& fix);
  // Every fix of what waits on the link, in the order sent, appended to
  // `fixes` (reads until nothing more waits, at most ten reads); their
  // number. When the device has gone the link is closed and `linkLost` set.
  int ReadFixes(std::vector<GpsFix>& fixes);
  // The same from bytes given (the link's reads, a test's stream): 1 with
  // the newest fix among the complete sentences.
  int TakeBytes(const char* bytes, int n, GpsFix& fix);
  // Every fix among the complete sentences, in order, appended; their number.
  int TakeBytes(const char* bytes, int n, std::vector<GpsFix>& fixes);
  // One sentence (without or with its line end): true with a fix. A
  // sentence with a checksum ("*hh") is taken only when it matches; the
  // fix is decided by the quality field (0 or empty: none).
  static bool ParseGga(const char* sentence, GpsFix& fix);
  // True when the XOR of the bytes between "$" and "*" equals hh (and
  // true for a sentence without "*").
  static bool ChecksumMatches(const std::string& sentence);

  QZ_comm link;
  int droppedSentences = 0;  // wrong checksum, or longer than a sentence may be
  int fixCount = 0;          // fixes taken, one per GGA sentence
  // GGA sentences that came without a checksum: taken as unchecked fixes,
  // or refused (counted here, not as fixes) when refuseUnchecked is set.
  int uncheckedSentences = 0;
  bool refuseUnchecked = false;
  bool linkLost = false;

  GpsEphemeris ephemeris[33];
  GpsEpochState epoch;
  GpsPositionState position;
  bool haveEstimate = false;  // the state holds an estimate of this read
  GpsVector computed[GpsEpochState::kSatellites];
  std::string lastLogPath;
  // Largest absolute east, north and up of the estimates from the
  // receiver's solutions of the last position read (m).
  double maxEast = 0, maxNorth = 0, maxUp = 0;

private:
  std::string pending_;        // bytes of a sentence not yet complete
  double lastTimeOfDay_ = -1;  // of the last fix, seconds (-1: none yet)
  int days_ = 0;               // midnights crossed since the link opened
};
