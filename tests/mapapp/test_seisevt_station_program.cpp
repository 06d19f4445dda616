// The waveform window's Station tab, the rows a user drives with a
// reference set: row 5 "1: Cross-correlation" tabulates each trace's lag
// against the reference set (a copy delayed by a known number of samples),
// and the "Amplif." row's "set.. " and "to all.." buttons apply the typed
// factor to the shown station or to all, refusing what is no factor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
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
#include "platform/ui/QtSeams.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

// The sample SAC set as one ".sacs" file, its samples delayed by `delay`
// samples (the first ones repeat the first sample).
void StaProgWriteSet(const std::string& path, int delay) {
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
  QZ_WaveDataSAC plain;
  std::vector<std::string> files;
  for (const QString& n :
       QDir(QString::fromStdString(samples)).entryList({"*.sac"}, QDir::Files, QDir::Name))
    files.push_back(samples + n.toStdString());
  ASSERT_EQ(plain.LoadSacFiles(files), 12);
  QZ_WaveDataSAC_Ex joined;
  joined.AllocSacSet(12);
  for (int i = 0; i < 12; ++i) {
    QZ_WaveTrace* t = plain.GetTrace(i);
    ASSERT_NE(t->GetSacHeader(), nullptr);
    const int n = t->GetSampleCount();
    joined.sacHeaders[size_t(i)] = *t->GetSacHeader();
    float* x = static_cast<float*>(std::malloc(sizeof(float) * size_t(n)));
    for (int k = 0; k < n; ++k) x[k] = t->GetSamples()[std::max(0, k - delay)];
    joined.sacData[size_t(i)] = x;
  }
  ASSERT_EQ(joined.WriteSacsFile(path), 0);
}

struct StaProgSeams {
  StaProgSeams() { platform::InstallWindowSeams(); }
  ~StaProgSeams() { platform::RemoveWindowSeams(); }
};

}  // namespace

TEST(SeisEvtProgram, StationTabCrossCorrelationAndAmplificationRows) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  StaProgSeams seams;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs", later = folder + "later.sacs";
  constexpr int kDelay = 7;
  ASSERT_NO_FATAL_FAILURE(StaProgWriteSet(sacs, 0));
  ASSERT_NO_FATAL_FAILURE(StaProgWriteSet(later, kDelay));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapSta" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 12);
    const double delta = set->GetTrace(0)->GetDelta();

    // Without a reference set row 5 says so.
    sheet->SelectTab(CGridSeis::kStationTab);
    sheet->ChooseFromList(1, 5, 1);
    EXPECT_EQ(sheet->QuickGetText(1, 5).rfind("1: Cross-correlation", 0), 0u)
        << sheet->QuickGetText(1, 5);
    sheet->ClickCell(0, 5);
    EXPECT_TRUE(rec.Saw("Ref./Syn./Twin has not been loaded!"));

    // The delayed copy as the reference set (Event tab action 12).
    sheet->SelectTab(CGridSeis::kEventTab);
    files.Answer(later);
    sheet->ChooseFromList(1, 6, 12);
    sheet->ClickCell(0, 6);
    ASSERT_NE(layer->GetWorkingWaveData(false), nullptr);
    sheet->SelectTab(CGridSeis::kStationTab);
    sheet->ChooseFromList(1, 5, 1);
    rec.texts.clear();
    sheet->ClickCell(0, 5);
    EXPECT_TRUE(rec.texts.empty()) << rec.texts.front();
    QZ_MultiVarObj* table = frame->GetDocTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->dataRowCount, 12) << "one row per trace pair";
    ASSERT_EQ(table->columnCount, 4);
    EXPECT_EQ(std::string(table->GetVariables()[2].name), "dt");
    EXPECT_EQ(table->header[0].rfind("Cross-correlation with the reference set", 0), 0u);
    double** c = table->GetColumns();
    for (int k = 0; k < 12; ++k) {
      EXPECT_NEAR(c[2][k], kDelay * delta, 1e-6) << "trace " << k;
      EXPECT_GT(c[3][k], 0.99) << "trace " << k;
    }

    // "Amplif.": the shown station, then all; what is no factor is refused.
    ASSERT_GE(set->stations.size(), 2u);
    sheet->SelectStation(0);
    CStationObj* shown = set->GetCurrentStation();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(sheet->QuickGetText(0, 1), "Amplif.");
    EXPECT_EQ(sheet->QuickGetText(2, 1), "set.. ");
    EXPECT_EQ(sheet->QuickGetText(3, 1), "to all..");
    ASSERT_TRUE(sheet->EditCellAsUser(1, 1, "2.5"));
    EXPECT_FLOAT_EQ(shown->amplification, 1.0f) << "typing alone applies nothing";
    sheet->ClickCell(2, 1);
    EXPECT_FLOAT_EQ(shown->amplification, 2.5f);
    for (const auto& s : set->stations)
      if (s.get() != shown) EXPECT_FLOAT_EQ(s->amplification, 1.0f) << s->station;
    ASSERT_TRUE(sheet->EditCellAsUser(1, 1, "0,8"));
    sheet->ClickCell(3, 1);
    for (const auto& s : set->stations) EXPECT_FLOAT_EQ(s->amplification, 0.8f) << s->station;
    EXPECT_NE(sheet->LastMessage().find("all"), std::string::npos) << sheet->LastMessage();
    // A factor of 0 or below is refused by the buttons; what is no number
    // the cell itself refuses as it is typed (it keeps the last factor).
    struct Bad {
      const char* text;
      bool byButton;
    } bads[] = {{"-1", true}, {"0", true}, {"abc", false}, {"1,000", false}};
    for (const Bad& b : bads) {
      rec.texts.clear();
      ASSERT_TRUE(sheet->EditCellAsUser(1, 1, b.text));
      if (!b.byButton) EXPECT_EQ(sheet->QuickGetText(1, 1), "0.8") << b.text;
      sheet->ClickCell(3, 1);
      if (b.byButton)
        EXPECT_TRUE(rec.Saw("The amplification factor must be a number above 0")) << b.text;
      for (const auto& s : set->stations) EXPECT_FLOAT_EQ(s->amplification, 0.8f) << b.text;
    }
  }
  platform::Profile::SetFolderForTests({});
}
