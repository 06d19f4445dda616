// Maps from web addresses: a map file served by a small HTTP server of the
// test on 127.0.0.1, its text layers read from the server, the layers that
// need local files and the local paths a web map may not name refused with
// a message, unreadable addresses refused, the online-map pseudo names read
// below the web base address setting, and the online map commands of the
// real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <algorithm>
#include <string>

#include "../platform/LocalHttpServer.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapFile.h"
#include "mapapp/MapOnline.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/LayerKinds.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/UrlReader.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

const std::string kOnlineSamples = LV_SAMPLES;

// The number of recorded messages that hold every one of the texts.
int Said(const platform::MessageRecorder& rec, std::initializer_list<std::string> texts) {
  return int(std::count_if(rec.texts.begin(), rec.texts.end(), [&](const std::string& t) {
    return std::all_of(texts.begin(), texts.end(),
                       [&](const std::string& x) { return t.find(x) != std::string::npos; });
  }));
}

std::string AllSaid(const platform::MessageRecorder& rec) {
  std::string s;
  for (const std::string& t : rec.texts) s += t + "\n";
  return s;
}

// A map of the Kanto catalogue sample: the empty base map over 139..141 E,
// 35..37 N and the catalogue relative to the map file's folder.
std::string QuakeMap(const std::string& title) {
  return "GMAP_FILE\n" + title +
         "\nfrom the web\n[BASE_MAP]\nNULL\n139 141 35 37 0 0 -1\n"
         "[EQ_MAP]\nmap/kanto_quakes.eqt\nKanto quakes\n";
}

}  // namespace

