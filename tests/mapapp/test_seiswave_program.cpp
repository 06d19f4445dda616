// The real map program opened on a SAC set of our samples: the waveform
// window comes up with its nine panes, "Waves" draws the vertical traces,
// a Ctrl-drag picks P into the traces, their SAC headers and the station,
// the exported SAC files carry T1 and KT1 where the published header layout
// puts them, and a second request activates the same window.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstring>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/Hodogram.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgLoadMultiSta.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisSpcView.h"
#include "app/LunaveApp.h"
#include "app/PropPages.h"
#include "platform/MessageRecorder.h"
#include "waveform/SpectrumSettings.h"
#include "core/MultiVar.h"
#include "mapapp/ui/DlgFft.h"
#include "mapapp/ui/SeisMapView.h"
#include "maplayers/GeoProj.h"
#include "mapapp/ui/SeisStationGrid.h"
#include "mapapp/ui/SeisTraceView.h"
#include "mapapp/ui/SeisWave3View.h"
#include "mapapp/ui/SeisWaveView.h"
#include "numerics/Wavelet.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Browser.h"
#include "platform/ui/QtSeams.h"
#include "platform/ui/View.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataWin.h"
#include "waveform/WaveWinWriter.h"

namespace {

void SeisWaveMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers keys) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, keys);
  QApplication::sendEvent(w, &e);
}

// The twelve sample records joined into one ".sacs" set at path.
void SeisWaveWriteSampleSet(const std::string& path) {
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
  QZ_WaveDataSAC_Ex joined;
  QZ_WaveDataSAC plain;
  std::vector<std::string> files;
  for (const QString& n :
       QDir(QString::fromStdString(samples)).entryList({"*.sac"}, QDir::Files, QDir::Name))
    files.push_back(samples + n.toStdString());
  ASSERT_EQ(files.size(), 12u);
  ASSERT_EQ(plain.LoadSacFiles(files), 12);
  joined.AllocSacSet(12);
  for (int i = 0; i < 12; ++i) {
    QZ_WaveTrace* t = plain.GetTrace(i);
    ASSERT_NE(t->GetSacHeader(), nullptr);
    joined.sacHeaders[size_t(i)] = *t->GetSacHeader();
    joined.sacData[size_t(i)] =
        static_cast<float*>(std::malloc(sizeof(float) * t->GetSampleCount()));
    std::memcpy(joined.sacData[size_t(i)], t->GetSamples(), sizeof(float) * t->GetSampleCount());
  }
  ASSERT_EQ(joined.WriteSacsFile(path), 0) << "0 is success";
}

}  // namespace

