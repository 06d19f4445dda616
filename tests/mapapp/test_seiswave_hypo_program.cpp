// The real map program opened on an event set whose picks (SAC T1 P, T2 S)
// come from a planted hypocentre in the map's default earth model: the
// waveform sheet's "Hypo, Mech" tab shows its grid, location and joint
// hypocentre rows; "5: Grid Search (P,S)" moves the event to the planted
// hypocentre, "2: Lin. Invers (P,S)" locates it through "Options for
// location" (a location that does not converge moves nothing), and "3:
// ReLoc Using tp & ts" against a reference set finds a planted 300 m offset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/GreatCircle.h"
#include "core/MultiVar.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgFft.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/EqLocation.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/ui/QtSeams.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveXcorr.h"

namespace {

constexpr double kHypoProgLon = 139.5, kHypoProgLat = 35.5, kHypoProgKm = 0.008998237;

void HypoProgAt(double dx, double dy, double* lon, double* lat) {
  *lon = kHypoProgLon + dx * kHypoProgKm / std::cos(kHypoProgLat * M_PI / 180);
  *lat = kHypoProgLat + dy * kHypoProgKm;
}

// Ten stations at 10 to 46 km; picks of the hypocentre (lon, lat, z) at
// origin time 0, the headers naming the catalogue point at 8 km.
void HypoProgWrite(const std::string& path, double lon, double lat, double z) {
  QZ_GmapEarth fresh;
  QZ_FK fk;
  fk.SetModel(*fresh.GetEarthModel());
  fk.SetSourceReceiver(float(z), 0);
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(10);
  for (int k = 0; k < 10; ++k) {
    const double dist = 10 + 4.0 * k, az = 36.0 * k + 5;
    QZ_SacHeader& h = set.sacHeaders[size_t(k)];
    SacNewHeader(&h, 0.01f, 400, 0.0f);
    h.nzyear = 2026, h.nzjday = 100, h.nzhour = 12, h.nzmin = 30, h.nzsec = 15;
    h.evlo = float(kHypoProgLon), h.evla = float(kHypoProgLat), h.evdp = 8.0f;
    h.stla = float(kHypoProgLat + dist / 111.19 * std::cos(az * M_PI / 180));
    h.stlo = float(kHypoProgLon +
                   dist / 111.19 * std::sin(az * M_PI / 180) / std::cos(kHypoProgLat * M_PI / 180));
    h.stel = 0;
    const float r = QZ_Math::GreatCircleDistance(float(lon), lat, h.stlo, h.stla) / 1000.0f;
    h.t1 = float(fk.TravelTime(float(z), 0, r, 1, nullptr, nullptr, nullptr));
    h.t2 = float(fk.TravelTime(float(z), 0, r, 2, nullptr, nullptr, nullptr));
    SacSetText(h.knetwk, 8, "XX");
    SacSetText(h.kstnm, 8, ("H" + std::to_string(10 + k)).c_str());
    SacSetText(h.kcmpnm, 8, "HHZ");
    set.sacData[size_t(k)] = static_cast<float*>(std::malloc(sizeof(float) * 400));
    for (int i = 0; i < 400; ++i) set.sacData[size_t(k)][i] = float(std::sin(0.2 * i + k));
  }
  ASSERT_EQ(set.WriteSacsFile(path), 0);
}

double HypoProgKm(double lon1, double lat1, double lon2, double lat2) {
  return QZ_Math::GreatCircleDistance(float(lon1), lat1, lon2, lat2) / 1000.0;
}

}  // namespace

