// The real map program opened on a SAC set of our samples: the waveform
// window comes up with its nine panes, "Waves" draws the vertical traces,
// a Ctrl-drag picks P into the traces, their SAC headers and the station,
// the exported SAC files carry T1 and KT1 where the published header layout
// puts them, and a second request activates the same window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstring>

#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisWaveView.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"

namespace {

void SeisWaveMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers keys) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, keys);
  QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(SeisWaveProgram, SacSetOpensTheWaveformWindowAndACtrlDragPicksP) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/sac/";
  // The twelve sample records joined into one ".sacs" set.
  QZ_WaveDataSAC_Ex joined;
  {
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
  }
  const std::string sacs = folder + "event.sacs";
  ASSERT_EQ(joined.WriteSacsFile(sacs), 0) << "0 is success";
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
    EXPECT_EQ(frame->LeftTabs()->currentIndex(), 0);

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

    // A Ctrl-drag of 40 samples on the first row picks P on the station's
    // three traces.
    const int l = 300, r = 340;
    const QPoint a = waves->PageToViewport(waves->PointOfSample(z, l));
    const QPoint b = waves->PageToViewport(waves->PointOfSample(z, r));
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
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