TEST(SeisWaveProgram, SacSetOpensTheWaveformWindowAndACtrlDragPicksP) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapWave" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr) << "opening the set shows the waveform window";
    EXPECT_EQ(app.MainFrame()->ActiveChild(), frame);
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetTraceCount(), 12);

    // Nine panes, the pages under their titles.
    EXPECT_EQ(frame->PaneCount(), 9);
    const QStringList left = {"Waves", "Wave3", "X-Ys graph"};
    const QStringList right = {"Spectrum", "Map", "Hints", "Out:sheet"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame->LeftTabs()->tabText(i), left[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame->RightTabs()->tabText(i), right[i]);
    // The sheet built on the loaded set selects station 0, which shows "Wave3".
    EXPECT_EQ(frame->LeftTabs()->currentIndex(), 1);
    EXPECT_EQ(frame->RightTabs()->currentIndex(), 0);

    // "Waves" shows the vertical components only: one row a station.
    frame->resize(1200, 900);
    mapwave::CWaveView* waves = frame->GetWavesPane(1);
    ASSERT_NE(waves, nullptr);
    waves->resize(900, 700);
    waves->show();
    QApplication::processEvents();
    const QImage page = waves->RenderImage();
    EXPECT_EQ(waves->DrawnRows(), 4);
    ASSERT_EQ(set->traceLayout.size(), 4u);
    const int z = set->traceLayout[0].trace;
    EXPECT_EQ(set->GetTrace(z)->hdr.channel[2], 'Z');
    // Ink on the page: the traces are drawn.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    // The current trace is marked by a tinted band over its row's margin.
    set->SelectTrace(z);
    {
      const QImage shown = waves->viewport()->grab().toImage();
      const QPoint m = waves->PageToViewport({1000, set->traceLayout[0].baseline});
      ASSERT_TRUE(shown.rect().contains(m)) << m.x() << "," << m.y();
      const QColor c = shown.pixelColor(m);
      EXPECT_GT(c.blue() - c.red(), 30) << c.name().toStdString();
      const QPoint other = waves->PageToViewport({1000, set->traceLayout[1].baseline});
      EXPECT_EQ(shown.pixelColor(other).blue() - shown.pixelColor(other).red(), 0)
          << "only the current trace";
    }

    // A Ctrl-drag of 40 samples on the first row picks P on the station's
    // three traces.
    const int l = 300, r = 340;
    const QPoint a = waves->PageToViewport(waves->PointOfSample(z, l));
    const QPoint b = waves->PageToViewport(waves->PointOfSample(z, r));
    {
      // Ctrl over the traces shows the P cursor; in L/R mode the Love one.
      QMouseEvent move(QEvent::MouseMove, QPointF(a), waves->viewport()->mapToGlobal(QPointF(a)),
                       Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
      QApplication::sendEvent(waves->viewport(), &move);
      EXPECT_EQ(waves->CursorKind(), mapwave::CWaveView::kCursorP);
      waves->pickMode = 1;
      QApplication::sendEvent(waves->viewport(), &move);
      EXPECT_EQ(waves->CursorKind(), mapwave::CWaveView::kCursorLove);
      waves->pickMode = 0;
    }
    SeisWaveMouse(waves->viewport(), QEvent::MouseButtonPress, a, Qt::ControlModifier);
    SeisWaveMouse(waves->viewport(), QEvent::MouseButtonRelease, b, Qt::ControlModifier);
    QZ_WaveTrace* picked = set->GetTrace(z);
    CStationObj* station = picked->station;
    ASSERT_NE(station, nullptr);
    EXPECT_NEAR(picked->hdr.pickP, l, 2) << waves->LastResult();
    EXPECT_EQ(waves->LastResult().rfind("P: ", 0), 0u) << waves->LastResult();
    int same = 0;
    for (const auto& t : set->traces) {
      if (t->station != station) continue;
      ++same;
      QZ_SacHeader* h = t->GetSacHeader();
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(t->hdr.pickP, picked->hdr.pickP);
      EXPECT_FLOAT_EQ(h->t1, float(t->hdr.pickP * h->delta + h->b));
      EXPECT_EQ(std::string(h->kt1, 6), "tp_opr");
    }
    EXPECT_EQ(same, 3);
    EXPECT_NE(station->pTime, 0.0f);

    // A drag of four samples picks nothing.
    const int before = picked->hdr.pickP;
    const QPoint c = waves->PageToViewport(waves->PointOfSample(z, 500));
    const QPoint d = waves->PageToViewport(waves->PointOfSample(z, 503));
    SeisWaveMouse(waves->viewport(), QEvent::MouseButtonPress, c, Qt::ControlModifier);
    SeisWaveMouse(waves->viewport(), QEvent::MouseButtonRelease, d, Qt::ControlModifier);
    EXPECT_EQ(picked->hdr.pickP, before);

    // The picked traces written as SAC files: T1 (word 11) and KT1 (byte
    // 496) of the published header.
    const std::string out = folder + "out/";
    QDir().mkpath(QString::fromStdString(out));
    EXPECT_EQ(ExportSacFiles(out, set, 0, set->GetTraceCount(), -1), 4) << "four stations";
    const QStringList written =
        QDir(QString::fromStdString(out))
            .entryList({QString::fromStdString("*" + station->station + "*")}, QDir::Files);
    ASSERT_EQ(written.size(), 3);
    for (const QString& name : written) {
      const std::string bytes = map_test::ReadAll(out + name.toStdString());
      ASSERT_GE(bytes.size(), 632u);
      float t1 = 0, delta = 0, b = 0;
      std::memcpy(&delta, bytes.data(), 4);
      std::memcpy(&b, bytes.data() + 5 * 4, 4);
      std::memcpy(&t1, bytes.data() + 11 * 4, 4);
      EXPECT_FLOAT_EQ(t1, float(picked->hdr.pickP * delta + b)) << name.toStdString();
      EXPECT_EQ(bytes.substr(496, 6), "tp_opr") << name.toStdString();
    }

    // A second request shows the same window.
    EXPECT_EQ(app.MainFrame()->OpenSeisFrame(doc), frame);
    EXPECT_EQ(CMapMainFrame::FindSeisFrame(doc), frame);
    // Help: About with the waveform window active opens its page under the
    // web base address in the browser, never in "Hints".
    std::vector<std::string> opened;
    platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
    app.MainFrame()->ActivateFrame(frame);
    EXPECT_TRUE(app.MainFrame()->ExecuteCommand(platform::ID_APP_ABOUT));
    platform::SetBrowserForTests(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CLunaveApp::WebBaseAddress() + CSeisFrame::kSeisAboutPage);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The sheet of the real program over the same set and 120 catalogue events:
// pages of fifty events, edits that reach the event and the SAC headers, the
// station rows with their selection, the window rows and the help links.
TEST(SeisWaveProgram, SheetPagesEventsAndSelectsStations) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapSheet" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    ASSERT_NE(sheet, nullptr);
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(set, nullptr);
    // The sheet sits above the right pages.
    EXPECT_EQ(frame->GetSheetView()->parentWidget(), frame->RightTabs()->parentWidget());

    // Five tabs; the sampling rate follows the set's first trace.
    ASSERT_EQ(sheet->GetNumberSheets(), 5);
    EXPECT_EQ(layer->templ.samplingRate, int(std::floor(1.0 / set->GetTrace(0)->GetDelta() + 0.5)));
    sheet->SetSheetNumber(CGridSeis::kEventTab);
    EXPECT_EQ(sheet->QuickGetText(0, 3), "Path SACs..");
    EXPECT_EQ(sheet->QuickGetText(1, 4), "SNmi=2.0");
    EXPECT_EQ(sheet->QuickGetText(3, 5), "T_a=55.0");
    EXPECT_EQ(sheet->QuickGetText(1, 3), folder) << "the library is the set's folder";

    // 120 events: the first page shows 0 to 49 with row 10 current.
    for (int e = 0; e < 120; ++e) {
      QZ_EqEvent q;
      q.year = 2020, q.month = 1, q.day = 2, q.hour = 3, q.minute = 4;
      q.second = float(e % 60);
      q.hour = uint8_t(e / 60);
      q.longitude = 140 + e * 0.01, q.latitude = 35, q.depth = 10, q.magnitude = 2.5f;
      layer->InsertEventByTime(q, QZ_SeisEvtData{});
    }
    ASSERT_EQ(layer->quakes.size(), 120u);
    sheet->RebuildSheets();
    sheet->SetSheetNumber(CGridSeis::kEventTab);
    EXPECT_EQ(sheet->PageStart(), 0);
    EXPECT_EQ(sheet->CurrentEventRow(), 10);
    EXPECT_EQ(sheet->QuickGetBackColor(-1, 10), CGridSeis::kCurrentColour);
    EXPECT_EQ(sheet->QuickGetText(-1, 59), "49");
    EXPECT_EQ(sheet->QuickGetText(0, 10), QZ_GmapSeisEvt::EventTimeTag(layer->quakes[0]));
    EXPECT_EQ(QZ_GmapSeisEvt::EventTimeTag(layer->quakes[0]), "2020_01_02_00_04_00000");
    EXPECT_EQ(sheet->QuickGetText(3, 10), "H=10.00, M=2.50");

    // ">>(50).." twice reaches 100 and stops there; "<<(50).." goes back.
    sheet->ClickCell(2, 8);
    EXPECT_EQ(sheet->PageStart(), 50);
    sheet->ClickCell(2, 8);
    EXPECT_EQ(sheet->PageStart(), 100);
    sheet->ClickCell(2, 8);
    EXPECT_EQ(sheet->PageStart(), 100);
    sheet->ClickCell(1, 8);
    EXPECT_EQ(sheet->PageStart(), 50);
    EXPECT_EQ(sheet->QuickGetText(-1, 12), "52");

    // The longitude of the third row on the second page is event 52's; the
    // traces' SAC headers take the edited event.
    sheet->SetSheetNumber(CGridSeis::kEventTab);
    ASSERT_TRUE(sheet->EditCellAsUser(1, 12, "141.5"));
    EXPECT_DOUBLE_EQ(layer->quakes[52].longitude, 141.5);
    EXPECT_DOUBLE_EQ(layer->quakes[51].longitude, 140.51);
    ASSERT_TRUE(sheet->EditCellAsUser(3, 12, "H=7.25, M=3.75"));
    EXPECT_FLOAT_EQ(layer->quakes[52].depth, 7.25f);
    EXPECT_FLOAT_EQ(layer->quakes[52].magnitude, 3.75f);
    for (auto& t : set->traces) {
      QZ_SacHeader* h = t->GetSacHeader();
      ASSERT_NE(h, nullptr);
      EXPECT_FLOAT_EQ(h->evlo, 141.5f);
      EXPECT_FLOAT_EQ(h->evdp, 7.25f);
      EXPECT_FLOAT_EQ(h->user0, 3.75f);
      EXPECT_EQ(std::string(h->kuser0, 3), "mag");
    }
    // Settings cells reach the layer.
    ASSERT_TRUE(sheet->EditCellAsUser(2, 4, "Rmx=80"));
    EXPECT_FLOAT_EQ(layer->templ.maxDistance, 80.0f);
    ASSERT_TRUE(sheet->EditCellAsUser(2, 5, "T_b=3.5"));
    EXPECT_FLOAT_EQ(layer->templ.secondsBefore, 3.5f);

    // Station tab: one row a station after ten head rows; station 0 current.
    sheet->SetSheetNumber(CGridSeis::kStationTab);
    const long stations = long(set->stations.size());
    ASSERT_EQ(stations, 4);
    EXPECT_EQ(sheet->GetNumberRows(), stations + 10);
    EXPECT_EQ(sheet->CurrentStation(), 0);
    EXPECT_EQ(set->GetCurrentStation(), set->stations[0].get());
    EXPECT_EQ(sheet->QuickGetBackColor(-1, 10), CGridSeis::kCurrentColour);
    EXPECT_EQ(sheet->QuickGetText(2, 0), set->stations[0]->station);
    EXPECT_EQ(sheet->QuickGetLabelText(0, 11), set->stations[1]->station);
    EXPECT_NE(sheet->QuickGetText(6, 11).find("Dsr="), std::string::npos);

    // A click on the side heading of row 12 makes station 2 current.
    sheet->ClickSideHeading(12);
    EXPECT_EQ(sheet->CurrentStation(), 2);
    EXPECT_EQ(set->GetCurrentStation(), set->stations[2].get());
    EXPECT_EQ(sheet->QuickGetBackColor(-1, 10), CGridSeis::kPreviousColour);
    EXPECT_EQ(sheet->QuickGetText(2, 0), set->stations[2]->station);
    EXPECT_EQ(frame->LeftTabs()->currentIndex(), 1) << "Wave3 shows the station";

    // Edits of the station rows; the weights take numbers from 0 to 1.
    ASSERT_TRUE(sheet->EditCellAsUser(2, 13, "4.25"));
    EXPECT_FLOAT_EQ(set->stations[3]->sTime, 4.25f);
    sheet->EditCellAsUser(5, 13, "1.5");
    EXPECT_EQ(sheet->LastMessage(), "Enter a number btween 0.0 to 1.0!!");
    sheet->FinishEdit(true);
    EXPECT_EQ(set->stations[3]->weightText, "");
    ASSERT_TRUE(sheet->EditCellAsUser(5, 13, "0.5, 0.75"));
    EXPECT_EQ(set->stations[3]->weightText, "0.5, 0.75");

    // The side-heading menu: unselect following, select all.
    ASSERT_TRUE(sheet->PrepareMenu(-1, 11, platform::kGridSectionSideHeading));
    ASSERT_EQ(sheet->MenuItems().size(), 3u);
    EXPECT_EQ(sheet->MenuItems()[2].second, "Unselect following stations");
    sheet->RunMenuItem(-1, 11, platform::kGridSectionSideHeading,
                       CGridSeis::kMenuUnselectFollowing);
    const int selected[4] = {set->stations[0]->selected, set->stations[1]->selected,
                             set->stations[2]->selected, set->stations[3]->selected};
    EXPECT_EQ(selected[0], 1);
    EXPECT_EQ(selected[1] + selected[2] + selected[3], 0);
    EXPECT_EQ(sheet->QuickGetText(0, 12), "0");
    sheet->RunMenuItem(-1, 11, platform::kGridSectionSideHeading, CGridSeis::kMenuSelectAll);
    for (auto& st : set->stations) EXPECT_EQ(st->selected, 1);
    // The check box of a row deselects its station.
    sheet->ClickCell(0, 11);
    EXPECT_EQ(set->stations[1]->selected, 0);

    // Wave tab: the window rows follow the display and move it.
    sheet->SetSheetNumber(CGridSeis::kWaveTab);
    const double delta = set->GetTrace(0)->GetDelta();
    const int64_t length = set->display.lastSample - set->display.firstSample;
    EXPECT_EQ(sheet->QuickGetText(2, 0), std::to_string(long(std::floor(length * delta + 0.5))));
    EXPECT_EQ(sheet->QuickGetText(1, 2),
              "sX=" + std::to_string(set->display.drawingWidth / 100) + " mm");
    ASSERT_TRUE(sheet->EditCellAsUser(2, 0, "10"));
    EXPECT_EQ(set->display.lastSample - set->display.firstSample,
              int64_t(std::floor(10 / delta + 0.5)));
    sheet->ClickCell(3, 0);
    EXPECT_EQ(set->display.firstSample, int64_t(std::floor(10 / delta + 0.5)));
    EXPECT_EQ(sheet->QuickGetText(1, 0), "10");
    sheet->ClickCell(0, 0);
    EXPECT_EQ(set->display.firstSample, 0);
    EXPECT_EQ(sheet->QuickGetText(1, 7).rfind("Tp=", 0), 0u);

    // Help words: pages get the row, other documents not; anything that is
    // no plain page name opens nothing.
    struct HelpCase {
      const char* cell;
      long row;
      const char* reference;
    } helps[] = {
        {"see ?=page.htm", 12, "Lunavex_Seismogram/page.htm#_012"},
        {"?= \"Index.HTML\" more", 3, "Lunavex_Seismogram/Index.HTML#_003"},
        {"?=manual.pdf, more", 12, "Lunavex_Seismogram/manual.pdf"},
        {"no link", 1, ""},
        {"?=", 1, ""},
        {"?=../secret.htm", 1, ""},
        {"?=http://x/a.htm", 1, ""},
    };
    for (const HelpCase& h : helps)
      EXPECT_EQ(CGridSeis::HelpReference(h.cell, h.row), h.reference) << h.cell;

    // The trace strip: the current station's three traces under the band
    // of the view window; dragging the band moves the window of the views.
    CTraceView* strip = frame->GetTracePane();
    ASSERT_NE(strip, nullptr);
    sheet->SelectStation(0);
    strip->resize(1000, 120);
    set->display.firstSample = 0;
    set->display.lastSample = 500;
    strip->Layout();
    EXPECT_EQ(strip->DrawnTraces(), 3);
    EXPECT_EQ(strip->BandEnd(), 500);
    const int n = set->GetTrace(0)->GetSampleCount();
    ASSERT_GE(n, 2000);
    {
      const QImage shot = strip->grab().toImage();
      int ink = 0, band = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          ink += c.lightness() < 60;
          band += x < strip->XOfSample(500) && c.blue() > c.red() + 40;
        }
      EXPECT_GT(ink, 200) << "the traces are drawn";
      EXPECT_GT(band, 500) << "the band lies over the window";
    }
    strip->PressAt(strip->XOfSample(250));
    EXPECT_EQ(strip->DragMode(), 3);
    strip->DragTo(strip->XOfSample(750));
    strip->ReleaseAt(strip->XOfSample(750));
    EXPECT_EQ(strip->DragMode(), 0);
    const int tol = strip->Tolerance() + 100;
    EXPECT_NEAR(double(set->display.firstSample), 500, tol);
    EXPECT_NEAR(double(set->display.lastSample - set->display.firstSample), 500, tol);
    // The right edge dragged out to 1500; a click far right keeps the length.
    strip->PressAt(strip->XOfSample(int(set->display.lastSample)));
    EXPECT_EQ(strip->DragMode(), 2);
    strip->DragTo(strip->XOfSample(1500));
    strip->ReleaseAt(strip->XOfSample(1500));
    EXPECT_NEAR(double(set->display.lastSample), 1500, tol);
    const int64_t kept = set->display.lastSample - set->display.firstSample;
    strip->PressAt(strip->XOfSample(n - 10));
    strip->ReleaseAt(strip->XOfSample(n - 10));
    EXPECT_LE(set->display.lastSample, n - 1) << "the band stays inside the record";
    EXPECT_GE(set->display.firstSample, n - 10 - tol);
    EXPECT_NE(kept, 0);
    sheet->SetSheetNumber(CGridSeis::kWaveTab);
    EXPECT_EQ(sheet->QuickGetText(1, 0),
              std::to_string(long(std::floor(set->display.firstSample * delta + 0.5))));

    // A second request for the window refreshes the Event tab in place.
    sheet->SetSheetNumber(CGridSeis::kEventTab);
    EXPECT_EQ(app.MainFrame()->OpenSeisFrame(doc), frame);
    EXPECT_EQ(sheet->PageStart(), 50);
    EXPECT_EQ(sheet->QuickGetText(1, 10), "140.500000");
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// "Wave3" of the real program: the current station's three components, an
// S pick by Shift-drag and a P pick by Ctrl-drag on all of them, the step
// zones of the top margin, the amplitude zoom, integration with its unit and
// the station's traces saved as GSE2.1.
TEST(SeisWaveProgram, Wave3PicksAllComponentsAndStepsTheWindow) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapWave3" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    frame->resize(1200, 900);
    frame->GetSheet()->SelectStation(1);
    mapwave::CWave3View* w3 = frame->GetWave3Pane(1);
    ASSERT_NE(w3, nullptr);
    EXPECT_EQ(frame->LeftTabs()->currentWidget(), w3);
    w3->resize(900, 700);
    w3->show();
    set->display.firstSample = 0;
    set->display.lastSample = 1000;
    doc->UpdateAllViews(nullptr, kSeisHintWave3);
    QApplication::processEvents();
    const QImage page = w3->RenderImage();
    ASSERT_EQ(w3->Components().size(), 3u);
    EXPECT_EQ(w3->DrawnRows(), 3);
    EXPECT_EQ(w3->RefEnd(), 100) << "a tenth of the window";
    CStationObj* station = set->stations[1].get();
    for (int c : w3->Components()) EXPECT_EQ(set->GetTrace(c)->station, station);
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    // The start line: the view start (window start 0, t0 0) is the set's
    // own start, kept in the display record.
    {
      const QZ_WaveSetHeader& sh = set->GetSetHeader();
      int yy = 0, mo = 0, dd = 0, hh = 0, mi = 0, ss = 0;
      ASSERT_EQ(std::sscanf(sh.acqDate, "%d/%d/%d", &yy, &mo, &dd), 3) << sh.acqDate;
      ASSERT_GE(std::sscanf(sh.acqTime, "%d:%d:%d", &hh, &mi, &ss), 3) << sh.acqTime;
      char expect[32];
      std::snprintf(expect, sizeof expect, "%4d%02d%02d%02d%02d%02d", yy, mo, dd, hh, mi, ss);
      EXPECT_EQ(std::string(set->display.viewStart).substr(0, 14), expect);
    }
    // The split-point curves of the three components share the row below
    // them, each with its least inside the window's margins.
    ASSERT_EQ(w3->SplitPoints().size(), 3u);
    for (int at : w3->SplitPoints()) EXPECT_TRUE(at >= 50 && at <= 950) << at;
    int curve = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) curve += page.pixelColor(x, y).saturation() > 100;
    EXPECT_GT(curve, 200) << "the coloured curves";
    const int computed = w3->SplitComputations();
    EXPECT_EQ(computed, 3);

    // A Shift-drag on the second component picks S on all three, a
    // Ctrl-drag on the first P; a press without a drag still picks.
    const int c1 = w3->Components()[1], c0 = w3->Components()[0];
    auto drag = [&](int trace, int l, int r, Qt::KeyboardModifiers keys) {
      const QPoint a = w3->PageToViewport(w3->PointOfSample(trace, l));
      const QPoint b = w3->PageToViewport(w3->PointOfSample(trace, r));
      SeisWaveMouse(w3->viewport(), QEvent::MouseButtonPress, a, keys);
      SeisWaveMouse(w3->viewport(), QEvent::MouseButtonRelease, b, keys);
    };
    drag(c1, 600, 640, Qt::ShiftModifier);
    EXPECT_EQ(w3->LastResult().rfind("S: ", 0), 0u) << w3->LastResult();
    drag(c0, 300, 300, Qt::ControlModifier);
    EXPECT_EQ(w3->LastResult().rfind("P: ", 0), 0u) << w3->LastResult();
    // Picks leave the samples: the curves are drawn again from the kept ones.
    w3->RenderImage();
    EXPECT_EQ(w3->SplitComputations(), computed);
    EXPECT_EQ(w3->SplitPoints().size(), 3u);
    for (int c : w3->Components()) {
      QZ_WaveTrace* t = set->GetTrace(c);
      EXPECT_NEAR(t->hdr.pickS, 600, 2);
      EXPECT_NEAR(t->hdr.pickP, 300, 2);
      ASSERT_NE(t->GetSacHeader(), nullptr);
      EXPECT_EQ(std::string(t->GetSacHeader()->kt2, 6), "ts_opr");
      EXPECT_EQ(std::string(t->GetSacHeader()->kt1, 6), "tp_opr");
    }
    EXPECT_NE(station->sTime, 0.0f);
    // The cursor shows what a release would pick: Ctrl P, Shift S; the
    // step zones show their arrows.
    {
      using V = mapwave::CWaveView;
      const QPoint over = w3->PageToViewport(w3->PointOfSample(c0, 500));
      QMouseEvent ctrl(QEvent::MouseMove, QPointF(over), w3->viewport()->mapToGlobal(QPointF(over)),
                       Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
      QApplication::sendEvent(w3->viewport(), &ctrl);
      EXPECT_EQ(w3->CursorKind(), V::kCursorP);
      QMouseEvent shift(QEvent::MouseMove, QPointF(over),
                        w3->viewport()->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                        Qt::ShiftModifier);
      QApplication::sendEvent(w3->viewport(), &shift);
      EXPECT_EQ(w3->CursorKind(), V::kCursorS);
      QMouseEvent plain(QEvent::MouseMove, QPointF(over),
                        w3->viewport()->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(w3->viewport(), &plain);
      EXPECT_EQ(w3->CursorKind(), V::kCursorWave);
      const QPoint zone = w3->PageToViewport({3 * 2000 + 500, w3->ZoneY()});
      QMouseEvent right(QEvent::MouseMove, QPointF(zone),
                        w3->viewport()->mapToGlobal(QPointF(zone)), Qt::NoButton, Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(w3->viewport(), &right);
      EXPECT_EQ(w3->CursorKind(), V::kCursorRight);
    }
    // A plain drag near the S pick moves S.
    drag(c0, 610, 650, Qt::NoModifier);
    EXPECT_NEAR(set->GetTrace(c0)->hdr.pickS, 610, 2);
    EXPECT_NEAR(set->GetTrace(c0)->hdr.pickP, 300, 2);
    // Aligned by P: each component starts 100 samples before its P at the
    // left margin, and picks count from there.
    set->display.pickAlignment = 1;
    w3->RenderImage();
    const int p0 = set->GetTrace(c0)->hdr.pickP;
    EXPECT_EQ(w3->PointOfSample(c0, p0 - 100).x, 2000);
    drag(c0, 340, 360, Qt::ControlModifier);
    EXPECT_NEAR(set->GetTrace(c0)->hdr.pickP, 340, 2);
    w3->RenderImage();
    drag(c0, 300, 320, Qt::ControlModifier);
    EXPECT_NEAR(set->GetTrace(c0)->hdr.pickP, 300, 2);
    set->display.pickAlignment = 0;
    w3->RenderImage();

    // A P pick on a station without hand-picked S: each component with a
    // distance gets the S of the earth model's S-P time ("ts_cal"); one
    // without a distance (SAC undefined) keeps its S.
    frame->GetSheet()->SelectStation(2);
    doc->UpdateAllViews(nullptr, kSeisHintWave3);
    w3->RenderImage();
    ASSERT_EQ(w3->Components().size(), 3u);
    const std::vector<int> other = w3->Components();
    for (int k = 0; k < 3; ++k) {
      QZ_SacHeader* h = set->GetTrace(other[size_t(k)])->GetSacHeader();
      ASSERT_NE(h, nullptr);
      h->dist = k < 2 ? 60.0f : -12345.0f;
      h->evdp = 45.0f;
      SacSetText(h->kt2, sizeof h->kt2, "ts_sy");
    }
    const int keptS = set->GetTrace(other[2])->hdr.pickS;
    drag(other[0], 200, 230, Qt::ControlModifier);
    EXPECT_EQ(w3->LastResult().rfind("P: ", 0), 0u) << w3->LastResult();
    for (int k = 0; k < 2; ++k) {
      QZ_WaveTrace* t = set->GetTrace(other[size_t(k)]);
      QZ_SacHeader* h = t->GetSacHeader();
      EXPECT_EQ(SacGetText(h->kt2, 8), "ts_cal") << k;
      EXPECT_FLOAT_EQ(h->user4, 0.5f);
      // 60 km and 45 km deep: some 4 to 12 s between P and S in any crust.
      const double sp = (t->hdr.pickS - t->hdr.pickP) * t->GetDelta();
      EXPECT_GT(sp, 4.0) << k;
      EXPECT_LT(sp, 12.0) << k;
      EXPECT_NEAR(h->t2 - h->t1, sp, 0.02);
    }
    EXPECT_EQ(set->GetTrace(other[2])->hdr.pickS, keptS) << "no distance, no S";
    EXPECT_FLOAT_EQ(set->stations[2]->sTime, set->GetTrace(other[0])->GetSacHeader()->t2);
    // A new P moves the calculated S with it.
    const int firstS = set->GetTrace(other[0])->hdr.pickS;
    drag(other[0], 260, 290, Qt::ControlModifier);
    EXPECT_NEAR(set->GetTrace(other[0])->hdr.pickS, firstS + 60, 2);
    frame->GetSheet()->SelectStation(1);
    doc->UpdateAllViews(nullptr, kSeisHintWave3);
    w3->RenderImage();

    // The step zones: right by a quarter, left back, left at 0 nothing.
    const int n = set->GetTrace(0)->GetSampleCount();
    EXPECT_EQ(w3->ReleaseAt({3 * 2000 + 500, w3->ZoneY()}, 0), 7);
    EXPECT_EQ(set->display.firstSample, 250);
    EXPECT_EQ(set->display.lastSample, 1250);
    EXPECT_EQ(w3->ReleaseAt({2 * 2000 + 500, w3->ZoneY()}, 0), 6);
    EXPECT_EQ(set->display.firstSample, 0);
    EXPECT_EQ(w3->ReleaseAt({2 * 2000 + 500, w3->ZoneY()}, 0), 0);
    EXPECT_EQ(w3->ReleaseAt({1 * 2000 + 500, w3->ZoneY()}, 0), 0) << "zone 2 has no action";
    set->display.firstSample = n - 1100;
    set->display.lastSample = n - 100;
    EXPECT_EQ(w3->ReleaseAt({3 * 2000 + 500, w3->ZoneY()}, 0), 7);
    EXPECT_EQ(set->display.firstSample, n - 1000) << "the window stays inside the record";

    // "Hodogram..." of the Wave tab: the layer holds one over the window and
    // "Wave3" draws it below the components; moving the window in the
    // strip drops it.
    CGridSeis* sheet = frame->GetSheet();
    set->display.firstSample = 200;
    set->display.lastSample = 456;
    sheet->SetSheetNumber(CGridSeis::kWaveTab);
    EXPECT_EQ(sheet->QuickGetText(2, 17), "Hodogram...");
    sheet->ClickCell(2, 17);
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    ASSERT_NE(layer->GetHodogram(), nullptr) << sheet->LastMessage();
    EXPECT_EQ(layer->GetHodogram()->sampleCount, 256);
    EXPECT_EQ(frame->LeftTabs()->currentWidget(), w3);
    {
      const QImage withHodogram = w3->RenderImage();
      int coloured = 0;
      for (int y = 0; y < withHodogram.height(); ++y)
        for (int x = 0; x < withHodogram.width(); ++x) {
          const QColor c = withHodogram.pixelColor(x, y);
          coloured += c.saturation() > 100;
        }
      EXPECT_GT(coloured, 2000) << "the time-scale images";
    }
    // "Wavelet..." puts the transform of the current trace's window in the
    // hodogram's place; "Hodogram..." brings the hodogram back.
    EXPECT_EQ(sheet->QuickGetText(1, 17), "Wavelet...");
    sheet->ClickCell(1, 17);
    ASSERT_NE(layer->GetWavelet(), nullptr) << sheet->LastMessage();
    EXPECT_EQ(layer->GetHodogram(), nullptr);
    EXPECT_EQ(layer->GetWavelet()->Rows(), 256);
    {
      const QImage withWavelet = w3->RenderImage();
      int coloured = 0;
      for (int y = 0; y < withWavelet.height(); ++y)
        for (int x = 0; x < withWavelet.width(); ++x)
          coloured += withWavelet.pixelColor(x, y).saturation() > 100;
      EXPECT_GT(coloured, 2000) << "the time-scale image of the wavelet";
    }
    sheet->ClickCell(2, 17);
    EXPECT_EQ(layer->GetWavelet(), nullptr);
    ASSERT_NE(layer->GetHodogram(), nullptr);
    CTraceView* strip = frame->GetTracePane();
    strip->resize(1000, 120);
    strip->Layout();
    strip->PressAt(strip->XOfSample(900));
    strip->ReleaseAt(strip->XOfSample(900));
    EXPECT_EQ(layer->GetHodogram(), nullptr);
    set->display.firstSample = 0;
    set->display.lastSample = 1000;

    // Zoom lasts over the view's own updates.
    ASSERT_TRUE(w3->RunCommand(mapwave::CWave3View::ID_W3_DOUBLE));
    EXPECT_DOUBLE_EQ(w3->AmplitudeZoom(), 1.5);
    // Integration of the set: the units follow.
    const std::string unit = set->GetTrace(c0)->hdr.unit;
    double factor = 0;
    const std::string expected = QZ_WaveTrace::IntegratedUnit(unit, &factor);
    ASSERT_TRUE(w3->RunCommand(mapwave::CWave3View::ID_W3_INTEGRATE));
    EXPECT_EQ(std::string(set->GetTrace(c0)->hdr.unit), expected);
    EXPECT_FALSE(set->GetTrace(c0)->backup.empty());

    // "Property": the page size lasts, the margins return with the update.
    w3->ApplyProperty(200, 150, 30, 30);
    EXPECT_EQ(w3->PageSize().cx, 20000);
    EXPECT_EQ(w3->PageSize().cy, 15000);
    EXPECT_EQ(set->display.drawingWidth, 20000);
    EXPECT_EQ(w3->RenderImage().isNull(), false);
    EXPECT_EQ(w3->DrawnRows(), 3);
    // "Save waveforms of current staion": one GSE2.1 message of the three.
    const std::string gse = folder + "station.gse";
    ASSERT_TRUE(w3->RunCommand(mapwave::CWave3View::ID_W3_SAVE_GSE, gse));
    // The station file is named after the set's start minute.
    std::string written;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      const std::string n = e.path().filename().string();
      if (n.size() == 12 + std::string("_station.gse").size() && n.ends_with("_station.gse"))
        written = e.path().string();
    }
    ASSERT_FALSE(written.empty()) << "no YYYYMMDDhhmm_station.gse in " << folder;
    const std::string text = map_test::ReadAll(written);
    int wid2 = 0;
    for (std::size_t at = text.find("WID2"); at != std::string::npos;
         at = text.find("WID2", at + 1))
      ++wid2;
    EXPECT_EQ(wid2, 3) << text.substr(0, 400);
    EXPECT_NE(text.find(station->station), std::string::npos);
    EXPECT_NE(text.find("CM6"), std::string::npos);
    for (auto& st : set->stations) EXPECT_EQ(st->selected, 1) << "the selection is kept";
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// The start line of the pick views: the view start keeps its microseconds
// and crosses days and years by whole days; the Moon's age is a phase.
TEST(SeisWaveSet, StartLineCrossesDaysAndKeepsMicroseconds) {
  map_test::EnsureQt();  // the start line is drawn with the application's font
  struct Case {
    const char *date, *time;
    int micro;
    double seconds;
    const char* start;
  } cases[] = {
      {"2026/03/14", "05:21:30", 0, 0, "20260314052130.000000"},
      {"2026/03/14", "05:21:30", 250000, 10, "20260314052140.250000"},
      {"2026/12/31", "23:59:50", 0, 15, "20270101000005.000000"},
      {"2024/02/28", "23:00:00", 0, 3600 * 25, "20240301000000.000000"},
      {"2026/03/14", "00:00:10", 0, -20, "20260313235950.000000"},
  };
  QImage image(200, 100, QImage::Format_RGB32);
  platform::DC dc(&image);
  for (const Case& c : cases) {
    QZ_WaveData set;
    std::snprintf(set.GetSetHeader().acqDate, 16, "%s", c.date);
    std::snprintf(set.GetSetHeader().acqTime, 16, "%s", c.time);
    set.GetSetHeader().acqMicroseconds = c.micro;
    EXPECT_EQ(mapwave::DrawStartLines(dc, set, 0, 0, c.seconds), c.start) << c.date << c.time;
    EXPECT_STREQ(set.display.viewStart, c.start);
  }
  // No date: no view start.
  QZ_WaveData none;
  EXPECT_EQ(mapwave::DrawStartLines(dc, none, 0, 0, 5), "");
  dc.Close();
  // The age of the Moon over a month runs from 0 up to about 29.5 days.
  for (int d = 1; d <= 28; d += 3) {
    const double age = MoonAge(JulianDayOfDate(2026, 3, d, 0, 0, 0, 0));
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 29.6);
  }
}

// The event layer's sets: WIN folder texts, event tags, and the link of a
// loaded record to the catalogue event it holds (or a new one).
TEST(SeisWaveSet, WinTextsTagsAndTheLinkToTheRecordedEvent) {
  struct WinCase {
    const char* text;
    bool ok;
    const char* root;
    const char* start;
    int minutes;
  } wins[] = {
      {"D:/win/...0901241600_1", true, "D:/win/", "0901241600", 1},
      {"D:/win/...0901241600_10", true, "D:/win/", "0901241600", 10},
      {"/data/a_b/...0901241600_2", true, "/data/a_b/", "0901241600", 2},
      {"/data/...0901241600", false, "", "", 0},
      {"...0901241600_2", false, "", "", 0},
      {"/data/event.sacs", false, "", "", 0},
      {"/data/...0901241600_0", false, "", "", 0},
  };
  for (const WinCase& c : wins) {
    std::string root, start;
    int minutes = 0;
    ASSERT_EQ(QZ_GmapSeisEvt::SplitWinLoadText(c.text, &root, &start, &minutes), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(minutes, c.minutes);
  }
  // Tags print the seconds times 1000 as five digits.
  QZ_EqEvent tagged;
  tagged.year = 2009, tagged.month = 1, tagged.day = 24, tagged.hour = 16, tagged.minute = 5;
  tagged.second = 12.34f;
  EXPECT_EQ(QZ_GmapSeisEvt::EventTimeTag(tagged), "2009_01_24_16_05_12340");
  tagged.second = 4.5f;
  EXPECT_EQ(QZ_GmapSeisEvt::EventTimeTag(tagged), "2009_01_24_16_05_04500");

  QTemporaryDir dir;
  const std::string sacs = dir.path().toStdString() + "/event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  QZ_GmapSeisEvt layer("", "Seismic Events");
  ASSERT_GT(layer.LinkWaveformsToEvent(sacs, 1023, 0, -1), 0) << layer.LastError();
  QZ_EqEvent start;
  ASSERT_TRUE(layer.RecordStart(&start));
  const QZ_WaveTrace* first = layer.GetWaveData()->GetTrace(0);
  const double length = first->GetSampleCount() * first->GetDelta();
  ASSERT_GT(length, 10);
  ASSERT_LT(start.minute, 58) << "the events below stay in the record's hour";
  auto at = [&](double seconds) {
    QZ_EqEvent e = start;
    double s = e.second + seconds;
    int m = e.minute;
    while (s >= 60) s -= 60, ++m;
    while (s < 0) s += 60, --m;
    e.minute = uint8_t(m);
    e.second = float(s);
    return e;
  };
  // Before the start, inside 0.8 lengths, beyond it.
  layer.InsertEventByTime(at(-1), QZ_SeisEvtData{});
  layer.InsertEventByTime(at(0.5 * length), QZ_SeisEvtData{});
  layer.InsertEventByTime(at(0.9 * length), QZ_SeisEvtData{});
  ASSERT_EQ(layer.LinkWaveformsToEvent(sacs, 1023, 0, 1), 12);
  EXPECT_EQ(layer.currentEvent, 1);
  EXPECT_EQ(layer.quakes.size(), 3u);
  // Only the late event: none matches; link 0 leaves it, link 1 makes one.
  layer.quakes.erase(layer.quakes.begin(), layer.quakes.begin() + 2);
  layer.seis.erase(layer.seis.begin(), layer.seis.begin() + 2);
  ASSERT_EQ(layer.LinkWaveformsToEvent(sacs, 1023, 0, 0), 12);
  EXPECT_EQ(layer.currentEvent, -1);
  EXPECT_EQ(layer.quakes.size(), 1u);
  ASSERT_EQ(layer.LinkWaveformsToEvent(sacs, 1023, 0, 1), 12);
  ASSERT_EQ(layer.quakes.size(), 2u);
  EXPECT_EQ(layer.currentEvent, 0) << "the new event stands before the late one";
  ASSERT_NE(layer.GetCurrentEvent(), nullptr);
  EXPECT_EQ(layer.GetCurrentEvent()->day, start.day);
  // The same event again is not added twice.
  EXPECT_EQ(layer.AddEventFromWaveform(*layer.GetCurrentEvent()), -1);
  // A WIN text whose folder holds nothing keeps the loaded set.
  const QZ_WaveData* kept = layer.GetWaveData();
  EXPECT_EQ(layer.LinkWaveformsToEvent(dir.path().toStdString() + "/...0901241600_2", 1023, 0, 1),
            0);
  EXPECT_EQ(layer.GetWaveData(), kept);
  EXPECT_NE(layer.LastError().find("0901241600"), std::string::npos) << layer.LastError();
}

// "Load WIN files" in the real program: the dialog refuses a long start
// text and lengths outside 1 to 10, and on OK the window loads the WIN
// files of every station folder of the tree for the period.
TEST(SeisWaveProgram, LoadWinFilesOfAStationTree) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  // The sample set written as one minute of a WIN tree, a folder a station.
  const std::string root = folder + "win";
  std::string minute;
  {
    QZ_GmapSeisEvt source("", "Seismic Events");
    ASSERT_GT(source.LoadWaveformFile(sacs), 0);
    QZ_WaveData* set = source.GetWaveData();
    QZ_EqEvent start;
    ASSERT_TRUE(source.RecordStart(&start));
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", start.year % 100, start.month,
                  start.day, start.hour, start.minute);
    minute = text;
    const std::string rel = QZ_WaveDataWin::MinuteRelativePath(start.year % 100, start.month,
                                                               start.day, start.hour, start.minute);
    for (std::size_t i = 0; i < set->traces.size(); ++i)
      set->traces[i]->hdr.winChannel = int16_t(i + 1);
    for (auto& s : set->stations) {
      for (auto& o : set->stations) o->selected = o.get() == s.get();
      const std::string tmp = folder + "tmp_" + s->station + "/";
      QDir().mkpath(QString::fromStdString(tmp));
      std::string written;
      ASSERT_TRUE(WriteTimeNamedEventFiles(tmp + "x", *set, 0, set->GetTrace(0)->GetSampleCount(),
                                           &written));
      const std::string target = root + "/" + s->station + "/" + rel;
      QDir().mkpath(QString::fromStdString(target.substr(0, target.rfind('/'))));
      ASSERT_TRUE(QFile::rename(QString::fromStdString(written), QString::fromStdString(target)));
      const QStringList tables = QDir(QString::fromStdString(tmp)).entryList({"*.ch"}, QDir::Files);
      ASSERT_EQ(tables.size(), 1);
      ASSERT_TRUE(QFile::rename(QString::fromStdString(tmp) + tables[0],
                                QString::fromStdString(target + ".ch")));
    }
  }
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapWin" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->RightTabs()->tabText(2), "Hints");
    EXPECT_NE(dynamic_cast<platform::WebView*>(frame->HintsPane()), nullptr);

    // Refused entries keep the dialog open; Cancel changes nothing.
    int stages = 0;
    CDlgLoadMultiSta::runForTests = [&](CDlgLoadMultiSta& d) {
      ++stages;
      EXPECT_EQ(d.StartEdit()->text(), "0901241600");
      EXPECT_EQ(d.LengthEdit()->text(), "2");
      d.StartEdit()->setText("09012416001");
      d.accept();
      EXPECT_TRUE(d.isVisible() || !d.result()) << "11 characters are refused";
      d.StartEdit()->setText(QString::fromStdString(minute));
      for (const char* bad : {"0", "11", "x"}) {
        d.LengthEdit()->setText(bad);
        d.accept();
        EXPECT_EQ(d.result(), 0) << bad;
      }
      d.reject();
    };
    EXPECT_FALSE(frame->OnLoadWinFiles());
    EXPECT_EQ(stages, 1);
    EXPECT_EQ(frame->WaveData()->GetTraceCount(), 12) << "the set stays";

    // The tree for one minute, then for ten (the record holds one).
    for (int length : {1, 10}) {
      CDlgLoadMultiSta::runForTests = [&](CDlgLoadMultiSta& d) {
        d.TopFolderEdit()->setText(QString::fromStdString(root));
        d.StartEdit()->setText(QString::fromStdString(minute));
        d.LengthEdit()->setText(QString::number(length));
        d.accept();
        EXPECT_EQ(d.LoadText(), root + "/..." + minute + "_" + std::to_string(length));
      };
      ASSERT_TRUE(frame->OnLoadWinFiles()) << (rec.texts.empty() ? "" : rec.texts.back());
      QZ_WaveData* set = frame->WaveData();
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->GetTraceCount(), 12) << length;
      EXPECT_EQ(set->stations.size(), 4u);
      EXPECT_EQ(frame->EventLayer()->templ.winFolder, root);
      EXPECT_EQ(frame->GetSheet()->CurrentStation(), 0) << "the sheet is rebuilt";
    }
    CDlgLoadMultiSta::runForTests = nullptr;

    // A drop of the twelve sample SAC files loads them all as one set.
    const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
    std::vector<std::string> files;
    for (const QString& n :
         QDir(QString::fromStdString(samples)).entryList({"*.sac"}, QDir::Files, QDir::Name))
      files.push_back(samples + n.toStdString());
    ASSERT_EQ(files.size(), 12u);
    app.MainFrame()->DropFiles(files);
    ASSERT_NE(frame->WaveData(), nullptr);
    EXPECT_EQ(frame->WaveData()->GetTraceCount(), 12)
        << (rec.texts.empty() ? "" : rec.texts.back());
    EXPECT_EQ(frame->WaveData()->stations.size(), 4u);
    EXPECT_EQ(CMapMainFrame::FindSeisFrame(doc), frame);
    app.CloseAllDocuments();

    // The main frame's "Load WIN files" with no map open: a waveform map of
    // the tree (the velocity model question cancelled) with its window.
    struct Cancel : platform::FileDialogHandler {
      platform::FileDialogResult Ask(const platform::FileDialogRequest&) override { return {}; }
    } cancel;
    platform::FileDialogHandler* old = platform::FileDialog::SetHandler(&cancel);
    CDlgLoadMultiSta::runForTests = [&](CDlgLoadMultiSta& d) {
      d.TopFolderEdit()->setText(QString::fromStdString(root));
      d.StartEdit()->setText(QString::fromStdString(minute));
      d.LengthEdit()->setText("1");
      d.accept();
    };
    ASSERT_TRUE(app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_MAP_LOAD_WIN_FILES));
    CDlgLoadMultiSta::runForTests = nullptr;
    platform::FileDialog::SetHandler(old);
    ASSERT_EQ(app.Documents().size(), 1u) << (rec.texts.empty() ? "" : rec.texts.back());
    auto* winMap = dynamic_cast<CTerrovaDoc*>(app.Documents().front());
    ASSERT_NE(winMap, nullptr);
    ASSERT_NE(winMap->GetWaveData(), nullptr);
    EXPECT_EQ(winMap->GetWaveData()->GetTraceCount(), 12);
    EXPECT_EQ(winMap->GetSeisEvtLayer()->templ.winFolder, root);
    EXPECT_NE(CMapMainFrame::FindSeisFrame(winMap), nullptr);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

