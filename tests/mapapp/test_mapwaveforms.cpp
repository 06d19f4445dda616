// The waveform roads of the real map program with no map open: a dropped
// GSE2.1 file, "Open a Wavefile", a dropped SAC set, SEED volume or WIN file
// and a SAC-set file each make a waveform map with its station and event
// layers and open its waveform window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QUrl>
#include <algorithm>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/WaveDataGse.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "platform/FileDialog.h"
#include "waveform/WaveData.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveWinWriter.h"

namespace {

// File questions answered in turn (none left: cancelled), their titles kept.
struct MapWaveformsDialogs : platform::FileDialogHandler {
  std::vector<std::string> answers, titles;
  platform::FileDialogHandler* old = platform::FileDialog::SetHandler(this);
  ~MapWaveformsDialogs() override { platform::FileDialog::SetHandler(old); }
  platform::FileDialogResult Ask(const platform::FileDialogRequest& req) override {
    titles.push_back(req.title);
    platform::FileDialogResult r;
    if (answers.empty()) return r;
    if (answers.front().empty()) {  // this one cancelled
      answers.erase(answers.begin());
      return r;
    }
    r.ok = true;
    r.paths.push_back(answers.front());
    answers.erase(answers.begin());
    return r;
  }
};

CGmapFrame* MapWaveformsMapFrame(CTerrovaDoc* doc) {
  for (platform::View* v : doc->GetViews())
    for (QWidget* w = v->Widget(); w; w = w->parentWidget())
      if (auto* f = dynamic_cast<CGmapFrame*>(w)) return f;
  return nullptr;
}

// The names under the tree's "Object Map" group.
std::vector<std::string> MapWaveformsObjectNames(CGmapFrame* frame) {
  std::vector<std::string> names;
  QTreeWidgetItem* group = frame ? frame->LayerTree()->GroupItem("Object Map") : nullptr;
  for (int i = 0; group && i < group->childCount(); ++i)
    names.push_back(group->child(i)->text(0).toStdString());
  return names;
}

void MapWaveformsDrop(QWidget* target, const std::vector<std::string>& files) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  QApplication::processEvents();
}

// What every waveform map shows: both seismic layers in the map's tree, the
// set in the event layer and the waveform window on the same document.
void MapWaveformsExpectMap(CTerrovaDoc* doc, int traces, int stations) {
  ASSERT_NE(doc, nullptr);
  QZ_GmapSeisEvt* events = doc->GetSeisEvtLayer();
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->GetWaveData(), nullptr) << doc->LastMessage();
  EXPECT_EQ(events->GetWaveData()->GetTraceCount(), traces);
  EXPECT_EQ(int(events->GetWaveData()->stations.size()), stations);
  ASSERT_NE(doc->GetSeisNetLayer(), nullptr);
  EXPECT_EQ(events->GetSeisNetLayer(), doc->GetSeisNetLayer());
  // The record is linked to an event made from it (the map has no
  // catalogue), which becomes the current one.
  ASSERT_EQ(events->quakes.size(), 1u);
  EXPECT_EQ(events->currentEvent, 0);
  CGmapFrame* map = MapWaveformsMapFrame(doc);
  ASSERT_NE(map, nullptr) << "the waveform map has its map window";
  map->LayerTree()->Rebuild();
  const std::vector<std::string> names = MapWaveformsObjectNames(map);
  // The event layer's item carries its catalogue's period after the name.
  auto listed = [&](const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return n.rfind(name, 0) == 0; });
  };
  EXPECT_TRUE(listed("Seismic Events"));
  EXPECT_TRUE(listed("Seis Net"));
  CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
  ASSERT_NE(frame, nullptr) << "the waveform window opens";
  EXPECT_EQ(frame->WaveData(), events->GetWaveData()) << "it shows the loaded set";
}

}  // namespace

