// What the two poroelastic wave engines share: Biot's coefficients and
// speeds, the source time functions and their table, the log and the files.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "platform/AtomicFile.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "porepressure/MacWave.h"

// Sets up Biot's mass matrix, inverts it and solves for the three wave speeds. In the inverse the
// diagonal is swapped: R11 = r11/det multiplies the fluid modulus R, R22 = r22/det the frame
// moduli P and N, and the off-diagonal element is -R12. With phi 0.2, alpha 2, rhoS 2500 and rhoF
// 1000: r12 = -200, r22 = 400, r11 = 2200 and det = 840000, so R22 is about 4.76e-4. The function
// checks no input; DeriveAndLog does that first.
QZ_MacCoefficients QZ_MacDeriveCoefficients(const QZ_MacFormation& f) {
  QZ_MacCoefficients c;
  const double phi = f.phi, a = f.alpha;
  const double r11 = (1 - phi) * f.rhoS - (1 - a) * phi * f.rhoF;
  const double r12 = (1 - a) * phi * f.rhoF;
  const double r22 = a * phi * f.rhoF;
  const double det = r11 * r22 - r12 * r12;
  if (!(f.rhoF < 1e-30 && f.rhoS < 1e-30)) {
    c.R11 = r11 / det;
    c.R12 = r12 / det;
    c.R22 = r22 / det;
  }
  c.BB = phi * phi * f.eta / f.kappa;
  c.N = (1 - phi) * f.G;
  // D is 1/M, with M Biot's modulus: phi/Kf + (alpha_BW - phi)/Ks, where alpha_BW = 1 - Kd/Ks.
  // Hence Q = phi (alpha_BW - phi) M and R = phi^2 M below.
  const double D = phi * (1 - f.Kf / f.Ks) / f.Kf + (1 - f.Kd / f.Ks) / f.Ks;
  // P = Kd + (alpha_BW - phi)^2 M + 4 mu / 3 with the frame's shear modulus
  // mu = N: the same modulus the shear terms use, so that the undrained
  // bulk modulus P - 4N/3 + 2Q + R is Gassmann's.
  c.P = (phi * (1 / f.Kf - 1 / f.Ks) * f.Kd + (1 - 2 * phi) * (1 - f.Kd / f.Ks) + phi * phi) / D +
        4 * c.N / 3;
  c.Q = phi * (1 - phi - f.Kd / f.Ks) / D;
  c.R = phi * phi / D;
  // The squared compressional speeds are the two roots of x^2 - tr x + (PR - Q^2)(R11 R22 - R12^2)
  // = 0. The larger gives the fast wave Vf, the smaller the slow wave Vs; the shear speed is Vr,
  // not Vs. A negative disc turns Vf and Vs into NaN, which DeriveAndLog refuses.
  const double tr = c.R * c.R11 - 2 * c.Q * c.R12 + c.P * c.R22;
  c.disc = tr * tr - 4 * (c.P * c.R - c.Q * c.Q) * (c.R11 * c.R22 - c.R12 * c.R12);
  const double sq = std::sqrt(c.disc);
  c.Vf = std::sqrt((tr + sq) / 2);
  c.Vs = std::sqrt((tr - sq) / 2);
  c.Vr = std::sqrt(c.N * c.R22);
  return c;
}