TEST(SeisWaveProgram, WaveTabUtilitiesAndTheTraceInformationWindow) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapTrcInfo" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 12);
    sheet->SelectTab(CGridSeis::kWaveTab);
    ASSERT_EQ(sheet->GetSheetNumber(), CGridSeis::kWaveTab);
    EXPECT_EQ(sheet->QuickGetText(0, 3), "Do..");
    EXPECT_EQ(sheet->QuickGetText(4, 3), "Utilities on meta data");

    // "Ap=>Az,Ad..": typed P amplitudes give the station's P direction.
    sheet->SelectStation(1);
    sheet->SelectTab(CGridSeis::kWaveTab);
    CStationObj* current = set->GetCurrentStation();
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(sheet->EditCellAsUser(1, 8, "Ap_E=1"));
    ASSERT_TRUE(sheet->EditCellAsUser(2, 8, "Ap_N=1"));
    ASSERT_TRUE(sheet->EditCellAsUser(3, 8, "Ap_U=-1.4142136"));
    EXPECT_EQ(sheet->QuickGetText(3, 9), "Ap=>Az,Ad..");
    sheet->ClickCell(3, 9);
    // Down-going: the polar angle 135 folds to 45 and the azimuth turns.
    EXPECT_NEAR(current->value2[1], 45, 0.01);
    EXPECT_NEAR(current->value2[0], 225, 0.01);
    EXPECT_EQ(sheet->QuickGetText(1, 9), "P_Az=225");
    EXPECT_EQ(sheet->QuickGetText(1, 8), "Ap_E=1.0000");

    // Choosing "8: IIR filter" asks for corner frequencies, "11" for an
    // interval; "11" with an interval doubles the sampling interval.
    sheet->ChooseFromList(1, 3, 8);
    EXPECT_EQ(sheet->QuickGetText(1, 4), "fl=0.01");
    EXPECT_EQ(sheet->QuickGetText(4, 4), "corner frequencies of BPF");
    sheet->ChooseFromList(1, 3, 11);
    EXPECT_EQ(sheet->QuickGetText(1, 4), "dt=0.02");
    const double delta = set->GetTraceDelta(0);
    const int samples = set->GetTraceSampleCount(0);
    ASSERT_TRUE(sheet->EditCellAsUser(1, 4, "dt=" + std::to_string(2 * delta)));
    sheet->ClickCell(0, 3);
    EXPECT_NEAR(set->GetTraceDelta(0), 2 * delta, 1e-6);
    EXPECT_NEAR(set->GetTraceSampleCount(0), samples / 2, 1);
    // A nonsense interval changes nothing and says so.
    ASSERT_TRUE(sheet->EditCellAsUser(1, 4, "dt=-1"));
    sheet->ClickCell(0, 3);
    EXPECT_NEAR(set->GetTraceDelta(0), 2 * delta, 1e-6);
    EXPECT_TRUE(rec.Saw("positive"));
    // "12: Integeration" makes the unit follow.
    sheet->ChooseFromList(1, 3, 12);
    EXPECT_EQ(sheet->QuickGetText(4, 4), "Additional parameters");
    const float before = set->GetTrace(0)->GetSamples()[10];
    sheet->ClickCell(0, 3);
    EXPECT_NE(set->GetTrace(0)->GetSamples()[10], before);

    // "0: show head information" opens the trace-information window.
    sheet->ChooseFromList(1, 3, 0);
    sheet->ClickCell(0, 3);
    QPointer<CDlgStation> first = frame->StationDialog();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle().toStdString(), "Trace information");
    CStationGrid* grid = first->Grid();
    ASSERT_EQ(grid->GetNumberSheets(), 3);
    EXPECT_EQ(grid->GetNumberRows(), 12);
    EXPECT_EQ(grid->QuickGetText(-1, 0), "0001");
    EXPECT_EQ(grid->QuickGetText(-1, 11), "0012");
    EXPECT_EQ(grid->QuickGetText(0, -1), "*NOTE");
    EXPECT_EQ(grid->QuickGetText(3, 0).rfind("ChnTableNo: ", 0), 0u);
    // The size of the window is the sheet's.
    first->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(grid->size(), first->size());

    // "Sampling": MIN and MAX are shown in red and cannot be edited.
    grid->SelectTab(1);
    ASSERT_EQ(grid->GetSheetNumber(), 1);
    EXPECT_EQ(grid->QuickGetText(1, -1), "MIN");
    EXPECT_EQ(grid->QuickGetTextColor(1, 0), 0x0000FFu);
    const std::string min0 = grid->QuickGetText(1, 0);
    EXPECT_FALSE(grid->EditCellAsUser(1, 0, "5"));
    EXPECT_EQ(grid->QuickGetText(1, 0), min0);
    // "*DESCALE" is editable and goes into the trace.
    ASSERT_TRUE(grid->EditCellAsUser(0, 3, "2.5"));
    EXPECT_DOUBLE_EQ(set->GetTrace(3)->hdr.ampFactor, 2.5);

    // "Source-Receiver-Pickup": typing and a column-wise paste.
    grid->SelectTab(2);
    EXPECT_EQ(grid->QuickGetText(0, -1), "*RCV-X");
    EXPECT_EQ(grid->QuickGetText(10, -1), "PICKUP-S");
    char s0[64];
    std::snprintf(s0, sizeof s0, "%f", double(set->GetTrace(0)->hdr.pickS));
    EXPECT_EQ(grid->QuickGetText(10, 0), s0);
    ASSERT_TRUE(grid->EditCellAsUser(0, 2, "12.5"));
    EXPECT_FLOAT_EQ(float(set->GetTrace(2)->hdr.rx), 12.5f);
    const double ry = set->GetTrace(2)->hdr.ry;
    grid->EditCellAsUser(1, 2, "north");
    EXPECT_EQ(set->GetTrace(2)->hdr.ry, ry) << "a text that is no number leaves the field";
    QApplication::clipboard()->setText("1\n2\n3\n");
    grid->RunMenuItem(0, 9, platform::kGridSectionCells, CStationGrid::kMenuPaste);
    EXPECT_FLOAT_EQ(float(set->GetTrace(9)->hdr.rx), 1.f);
    EXPECT_FLOAT_EQ(float(set->GetTrace(10)->hdr.rx), 2.f);
    EXPECT_FLOAT_EQ(float(set->GetTrace(11)->hdr.rx), 3.f);
    EXPECT_FLOAT_EQ(float(set->GetTrace(2)->hdr.rx), 12.5f) << "rows above stay";

    // A second request replaces the window.
    sheet->ClickCell(0, 3);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(frame->StationDialog(), nullptr);
    EXPECT_TRUE(frame->StationDialog()->isVisible());
  }
  platform::Profile::SetFolderForTests({});
}