TEST(MapProgram, WaveformFilesWithoutAMapOpenWaveformMaps) {
  QTemporaryDir dir;
  map_test::EmptyProgram p(dir.path().toStdString() + "/", "Lunavex_MapWaves");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.app.Documents().size(), 0u);
  CMapMainFrame* main = p.app.MainFrame();
  const std::string samples = std::string(LV_SAMPLES) + "/waveform/";

  // A GSE2.1 file dropped on the program: the velocity model is asked for
  // (Cancel keeps the default model).
  {
    MapWaveformsDialogs dialogs;
    MapWaveformsDrop(main, {samples + "event.gse"});
    ASSERT_EQ(p.app.Documents().size(), 1u) << p.Last();
    auto* doc = dynamic_cast<CTerrovaDoc*>(p.app.Documents().front());
    ASSERT_NO_FATAL_FAILURE(MapWaveformsExpectMap(doc, 12, 4));
    EXPECT_NE(dynamic_cast<QZ_WaveDataGSE*>(doc->GetWaveData()), nullptr);
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Select a velocity model, <Cancel> to use default!");
    EXPECT_EQ(doc->MapTitle(), samples + "event.gse");
    EXPECT_TRUE(doc->GetPathName().empty()) << "a pseudo name keeps no path";
  }
  p.app.CloseAllDocuments();

  // "Open a Wavefile": the miniSEED sample, then the model question.
  {
    MapWaveformsDialogs dialogs;
    dialogs.answers = {samples + "event.mseed"};
    ASSERT_TRUE(main->ExecuteCommand(CMapMainFrame::ID_MAP_OPEN_WAVE_FILE));
    ASSERT_EQ(dialogs.titles.size(), 2u);
    EXPECT_EQ(dialogs.titles[0], "Open Waveform Data");
    ASSERT_EQ(p.app.Documents().size(), 1u) << p.Last();
    ASSERT_NO_FATAL_FAILURE(
        MapWaveformsExpectMap(dynamic_cast<CTerrovaDoc*>(p.app.Documents().front()), 12, 4));
  }
  p.app.CloseAllDocuments();

  // The twelve SAC files dropped: one set in a waveform map of its own.
  {
    MapWaveformsDialogs dialogs;
    std::vector<std::string> files;
    for (const QString& n :
         QDir(QString::fromStdString(samples + "sac/")).entryList({"*.sac"}, QDir::Files))
      files.push_back(samples + "sac/" + n.toStdString());
    ASSERT_EQ(files.size(), 12u);
    MapWaveformsDrop(main, files);
    ASSERT_EQ(p.app.Documents().size(), 1u) << p.Last();
    ASSERT_NO_FATAL_FAILURE(
        MapWaveformsExpectMap(dynamic_cast<CTerrovaDoc*>(p.app.Documents().front()), 12, 4));
    EXPECT_EQ(main->DropCount(), 12);
  }

  // A dropped SEED volume and a dropped WIN file (date-named, its channel
  // table beside it) each make a waveform map too.
  p.app.CloseAllDocuments();
  {
    MapWaveformsDialogs dialogs;
    MapWaveformsDrop(main, {samples + "event.mseed"});
    ASSERT_EQ(p.app.Documents().size(), 1u) << p.Last();
    ASSERT_NO_FATAL_FAILURE(
        MapWaveformsExpectMap(dynamic_cast<CTerrovaDoc*>(p.app.Documents().front()), 12, 4));
  }
  p.app.CloseAllDocuments();
  {
    QTemporaryDir winDir;
    const std::string folder = winDir.path().toStdString() + "/";
    QZ_WaveDataSAC sac;
    std::vector<std::string> files;
    for (const QString& n :
         QDir(QString::fromStdString(samples + "sac/")).entryList({"*.sac"}, QDir::Files))
      files.push_back(samples + "sac/" + n.toStdString());
    ASSERT_GT(sac.LoadSacFiles(files), 0);
    sac.UpdateStations(1);
    for (std::size_t i = 0; i < sac.traces.size(); ++i)
      sac.traces[i]->hdr.winChannel = int16_t(i + 1);
    std::string written;
    ASSERT_TRUE(WriteTimeNamedEventFiles(folder + "x", sac, 0, sac.GetTrace(0)->GetSampleCount(),
                                         &written));
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(written + ".ch"))) << written;
    MapWaveformsDialogs dialogs;
    MapWaveformsDrop(main, {written});
    ASSERT_EQ(p.app.Documents().size(), 1u) << p.Last();
    ASSERT_NO_FATAL_FAILURE(
        MapWaveformsExpectMap(dynamic_cast<CTerrovaDoc*>(p.app.Documents().front()), 12, 4));
  }

  // A SAC set (".sacs") opened as a waveform map offers further sets until
  // cancelled; each adds its traces to the loaded set.
  p.app.CloseAllDocuments();
  {
    QTemporaryDir sets;
    const std::string first = sets.path().toStdString() + "/first.sacs";
    const std::string second = sets.path().toStdString() + "/second.sacs";
    QZ_WaveDataSAC sac;
    std::vector<std::string> files;
    for (const QString& n :
         QDir(QString::fromStdString(samples + "sac/")).entryList({"*.sac"}, QDir::Files))
      files.push_back(samples + "sac/" + n.toStdString());
    ASSERT_GT(sac.LoadSacFiles(files), 0);
    sac.UpdateStations(1);
    for (const std::string& f : {first, second}) {
      QZ_WaveData::ExportSacs(f, &sac, 0, 0, -1, 1, 0);
      ASSERT_GT(QFileInfo(QString::fromStdString(f)).size(), 4) << f;
    }
    MapWaveformsDialogs dialogs;
    dialogs.answers = {"", second};
    auto* doc = dynamic_cast<CTerrovaDoc*>(p.app.OpenWaveData(first));
    ASSERT_NE(doc, nullptr) << p.Last();
    EXPECT_EQ(dialogs.titles,
              (std::vector<std::string>{"Select a velocity model, <Cancel> to use default!",
                                        "Add another SACs", "Add another SACs"}));
    ASSERT_NE(doc->GetWaveData(), nullptr);
    EXPECT_EQ(doc->GetWaveData()->GetTraceCount(), 24);
    EXPECT_NE(CMapMainFrame::FindSeisFrame(doc), nullptr);
  }

  // A waveform path handed over must name a local file: a web address is
  // refused before any reader looks at it, with a map open and without.
  {
    const std::string web = "http://example.invalid/event.gse";
    EXPECT_EQ(main->ReceiveFile(web), 0);
    EXPECT_EQ(p.Last(), "cannot open " + web);
    EXPECT_EQ(p.app.Documents().size(), 1u);
    p.app.CloseAllDocuments();
    // (The opening makes a path of the current folder of it.)
    MapWaveformsDialogs dialogs;
    EXPECT_EQ(main->ReceiveFile(web), 0);
    EXPECT_EQ(p.Last().rfind("cannot open ", 0), 0u) << p.Last();
    EXPECT_NE(p.Last().find("example.invalid/event.gse"), std::string::npos);
    EXPECT_EQ(p.app.Documents().size(), 0u);
  }

  // A file that gives no trace opens no map and says why.
  p.app.CloseAllDocuments();
  {
    MapWaveformsDialogs dialogs;
    QTemporaryDir bad;
    const std::string path = bad.path().toStdString() + "/broken.gse";
    map_test::WriteAll(path, "BEGIN GSE2.1\nSTOP\n");
    EXPECT_EQ(main->LoadWaveFile(path), 0);
    EXPECT_EQ(p.app.Documents().size(), 0u);
    EXPECT_EQ(p.Last(), "no trace could be read from " + path);
  }
}
