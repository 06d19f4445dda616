// Event-set correction of a deployment of three-component stations and dt.cc
// from the event layer's folder of event sets.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "mapapp/GmapSeisEvt.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace {

// A set of n traces; trace k holds the value k + 1 in every sample and the
// station name of the list for its triplet.
void CorrectionSet(const std::string& path, int n, const std::vector<const char*>& stations) {
  QZ_WaveDataSAC_Ex w;
  w.AllocSacSet(n);
  for (int k = 0; k < n; ++k) {
    QZ_SacHeader& h = w.sacHeaders[k];
    SacNewHeader(&h, 0.01f, 10, 0);
    h.stel = 100.0f + k;
    const char* name = stations[std::min<std::size_t>(k / 3, stations.size() - 1)];
    std::memset(h.kstnm, ' ', 8);
    std::memcpy(h.kstnm, name, std::strlen(name));
    float* p = static_cast<float*>(std::malloc(sizeof(float) * 10));
    for (int i = 0; i < 10; ++i) p[i] = float(k + 1);
    w.sacData[k] = p;
  }
  ASSERT_EQ(w.WriteSacsFile(path), 0);
}

}  // namespace

TEST(SacsCorrection, TableFromAFileTripletsScaledAndTurnedUnmatchedReported) {
  QTemporaryDir in, out;
  const std::string a = in.path().toStdString(), b = out.path().toStdString();
  {
    std::ofstream f(a + "/table.txt");
    // Gains equal to the reference make the scaling 1.
    f << "* station value gains\nOT2 1200 0.596046 0.596046 0.596046\n"
         "HAL 58 1.192092 0.596046 0.596046\n";
  }
  std::vector<QZ_SacsCorrection> table;
  std::string why;
  ASSERT_EQ(QZ_GmapSeisEvt::ReadSacsCorrectionFile(a + "/table.txt", table, &why), 2) << why;
  // 25 traces: OT21 (matches OT2), HAL, an unlisted BA1, then OT2 again.
  CorrectionSet(a + "/e1.sacs", 25,
                {"OT21", "HAL", "BA1", "OT2", "OT2", "OT2", "OT2", "OT2", "OT2"});
  CorrectionSet(a + "/.hidden.sacs", 3, {"OT2"});
  std::string report;
  ASSERT_EQ(QZ_GmapSeisEvt::CorrectSacsFolder(a, b, table, &report), 1);
  EXPECT_EQ(report, "BA1");
  EXPECT_FALSE(std::filesystem::exists(b + "/.hidden.sacs"));
  QZ_WaveDataSAC_Ex w;
  ASSERT_EQ(w.ReadSacsFile(b + "/e1.sacs"), 21);
  // Former traces 22-24 follow trace 17.
  EXPECT_FLOAT_EQ(w.sacData[18][0], 23.0f);
  EXPECT_FLOAT_EQ(w.sacHeaders[18].stel, 122.0f) << "beyond trace 17 nothing changes";
  // First triplet: scaled, not turned; elevation negated, value and kinst.
  EXPECT_FLOAT_EQ(w.sacData[0][0], 1.0f);
  EXPECT_FLOAT_EQ(w.sacData[2][9], 3.0f);
  EXPECT_FLOAT_EQ(w.sacHeaders[0].stel, -100.0f);
  EXPECT_FLOAT_EQ(w.sacHeaders[0].unused63, 1200.0f);
  EXPECT_FLOAT_EQ(w.sacHeaders[0].unused64, 1200.0f);
  EXPECT_EQ(std::string(w.sacHeaders[0].kinst, 3), "XYZ");
  // Triplet at 3 (HAL): U = 2 * 4, V = 5, W = 6, turned.
  const double U = 8, V = 5, W = 6;
  EXPECT_NEAR(w.sacData[3][0], (2 * U - V - W) / std::sqrt(6.0), 1e-5);
  EXPECT_NEAR(w.sacData[4][0], (std::sqrt(3.0) * (V - W)) / std::sqrt(6.0), 1e-5);
  EXPECT_NEAR(w.sacData[5][0], std::sqrt(2.0) * (U + V + W) / std::sqrt(6.0), 1e-5);
  // The unlisted station's triplet stays as it was.
  EXPECT_FLOAT_EQ(w.sacData[6][0], 7.0f);
  EXPECT_FLOAT_EQ(w.sacHeaders[6].stel, 106.0f);
  // Equal components turn into (0, 0, sqrt 3 x value).
  EXPECT_NEAR(w.sacData[9][0], (2 * 10.0 - 11 - 12) / std::sqrt(6.0), 1e-5);

  // A table line without gains is refused with its reason.
  {
    std::ofstream f(a + "/bad.txt");
    f << "BA1 500\n";
  }
  EXPECT_EQ(QZ_GmapSeisEvt::ReadSacsCorrectionFile(a + "/bad.txt", table, &why), 0);
  EXPECT_NE(why.find("Line 1"), std::string::npos);
  EXPECT_TRUE(table.empty());
}