TEST(SeisWaveProgram, SeismicFrameButtonShowsTheFirstEventsSet) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  {
    std::ifstream in(std::string(LV_TEST_DATA) + "/hypodd/El16.pha", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    map_test::WriteAll(folder + "El16.pha", text.str());
  }
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "El16.pha"}, folder,
                                 "Lunavex_MapSeisFrame" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(frame, nullptr);
    QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->quakes.size(), 16u);
    events->templ.folder = folder + "sets";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "sets")));
    const std::string expected =
        folder + "sets/" + QZ_GmapSeisEvt::EventTimeTag(events->quakes[0]) + ".sacs";
    CLayerTreeView* tree = frame->LayerTree();
    tree->setCurrentItem(tree->FindItem(events->GetTitle()));
    QApplication::processEvents();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(events->GetOptionRow(19)->label, "Seismic Frame..");

    // No set in the library yet: the dialog names the expected file; a
    // cancel opens nothing.
    files.requests.clear();
    files.answers.clear();
    files.Cancel();
    EXPECT_EQ(options->PressButton(19, 1), 1);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, expected);
    EXPECT_EQ(CMapMainFrame::FindSeisFrame(doc), nullptr);
    EXPECT_EQ(events->GetWaveData(), nullptr);

    // The dialog's answer is read and shown, the first event current.
    ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(expected));
    events->currentEvent = 5;
    files.Answer(expected);
    EXPECT_EQ(options->PressButton(19, 1), 1);
    CSeisFrame* seis = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(seis, nullptr);
    ASSERT_NE(seis->WaveData(), nullptr);
    EXPECT_EQ(seis->WaveData()->GetTraceCount(), 12);
    EXPECT_EQ(events->currentEvent, 0) << "the first event is current";
    EXPECT_TRUE(seis->isVisible());

    // With a set loaded the library set is read at once.
    files.requests.clear();
    seis->WaveData()->GetTrace(0)->hdr.pickP = 77;
    EXPECT_EQ(options->PressButton(19, 1), 1);
    EXPECT_TRUE(files.requests.empty()) << "the library set needs no dialog";
    EXPECT_EQ(CMapMainFrame::FindSeisFrame(doc), seis) << "the same window";
    ASSERT_NE(events->GetWaveData(), nullptr);
    EXPECT_NE(events->GetWaveData()->GetTrace(0)->hdr.pickP, 77) << "read again";
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// Choosing a catalogue event: without a set it only becomes current; with
// one, the template folder's entries of the event decide, and gathering
// them leaves the loaded set's stations alone.
TEST(SeisWaveSet, SelectEventGathersTheEventsEntriesApartFromTheSet) {
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  QZ_GmapSeisEvt layer("", "Seismic Events");
  int index = 3;
  EXPECT_EQ(layer.SelectEvent(&index), nullptr);
  EXPECT_EQ(index, 0);
  QZ_EqEvent a, b;
  a.year = 2009, a.month = 1, a.day = 24, a.hour = 16, a.minute = 5, a.second = 12.34f;
  b = a;
  b.minute = 7;
  layer.InsertEventByTime(a, QZ_SeisEvtData{});
  layer.InsertEventByTime(b, QZ_SeisEvtData{});
  ASSERT_EQ(layer.quakes.size(), 2u);
  index = 7;
  EXPECT_EQ(layer.SelectEvent(&index), &layer.quakes[0]);
  EXPECT_EQ(index, 0) << "out of range chooses the first";
  EXPECT_EQ(layer.currentEvent, 0);
  index = 1;
  layer.SelectEvent(&index);
  EXPECT_EQ(layer.currentEvent, 1);

  // The entries of event a: its set and a per-trace file; others are not.
  layer.templ.folder = folder;
  const std::string tagA = QZ_GmapSeisEvt::EventTimeTag(layer.quakes[0]);
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(folder + tagA + ".sacs"));
  map_test::WriteAll(folder + tagA + "_XXSTA_HHZ.sac", "x");
  map_test::WriteAll(folder + tagA + "0.sac", "x");
  map_test::WriteAll(folder + "." + tagA + ".sacs", "x");
  std::vector<std::unique_ptr<CStationObj>> list;
  list.push_back(std::make_unique<CStationObj>("", "old"));
  layer.CollectEventEntries(layer.quakes[0], list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->station, tagA + ".sacs");
  EXPECT_EQ(list[1]->station, tagA + "_XXSTA_HHZ.sac");

  // With a loaded set: event b has no entries, the set and the current
  // event stay; event a is loaded from the library.
  ASSERT_EQ(layer.LinkWaveformsToEvent(folder + tagA + ".sacs", 1023, 0, -1), 12);
  QZ_WaveData* set = layer.GetWaveData();
  const std::size_t stations = set->stations.size();
  layer.currentEvent = 0;
  index = 1;
  files.Cancel();
  layer.SelectEvent(&index);
  EXPECT_TRUE(rec.Saw("No any waveform found for this event"));
  EXPECT_EQ(layer.currentEvent, 0);
  ASSERT_EQ(layer.GetWaveData(), set) << "the cancelled dialog keeps the set";
  ASSERT_EQ(set->stations.size(), stations);
  for (auto& t : set->traces) EXPECT_NE(t->station, nullptr);
  for (auto& t : set->traces) EXPECT_FALSE(t->station->station.empty());
  index = 0;
  layer.SelectEvent(&index);
  EXPECT_EQ(layer.currentEvent, 0);
  ASSERT_NE(layer.GetWaveData(), nullptr);
  EXPECT_EQ(layer.GetWaveData()->GetTraceCount(), 12);
}