TEST(MapOnline, NamesAddressesAndKinds) {
  struct Online {
    const char* name;
    const char* file;
  } names[] = {
      {"/w/ONLINE#01_01.gmp", "Lunavex/Gmap_G.gmp"},
      {"/w/ONLINE#02_07.gmp", "Lunavex/Gmap_Asia.gmp"},
      {"/w/ONLINE#03_01.gmp", "Lunavex/Gmap_China.gmp"},
      {"/w/ONLINE#10_03.gmp", "Lunavex/Gmap_Jpn.gmp"},
      {"/w/ONLINE#11_12.gmp", "Lunavex/Gmap_Sichuan.gmp"},
      {"/w/ONLINE#04_01.gmp", ""},
      {"/w/kanto.gmp", ""},
  };
  for (const Online& o : names) EXPECT_EQ(QZ_MapOnline::OnlineMapFile(o.name), o.file) << o.name;
  EXPECT_EQ(QZ_MapOnline::OnlineMapAddress("/w/ONLINE#10_01.gmp", "http://h/web"),
            "http://h/web/Lunavex/Gmap_Jpn.gmp");
  EXPECT_EQ(QZ_MapOnline::OnlineMapAddress("/w/ONLINE#10_01.gmp", "http://h/web/"),
            "http://h/web/Lunavex/Gmap_Jpn.gmp");
  EXPECT_EQ(QZ_MapOnline::OnlineMapAddress("/w/kanto.gmp", "http://h/web/"), "");
  EXPECT_EQ(QZ_MapOnline::OnlineTitle("http://h/Lunavex/Gmap_Jpn.gmp"),
            "Gmap_Jpn.gmp...ON LINE...");

  // The safe form of the paths a map from the web names.
  const std::string web = "http://h/maps/";
  struct Case {
    QZ_MapEntry::Kind kind;
    const char* section;
    const char* path;
    const char* address;  // empty: refused
    const char* why;      // part of the refusal
  } cases[] = {
      {QZ_MapEntry::kLayer, "[OBJ_MAP]", "map/sites.txt", "http://h/maps/map/sites.txt", ""},
      {QZ_MapEntry::kLayer, "[OBJ_MAP]", "../other/sites.txt", "http://h/maps/../other/sites.txt",
       ""},
      {QZ_MapEntry::kLayer, "[EQ_MAP]", "https://else/q.eqt", "https://else/q.eqt", ""},
      {QZ_MapEntry::kLayer, "[EQ_MAP]", "ftp://else/q.eqt", "ftp://else/q.eqt", ""},
      {QZ_MapEntry::kOutview, "OUTVIEW", "view.bmp", "http://h/maps/view.bmp", ""},
      {QZ_MapEntry::kBaseMap, "[BASE_MAP]", "NULL", "NULL", ""},
      {QZ_MapEntry::kLayer, "[OBJ_MAP]", "/etc/passwd", "", "names the local file /etc/passwd"},
      {QZ_MapEntry::kLayer, "[OBJ_MAP]", "C:\\maps\\sites.txt", "", "names the local file"},
      {QZ_MapEntry::kLayer, "[OBJ_MAP]", "file:///etc/hosts", "", "names the local file"},
      {QZ_MapEntry::kOutview, "OUTVIEW", "/home/u/view.bmp", "", "names the local file"},
      {QZ_MapEntry::kBaseMap, "[BASE_MAP]", "/data/world.geo", "", "names the local file"},
      {QZ_MapEntry::kBaseMap, "[BASE_MAP]", "map/world.geo", "", "needs a local file"},
      {QZ_MapEntry::kLayer, "[MASK_IMG]", "map/relief.lem", "", "needs a local file"},
      {QZ_MapEntry::kLayer, "[MASK_IMG]", "dem/*.*", "", "needs a local folder"},
      {QZ_MapEntry::kLayer, "[BASE_IMG]", "pics/*.*", "", "needs a local folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QZ_MapEntry e;
    e.kind = c.kind;
    e.section = c.section;
    e.path = c.path;
    std::string address, why;
    const bool ok = QZ_MapOnline::WebEntryPath(web, e, &address, &why);
    EXPECT_EQ(ok, *c.address != 0) << why;
    if (ok)
      EXPECT_EQ(address, c.address);
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }

  // Only kinds read through the text reader come from the web.
  using namespace QZ_LayerKinds;
  for (const char* k :
       {kTextMap, kQuakes, kQuakesMs, kPointSet, kTriangleMesh, "point-set text map"})
    EXPECT_TRUE(QZ_MapOnline::KindReadsWeb(k)) << k;
  for (const char* k : {kImage, kGriddedMesh, kMif, kStructureLines, kMechanisms, kGps, ""})
    EXPECT_FALSE(QZ_MapOnline::KindReadsWeb(k)) << k;
}

// A map file on the server: the base map's range, a text map and a
// catalogue relative to it and a text map by its full address are read from
// the server; a local file that exists is not read; a picture and a terrain
// grid are refused as needing local files; the map opens with the rest.
TEST(MapOnline, WebMapReadsItsTextLayersFromTheServer) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir dir;
  const std::string local = dir.path().toStdString() + "/local_sites.txt";
  WriteAll(local, ReadAll(kOnlineSamples + "/map/kanto_sites.txt"));

  LocalHttpServer server;
  const std::string map =
      "GMAP_FILE\nKanto from the web\nserved by the test\n"
      "[BASE_MAP]\nNULL\n139 141 35 37 0 0 -1\n"
      "[OBJ_MAP]\nmap/kanto_sites.txt\nKanto sites\n"
      "[EQ_MAP]\nmap/kanto_quakes.eqt\nKanto quakes\n"
      "[OBJ_MAP]\n" +
      local +
      "\nLocal sites\n"
      "[OBJ_MAP]\n" +
      server.Url("/other/sites.txt") +
      "\nOther sites\n"
      "[BASE_IMG]\nmap/relief.jpg\nRelief picture\n"
      "[MASK_IMG]\nmap/kanto_dem.asc\nRelief grid\n";
  server.Add("/maps/web.gmp", {200, map, false});
  server.Add("/maps/map/kanto_sites.txt",
             {200, ReadAll(kOnlineSamples + "/map/kanto_sites.txt"), false});
  server.Add("/maps/map/kanto_quakes.eqt",
             {200, ReadAll(kOnlineSamples + "/map/kanto_quakes.eqt"), false});
  server.Add("/other/sites.txt", {200, ReadAll(kOnlineSamples + "/map/kanto_sites.txt"), false});
  server.Add("/maps/map/relief.jpg", {200, "\xff\xd8\xff\xe0 not read", false});
  server.Add("/maps/map/kanto_dem.asc",
             {200, ReadAll(kOnlineSamples + "/map/kanto_dem.asc"), false});
  server.Start();

  CTerrovaDoc doc;
  const std::string url = server.Url("/maps/web.gmp");
  ASSERT_TRUE(doc.OnOpenDocument(url)) << AllSaid(rec);
  EXPECT_EQ(doc.MapTitle(), "Kanto from the web");
  EXPECT_EQ(doc.GetTitle(), "web.gmp...ON LINE...");
  ASSERT_NE(doc.GetBaseMap(), nullptr);
  EXPECT_EQ(doc.GetBaseMap()->West(), 139);
  EXPECT_EQ(doc.GetBaseMap()->North(), 37);

  const auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(maps.size(), 3u) << AllSaid(rec);
  EXPECT_EQ(doc.LayerCount(), 3);
  EXPECT_EQ(maps[0].layer->GetTitle(), "Kanto sites");
  EXPECT_EQ(maps[0].path, "map/kanto_sites.txt");
  EXPECT_EQ(maps[0].layer->GetObjectCount(), 5);
  auto* quakes = dynamic_cast<QZ_GmapPs_EQ*>(maps[1].layer.get());
  ASSERT_NE(quakes, nullptr);
  EXPECT_EQ(quakes->quakes.size(), 11u) << "the events inside the map's range";
  EXPECT_EQ(maps[2].layer->GetTitle(), "Other sites");
  EXPECT_EQ(maps[2].layer->GetObjectCount(), 5);
  for (const auto& l : maps) EXPECT_NE(l.layer->GetTitle(), "Local sites");
  EXPECT_TRUE(doc.Layers(CTerrovaDoc::kBaseImages).empty());
  EXPECT_TRUE(doc.Layers(CTerrovaDoc::kTerrain).empty());

  // One message for each refused entry, naming it and why.
  EXPECT_EQ(Said(rec, {"names the local file " + local, "[OBJ_MAP]",
                       "may only name files of its own web folder"}),
            1)
      << AllSaid(rec);
  EXPECT_EQ(
      Said(rec, {"\"Relief picture\"", server.Url("/maps/map/relief.jpg"), "needs a local file"}),
      1)
      << AllSaid(rec);
  EXPECT_EQ(Said(rec, {"\"Relief grid\"", "needs a local file"}), 1) << AllSaid(rec);
  EXPECT_EQ(rec.texts.size(), 3u) << AllSaid(rec);

  // The map keeps no web path: the recent-file list does not take the
  // address, and saving asks for a local name.
  QTemporaryDir home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  doc.SetPathName(url);
  EXPECT_EQ(doc.GetPathName(), "");
  EXPECT_EQ(doc.GetTitle(), "web.gmp...ON LINE...");
  EXPECT_TRUE(platform::Profile::RecentFiles().empty());
  {
    platform::FileDialogRecorder files;
    const std::string saved = dir.path().toStdString() + "/saved.gmp";
    files.Answer(saved);
    ASSERT_TRUE(doc.DoFileSave());
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].kind, platform::FileDialogRequest::Save);
    EXPECT_EQ(files.requests[0].initialPath, "web.gmp");
    // The saved map names the web layers by their addresses.
    const std::string text = ReadAll(saved);
    EXPECT_NE(text.find(server.Url("/maps/map/kanto_quakes.eqt")), std::string::npos) << text;
    EXPECT_EQ(text.find(local), std::string::npos) << text;
    EXPECT_EQ(doc.GetPathName(), saved);
  }

  // A local map file that names web addresses: the text layer comes from
  // the server, the terrain grid is refused, a missing layer is reported;
  // the map keeps its local path and its own title.
  rec.texts.clear();
  const std::string localMap = dir.path().toStdString() + "/mixed.gmp";
  WriteAll(localMap,
           "GMAP_FILE\nMixed\nlocal\n[BASE_MAP]\nNULL\n139 141 35 37 0 0 -1\n[OBJ_MAP]\n" +
               server.Url("/maps/map/kanto_sites.txt") + "\nWeb sites\n[MASK_IMG]\n" +
               server.Url("/maps/map/kanto_dem.asc") + "\nWeb relief\n[OBJ_MAP]\n" +
               server.Url("/maps/map/missing.txt") + "\nMissing sites\n");
  CTerrovaDoc mixed;
  ASSERT_TRUE(mixed.OnOpenDocument(localMap)) << AllSaid(rec);
  mixed.SetPathName(localMap, false);
  EXPECT_EQ(mixed.GetPathName(), localMap);
  EXPECT_EQ(mixed.GetTitle(), "mixed.gmp");
  ASSERT_EQ(mixed.LayerCount(), 1) << AllSaid(rec);
  EXPECT_EQ(mixed.Layers(CTerrovaDoc::kObjectMaps)[0].layer->GetTitle(), "Web sites");
  EXPECT_EQ(Said(rec, {"\"Web relief\"", "needs a local file"}), 1) << AllSaid(rec);
  EXPECT_GE(Said(rec, {server.Url("/maps/map/missing.txt")}), 1) << AllSaid(rec);
  platform::Profile::SetFolderForTests({});
}

