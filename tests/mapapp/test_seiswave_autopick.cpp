// The Wave tab's "Run.." > "0: P-pickup by AIC" on the real map program
// opened on our sample event: every vertical trace's P pick lies within
// 0.1 s of the onset the sample was made with (the P times of event 1 in
// samples/location/cluster.pha) and of an AR-AIC pick computed
// independently with NumPy; the station table shows the picks.
#include <gsl/gsl_multifit.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Grid.h"
#include "platform/ui/QtSeams.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"

namespace {

// Event 1's P travel times of cluster.pha by station (its origin is the
// record start).
std::map<std::string, double> AutoPickOnsets() {
  std::ifstream in(std::string(LV_SAMPLES) + "/location/cluster.pha");
  std::map<std::string, double> out;
  std::string line;
  int events = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') {
      if (++events > 1) break;
      continue;
    }
    std::istringstream s(line);
    std::string sta, phase;
    double t = 0, w = 0;
    if (s >> sta >> t >> w >> phase && phase == "P") out[sta] = t;
  }
  return out;
}

// An AR-AIC onset (two-segment AR(4) least-squares fits, the split of least
// summed AIC over the 256 samples around the variance-AIC onset of the
// whole record), in seconds from the first sample, by NumPy; -1 without it.
int AutoPickRun(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const kAutoPickScript = R"(import sys
try:
    import numpy as np
except ImportError:
    sys.exit(77)
x = np.loadtxt(sys.argv[1]); dt = float(sys.argv[3]); n = len(x)
def var_aic(x):
    n = len(x); best, at = None, 0
    for k in range(10, n - 10):
        a = k * np.log(np.var(x[:k]) + 1e-12) + (n - k - 1) * np.log(np.var(x[k:]) + 1e-12)
        if best is None or a < best: best, at = a, k
    return at
def ar_var(y, p):
    X = np.column_stack([y[p - j - 1:len(y) - j - 1] for j in range(p)])
    a = np.linalg.lstsq(X, y[p:], rcond=None)[0]
    r = y[p:] - X @ a
    return np.mean(r * r)
coarse = var_aic(x)
w0 = max(0, coarse - 128); w = x[w0:w0 + 256]; m = len(w); p = 4
best, at = None, 0
for k in range(20, m - 20):
    a = (k - p) * np.log(ar_var(w[:k], p)) + (m - k - p) * np.log(ar_var(w[k:], p))
    if best is None or a < best: best, at = a, k
open(sys.argv[2], "w").write("%.4f\n" % ((w0 + at) * dt))
)";

double AutoPickIndependent(const QZ_WaveTrace& t, const std::string& folder) {
  const std::string in = folder + "trace.txt", out = folder + "pick.txt", py = folder + "aic.py";
  {
    std::ofstream f(in);
    for (int i = 0; i < t.GetSampleCount(); ++i) f << t.GetSamples()[i] << "\n";
    std::ofstream(py) << kAutoPickScript;
  }
  char dt[32];
  std::snprintf(dt, sizeof dt, "%.9g", t.GetDelta());
  const int rc = AutoPickRun({"/usr/bin/python3", py, in, out, dt});
  if (rc != 0) return -1;
  double v = -1;
  std::ifstream(out) >> v;
  return v;
}

// The same AR-AIC onset by GSL's least squares (independent of the
// program's AR code): the variance-AIC split of the whole trace, then the
// split of least (k - p) ln s1 + (m - k - p) ln s2 of two AR(4) fits over
// the 256 samples around it; seconds from the first sample.
double AutoPickArVariance(const double* y, int n, int p) {
  if (n - p < p + 2) return 1e-12;
  gsl_matrix* X = gsl_matrix_alloc(size_t(n - p), size_t(p));
  gsl_vector* b = gsl_vector_alloc(size_t(n - p));
  gsl_vector* a = gsl_vector_alloc(size_t(p));
  gsl_matrix* cov = gsl_matrix_alloc(size_t(p), size_t(p));
  for (int i = p; i < n; ++i) {
    for (int j = 0; j < p; ++j) gsl_matrix_set(X, size_t(i - p), size_t(j), y[i - j - 1]);
    gsl_vector_set(b, size_t(i - p), y[i]);
  }
  gsl_multifit_linear_workspace* w = gsl_multifit_linear_alloc(size_t(n - p), size_t(p));
  double chisq = 0;
  gsl_multifit_linear(X, b, a, cov, &chisq, w);
  gsl_multifit_linear_free(w);
  for (auto* m : {X, cov}) gsl_matrix_free(m);
  for (auto* v : {b, a}) gsl_vector_free(v);
  return chisq / (n - p) + 1e-300;
}