// The Event tab's "Do..": "10: *Add to template lib" writes the picked
// traces cut around the origin into the library, "14: Save changes to SACs"
// writes the whole set next to its file.
TEST(SeisWaveProgram, EventTabAddsToTheLibraryAndSavesTheSet) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapLib" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 12);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "lib")));
    layer->templ.folder = folder + "lib";
    layer->templ.format = 0;
    layer->templ.secondsBefore = 5;
    layer->templ.secondsAfter = 20;
    layer->templ.minMagnitude = -100;
    layer->templ.maxDistance = 1e6f;
    // Picks on the first six traces only; the others have none.
    for (int i = 0; i < 12; ++i) {
      QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
      ASSERT_NE(h, nullptr);
      h->t1 = i < 6 ? h->b + 10 : -12345.0f;
      h->t2 = -12345.0f;
    }
    const double delta = set->GetTraceDelta(0);
    sheet->SelectTab(CGridSeis::kEventTab);
    sheet->ChooseFromList(1, 6, 10);
    sheet->ClickCell(0, 6);
    const std::string name = layer->GetCurrentEvent()
                                 ? QZ_GmapSeisEvt::EventTimeTag(*layer->GetCurrentEvent())
                                 : std::string("event");
    QZ_WaveDataSAC_Ex lib;
    ASSERT_GT(lib.ReadSacsFile(folder + "lib/" + name + ".sacs"), 0)
        << (rec.texts.empty() ? "" : rec.texts.back());
    int picked = 0;
    for (int i = 0; i < 12; ++i) {
      const QZ_SacHeader* h = set->GetTrace(i)->GetSacHeader();
      const bool long_enough = h->e - std::max(h->b, -5.0f) >= 10;
      picked += i < 6 && long_enough;
    }
    ASSERT_GT(picked, 0);
    ASSERT_EQ(int(lib.sacHeaders.size()), picked);
    for (const QZ_SacHeader& h : lib.sacHeaders) {
      EXPECT_LE(h.npts * h.delta, 20 + 1e-3) << "at most T_a";
      EXPECT_GE(h.b, -5.0f - 1e-3f);
      EXPECT_EQ(SacGetText(h.kuser0, 8), "mag");
    }

    // The other library format: one SAC file per trace.
    layer->templ.format = 1;
    sheet->ClickCell(0, 6);
    const QStringList singles = QDir(QString::fromStdString(folder + "lib"))
                                    .entryList({QString::fromStdString(name + "_*.sac")});
    EXPECT_EQ(int(singles.size()), picked);

    // "11": every file of a chosen folder with the loaded file's ending goes
    // into the library (hidden names and other endings are left alone); the
    // loaded file is read again afterwards.
    layer->templ.format = 0;
    const std::string libSet = folder + "lib/" + name + ".sacs";
    ASSERT_TRUE(QFile::remove(QString::fromStdString(libSet)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "batch")));
    for (const char* copyName : {"a.sacs", "b.sacs", ".hidden.sacs", "notes.txt"})
      ASSERT_TRUE(QFile::copy(QString::fromStdString(sacs),
                              QString::fromStdString(folder + "batch/" + copyName)));
    files.Answer(folder + "batch");
    sheet->ChooseFromList(1, 6, 11);
    sheet->ClickCell(0, 6);
    EXPECT_EQ(files.requests.back().title, "Specify path of template library");
    // The batch runs on the worker.
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    // Each file is named by the event it records, else by its own name.
    const QStringList made =
        QDir(QString::fromStdString(folder + "lib")).entryList({"*.sacs"}, QDir::Files);
    ASSERT_FALSE(made.isEmpty()) << (rec.texts.empty() ? "" : rec.texts.back());
    for (const QString& m : made) EXPECT_FALSE(m.startsWith(".")) << m.toStdString();
    int perFile = 0;
    for (const QString& m : made) {
      QZ_WaveDataSAC_Ex batch;
      perFile = std::max(perFile, batch.ReadSacsFile(folder + "lib/" + m.toStdString()));
    }
    ASSERT_GT(perFile, 0);
    set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->filePath, sacs) << "the loaded file is read again";
    EXPECT_EQ(set->GetTraceCount(), 12);
    // The layer's own count: both visible files, and the last one stays loaded.
    EXPECT_EQ(layer->SaveEventWaveformsOfFolder(folder + "batch/x.sacs"), 2 * perFile);
    EXPECT_EQ(layer->GetWaveData()->filePath, folder + "batch/b.sacs");
    EXPECT_EQ(layer->SaveEventWaveformsOfFolder(folder + "empty/x.sacs"), 0);
    ASSERT_GT(layer->LinkWaveformsToEvent(sacs, 1023, 1, 1), 0);
    set = frame->WaveData();
    frame->OnSetLoaded();

    // "14": the set goes to the file it came from with the ending "sacs".
    set->filePath = folder + "copy.sac";
    sheet->ChooseFromList(1, 6, 14);
    sheet->ClickCell(0, 6);
    QZ_WaveDataSAC_Ex copy;
    ASSERT_EQ(copy.ReadSacsFile(folder + "copy.sacs"), 12);
    EXPECT_NEAR(copy.sacHeaders[0].delta, delta, 1e-6);
    // "16: BJT 2 UTC (-8h)": asked first; Yes moves the record and the SAC
    // reference times back by eight hours.
    QZ_EqEvent before, after;
    ASSERT_TRUE(layer->RecordStart(&before));
    const int hour0 = set->GetTrace(0)->GetSacHeader()->nzhour;
    const int day0 = set->GetTrace(0)->GetSacHeader()->nzjday;
    sheet->ChooseFromList(1, 6, 16);
    rec.Answer(platform::IDNO);
    sheet->ClickCell(0, 6);
    EXPECT_TRUE(rec.Saw("This will change the time by -8 hours, are you sure?"));
    ASSERT_TRUE(layer->RecordStart(&after));
    EXPECT_EQ(after.hour, before.hour);
    rec.Answer(platform::IDYES);
    sheet->ClickCell(0, 6);
    ASSERT_TRUE(layer->RecordStart(&after));
    const double jb = JulianDayOfDate(before.year, before.month, before.day, before.hour,
                                      before.minute, before.second, 0.0f);
    const double ja = JulianDayOfDate(after.year, after.month, after.day, after.hour, after.minute,
                                      after.second, 0.0f);
    EXPECT_NEAR((jb - ja) * 24, 8, 1e-5);
    const QZ_SacHeader* h0 = set->GetTrace(0)->GetSacHeader();
    EXPECT_NEAR((day0 - h0->nzjday) * 24 + hour0 - h0->nzhour, 8, 1e-9);

    // "15: Gain correction (Batch)" asks first; No changes nothing.
    sheet->ChooseFromList(1, 6, 15);
    rec.Answer(platform::IDNO);
    sheet->ClickCell(0, 6);
    EXPECT_TRUE(rec.Saw("This will change the amplitude of waveforms in all sacs files"));
    EXPECT_FALSE(rec.Saw("comes with the picking and library tools"));
  }
  platform::Profile::SetFolderForTests({});
}