// A web map that cannot be read opens nothing and says why.
TEST(MapOnline, UnreadableWebMapsOpenNothing) {
  EnsureQt();
  platform::MessageRecorder rec;
  LocalHttpServer server;
  std::string closed;  // a port where nothing listens any more
  {
    LocalHttpServer gone;
    closed = gone.Url("/maps/web.gmp");
  }
  server.Add("/page.gmp", {200, "<html><body>Not here</body></html>\n", false});
  server.Add("/huge.gmp", {200, "GMAP_FILE\n" + std::string(QZ_MapFile::kMaxBytes, 'x'), false});
  server.Add("/cut.gmp", {200, "", true});
  server.Start();
  struct Case {
    std::string url;
    const char* why;
  } cases[] = {
      {server.Url("/missing.gmp"), "404"},
      {server.Url("/page.gmp"), " is not a validated Lunavex_Map file!!"},
      {server.Url("/huge.gmp"), "larger than"},
      {server.Url("/cut.gmp"), "the web address cannot be read"},
      {closed, "the web address cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    rec.texts.clear();
    CTerrovaDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(c.url));
    ASSERT_EQ(rec.texts.size(), 1u) << AllSaid(rec);
    EXPECT_EQ(rec.texts[0].rfind(c.url, 0), 0u) << rec.texts[0];
    EXPECT_NE(rec.texts[0].find(c.why), std::string::npos) << rec.texts[0];
    EXPECT_EQ(doc.LayerCount(), 0);
  }
}