double AutoPickGslArAic(const QZ_WaveTrace& t) {
  const int n = t.GetSampleCount();
  std::vector<double> x(t.GetSamples(), t.GetSamples() + n);
  std::vector<double> c1(size_t(n) + 1, 0.0), c2(size_t(n) + 1, 0.0);
  for (int i = 0; i < n; ++i)
    c1[size_t(i) + 1] = c1[size_t(i)] + x[size_t(i)],
                   c2[size_t(i) + 1] = c2[size_t(i)] + x[size_t(i)] * x[size_t(i)];
  auto var = [&](int a, int b) {  // of x[a, b)
    const double m = (c1[size_t(b)] - c1[size_t(a)]) / (b - a);
    return (c2[size_t(b)] - c2[size_t(a)]) / (b - a) - m * m;
  };
  int coarse = 0;
  double best = 1e300;
  for (int k = 10; k < n - 10; ++k) {
    const double a = k * std::log(var(0, k) + 1e-12) + (n - k - 1) * std::log(var(k, n) + 1e-12);
    if (a < best) best = a, coarse = k;
  }
  const int w0 = std::max(0, coarse - 128), m = std::min(256, n - w0), p = 4;
  const double* w = x.data() + w0;
  best = 1e300;
  int at = 0;
  for (int k = 20; k < m - 20; ++k) {
    const double a = (k - p) * std::log(AutoPickArVariance(w, k, p)) +
                     (m - k - p) * std::log(AutoPickArVariance(w + k, m - k, p));
    if (a < best) best = a, at = k;
  }
  return (w0 + at) * t.GetDelta();
}

}  // namespace

// The WIN32 sample (100 samples a second): every vertical P pick within
// 0.01 s of the GSL AR-AIC onset and within 0.02 s of the onset the sample
// was made with (P travel time from 36.1 N 140.1 E, 45 km, at 6.5 km/s,
// samples/waveform/D20260314052130.txt).
TEST(SeisWaveAutoPick, PickupByAicOnTheWinSampleAgreesWithAnIndependentArAic) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;  // the velocity-model question: cancelled
  const std::string folder = dir.path().toStdString() + "/";
  for (const char* n : {"D20260314052130.evt", "D20260314052130.ch", "D20260314052130.txt"})
    map_test::WriteAll(folder + n, map_test::ReadAll(std::string(LV_SAMPLES) + "/waveform/" + n));
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "D20260314052130.evt"}, folder,
                               "Lunavex_MapAutoPickWin" + std::to_string(getpid())));
  auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
  ASSERT_NE(doc, nullptr);
  CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
  ASSERT_NE(frame, nullptr);
  frame->resize(1200, 900);
  frame->show();
  QApplication::processEvents();
  QZ_WaveData* set = frame->WaveData();
  ASSERT_NE(set, nullptr);
  CGridSeis* sheet = frame->GetSheet();
  sheet->SetSheetNumber(2);
  sheet->OnCellTypeNotify(0, 0, 6, platform::kGridButtonClick, 0);
  QApplication::processEvents();
  // The stations of the generator (km from the epicentre on a sphere of
  // 6371 km) and its P travel times.
  struct Sta {
    const char* name;
    double lat, lon;
  } const stations[] = {{"SMP1", 36.25, 140.25},
                        {"SMP2", 35.90, 139.90},
                        {"SMP3", 36.45, 139.70},
                        {"SMP4", 35.70, 140.60}};
  int checked = 0;
  for (const auto& t : set->traces) {
    const char c = t->hdr.channel[2] ? t->hdr.channel[2] : t->hdr.channel[0];
    if (!t->station || (c != 'Z' && c != 'U')) continue;
    const std::string sta = t->station->station;
    SCOPED_TRACE(sta);
    double onset = -1;
    for (const Sta& s : stations)
      if (sta == s.name) {
        const double k = M_PI / 180, dn = (s.lat - 36.1) * k * 6371.0,
                     de = (s.lon - 140.1) * k * 6371.0 * std::cos(36.1 * k);
        onset = std::hypot(std::hypot(dn, de), 45.0) / 6.5;
      }
    ASSERT_GT(onset, 0);
    const double picked = t->hdr.pickP * t->GetDelta() + t->GetStartTime();
    const double gsl = AutoPickGslArAic(*t) + t->GetStartTime();
    std::printf("[pick] %s: AIC %.3f s, onset %.3f s, GSL AR-AIC %.3f s\n", sta.c_str(), picked,
                onset, gsl);
    EXPECT_NEAR(picked, gsl, 0.0101);
    EXPECT_NEAR(picked, onset, 0.02);
    ++checked;
  }
  EXPECT_EQ(checked, 4);
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}