// The "Waves" context menu: its entries and checks, the display switches,
// "Align tP", the component toggles and the processing commands.
TEST(SeisWaveProgram, WavesContextMenuSwitchesAndProcesses) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapMenu" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    frame->resize(1200, 900);
    mapwave::CWaveView* waves = frame->GetWavesPane(1);
    ASSERT_NE(waves, nullptr);
    waves->resize(900, 700);
    waves->show();
    QApplication::processEvents();
    using W = mapwave::CWaveView;
    const auto menu = waves->WavesMenu();
    std::vector<std::string> texts;
    for (const auto& m : menu)
      if (m.id) texts.push_back(m.text);
    ASSERT_EQ(texts.size(), 22u);
    EXPECT_EQ(texts.front(), "Pickup P/S");
    EXPECT_EQ(texts.back(), "Align tP");
    for (const auto& m : menu) {
      if (m.id == W::ID_WV_SAVE_SELECTED || m.id == W::ID_WV_FONT || m.id == W::ID_WV_PROPERTY)
        EXPECT_FALSE(m.enabled) << m.text;
      if (m.id == W::ID_WV_PICK_PS || m.id == W::ID_WV_SHOW_U) EXPECT_TRUE(m.checked) << m.text;
      if (m.id == W::ID_WV_SHOW_E || m.id == W::ID_WV_ALIGN_TP) EXPECT_FALSE(m.checked) << m.text;
    }

    // Line width, normalisation and labels.
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_LINE_050));
    EXPECT_EQ(set->display.lineWidth, 50);
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_NORM_MAX));
    EXPECT_EQ(set->display.normalisation, 1);
    const int labels = set->display.channelLabels;
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_CHANNELS));
    EXPECT_NE(set->display.channelLabels, labels);
    // Components: E added to U gives two rows a station; taking away the
    // last shown one shows all three.
    waves->RenderImage();
    const int zRows = waves->DrawnRows();
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_SHOW_E));
    EXPECT_EQ(waves->components, 5);
    waves->RenderImage();
    EXPECT_EQ(waves->DrawnRows(), zRows * 2);
    waves->RunWavesCommand(W::ID_WV_SHOW_E);
    waves->RunWavesCommand(W::ID_WV_SHOW_U);
    EXPECT_EQ(waves->components, 7);

    // "Align tP": both picked traces start 100 samples before P at the
    // same place.
    waves->RunWavesCommand(W::ID_WV_SHOW_E);
    waves->RunWavesCommand(W::ID_WV_SHOW_N);
    ASSERT_EQ(waves->components, 4);
    waves->RenderImage();
    ASSERT_GE(set->traceLayout.size(), 2u);
    const int a = set->traceLayout[0].trace, b = set->traceLayout[1].trace;
    set->GetTrace(a)->hdr.pickP = 400;
    set->GetTrace(b)->hdr.pickP = 900;
    // Through the real menu: the last entry chosen by the keyboard.
    QTimer::singleShot(200, [] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup) return;
      for (int key : {int(Qt::Key_Up), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
      }
    });
    QTimer::singleShot(1500, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QContextMenuEvent ctx(QContextMenuEvent::Mouse, QPoint(200, 200),
                          waves->viewport()->mapToGlobal(QPoint(200, 200)));
    QApplication::sendEvent(waves->viewport(), &ctx);
    EXPECT_TRUE(waves->AlignTp()) << "the menu's last entry";
    if (!waves->AlignTp()) waves->RunWavesCommand(W::ID_WV_ALIGN_TP);
    waves->RenderImage();
    EXPECT_EQ(waves->PointOfSample(a, 300).x, waves->PointOfSample(b, 800).x);
    waves->RunWavesCommand(W::ID_WV_ALIGN_TP);
    EXPECT_FALSE(waves->AlignTp());

    // Amplitude doubled: the sheet's scale row follows.
    const float scale = set->display.amplitudeScale;
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_DOUBLE));
    EXPECT_FLOAT_EQ(set->display.amplitudeScale, 2 * scale);
    // The low-pass keeps a copy and changes the samples; DC removal of all
    // traces leaves the window's first ten samples with a zero mean.
    QZ_WaveTrace* t = set->GetTrace(a);
    const std::vector<float> before(t->GetSamples(), t->GetSamples() + t->GetSampleCount());
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_LOW_PASS));
    EXPECT_EQ(t->backup, before);
    bool changed = false;
    for (int i = 0; i < t->GetSampleCount(); ++i)
      changed |= t->GetSamples()[i] != before[size_t(i)];
    EXPECT_TRUE(changed);
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_REMOVE_DC_ALL));
    double mean = 0;
    const int first = int(set->display.firstSample);
    for (int i = first; i < first + 10; ++i) mean += t->GetSamples()[i];
    double size = 0;
    for (int i = first; i < first + 10; ++i) size += std::fabs(before[size_t(i)]);
    EXPECT_NEAR(mean / 10, 0, 1e-4 * (size + 1));
    // The picture saved as a file.
    EXPECT_TRUE(waves->RunWavesCommand(W::ID_WV_SAVE_PICTURE, folder + "waves.png"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "waves.png")));
    EXPECT_FALSE(waves->RunWavesCommand(12345));
  }
  platform::Profile::SetFolderForTests({});
}

// A twin set from the Event tab: its traces pair with the loaded ones by
// network, station and component and are drawn over them in red, moved so
// that the aligned P picks meet; the working copy and the swap.
TEST(SeisWaveProgram, TwinSetOverlaysTheLoadedTraces) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  // The twin: the first four records, their P picks 0.5 s later.
  {
    QZ_WaveDataSAC_Ex all, twin;
    ASSERT_EQ(all.ReadSacsFile(sacs), 12);
    twin.AllocSacSet(4);
    for (int i = 0; i < 4; ++i) {
      twin.sacHeaders[size_t(i)] = all.sacHeaders[size_t(i)];
      twin.sacHeaders[size_t(i)].t1 = all.sacHeaders[size_t(i)].b + 10.5f;
      const int n = all.sacHeaders[size_t(i)].npts;
      twin.sacData[size_t(i)] = static_cast<float*>(std::malloc(sizeof(float) * size_t(n)));
      for (int k = 0; k < n; ++k) twin.sacData[size_t(i)][k] = -all.sacData[size_t(i)][k];
    }
    ASSERT_EQ(twin.WriteSacsFile(folder + "twin.sacs"), 0);
  }
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapTwin" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    for (auto& t : set->traces) t->GetSacHeader()->t1 = t->GetSacHeader()->b + 10;
    frame->resize(1200, 900);
    mapwave::CWaveView* waves = frame->GetWavesPane(1);
    waves->resize(900, 700);
    waves->show();
    QApplication::processEvents();
    const QImage plain = waves->RenderImage();
    EXPECT_EQ(waves->OverlaysDrawn(), 0);

    CGridSeis* sheet = frame->GetSheet();
    sheet->SelectTab(CGridSeis::kEventTab);
    sheet->ChooseFromList(1, 6, 12);
    files.Answer(folder + "twin.sacs");
    sheet->ClickCell(0, 6);
    ASSERT_FALSE(files.requests.empty());
    EXPECT_EQ(files.requests.back().title, "Specify Ref./Twin/Syn. event waveform file.");
    QZ_WaveData* work = layer->GetWorkingWaveData();
    ASSERT_NE(work, nullptr) << layer->LastError();
    EXPECT_EQ(work->GetTraceCount(), 4);
    EXPECT_EQ(set, layer->GetWaveData()) << "the loaded set stays";

    set->display.pickAlignment = 1;
    const QImage over = waves->RenderImage();
    EXPECT_GT(waves->OverlaysDrawn(), 0);
    int red = 0, redBefore = 0;
    for (int y = 0; y < over.height(); ++y)
      for (int x = 0; x < over.width(); ++x) {
        const QRgb c = over.pixel(x, y), p = plain.pixel(x, y);
        red += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
        redBefore += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
      }
    EXPECT_GT(red, redBefore + 100) << "the overlay is red";
    double dt = 0;
    const QZ_WaveTrace* first = nullptr;
    for (auto& t : set->traces)
      if ((first = waves->OverlayOf(*t, &dt))) break;
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(dt, 0.5, 1e-4);
    // "Wave3" overlays each component of the first station, which the twin
    // holds, with its label.
    sheet->SelectStation(0);
    mapwave::CWave3View* w3 = frame->GetWave3Pane(1);
    w3->resize(900, 700);
    w3->show();
    w3->RenderImage();
    ASSERT_EQ(w3->Components().size(), 3u);
    EXPECT_EQ(w3->OverlaysDrawn(), 3);
    frame->GetWavesPane(1);

    // A file of another kind is refused with a reason; the twin stays out.
    files.Answer(folder + "event.mseed");
    sheet->ClickCell(0, 6);
    EXPECT_TRUE(rec.Saw("a SAC set (.sacs) or a GSE2.1 file"));
    EXPECT_EQ(layer->GetWorkingWaveData(), nullptr);

    // The working copy: the loaded set's traces and stations, headers only.
    QZ_WaveData* copy = layer->GetWorkingWaveData(true);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetTraceCount(), 12);
    EXPECT_EQ(copy->stations.size(), set->stations.size());
    for (auto& t : copy->traces) {
      ASSERT_NE(t->station, nullptr);
      EXPECT_NE(t->GetSacHeader(), nullptr);
    }
    EXPECT_TRUE(layer->SwapWaveData());
    EXPECT_EQ(layer->GetWaveData(), copy);
    EXPECT_EQ(layer->GetWorkingWaveData(), set);
    EXPECT_TRUE(layer->SwapWaveData());
    EXPECT_EQ(layer->GetWaveData(), set);
  }
  platform::Profile::SetFolderForTests({});
}

