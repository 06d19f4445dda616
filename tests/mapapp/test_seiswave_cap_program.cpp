// The real map program opened on an event set whose Z traces carry the P
// first motions of a known double couple: the waveform sheet's "gCAP" tab
// finds the mechanism ("7-Run.." "2: U/D only") with the observation table
// in the result table, draws its focal-sphere page in "X-Ys graph" ("4:
// Draw beachball") and appends it to a mechanism catalogue ("5: Add to
// _CSV.cmt file"); a path it cannot read whole is left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "map_test_util.h"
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

constexpr double kCapProgRad = M_PI / 180;
constexpr double kCapProgStrike = 40, kCapProgDip = 55, kCapProgRake = 95;

double CapProgAkiRichardsP(double fs, double d, double l, double i, double f) {
  fs *= kCapProgRad, d *= kCapProgRad, l *= kCapProgRad, i *= kCapProgRad, f *= kCapProgRad;
  const double a = f - fs;
  return std::cos(l) * std::sin(d) * std::pow(std::sin(i), 2) * std::sin(2 * a) -
         std::cos(l) * std::cos(d) * std::sin(2 * i) * std::cos(a) +
         std::sin(l) * std::sin(2 * d) *
             (std::pow(std::cos(i), 2) - std::pow(std::sin(i), 2) * std::pow(std::sin(a), 2)) +
         std::sin(l) * std::cos(2 * d) * std::sin(2 * i) * std::sin(a);
}

// 24 stations of three components (Z, R, T) at 8 to 150 km around an
// event at 139.5 E, 35.5 N, 8 km; the Z traces carry the P polarity and
// amplitude of the known mechanism at the take-off angles of the map's
// default earth model.
void CapProgWriteSet(const std::string& path) {
  QZ_GmapEarth fresh;
  QZ_FK fk;
  fk.SetModel(*fresh.GetEarthModel());
  const float evlo = 139.5f, evla = 35.5f, evdp = 8.0f;
  fk.SetSourceReceiver(evdp, 0);
  const int stations = 24, npts = 200;
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(3 * stations);
  for (int s = 0; s < stations; ++s) {
    const double dist = 8 + 6.0 * s, az = 15.0 * s + 7;
    const float lat = float(evla + dist / 111.19 * std::cos(az * kCapProgRad));
    const float lon =
        float(evlo + dist / 111.19 * std::sin(az * kCapProgRad) / std::cos(evla * kCapProgRad));
    const double d = QZ_Math::GreatCircleDistance(evlo, evla, lon, lat) * 0.001;
    const double a = QZ_Math::GreatCircleAzimuth(evlo, evla, lon, lat);
    float p[5] = {};
    fk.Do_TravTime(evdp, 0, float(d), 1, p);
    const double amp = CapProgAkiRichardsP(kCapProgStrike, kCapProgDip, kCapProgRake, p[4], a);
    const char* cmp[3] = {"BHZ", "BHR", "BHT"};
    for (int c = 0; c < 3; ++c) {
      const int k = 3 * s + c;
      QZ_SacHeader& h = set.sacHeaders[size_t(k)];
      SacNewHeader(&h, 0.05f, npts, -2.0f);
      h.nzyear = 2026, h.nzjday = 100, h.nzhour = 12, h.nzmin = 30, h.nzsec = 15, h.nzmsec = 500;
      h.evlo = evlo, h.evla = evla, h.evdp = evdp;
      h.stlo = lon, h.stla = lat, h.stel = 0;
      h.user0 = 3.8f;
      std::snprintf(h.kuser0, sizeof h.kuser0, "%s", "mag");
      SacSetText(h.knetwk, 8, "XX");
      SacSetText(h.kstnm, 8, ("S" + std::to_string(100 + s)).c_str());
      SacSetText(h.kcmpnm, 8, cmp[c]);
      if (c == 0) {
        h.user1 = float(amp);
        h.user5 = amp > 0 ? 1.0f : -1.0f;
      }
      set.sacData[size_t(k)] = static_cast<float*>(std::malloc(sizeof(float) * npts));
      for (int i = 0; i < npts; ++i)
        set.sacData[size_t(k)][i] = float(std::sin(0.2 * i + s + c) * (i > 40 ? 1.0 : 0.1));
    }
  }
  ASSERT_EQ(set.WriteSacsFile(path), 0) << "0 is success";
}

double CapProgTensorMatch(double s1, double d1, double r1, double s2, double d2, double r2) {
  double A[3][3], B[3][3];
  BuildMomentTensor(0, 0, s1, d1, r1, A);
  BuildMomentTensor(0, 0, s2, d2, r2, B);
  double ab = 0, aa = 0, bb = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      ab += A[j][k] * B[j][k], aa += A[j][k] * A[j][k], bb += B[j][k] * B[j][k];
  return ab / std::sqrt(aa * bb);
}

}  // namespace