// closedWindow decides whether t = 1/fc itself still belongs to the window, for types 0 and 4
// alone. Both formulas come to zero there apart from rounding, so the choice hardly shows in the
// values. An unknown type gives 0.
double QZ_MacSourceFunction(int type, double t, double a, double t0, double fc, bool closedWindow) {
  constexpr double pi = 3.14159265358979323846;
  const double tau = t - t0;
  switch (type) {
    case 0:
      return (closedWindow ? t <= 1 / fc : t < 1 / fc)
                 ? std::sin(2 * pi * fc * t) - std::sin(4 * pi * fc * t) / 2
                 : 0.0;
    // The time derivative of exp(-a tau^2): zero at t0, with its extremes at tau = +-1/sqrt(2a).
    case 1: return -2 * a * tau * std::exp(-a * tau * tau);
    case 2: return 4 * a * tau * std::exp(-a * tau) * std::sin(fc * tau);
    case 3: return a * (1 - 2 * a * a * tau * tau) * std::exp(-a * a * tau * tau) / (2 * pi);
    case 4:
      return (closedWindow ? t <= 1 / fc : t < 1 / fc)
                 ? a * t0 / (t0 * t0 + t * t) * (0.5 - 0.5 * std::cos(2 * pi * fc * t))
                 : 0.0;
    case 5: {
      if (t > 1 / fc) return 0.0;
      const double w = 2 * pi * t0 * t;
      return (19.27692 * std::cos(w) - 22.31004 * std::cos(2 * w) + 4.14997 * std::cos(3 * w)) /
             ((a - 1) * (a - 1));
    }
    case 6: {
      if (tau >= 2 / fc) return 0.0;
      const double g = std::exp(-(pi * fc * tau) * (pi * fc * tau));
      return -8.24528e-11 * tau * g + 6.45186e-11 * tau * g;
    }
    default: return 0.0;
  }
}

QZ_MacWaveBase::~QZ_MacWaveBase() { CloseFiles(); }

// clear() alone would keep the capacity, so shrink_to_fit asks for the memory back. An empty U_ is
// also what StepRun takes as "no run".
void QZ_MacWaveBase::FreeFields() {
  U_.clear();
  W_.clear();
  kept_.clear();
  U_.shrink_to_fit();
  W_.shrink_to_fit();
  kept_.shrink_to_fit();
}

// The pointer is stored and not owned, so the job must outlive its use here or be replaced by
// null. Without a job StepRun takes no copies, and the undo storage can go.
void QZ_MacWaveBase::SetStopSource(const platform::JobControl* job) {
  stopSource_ = job;
  if (!job) {
    kept_.clear();
    kept_.shrink_to_fit();
  }
}

bool QZ_MacWaveBase::StopAsked() const { return stopSource_ && stopSource_->StopRequested(); }

namespace {
// to = from, field by field, in the storage `to` already has.
void MacCopyFields(std::vector<std::vector<double>>& to,
                   const std::vector<std::vector<double>>& from) {
  // Once the sizes agree, the resizes allocate nothing, so copying before every step costs just
  // the copy.
  to.resize(from.size());
  for (std::size_t q = 0; q < from.size(); ++q) {
    to[q].resize(from[q].size());
    const long n = long(from[q].size());
    const double* src = from[q].data();
    double* dst = to[q].data();
#pragma omp parallel for schedule(static)
    for (long i = 0; i < n; ++i) dst[i] = src[i];
  }
}
}  // namespace

// Holds the state from before a step. step_ needs no copy because StepRun raises it after the last
// stop check. Anything else that one step leaves for the next to read would have to be kept here
// too.
void QZ_MacWaveBase::KeepForUndo() {
  MacCopyFields(kept_, U_);
  keptTime_ = t_;
}

// Needs a KeepForUndo from the same step: with kept_ empty, the copy would empty U_. StepRun meets
// this, since a stop can be asked only through a job, and with a job it keeps the state first.
void QZ_MacWaveBase::Undo() {
  MacCopyFields(U_, kept_);
  t_ = keptTime_;
}

// Returns 1 and changes nothing when no station file is open, 0 once the fields and the file are
// released.
int QZ_MacWaveBase::ReleaseRun() {
  if (!out_) return 1;
  FreeFields();
  CloseFiles();
  return 0;
}

// Returns false so that callers can write "return Fail(...)". The message is passed through "%s"
// so that a percent sign in a path is not read as a conversion.
bool QZ_MacWaveBase::Fail(const std::string& message) {
  error_ = message;
  platform::Log(platform::LogLevel::Warning, "%s", message.c_str());
  return false;
}