// The online pseudo names read their map files below the web base address.
TEST(MapOnline, PseudoNamesReadBelowTheWebBaseAddress) {
  EnsureQt();
  platform::MessageRecorder rec;
  QTemporaryDir home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  LocalHttpServer server;
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"/w/ONLINE#01_01.gmp", "Gmap_G.gmp"},       {"/w/ONLINE#02_01.gmp", "Gmap_Asia.gmp"},
      {"/w/ONLINE#03_02.gmp", "Gmap_China.gmp"},   {"/w/ONLINE#10_03.gmp", "Gmap_Jpn.gmp"},
      {"/w/ONLINE#11_01.gmp", "Gmap_Sichuan.gmp"},
  };
  for (const Case& c : cases)
    server.Add(std::string("/base/Lunavex/") + c.file,
               {200, QuakeMap(std::string("Map ") + c.file), false});
  server.Add("/base/Lunavex/map/kanto_quakes.eqt",
             {200, ReadAll(kOnlineSamples + "/map/kanto_quakes.eqt"), false});
  server.Start();
  platform::Profile::SetString("Settings", "WebBase", server.Url("/base/"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(c.name)) << AllSaid(rec);
    doc.SetPathName(c.name);
    EXPECT_EQ(doc.MapTitle(), std::string("Map ") + c.file);
    EXPECT_EQ(doc.GetTitle(), std::string(c.file) + "...ON LINE...");
    EXPECT_EQ(doc.GetPathName(), "");
    ASSERT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps).size(), 1u);
  }
  EXPECT_TRUE(rec.texts.empty()) << AllSaid(rec);
  // With the base address at a server that is gone, the names open nothing.
  {
    LocalHttpServer gone;
    platform::Profile::SetString("Settings", "WebBase", gone.Url("/base/"));
  }
  for (const char* name : {"/w/ONLINE#01_02.gmp", "/w/ONLINE#11_01.gmp"}) {
    rec.texts.clear();
    CTerrovaDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(name));
    ASSERT_EQ(rec.texts.size(), 1u);
    EXPECT_NE(rec.texts[0].find("/base/Lunavex/Gmap_"), std::string::npos) << rec.texts[0];
  }
  platform::Profile::SetFolderForTests({});
}