// "15: SACs special correction" with the table of the deployment it was made
// for: Yes takes the seven stations' values and gains, no file is asked for.
TEST(SacsCorrection, TheSevenStationTableIsTheDefault) {
  QTemporaryDir in, out;
  const std::string a = in.path().toStdString(), b = out.path().toStdString();
  CorrectionSet(a + "/e1.sacs", 6, {"RI2", "BA1"});
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  files.Answer(a);
  files.Answer(b);
  rec.Answer(platform::IDYES);
  QZ_GmapSeisEvt layer("", "Seismic Events");
  ASSERT_EQ(layer.CorrectSacsFiles(), 1);
  EXPECT_EQ(files.requests.size(), 2u) << "no correction file is asked for";
  ASSERT_FALSE(rec.texts.empty());
  EXPECT_NE(rec.texts.front().find("OT2, OT1, HAL, STJ, SCH, RI2 and BA1"), std::string::npos);
  QZ_WaveDataSAC_Ex w;
  ASSERT_EQ(w.ReadSacsFile(b + "/e1.sacs"), 6);
  // RI2 (value 86): its gains over 0.596046 scale the first triplet.
  EXPECT_FLOAT_EQ(w.sacHeaders[0].unused63, 86.0f);
  EXPECT_NEAR(w.sacData[0][0], 1 * 0.531 / 0.596046, 1e-5);
  EXPECT_NEAR(w.sacData[1][0], 2 * 0.609 / 0.596046, 1e-5);
  EXPECT_NEAR(w.sacData[2][0], 3 * 0.637 / 0.596046, 1e-5);
  // BA1 (value 500) keeps its scale and is turned.
  EXPECT_FLOAT_EQ(w.sacHeaders[3].unused64, 500.0f);
  EXPECT_NEAR(w.sacData[5][0], std::sqrt(2.0) * (4 + 5 + 6) / std::sqrt(6.0), 1e-4);
  const std::vector<QZ_SacsCorrection> t = QZ_GmapSeisEvt::DefaultSacsCorrections();
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].station, "OT2");
  EXPECT_FLOAT_EQ(t[0].value, 1200.0f);
  EXPECT_FLOAT_EQ(t[3].gain[1], 0.654f);
  // Cancel does nothing.
  files.Answer(a);
  files.Answer(b);
  rec.Answer(platform::IDCANCEL);
  EXPECT_EQ(layer.CorrectSacsFiles(), 0);
}

TEST(SacsCorrection, CrossCorrelationDtFilesNeedEventSets) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  QZ_GmapSeisEvt layer("", "Seismic Events");
  EXPECT_EQ(layer.MakeCrossCorrelationDtFiles(d + "/cc_2_dt.inp", d), 0);
  EXPECT_NE(layer.LastError().find("No event sets"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(d + "/dt.cc"));
}