// Clearing out_ lets this be called repeatedly: by OpenStationFile, ReleaseRun and the destructor.
void QZ_MacWaveBase::CloseFiles() {
  if (out_) std::fclose(out_);
  out_ = nullptr;
}

// A missing key takes the default given here. With all defaults the source is type 6 with t0 =
// 0.025 and fc = 100, which is cut off from t = 0.025 + 2/100 = 0.045 on.
void QZ_MacWaveBase::ReadSourceFunction(const char* line) {
  srcType = GetKeyInt(line, "pe=", 6);
  srcA = GetKeyFloat(line, "mp=", 1.0f);
  srcT0 = GetKeyFloat(line, "to=", 0.025f);
  srcFc = GetKeyFloat(line, "fc=", 100.0f);
}

// Without this check an unknown type would run with a source of zero, as QZ_MacSourceFunction
// returns 0 for it.
bool QZ_MacWaveBase::CheckSourceType() {
  if (srcType >= 0 && srcType <= 6) return true;
  return Fail(
      platform::StrFormat("the source type pe=%d is none of the seven source functions "
                          "(0 to 6)",
                          srcType));
}

// Checks each formation, derives its coefficients and writes Log.txt once all have passed.
// StartRun calls it before it allocates anything, so a refused model costs no memory.
bool QZ_MacWaveBase::DeriveAndLog(const std::string& folder) {
  coef_.clear();
  if (formations_.empty()) return Fail("the model has no formation");
  for (std::size_t i = 0; i < formations_.size(); ++i) {
    const QZ_MacFormation& f = formations_[i];
    // Written as a negation so that NaN, for which every comparison is false, is refused too; the
    // next test does the same.
    if (!(f.phi > 0 && f.phi < 1))
      return Fail(
          platform::StrFormat("formation %d has the porosity %g: the wave equations need a "
                              "porosity above 0 and below 1; the run was not started",
                              int(i), f.phi));
    // With alpha >= 1 and positive densities, r12 is zero or negative and det is positive, so the
    // mass matrix can be inverted.
    if (!(f.kappa > 0 && f.Kf > 0 && f.Ks > 0 && f.rhoF > 0 && f.rhoS > 0 && f.G >= 0 &&
          f.Kd >= 0 && f.alpha >= 1 && f.eta >= 0))
      return Fail(
          platform::StrFormat("formation %d: densities, moduli and permeability must be "
                              "positive and the tortuosity at least 1; the run was not "
                              "started",
                              int(i)));
    const QZ_MacCoefficients c = QZ_MacDeriveCoefficients(f);
    if (!std::isfinite(c.Vf) || !std::isfinite(c.Vs) || !std::isfinite(c.Vr) || c.disc < 0)
      return Fail(
          platform::StrFormat("formation %d: these properties give no real wave speeds; "
                              "the run was not started",
                              int(i)));
    // The friction couples the two velocities with the rate gamma; the
    // explicit predictor-corrector keeps |1 - z + z^2/2| <= 1 (z = gamma dt/2)
    // only for gamma dt <= 4.
    const double gamma = (c.R11 + 2 * c.R12 + c.R22) * c.BB;
    // For example, gamma = 8e4 per second allows dt up to 4/8e4 = 5e-5 s.
    if (gamma * dt > 4)
      return Fail(
          platform::StrFormat("formation %d: its Biot friction (permeability %g m2) needs "
                              "a time step dt= of at most %.3g s for this explicit "
                              "scheme, the model has %g s; the run was not started",
                              int(i), f.kappa, 4 / gamma, dt));
    // coef_[i] belongs to formations_[i]; the two must stay in the same order.
    coef_.push_back(c);
  }
  std::string log;
  for (std::size_t i = 0; i < coef_.size(); ++i) {
    const QZ_MacCoefficients& c = coef_[i];
    const int I = int(i);
    log += platform::StrFormat("I = %d R11 = %e R12 = %e R22 = %e\n", I, c.R11, c.R12, c.R22);
    log += platform::StrFormat("I = %d BB = %e N = %e P = %e Q = %e R = %e\n", I, c.BB, c.N, c.P,
                               c.Q, c.R);
    log += platform::StrFormat("I = %d Vf = %f Vr = %f Vs = %f\n", I, c.Vf, c.Vr, c.Vs);
    const double sq = std::sqrt(c.disc);
    // These seven values go to the log and are not stored. The 1e-10 keeps the divisions finite if
    // a speed is zero.
    double aap[7];
    aap[0] = sq - c.R * c.R11 + c.P * c.R22;
    aap[1] = 2 * (c.R * c.R12 - c.Q * c.R22);
    aap[2] = (c.R * aap[0] + c.Q * aap[1]) / (c.Vs + 1e-10);
    aap[3] = (c.Q * aap[0] + c.P * aap[1]) / (c.Vs + 1e-10);
    aap[4] = sq + c.R * c.R11 - c.P * c.R22;
    aap[5] = (c.R * aap[4] - c.Q * aap[1]) / (c.Vf + 1e-10);
    aap[6] = (c.Q * aap[4] - c.P * aap[1]) / (c.Vf + 1e-10);
    for (int j = 0; j < 7; ++j)
      log += platform::StrFormat("I = %d J = %d AAP = %f\n", I, j, aap[j]);
  }
  std::string error;
  if (!platform::WriteFileAtomically(folder + "/Log.txt", log, &error))
    return Fail("Can't open \"Log.txt\" in " + folder + ": " + error);
  return true;
}