TEST(SeisWaveCapProgram, GCapTabFindsDrawsAndCataloguesTheMechanism) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "2026_04_10_12_30_15500.sacs";
  ASSERT_NO_FATAL_FAILURE(CapProgWriteSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapCap" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    frame->resize(1200, 900);
    frame->show();
    QApplication::processEvents();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 72);
    QZ_GmapEarth* earth = doc->EarthModelLayer();
    ASSERT_NE(earth, nullptr);
    QZ_GmapEarth fresh;
    ASSERT_EQ(earth->GetEarthModel()->name, fresh.GetEarthModel()->name)
        << "the polarities were made in the default model";

    CGridSeis* sheet = frame->GetSheet();
    sheet->SelectTab(CGridSeis::kCapTab);
    ASSERT_EQ(sheet->GetSheetNumber(), CGridSeis::kCapTab);
    EXPECT_EQ(sheet->QuickGetText(0, 22), "7-Run..");
    EXPECT_EQ(sheet->QuickGetText(0, 21), "U/D");
    EXPECT_EQ(sheet->QuickGetText(1, 21), "UD_thr=0.0");
    EXPECT_EQ(sheet->QuickGetText(1, 10), "3.8") << "the event's magnitude";
    EXPECT_EQ(sheet->QuickGetText(2, 10), "3.3,4.3,0.01");
    EXPECT_EQ(sheet->QuickGetText(1, 16), "8.0") << "the event's depth";

    // "2: U/D only": the mechanism of the first motions.
    sheet->ChooseFromList(1, 22, 2);
    EXPECT_EQ(sheet->QuickGetText(1, 22).rfind("2: U/D only", 0), 0u) << sheet->QuickGetText(1, 22);
    sheet->ClickCell(0, 22);
    QZ_SourcePar& src = *earth->GetCapInversion()->source;
    EXPECT_EQ(src.stationCount, 24);
    EXPECT_GT(CapProgTensorMatch(kCapProgStrike, kCapProgDip, kCapProgRake, src.strike, src.dip,
                                 src.rake),
              0.95)
        << src.strike << "/" << src.dip << "/" << src.rake;
    EXPECT_EQ(src.iso, 0.0f);
    QZ_MultiVarObj* table = doc->GetTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dataRowCount, 24);
    // The tag of the set's start and the magnitude of its first trace.
    EXPECT_EQ(table->header[0].rfind(QZ_GmapEarth::SetStamp(*set) + "_M3.8, la=35.5000", 0), 0u)
        << table->header[0];
    EXPECT_EQ(table->header[3].rfind("Best: FM1 ", 0), 0u) << table->header[3];
    // The rays went into the Z traces.
    int rays = 0;
    for (int i = 0; i < set->GetTraceCount(); ++i) {
      const QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
      if (set->GetTrace(i)->hdr.channel[2] == 'Z' && h->cmpinc > 0) ++rays;
    }
    EXPECT_EQ(rays, 24);

    // "4: Draw beachball": the page in "X-Ys graph".
    sheet->ChooseFromList(1, 22, 4);
    sheet->ClickCell(0, 22);
    CGraphView* graph = frame->GetGraphPane(0);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(frame->LeftTabs()->currentIndex(), 2);
    EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
    graph->resize(900, 500);
    const QImage page = graph->RenderImage();
    int coloured = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        coloured += std::abs(c.red() - c.blue()) > 60;
      }
    EXPECT_GT(coloured, 2000) << "the radiation of three spheres";
    EXPECT_EQ(earth->lastPageStations, 24);
    EXPECT_FLOAT_EQ(float(src.sourceDepth), 8.0f) << "the page's event became the source";

    // "5: Add to _CSV.cmt file": one line after the header, twice.
    const std::string cat = folder + "events_CSV.cmt";
    {
      platform::FileDialogRecorder files;
      files.Answer(cat);
      files.Answer(cat);
      sheet->ChooseFromList(1, 22, 5);
      sheet->ClickCell(0, 22);
      sheet->ClickCell(0, 22);
      ASSERT_EQ(files.requests.size(), 2u);
      EXPECT_EQ(files.requests[0].title, "Specify a CSV_CMT file");
    }
    std::ifstream in(cat);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3].rfind("!Date\t", 0), 0u);
    // Day 100 of 2026 is 10 April; 12:30:15.5 less 2 s of b.
    EXPECT_EQ(lines[4].rfind("2026/04/10 12:30:13.50 139.5000 35.5000 8.00 3.80 ", 0), 0u)
        << lines[4];
    EXPECT_EQ(lines[4].substr(lines[4].size() - 3), " 24");
    EXPECT_EQ(lines[5], lines[4]);

    // A folder in place of the file: nothing replaced, and the user told.
    const std::string bad = folder + "folder_CSV.cmt";
    std::filesystem::create_directories(bad + "/keep");
    {
      platform::FileDialogRecorder files;
      files.Answer(bad);
      sheet->ClickCell(0, 22);
    }
    EXPECT_TRUE(std::filesystem::is_directory(bad + "/keep"));
    EXPECT_TRUE(rec.Saw("could not be added")) << (rec.texts.empty() ? "" : rec.texts.back());
    // A cancelled dialog appends nothing.
    {
      platform::FileDialogRecorder files;
      files.Cancel();
      sheet->ClickCell(0, 22);
    }
    std::ifstream again(cat);
    int count = 0;
    for (std::string l; std::getline(again, l);) ++count;
    EXPECT_EQ(count, 6);

    // The tab's other rows on the same set: the source function ("  Show.."),
    // the radiation against azimuth ("5-Check.." 0), the band-pass test
    // ("Tes..") and the resampling ("->RTZ&Rsamp..").
    sheet->ClickCell(0, 5);
    EXPECT_EQ(table->GetVariables()[1].name, "Source function");
    EXPECT_GT(table->dataRowCount, 2);
    // Rows 17 and 20 first ask for the velocity model: cancelled, the
    // layer's model stays as it was.
    sheet->ChooseFromList(1, 17, 0);
    {
      platform::FileDialogRecorder files;
      files.Cancel();
      sheet->ClickCell(0, 17);
      ASSERT_EQ(files.requests.size(), 1u);
      EXPECT_EQ(files.requests[0].title, "Load from velocity model file");
    }
    EXPECT_EQ(table->dataRowCount, 121);
    EXPECT_EQ(
        table->header[0].rfind("Radiation patter from IS0=0.00, CLVD=0.00, SDR(152, 54, 166)", 0),
        0u)
        << table->header[0];
    // "5-Check.." 2: the Doppler factor of a rupture along the strike of
    // the row's mechanism (152/54), 73 azimuths; 1: the three radiation
    // spheres of the record's mechanism in "X-Ys graph".
    sheet->ChooseFromList(1, 17, 2);
    {
      platform::FileDialogRecorder files;
      files.Cancel();
      sheet->ClickCell(0, 17);
    }
    ASSERT_EQ(table->dataRowCount, 73);
    EXPECT_EQ(table->GetVariables()[1].name, "Doppler");
    EXPECT_EQ(table->header[table->headerCount - 1],
              "fltStr=152, fltDip=54, rupDir=0, phsVel=3.00 km/s, rupVel=2.40, km/s");
    for (int i = 0; i < 73; ++i) {
      const double a = (5.0 * i - 152) * kCapProgRad;
      EXPECT_NEAR(table->GetColumns()[1][i], 1 + 0.8 * std::sin(54 * kCapProgRad) * std::cos(a),
                  1e-12);
    }
    EXPECT_FLOAT_EQ(src.strike, 152) << "the check takes the row's mechanism";
    EXPECT_FLOAT_EQ(src.rake, 166);
    sheet->ChooseFromList(1, 17, 1);
    {
      platform::FileDialogRecorder files;
      files.Cancel();
      sheet->ClickCell(0, 17);
    }
    {
      CGraphView* spheres = frame->GetGraphPane(0);
      ASSERT_NE(spheres, nullptr);
      EXPECT_EQ(spheres->PlotMode(), CGraphView::kCallback);
      spheres->resize(900, 500);
      const QImage pic = spheres->RenderImage();
      int lit = 0;
      for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
          const QColor c = pic.pixelColor(x, y);
          lit += std::abs(c.red() - c.blue()) > 60;
        }
      EXPECT_GT(lit, 2000) << "three coloured spheres";
      pic.save(QString::fromStdString(folder + "spheres.png"));
    }
    const float before = set->GetTrace(0)->GetSamples()[100];
    sheet->ClickCell(3, 3);
    EXPECT_NE(set->GetTrace(0)->GetSamples()[100], before);
    ASSERT_TRUE(sheet->EditCellAsUser(1, 2, "dt=0.1"));
    sheet->ClickCell(0, 2);
    EXPECT_NEAR(set->GetTraceDelta(0), 0.1, 1e-6);
    EXPECT_NEAR(set->GetTraceSampleCount(0), 100, 1);
  }
  platform::Profile::SetFolderForTests({});
}