TEST(SeisWaveAutoPick, PickupByAicFindsTheSampleOnsetsAndFillsTheStationTable) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;  // the velocity-model question: cancelled
  const std::string folder = dir.path().toStdString() + "/";
  map_test::WriteAll(folder + "event.mseed",
                     map_test::ReadAll(std::string(LV_SAMPLES) + "/waveform/event.mseed"));
  const std::map<std::string, double> onsets = AutoPickOnsets();
  ASSERT_EQ(onsets.size(), 10u);
  CLunavex_MapApp app;
  ASSERT_TRUE(app.InitInstance({folder + "event.mseed"}, folder,
                               "Lunavex_MapAutoPick" + std::to_string(getpid())));
  auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
  ASSERT_NE(doc, nullptr);
  CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
  ASSERT_NE(frame, nullptr);
  frame->resize(1200, 900);
  frame->show();
  QApplication::processEvents();
  QZ_WaveData* set = frame->WaveData();
  ASSERT_NE(set, nullptr);
  CGridSeis* sheet = frame->GetSheet();
  ASSERT_NE(sheet, nullptr);
  // Wave tab, "Run.." with its list at "0: P-pickup by AIC".
  sheet->SetSheetNumber(2);
  EXPECT_EQ(sheet->QuickGetText(1, 6).rfind("0: P-pickup", 0), 0u) << sheet->QuickGetText(1, 6);
  sheet->OnCellTypeNotify(0, 0, 6, platform::kGridButtonClick, 0);
  QApplication::processEvents();
  int checked = 0;
  for (const auto& t : set->traces) {
    if (t->hdr.channel[2] != 'Z' || !t->station) continue;
    const std::string sta = t->station->station;
    SCOPED_TRACE(sta);
    ASSERT_TRUE(onsets.count(sta));
    const double onset = onsets.at(sta);  // the record starts at the origin time
    const double picked = t->hdr.pickP * t->GetDelta() + t->GetStartTime();
    EXPECT_NEAR(picked, onset, 0.1) << "AIC pick " << picked << " s, onset " << onset << " s";
    const double numpy = AutoPickIndependent(*t, folder);
    if (numpy >= 0) EXPECT_NEAR(picked, numpy, 0.1) << "NumPy AR-AIC " << numpy;
    std::printf("[pick] %s: AIC %.2f s, onset %.2f s, NumPy AR-AIC %.2f s\n", sta.c_str(), picked,
                onset, numpy);
    // The station record and its row on the Station tab.
    EXPECT_NEAR(t->station->pTime, picked, 0.011);
    ++checked;
  }
  EXPECT_EQ(checked, 4);
  sheet->SetSheetNumber(1);
  QApplication::processEvents();
  int rows = 0;
  for (std::size_t i = 0; i < set->stations.size(); ++i) {
    const CStationObj* s = set->stations[i].get();
    if (onsets.count(s->station) == 0) continue;
    const double shown = sheet->QuickGetNumber(1, long(CGridSeis::kFirstRow + i));
    EXPECT_NEAR(shown, onsets.at(s->station), 0.1) << s->station << " row shows " << shown;
    ++rows;
  }
  EXPECT_EQ(rows, 4);
  app.CloseAllDocuments();
  platform::Profile::SetFolderForTests({});
}