// The real program: "云端: Our Japan" in the File menu opens the online
// Japan map from the web base address, each use a new map; the third use's
// map has the catalogue layer in its tree and the "...ON LINE..." title.
TEST(MapProgram, OnlineJapanCommandOpensTheWebMap) {
  EnsureQt();
  QTemporaryDir home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  LocalHttpServer server;
  server.Add("/base/Lunavex/Gmap_Jpn.gmp", {200, QuakeMap("Japan online"), false});
  server.Add("/base/Lunavex/map/kanto_quakes.eqt",
             {200, ReadAll(kOnlineSamples + "/map/kanto_quakes.eqt"), false});
  server.Start();
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({}, home.path().toStdString() + "/",
                                 "Lunavex_MapOnline" + std::to_string(getpid())));
    platform::Profile::SetString("Settings", "WebBase", server.Url("/base/"));
    CMapMainFrame* main = app.MainFrame();
    QAction* action = main->Action(CMapMainFrame::ID_FILE_ONLINE_JAPAN);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), "云端: Our Japan");
    for (int k = 0; k < 3; ++k)
      ASSERT_TRUE(main->ExecuteCommand(CMapMainFrame::ID_FILE_ONLINE_JAPAN));
    QApplication::processEvents();
    ASSERT_EQ(app.Documents().size(), 3u) << AllSaid(rec);
    auto* doc = dynamic_cast<CTerrovaDoc*>(main->ActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc, app.Documents()[2]);
    EXPECT_EQ(doc->GetTitle(), "Gmap_Jpn.gmp...ON LINE...");
    EXPECT_EQ(doc->GetPathName(), "");
    EXPECT_EQ(doc->MapTitle(), "Japan online");
    ASSERT_EQ(doc->LayerCount(), 1);
    auto* frame = dynamic_cast<CGmapFrame*>(main->ActiveChild());
    ASSERT_NE(frame, nullptr);
    // The catalogue's tree item: its title with the time window.
    QTreeWidgetItem* group = frame->LayerTree()->GroupItem("Object Map");
    ASSERT_NE(group, nullptr);
    // The built-in layers head the object maps.
    const int builtIn = int(doc->BuiltInLayers().size());
    ASSERT_EQ(group->childCount(), builtIn + 1);
    const std::string quakesItem = group->child(builtIn)->text(0).toStdString();
    EXPECT_EQ(quakesItem.rfind("Kanto quakes, 2012/01/01", 0), 0u) << quakesItem;
    EXPECT_TRUE(platform::Profile::RecentFiles().empty());
    EXPECT_TRUE(rec.texts.empty()) << AllSaid(rec);

    // The other online maps are not on this server: a message, no map.
    ASSERT_TRUE(main->ExecuteCommand(CMapMainFrame::ID_FILE_ONLINE_WORLD));
    EXPECT_EQ(app.Documents().size(), 3u);
    EXPECT_EQ(Said(rec, {server.Url("/base/Lunavex/Gmap_G.gmp"), "404"}), 1) << AllSaid(rec);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// A web map from a slow server: the window answers while the map is read,