TEST(SeisWaveHypoProgram, HypoTabLocatesTheEventOnTheGridByInversionAndAgainstAReference) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "2026_04_10_12_30_15000.sacs";
  const std::string refer = folder + "reference.sacs";
  double lon = 0, lat = 0;
  HypoProgAt(0.6, -0.4, &lon, &lat);
  ASSERT_NO_FATAL_FAILURE(HypoProgWrite(sacs, lon, lat, 8.4));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapHypo" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    frame->resize(1200, 900);
    frame->show();
    QApplication::processEvents();
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 10);
    QZ_EqEvent e;
    e.year = 2026, e.month = 4, e.day = 10, e.hour = 12, e.minute = 30, e.second = 15;
    e.longitude = kHypoProgLon, e.latitude = kHypoProgLat, e.depth = 8;
    layer->InsertEventByTime(e, QZ_SeisEvtData{});
    layer->currentEvent = int(layer->quakes.size()) - 1;
    QZ_EqEvent& event = layer->quakes.back();

    CGridSeis* sheet = frame->GetSheet();
    sheet->SelectTab(CGridSeis::kHypoTab);
    ASSERT_EQ(sheet->GetSheetNumber(), CGridSeis::kHypoTab);
    EXPECT_EQ(sheet->QuickGetText(0, 0), "Grid for absolute Location and Relative location");
    // The help marks of the two first headings; the other rows carry none.
    for (long r : {0L, 5L}) EXPECT_EQ(sheet->QuickGetText(-1, r), "?") << "row " << r;
    for (long r : {1L, 3L, 14L}) EXPECT_NE(sheet->QuickGetText(-1, r), "?") << "row " << r;
    EXPECT_EQ(sheet->QuickGetText(1, 1), "dR=0.2");
    EXPECT_EQ(sheet->QuickGetText(2, 2), "N=15");
    EXPECT_EQ(sheet->QuickGetText(0, 3), "Run..");
    EXPECT_EQ(sheet->QuickGetText(1, 3).rfind("3: Grid Search (P)", 0), 0u);
    EXPECT_EQ(sheet->QuickGetText(1, 7), "2000") << "the locator's iCONDON";
    EXPECT_EQ(sheet->QuickGetText(0, 15), "Do..");
    EXPECT_EQ(sheet->QuickGetText(1, 15).rfind("0: Show dT(p,s)-Az", 0), 0u);

    // A grid of +-0.2 km about the catalogue point, the truth 0.7 km away:
    // the minimum lies on the grid's edge, the event and the traces stay
    // and the message says why.
    sheet->SetCellText(2, 1, "N=1");
    sheet->SetCellText(2, 2, "N=1");
    sheet->ChooseFromList(1, 3, 5);
    rec.texts.clear();
    sheet->ClickCell(0, 3);
    EXPECT_TRUE(rec.Saw("on the grid's edge")) << (rec.texts.empty() ? "" : rec.texts.back());
    EXPECT_DOUBLE_EQ(event.longitude, kHypoProgLon);
    EXPECT_DOUBLE_EQ(event.latitude, kHypoProgLat);
    EXPECT_FLOAT_EQ(event.depth, 8.0f);
    EXPECT_FLOAT_EQ(set->GetTrace(7)->GetSacHeader()->evlo, float(kHypoProgLon));

    // "5: Grid Search (P,S)": the event, the traces and the table follow.
    sheet->SetCellText(2, 1, "N=5");
    sheet->SetCellText(2, 2, "N=5");
    sheet->ChooseFromList(1, 3, 5);
    sheet->ClickCell(0, 3);
    QZ_MultiVarObj* table = doc->GetTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dataRowCount, 10);
    EXPECT_EQ(table->header[0].rfind("dX=0.", 0), 0u) << table->header[0];
    EXPECT_LT(HypoProgKm(event.longitude, event.latitude, lon, lat), 0.03)
        << event.longitude << " " << event.latitude;
    EXPECT_NEAR(event.depth, 8.4, 0.03);
    EXPECT_NEAR(set->GetTrace(7)->GetSacHeader()->evlo, lon, 3e-4);

    // The locator works in the map's plane: picks of the same hypocentre
    // from the projected station offsets.
    {
      QZ_GeoProj* proj = doc->GetProjection();
      ASSERT_NE(proj, nullptr);
      QZ_EqLocation tt;
      tt.SetEarthModel(layer->earthModel);
      double at[2];
      proj->ToMapXYF(float(lon), float(lat), at);
      for (auto& s : set->stations) {
        double p[2];
        proj->ToMapXYF(s->longitude, s->latitude, p);
        const double r = std::hypot(p[0] - at[0], p[1] - at[1]) / 1000;
        s->pTime = float(tt.TravelTime(r, 8.4, 0, 1, nullptr, nullptr, nullptr));
        s->sTime = float(tt.TravelTime(r, 8.4, 0, 2, nullptr, nullptr, nullptr));
      }
    }
    // "2: Lin. Invers (P,S)" from the catalogue point through the dialog.
    event.longitude = kHypoProgLon, event.latitude = kHypoProgLat, event.depth = 8;
    bool asked = false;
    CDlgLocation::runForTests = [&](CDlgLocation& d) {
      asked = true;
      EXPECT_EQ(d.windowTitle().toStdString(), "Options for location");
      EXPECT_FLOAT_EQ(d.m_depth, 8);
      d.m_auto = 1;
      return int(platform::IDOK);
    };
    sheet->ChooseFromList(1, 3, 2);
    sheet->ClickCell(0, 3);
    EXPECT_TRUE(asked);
    EXPECT_LT(HypoProgKm(event.longitude, event.latitude, lon, lat), 0.02)
        << event.longitude << " " << event.latitude;
    EXPECT_NEAR(event.depth, 8.4, 0.02);
    event.depth = 8;
    // Without picks the locator has nothing: the event keeps the dialog's
    // values and the user is told.
    for (auto& s : set->stations) s->pTime = s->sTime = 0;
    event.longitude = kHypoProgLon;
    sheet->ClickCell(0, 3);
    EXPECT_TRUE(rec.Saw("Hypocenter not determinded, initial values!"));
    EXPECT_FLOAT_EQ(float(event.longitude), float(kHypoProgLon));
    CDlgLocation::runForTests = nullptr;

    // Relative location: the reference set as the working set, the event
    // 300 m east of it.
    HypoProgAt(0.0, 0.0, &lon, &lat);
    ASSERT_NO_FATAL_FAILURE(HypoProgWrite(refer, lon, lat, 8.0));
    double elon = 0, elat = 0;
    HypoProgAt(0.3, 0.0, &elon, &elat);
    ASSERT_NO_FATAL_FAILURE(HypoProgWrite(sacs, elon, elat, 8.0));
    ASSERT_GT(layer->LoadWaveformFile(sacs), 0) << layer->LastError();
    set = frame->WaveData();
    ASSERT_GT(layer->LoadReferenceWaveform(refer), 0) << layer->LastError();
    sheet->SetCellText(1, 1, "dR=0.05");
    sheet->SetCellText(1, 2, "dV=0.05");
    sheet->SetCellText(2, 1, "N=10");
    sheet->ChooseFromList(1, 15, 3);
    sheet->ClickCell(0, 15);
    EXPECT_EQ(table->columnCount, 10);
    EXPECT_EQ(table->headerCount, 2);
    EXPECT_NE(table->header[0].find("Flag=0,"), std::string::npos) << table->header[0];
    EXPECT_LT(HypoProgKm(event.longitude, event.latitude, elon, elat), 0.03) << table->header[0];
    EXPECT_NEAR(set->GetTrace(2)->GetSacHeader()->evlo, elon, 3e-4);

    // Row 24: the template table, theoretical times only where a pick is
    // missing.
    set->GetTrace(3)->GetSacHeader()->t2 = -12345;
    const float keptP = set->GetTrace(3)->GetSacHeader()->t1;
    sheet->ClickCell(0, 24);
    EXPECT_EQ(table->columnCount, 7);
    EXPECT_EQ(table->dataRowCount, 10);
    EXPECT_EQ(table->GetVariables()[6].name, "SH/P");
    EXPECT_EQ(table->header[0].rfind("EQ: " + sacs + ", Vel_MD: ", 0), 0u) << table->header[0];
    {
      const QZ_SacHeader& h = *set->GetTrace(3)->GetSacHeader();
      EXPECT_FLOAT_EQ(h.t1, keptP);
      EXPECT_GT(h.t2, h.t1);
      EXPECT_EQ(h.user5, 1.0f);
      EXPECT_EQ(std::string(h.kt8, 8), "S/P rati");
    }

    // Row 18 "0: Create cc_2_dt.inp": the control file written and opened
    // for editing; a cancelled dialog writes nothing.
    std::vector<std::string> shown;
    platform::Shell::SetOpenHookForTests([&](const std::string& p) {
      shown.push_back(p);
      return true;
    });
    const std::string control = folder + "cc_2_dt.inp";
    {
      platform::FileDialogRecorder files;
      files.Answer(control);
      files.Cancel();
      sheet->ChooseFromList(1, 18, 0);
      sheet->ClickCell(0, 18);
      ASSERT_EQ(files.requests.size(), 1u);
      EXPECT_EQ(files.requests[0].title, "Specify the cc_2_dt.inp file.");
      sheet->ClickCell(0, 18);
    }
    platform::Shell::SetOpenHookForTests(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], control);
    QZ_Cc2DtPar back;
    EXPECT_EQ(ReadCc2DtInput(control, back), 1);
  }
  platform::Profile::SetFolderForTests({});
}