// The "Map" page: the events and the set's stations drawn, the cursor's
// position in the status bar, a Shift-click locating the current event from
// S-P times and a Ctrl-click through "Options for location".
TEST(SeisWaveProgram, MapPageDrawsAndLocatesTheCurrentEvent) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapEpi" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    QZ_GeoProj* proj = doc->GetProjection();
    ASSERT_NE(proj, nullptr);
    int placed = 0;
    double lon = 0, lat = 0;
    for (auto& s : set->stations)
      if (s->longitude >= -180) ++placed, lon += s->longitude, lat += s->latitude;
    ASSERT_GE(placed, 3) << "the samples carry station positions";
    lon /= placed, lat /= placed;
    // An event a little off the stations' centre, 10 km deep.
    QZ_EqEvent e;
    e.year = 2020, e.month = 1, e.day = 1, e.hour = 1, e.minute = 1, e.second = 1;
    e.longitude = lon + 0.05, e.latitude = lat - 0.04, e.depth = 10;
    layer->InsertEventByTime(e, QZ_SeisEvtData{});
    layer->currentEvent = int(layer->quakes.size()) - 1;
    const QZ_EqEvent truth = layer->quakes.back();
    double at[2];
    proj->ToMapXYF(float(truth.longitude), float(truth.latitude), at);
    for (auto& s : set->stations) {
      if (s->longitude < -180) continue;
      double p[2];
      proj->ToMapXYF(s->longitude, s->latitude, p);
      const double r =
          std::hypot(std::hypot(p[0] - at[0], p[1] - at[1]) / 1000, 10.0 + s->elevation / 1000);
      s->pTime = 5;
      s->sTime = float(5 + r / 8.6);
    }

    CMapView* map = frame->GetMapPane(1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(frame->RightTabs()->currentWidget(), map);
    map->resize(600, 600);
    map->show();
    doc->UpdateAllViews(nullptr, kSeisHintMap);
    QApplication::processEvents();
    const QImage page = map->RenderImage();
    EXPECT_EQ(map->DrawnEvents(), int(layer->quakes.size()));
    EXPECT_EQ(map->DrawnStations(), placed);
    int blue = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb c = page.pixel(x, y);
        blue += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
      }
    EXPECT_GT(blue, 20) << "the stations are blue squares";

    // The cursor over the event shows its position.
    const platform::POINT ep = map->PageOf(truth.longitude, truth.latitude);
    double back[2] = {0, 0};
    map->PositionOf(ep, &back[0], &back[1]);
    EXPECT_NEAR(back[0], truth.longitude, 1e-3);
    EXPECT_NEAR(back[1], truth.latitude, 1e-3);
    const QPoint vp = map->PageToViewport(ep);
    QMouseEvent move(QEvent::MouseMove, QPointF(vp), map->viewport()->mapToGlobal(QPointF(vp)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(map->viewport(), &move);
    EXPECT_NE(map->LastStatus().find("//<Ctr>+Lclick to set epicenter!"), std::string::npos);

    // Shift-click: the epicentre from the S-P times.
    layer->quakes.back().longitude = lon, layer->quakes.back().latitude = lat;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(vp),
                        map->viewport()->mapToGlobal(QPointF(vp)), Qt::LeftButton, Qt::NoButton,
                        Qt::ShiftModifier);
    QApplication::sendEvent(map->viewport(), &release);
    EXPECT_NEAR(layer->quakes.back().longitude, truth.longitude, 0.02);
    EXPECT_NEAR(layer->quakes.back().latitude, truth.latitude, 0.02);

    // Ctrl-click: cancelled, nothing moves; OK without locating takes the
    // dialog's values.
    const double kept = layer->quakes.back().longitude;
    CDlgLocation::runForTests = [](CDlgLocation&) { return int(platform::IDCANCEL); };
    EXPECT_FALSE(map->LocateFromClick(lon, lat));
    EXPECT_EQ(layer->quakes.back().longitude, kept);
    CDlgLocation::runForTests = [&](CDlgLocation& d) {
      EXPECT_EQ(d.windowTitle().toStdString(), "Options for location");
      EXPECT_DOUBLE_EQ(d.m_time, 5);
      d.m_lon = float(lon), d.m_lat = float(lat), d.m_depth = 3, d.m_auto = 0;
      return int(platform::IDOK);
    };
    EXPECT_TRUE(map->LocateFromClick(lon, lat));
    EXPECT_FLOAT_EQ(layer->quakes.back().longitude, float(lon));
    EXPECT_FLOAT_EQ(layer->quakes.back().depth, 3);
    CDlgLocation::runForTests = nullptr;
    // Without picks there is nothing to locate from.
    for (auto& s : set->stations) s->pTime = s->sTime = 0;
    EXPECT_FALSE(map->LocateFromClick(lon, lat));
    EXPECT_FALSE(map->LocateFromSMinusP());
    EXPECT_TRUE(rec.Saw("Hypocenter not determinded, initial values!"));
    EXPECT_TRUE(map->RunMapCommand(CMapView::ID_MAP_SAVE_PICTURE, folder + "map.png"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "map.png")));
  }
  platform::Profile::SetFolderForTests({});
}

// The Wave tab's file utilities: backup and restore, the SAC set into a
// folder, the amplitude correction of the selected stations and GSE2.1.
TEST(SeisWaveProgram, WaveTabFileUtilities) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapFiles" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    sheet->SelectTab(CGridSeis::kWaveTab);
    EXPECT_EQ(sheet->QuickGetText(4, 5), "File utilities on waveforms of selected stations");
    QZ_WaveTrace* t = set->GetTrace(0);
    const float x5 = t->GetSamples()[5];

    sheet->ChooseFromList(1, 5, 0);
    sheet->ClickCell(0, 5);
    t->GetSamples()[5] = x5 + 100;
    sheet->ChooseFromList(1, 5, 1);
    sheet->ClickCell(0, 5);
    EXPECT_FLOAT_EQ(t->GetSamples()[5], x5) << "restored";
    EXPECT_TRUE(t->backup.empty());

    // "8: Correct Ampl.(*=-1)" on the selected stations.
    ASSERT_NE(t->station, nullptr);
    ASSERT_TRUE(t->station->selected);
    sheet->ChooseFromList(1, 5, 8);
    sheet->ClickCell(0, 5);
    EXPECT_FLOAT_EQ(t->GetSamples()[5], -x5);

    // "4: To SACex" into the folder the dialog names.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "out")));
    files.Answer(folder + "out");
    sheet->ChooseFromList(1, 5, 4);
    sheet->ClickCell(0, 5);
    ASSERT_FALSE(files.requests.empty());
    EXPECT_EQ(files.requests.back().title, "Select folder for saving SAC files.");
    const QStringList written =
        QDir(QString::fromStdString(folder + "out")).entryList({"*.sacs"}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    QZ_WaveDataSAC_Ex back;
    EXPECT_EQ(back.ReadSacsFile(folder + "out/" + written[0].toStdString()), 12);

    // "12: Save as GSE(CM6)" over the display window.
    files.Answer(folder + "out");
    sheet->ChooseFromList(1, 5, 12);
    sheet->ClickCell(0, 5);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "out/event.gse")));
    // A cancelled dialog writes nothing; an entry of the later tools says so.
    files.Cancel();
    sheet->ChooseFromList(1, 5, 5);
    sheet->ClickCell(0, 5);
    EXPECT_EQ(QDir(QString::fromStdString(folder + "out"))
                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                  .size(),
              0);
    // "3: Cut" to the window of row 0 (start, length in seconds).
    const double length = std::atof(sheet->QuickGetText(2, 0).c_str());
    const int before = set->GetTrace(0)->GetSampleCount();
    sheet->ChooseFromList(1, 5, 3);
    sheet->ClickCell(0, 5);
    const QZ_WaveTrace* cut = frame->WaveData()->GetTrace(0);
    EXPECT_EQ(cut->GetSampleCount(),
              std::min(before, int(std::floor(length / cut->GetSacHeader()->delta + 1e-6))));
  }
  platform::Profile::SetFolderForTests({});
}

// "8: *Next event" of the Event tab: the next record of a numbered series
// replaces the loaded set; at the end of the series the set stays.
TEST(SeisWaveProgram, EventTabStepsThroughAnEventSeries) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string first = folder + "ev000001_sx.sacs", second = folder + "ev000003_sx.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(first));
  ASSERT_TRUE(QFile::copy(QString::fromStdString(first), QString::fromStdString(second)));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({first}, folder, "Lunavex_MapSeries" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    ASSERT_NE(layer->GetWaveData(), nullptr);
    EXPECT_EQ(layer->GetWaveData()->filePath, first);
    CGridSeis* sheet = frame->GetSheet();
    sheet->SelectTab(CGridSeis::kEventTab);
    sheet->ChooseFromList(1, 6, 8);
    sheet->ClickCell(0, 6);
    ASSERT_NE(layer->GetWaveData(), nullptr);
    EXPECT_EQ(layer->GetWaveData()->filePath, second) << "number 2 is skipped";
    EXPECT_EQ(layer->GetWaveData()->GetTraceCount(), 12);
    EXPECT_EQ(layer->GetWaveData()->GetCurrentStation(), layer->GetWaveData()->stations[0].get());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(first))) << "the files stay where they are";
    // Past the end: the question after every thousand numbers is answered
    // No, and the set stays.
    for (int i = 0; i < 3; ++i) rec.Answer(platform::IDNO);
    QZ_WaveData* kept = layer->GetWaveData();
    // The load rebuilt the tab: "8" is chosen again.
    sheet->ChooseFromList(1, 6, 8);
    sheet->ClickCell(0, 6);
    EXPECT_EQ(layer->GetWaveData(), kept);
    EXPECT_EQ(kept->filePath, second);
  }
  platform::Profile::SetFolderForTests({});
}

namespace {

// Pixels of a colour (COLORREF 0x00BBGGRR) in a picture, within a few levels.
int SeisWaveCountColour(const QImage& image, unsigned colour) {
  const int r = int(colour & 0xFF), g = int((colour >> 8) & 0xFF), b = int((colour >> 16) & 0xFF);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      n +=
          std::abs(qRed(p) - r) < 24 && std::abs(qGreen(p) - g) < 24 && std::abs(qBlue(p) - b) < 24;
    }
  return n;
}

// The first sample whose size passes five times the largest of the first
// 150 samples (the noise before the first arrival).
int SeisWaveFirstArrival(const QZ_WaveTrace& t) {
  float noise = 0;
  for (int i = 0; i < 150; ++i) noise = std::max(noise, std::fabs(t.samples[size_t(i)]));
  for (int i = 150; i < t.GetSampleCount(); ++i)
    if (std::fabs(t.samples[size_t(i)]) > 5 * noise) return i;
  return -1;
}

}  // namespace