// the status bar shows the reading and its Stop, the user's other input
// waits, and Stop ends the reading within a second with a word and no map.
TEST(MapProgram, AWebMapIsReadWithTheWindowAnsweringAndStops) {
  EnsureQt();
  QTemporaryDir home;
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  LocalHttpServer server;
  server.Add("/base/Lunavex/Gmap_Jpn.gmp", {200, QuakeMap("Japan online"), false, 4000});
  server.Start();
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({}, home.path().toStdString() + "/",
                                 "Lunavex_MapSlowWeb" + std::to_string(getpid())));
    platform::Profile::SetString("Settings", "WebBase", server.Url("/base/"));
    CMapMainFrame* main = app.MainFrame();
    const size_t before = app.Documents().size();
    auto* stop = main->findChild<QPushButton*>("JobStop");
    ASSERT_NE(stop, nullptr);
    // The window's timer while the map is read; at 0.5 s the user presses
    // a key (held back) and then Stop with the mouse.
    qint64 longest = 0, stoppedAt = -1;
    std::string readout;
    bool stopOffered = false, keyReached = false;
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, since.restart());
      if (stoppedAt >= 0 || clock.elapsed() < 500) return;
      readout = platform::BackgroundJob::ReadoutText();
      stopOffered = stop->isEnabled();
      struct KeyProbe : QObject {
        bool* reached;
        bool eventFilter(QObject*, QEvent* e) override {
          if (e->type() == QEvent::KeyPress) *reached = true;
          return false;
        }
      } probe;
      probe.reached = &keyReached;
      main->installEventFilter(&probe);
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
      QApplication::sendEvent(main, &key);
      main->removeEventFilter(&probe);
      // The click as the window system gives it: to the window, which hands
      // it to the button under the pointer.
      QWindow* window = stop->window()->windowHandle();
      ASSERT_NE(window, nullptr);
      const QPointF at =
          stop->mapTo(stop->window(), QPointF(stop->width() / 2.0, stop->height() / 2.0));
      QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(window, &press);
      QApplication::sendEvent(window, &release);
      stoppedAt = clock.elapsed();
    });
    tick.start();
    main->ExecuteCommand(CMapMainFrame::ID_FILE_ONLINE_JAPAN);
    const qint64 ended = clock.elapsed();
    tick.stop();
    ASSERT_GE(stoppedAt, 0) << "the reading ended before the user could stop it";
    EXPECT_LT(longest, 250) << "the window did not answer while the map was read";
    EXPECT_NE(readout.find("Reading " + server.Url("/base/Lunavex/Gmap_Jpn.gmp")),
              std::string::npos)
        << readout;
    EXPECT_TRUE(stopOffered);
    EXPECT_FALSE(keyReached) << "a key reached the window while the map was read";
    EXPECT_LT(ended - stoppedAt, 1000);
    EXPECT_EQ(app.Documents().size(), before);
    EXPECT_EQ(Said(rec, {server.Url("/base/Lunavex/Gmap_Jpn.gmp"), platform::kUrlStopped}), 1)
        << AllSaid(rec);
    EXPECT_FALSE(platform::BackgroundJob::Running());
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