// Mode "w" empties an existing file. After a failure out_ stays null, and StartRun gives up before
// the first step.
bool QZ_MacWaveBase::OpenStationFile(const std::string& path) {
  CloseFiles();
  // The station file grows block by block while the run goes on (the SAC
  // conversion may read it meanwhile), so it is written in place and flushed
  // after each block.
  out_ = std::fopen(path.c_str(), "w");
  if (!out_) return Fail("Can't open the output file " + path + ".");
  return true;
}

int QZ_MacWaveBase::SourceFunctionTable(int, QZ_MultiVarObj* table) const {
  if (!table) return 0;
  // At least one row is asked for even when nt is 0; the data row count set below is still nt.
  const int rows = std::max(nt, 1);
  if (!table->Allocate(8, rows)) return 0;
  table->columnCount = 8;
  double** col = table->GetColumns();
  for (int i = 0; i < nt; ++i) {
    // The times are rounded to single precision before the functions see them.
    const float e = float(i * dt);
    const float tau = float(e - srcT0);
    col[0][i] = e;
    for (int type = 0; type < 7; ++type) {
      double v = QZ_MacSourceFunction(type, e, srcA, srcT0, srcFc, true);
      if (type == 6)  // drawn on the -1 .. 1 scale
        v = tau > 2 / srcFc ? 0.0
                            : (-8.24528 + 6.45186) * tau *
                                  std::exp(-(3.14159265358979323846 * srcFc * tau) *
                                           (3.14159265358979323846 * srcFc * tau));
      col[1 + type][i] = v;
    }
  }
  // The order must follow the type numbers of QZ_MacSourceFunction, as type k is written to column
  // k + 1.
  static const char* names[] = {"Sin", "Gauss", "Schl.", "Riccer", "Lamb", "BHW", "1devGauss"};
  QZ_Var1D* vars = table->GetVariables();
  vars[0].Set(nt, 0.0, nt * dt, "t", "s", 1);
  for (int c = 1; c < 8; ++c) vars[c].Set(nt, -1.0, 1.0, names[c - 1], "", 2);
  table->dataRowCount = nt;
  static const char* lines[] = {"Source function:",
                                "0: Sin source",
                                "1: Gauss source",
                                "2: Schlumberger source",
                                "3: Riccer source",
                                "4: Lamb source",
                                "5: Blackman Harris window source",
                                "6: The first time derivative of the Gaussian function"};
  for (int i = 0; i < 8; ++i) table->header[i] = lines[i];
  table->headerCount = 8;
  return 1;
}
