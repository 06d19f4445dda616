#pragma once
// QZ_Well: one fluid-injection well of a point series: its position, the
// injection interval, the injection records of its "*.inj" file and the
// pressure records of the companion "<name>_Pres.txt", or a made-up virtual
// well. Rates are stored in m^3 per hour, so that the volume injected over d
// days is d x rate x 24 and the table's "L/m" column is rate x 1000 / 60.
// Record times count in days from the reference time (a Julian day).
#include <functional>
#include <string>
#include <vector>

struct QZ_DateTime;
class QZ_MultiVarObj;

// The map projection a well needs, as the caller has it: longitude and
// latitude to map x, y (metres) and back.
struct QZ_WellProjection {
  std::function<void(double lon, double lat, double out[2])> toMap;
  std::function<void(double x, double y, double out[2])> toLonLat;
};

class QZ_Well {
public:
  struct Injection {
    float t0 = 0, t1 = 0, rate = 0, ph = 0, poil = 0, ppump = 0;
  };
  struct Pressure {
    float t = 0, poil = 0, ppump = 0, pwh = 0;
  };
  // Record counts a file may declare: more is refused as damaged.
  static constexpr int kMaxRecords = 10000000;

  QZ_Well() = default;
  virtual ~QZ_Well() = default;

  // Reads the injection file and its pressure companion (path without its
  // last four characters plus "_Pres.txt"). A reference time above 0
  // replaces the file's start time. False, with the reason in LastError()
  // and the well as it was, when either cannot be opened or holds a count,
  // date or value that cannot be right.
  bool ReadFile(const std::string& path, const QZ_WellProjection& projection, double referenceTime);
  // A well at map (0, 0), height 500, injecting 500 m^3/h daily from start
  // to end except on every seventh day (days 0, 7, 14 ...).
  bool MakeVirtualWell(const QZ_WellProjection& projection, const QZ_DateTime& start,
                       const QZ_DateTime& end);
  // The volume (m^3) injected between Julian days t1 and t2: 0 (volume 0)
  // when the interval lies wholly before the first record or after the last.
  int InjectedVolume(double t1, double t2, double& volume) const;
  // "Draw(Inj.)..": time, rate (L/m), Ph, Poil, Ppump, cumulative volume,
  // as steps. "Draw(Pres)..": time, Poil, Ppump, Pwh. Both return 1 (0 when
  // the table cannot be sized).
  int InjectionTable(QZ_MultiVarObj* table) const;
  int PressureTable(QZ_MultiVarObj* table) const;
  const std::string& LastError() const { return error_; }

  // Pore pressure of injection from t = 0 that stops at T (SI units), the
  // argument vectors of the injection page's tabulations:
  // 1-D layer of length L whose boundary pressure rises as
  //   Px (1 - exp(-t / Tchar)): (t, r, L, Px, Tchar, D, T);
  // 2-D Theis: Q Mu / (4 pi K H) E1(r^2 / (4 D t)): (t, r, Mu, K, D, Q, H, T);
  // 3-D point source q erfc(r / (2 sqrt(D t))) / (4 pi D r): (t, r, q, D, T).
  static double Pressure1D(double* p);
  static double Pressure2D(double* p);
  static double Pressure3D(double* p);

  std::string name;
  double longitude = 0, latitude = 0, height = 0;
  int pointCount = 0;
  int selected = 0;
  double points[3][3] = {};
  std::vector<Injection> injection;
  std::vector<Pressure> pressure;
  float zoneHours = 0;
  double referenceTime = 0, endTime = 0;
  float rateMin = 0, rateMax = 0, pressureMin = 0, pressureMax = 0;
  // The record kind of the last file read: 0 dated volumes, 1 "daily-rate",
  // 2 "monthly-rate", 3 "daily-report".
  int kind = 0;

private:
  std::string HeaderLine() const;
  std::string error_;
};