// The "Spectrum" page of the real program: the spectra of the current trace
// beside the working set's, a filter designed through its menu and drawn in
// red (Cancel keeps it), the fitting picture after automatic P picks from
// the Wave tab, the H/V plot switched on in the sheet, the page property;
// the filter dialog of "Wave3" and the Wave tab's band-pass.
TEST(SeisWaveProgram, SpectrumPageFiltersPicksAndFits) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string sacs = folder + "event.sacs";
  ASSERT_NO_FATAL_FAILURE(SeisWaveWriteSampleSet(sacs));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, folder, "Lunavex_MapSpc" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    QZ_GmapSeisEvt* layer = frame->EventLayer();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    frame->resize(1200, 900);
    CSpcView* spc = frame->GetSpectrumPane(1);
    ASSERT_NE(spc, nullptr);
    EXPECT_EQ(frame->RightTabs()->widget(0), spc) << "the Spectrum page is the view";
    EXPECT_EQ(frame->RightTabs()->currentIndex(), 0);
    spc->resize(800, 700);
    spc->show();
    QApplication::processEvents();
    QZ_SpectrumSettings& s = layer->GetSpectrumSettings();
    EXPECT_EQ(s.window, 2) << "the Wave tab's build asks for the Welch window";
    // The amplitude axis: fitted to the first trace's spectra at the set's
    // first drawing (whole decades, at most ten), in place of the low-rate
    // defaults (-12 .. 2) under which the spectra lay above the frame.
    EXPECT_LE(s.psdDecadeMax - s.psdDecadeMin, 10);
    EXPECT_LT(s.psdDecadeMin, s.psdDecadeMax);
    EXPECT_NE(s.psdDecadeMax, 2) << "the 100 Hz defaults were fitted";

    // Spectrum mode: the FFT and AR spectra of the current trace.
    set->SelectTrace(set->traceLayout.empty() ? 0 : set->traceLayout[0].trace);
    QImage page = spc->RenderImage();
    CSpcView::Drawn drawn = spc->LastDrawn();
    EXPECT_EQ(drawn.xTitle, "Frequence Hz");
    EXPECT_GT(drawn.fft, 50);
    EXPECT_GT(drawn.ar, 500);
    EXPECT_EQ(drawn.response, 0) << "no filter designed yet";
    EXPECT_GT(SeisWaveCountColour(page, 0x800000), 50) << "FFT spectrum in dark blue";
    EXPECT_GT(SeisWaveCountColour(page, 0x008000), 50) << "AR spectrum in green";

    // The same set as the working set: its spectra and the difference.
    ASSERT_GT(layer->LoadComparisonWaveforms(sacs), 0) << layer->LastError();
    spc->RenderImage();
    drawn = spc->LastDrawn();
    EXPECT_GT(drawn.workingFft, 50);
    EXPECT_GT(drawn.workingAr, 500);
    EXPECT_GT(drawn.difference, 500);

    // "Create filter": the corners preset from the Nyquist frequency; a
    // low-pass to 10 Hz is drawn in red.
    const double fN = 0.5 / set->GetTrace(0)->GetDelta();
    CDlgFft::runForTests = [&](CDlgFft& d) {
      EXPECT_FLOAT_EQ(d.m_fP, 0);
      EXPECT_FLOAT_EQ(d.m_fL, float(0.1 * fN));
      EXPECT_FLOAT_EQ(d.m_fH, float(0.5 * fN));
      EXPECT_FLOAT_EQ(d.m_fS, float(0.6 * fN));
      d.m_type = CDlgFft::kLowPass;
      d.m_fH = 10;
      d.m_fS = 15;
      return int(platform::IDOK);
    };
    ASSERT_TRUE(spc->RunCommand(CSpcView::ID_SPC_CREATE_FILTER));
    ASSERT_TRUE(layer->GetFilterDesign().IsValid());
    EXPECT_FLOAT_EQ(layer->GetFilterDesign().f3, float(10 * set->GetTrace(0)->GetDelta()));
    page = spc->RenderImage();
    EXPECT_GT(spc->LastDrawn().response, 100);
    EXPECT_GT(SeisWaveCountColour(page, 0x0000FF), 100) << "the response in red";
    // Cancel keeps the design.
    CDlgFft::runForTests = [](CDlgFft& d) {
      d.m_fH = 30;
      return int(platform::IDCANCEL);
    };
    spc->RunCommand(CSpcView::ID_SPC_CREATE_FILTER);
    EXPECT_FLOAT_EQ(layer->GetFilterDesign().f3, float(10 * set->GetTrace(0)->GetDelta()));

    // "Wave3": "&Filtering..." designs a band-pass in the dialog and filters
    // every trace, keeping copies; "Filtering all traces" uses it again.
    mapwave::CWave3View* wave3 = frame->GetWave3Pane(1);
    ASSERT_NE(wave3, nullptr);
    QZ_WaveTrace* t0 = set->GetTrace(0);
    const std::vector<float> raw(t0->GetSamples(), t0->GetSamples() + t0->GetSampleCount());
    CDlgFft::runForTests = [](CDlgFft& d) {
      EXPECT_EQ(d.m_type, CDlgFft::kLowPass) << "the last design is offered";
      EXPECT_NEAR(d.m_fH, 10, 1e-3);
      d.m_type = CDlgFft::kBandPass;
      d.m_fL = 1, d.m_fH = 8, d.m_fS = 12;
      return int(platform::IDOK);
    };
    EXPECT_TRUE(wave3->RunCommand(mapwave::CWaveView::ID_WV_FILTER_DIALOG));
    EXPECT_EQ(layer->GetFilterDesign().type, CDlgFft::kBandPass);
    EXPECT_EQ(t0->backup, raw);
    const std::vector<float> once(t0->GetSamples(), t0->GetSamples() + t0->GetSampleCount());
    EXPECT_NE(once, raw);
    CDlgFft::runForTests = [](CDlgFft&) {
      ADD_FAILURE() << "no dialog for the last design";
      return int(platform::IDCANCEL);
    };
    EXPECT_TRUE(wave3->RunCommand(mapwave::CWaveView::ID_WV_FILTER_ALL));
    EXPECT_EQ(t0->backup, once);
    CDlgFft::runForTests = nullptr;
    EXPECT_TRUE(wave3->RunCommand(mapwave::CWaveView::ID_WV_SAVE_PICTURE, folder + "wave3.png"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "wave3.png")));
    // "Restore" takes the copy back: the samples before the last filter.
    sheet->SelectTab(CGridSeis::kWaveTab);
    ASSERT_TRUE(sheet->RunFileUtility(1));
    for (std::size_t i = 0; i < once.size(); ++i) ASSERT_EQ(t0->GetSamples()[i], once[i]) << i;
    // The raw samples again for the picks.
    for (auto& t : set->traces) t->UpdateStatistics(false);
    ASSERT_GT(layer->LoadWaveformFile(sacs), 0);
    frame->OnSetLoaded();
    set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    t0 = set->GetTrace(0);
    for (std::size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(t0->GetSamples()[i], raw[i]) << i;

    // The Wave tab's "Run..": automatic P picks on every trace near the
    // first arrival of its samples, tagged "tp_aic".
    sheet->SelectTab(CGridSeis::kWaveTab);
    EXPECT_EQ(sheet->QuickGetText(0, 6), "Run..");
    // The window holds the noise and the P arrivals, the S waves come later.
    set->display.firstSample = 0;
    set->display.lastSample = 1300;
    sheet->ChooseFromList(1, 6, 0);
    sheet->ClickCell(0, 6);
    int checked = 0;
    for (const auto& t : set->traces) {
      const int arrival = SeisWaveFirstArrival(*t);
      if (arrival < 0 || t->hdr.channel[2] != 'Z') continue;
      EXPECT_NEAR(t->hdr.pickP, arrival, 25) << t->hdr.lineId << " " << arrival;
      const QZ_SacHeader* h = t->GetSacHeader();
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(std::string(h->kt1, 6), "tp_aic");
      EXPECT_FLOAT_EQ(h->t1, float(t->hdr.pickP * h->delta + h->b));
      ++checked;
    }
    EXPECT_EQ(checked, 4) << "every vertical trace";

    // Its entry 1: the FFT table of the current trace over the window.
    sheet->ChooseFromList(1, 6, 1);
    sheet->ClickCell(0, 6);
    {
      QZ_MultiVarObj* table = frame->GetDocTable();
      ASSERT_NE(table, nullptr);
      ASSERT_EQ(table->GetColumnCount(), 4);
      EXPECT_EQ(table->GetVariables()[2].name, "FFT(r,i)");
      EXPECT_EQ(table->GetVariables()[1].count, 2048) << "1300 samples padded";
      const float* x = set->GetTrace(set->GetCurrentTraceIndex())->GetSamples();
      for (int i = 0; i < 1300; i += 97) {
        EXPECT_FLOAT_EQ(float(table->Column(1)[i]), x[i]) << i;
        EXPECT_NEAR(table->Column(3)[i], table->Column(1)[i], 1e-6 * (1 + std::fabs(x[i]))) << i;
      }
    }

    // Fitting through the real context menu ("Fitting" is the second entry).
    for (auto& t : set->traces) {
      t->hdr.channel[0] = 'B';
      QZ_SacHeader* h = t->GetSacHeader();
      h->t2 = h->t1 + 3.0f;
    }
    for (auto& st : set->stations) st->selected = 1;
    ASSERT_TRUE(sheet->EditCellAsUser(3, 35, "SN>=1.0, nTrc>=3"));
    EXPECT_FLOAT_EQ(s.snMin, 1.0f);
    ASSERT_TRUE(sheet->EditCellAsUser(2, 29, "S=0, 10"));
    EXPECT_FLOAT_EQ(s.sWindowEnd, 10.0f);
    QTimer::singleShot(200, [] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup) return;
      for (int key : {int(Qt::Key_Down), int(Qt::Key_Down), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
      }
    });
    QTimer::singleShot(1500, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QContextMenuEvent ctx(QContextMenuEvent::Mouse, QPoint(100, 100),
                          spc->viewport()->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(spc->viewport(), &ctx);
    if (spc->Mode() != 1) {
      ADD_FAILURE() << "the menu's Fitting entry";
      spc->RunCommand(CSpcView::ID_SPC_FITTING);
    }
    s.componentBits = 3;
    page = spc->RenderImage();
    drawn = spc->LastDrawn();
    EXPECT_GE(drawn.fitted, 4) << "traces passing the S/N test";
    EXPECT_EQ(drawn.model, 2) << "the model at the least and greatest distance";
    ASSERT_EQ(drawn.texts.size(), 5u);
    EXPECT_EQ(drawn.texts[0].rfind("Mw = ", 0), 0u) << drawn.texts[0];
    EXPECT_NE(drawn.texts[2].find("Pahe=S-Lg"), std::string::npos) << drawn.texts[2];
    EXPECT_NE(drawn.texts[3].find("event"), std::string::npos) << "the set's file name";
    // The Wave tab's works: the fit of the event into rows 34 to 36, the fit
    // table in "Out:sheet" and the fitted model in the picture.
    sheet->SelectTab(CGridSeis::kWaveTab);
    sheet->ChooseFromList(1, 37, 1);
    sheet->ClickCell(0, 37);
    EXPECT_GT(s.traceCount, 0) << (rec.texts.empty() ? "" : rec.texts.back());
    EXPECT_EQ(sheet->QuickGetText(3, 36), "nSta=" + std::to_string(s.traceCount));
    EXPECT_EQ(sheet->QuickGetText(2, 34).rfind("Mw=", 0), 0u);
    EXPECT_EQ(frame->RightTabs()->currentIndex(), 3) << "the result table is shown last";
    ASSERT_NE(frame->GetDocTable(), nullptr);
    EXPECT_EQ(frame->GetDocTable()->columnCount, 16);
    EXPECT_EQ(frame->GetDocTable()->dataRowCount, s.traceCount + 3);
    spc->RenderImage();
    EXPECT_NE(spc->LastDrawn().texts[0].find("nTrc=" + std::to_string(s.traceCount)),
              std::string::npos)
        << spc->LastDrawn().texts[0];
    // Either toggle flips the mode back, also from the main menu's
    // "&Spectrum" popup, which checks the mode shown.
    spc->RunCommand(CSpcView::ID_SPC_FITTING);
    EXPECT_EQ(spc->Mode(), 0);
    EXPECT_EQ(app.MainFrame()->QueryCommand(ID_SEIS_SPECTRUM).check, 1);
    EXPECT_TRUE(app.MainFrame()->ExecuteCommand(ID_SEIS_SPECTRUM));
    EXPECT_EQ(spc->Mode(), 1);
    EXPECT_EQ(app.MainFrame()->QueryCommand(ID_SEIS_FITTING).check, 1);
    EXPECT_TRUE(app.MainFrame()->ExecuteCommand(ID_SEIS_FITTING));
    EXPECT_EQ(spc->Mode(), 0);

    // The sheet's "H/V ratio" box: the current station's three traces.
    sheet->SelectTab(CGridSeis::kWaveTab);
    sheet->ClickCell(0, 24);
    EXPECT_EQ(s.hvRatio, 1);
    spc->RenderImage();
    EXPECT_GT(spc->LastDrawn().hv, 100);
    EXPECT_EQ(spc->LastDrawn().fft, 0) << "in place of the spectra";
    sheet->ClickCell(0, 24);
    EXPECT_EQ(s.hvRatio, 0);
    // The ranges row: the ratio decades change, the PSD ones stay.
    const int psdMin = s.psdDecadeMin;
    ASSERT_TRUE(sheet->EditCellAsUser(2, 23, "R=-3, 1"));
    EXPECT_EQ(s.ratioDecadeMin, -3);
    EXPECT_EQ(s.ratioDecadeMax, 1);
    EXPECT_EQ(s.psdDecadeMin, psdMin);

    // Row 26: the Z spectra of the selected stations, one column each.
    sheet->ChooseFromList(1, 26, 3);
    sheet->ClickCell(0, 26);
    EXPECT_EQ(s.componentChoice, 3);
    ASSERT_NE(frame->GetDocTable(), nullptr);
    EXPECT_EQ(frame->GetDocTable()->columnCount, 1 + int(set->stations.size()));
    EXPECT_EQ(frame->GetDocTable()->vars[1].name.rfind("logPSD(", 0), 0u);
    // "Property": the plot size in mm through the property page.
    QTimer::singleShot(200, [] {
      QWidget* modal = QApplication::activeModalWidget();
      CPPMap* page = modal ? modal->findChild<CPPMap*>() : nullptr;
      if (!page) return;
      page->sizeX->setValue(120);
      page->sizeY->setValue(80);
      QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
    });
    QTimer::singleShot(3000, [] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    spc->RunCommand(CSpcView::ID_SPC_PROPERTY);
    EXPECT_EQ(s.plotWidth, 12000);
    EXPECT_EQ(s.plotHeight, 8000);
    EXPECT_TRUE(spc->RunCommand(CSpcView::ID_SPC_SAVE_PICTURE, folder + "spectrum.png"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(folder + "spectrum.png")));

    // The Wave tab's band-pass of 1-10 Hz on the loaded set.
    const std::vector<float> picked(t0->GetSamples(), t0->GetSamples() + t0->GetSampleCount());
    sheet->ChooseFromList(1, 3, 4);
    sheet->ClickCell(0, 3);
    EXPECT_NE(std::vector<float>(t0->GetSamples(), t0->GetSamples() + t0->GetSampleCount()),
              picked);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
