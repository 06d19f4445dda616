// Files added to a map become their layers: the vector layer of "[V2D]"
// files, every rule of the file-adding and layer-making tables with a
// fixture of tests/data/addfile, the eight built-in layers of a new map, and
// the real program with a vector file dropped on its map.
#include <gtest/gtest.h>
#include "platform/FileDialog.h"
#include <QProcess>

#include "platform/FileDialog.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QUrl>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "earth/gmap/GmapEarth.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/GmapVect.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GmapLine.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapMif.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"
#include "maplayers/GmapRiverSys.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/GmapStr.h"
#include "maplayers/GmapTriMesh.h"
#include "maplayers/GmapVyrs.h"
#include "platform/FileDialog.h"
#include "maplayers/GmapWell.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/MessageRecorder.h"
#include "simulator/GmapTough.h"
#include "waveform/WaveData.h"

namespace {

const std::string kAddFileData = std::string(LV_TEST_DATA) + "/addfile/";
const std::string kAddFileVector = kAddFileData + "motion[V2D].txt";

// ---- the vector layer ------------------------------------------------------

TEST(MapVectorLayer, ReadsDirectionsAmplitudesAndNames) {
  QZ_GmapVect v(kAddFileVector, "");
  ASSERT_EQ(v.ReadFile(0), 1) << v.LastError();
  EXPECT_EQ(v.GetTitle(), "Principal axes, Kanto test set") << "the title line names the layer";
  // The bad line is skipped, "[END]" ends the data.
  const auto& pts = v.GetPointList();
  ASSERT_EQ(pts.size(), 5u);
  ASSERT_EQ(v.varCount, 5);
  const char* names[] = {"Dir", "Dir.x", "Dir.y", "Dir_E.x", "Dir_E.y"};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(v.varNames[k], names[k]);
    EXPECT_EQ(v.varUnits[k], "deg");
  }
  // Azimuth 0 points north, 90 east; the amplitude is value 0.
  struct Case {
    double lon, az, amp;
  } cases[] = {{139.0, 0, 1}, {139.5, 90, 2}, {140.0, 45, 0.005}, {139.2, 180, 3}, {139.8, 270, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lon);
    const QZ_TriMeshPoint* p = nullptr;
    for (const auto& q : pts)
      if (std::fabs(q.x - c.lon) < 1e-9) p = &q;
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->values[0], float(c.amp));
    EXPECT_NEAR(p->values[1], std::sin(c.az * M_PI / 180), 1e-6);
    EXPECT_NEAR(p->values[2], std::cos(c.az * M_PI / 180), 1e-6);
    EXPECT_EQ(p->values[3], 0);
    EXPECT_EQ(p->values[4], 0);
    EXPECT_EQ(p->flag, 50);
  }
  // Ranges rounded to one digit; the data box holds the points.
  EXPECT_FLOAT_EQ(v.varMin[0], 0.005f);
  EXPECT_FLOAT_EQ(v.varMax[0], 4.0f);
  EXPECT_FLOAT_EQ(v.header.west, 139.0f);
  EXPECT_FLOAT_EQ(v.header.north, 36.0f);
  // Rows 11 to 18 and the help document.
  EXPECT_EQ(v.GetOptionRowCount(), 19);
  EXPECT_EQ(v.GetOptionRow(11)->label, "Data");
  EXPECT_EQ(v.GetOptionRow(11)->value, 3) << "lines and errors for any number of points";
  EXPECT_EQ(v.GetOptionRow(15)->label, "L. Scale");
  EXPECT_DOUBLE_EQ(v.GetOptionRow(16)->value, 0.01);
  EXPECT_EQ(v.GetOptionRow(18)->kind, "0: Data sheet [type=1]\n");
  EXPECT_EQ(v.helpDoc, "Lunavex_GPS.pdf");
  EXPECT_TRUE(v.IsTriangulated()) << "the field of the amplitudes";
}

TEST(MapVectorLayer, MetaWithoutKeysAndRefusedFiles) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  map_test::WriteAll(f + "plain.txt", "Title\n<meta>\n139 35 0 1\n139 36 90 1 0 0 0\n");
  QZ_GmapVect plain(f + "plain.txt", "given");
  ASSERT_EQ(plain.ReadFile(0), 1);
  EXPECT_EQ(plain.GetTitle(), "given") << "a layer with a title keeps it";
  EXPECT_EQ(plain.varNames[0], "Amp");
  EXPECT_EQ(plain.varNames[4], "Amp_E.y");
  EXPECT_EQ(plain.varUnits[0], " ");
  EXPECT_EQ(plain.GetPointList().size(), 2u);
  // No "<meta>" line, an empty file, no file: 0 and no points.
  map_test::WriteAll(f + "nometa.txt", "Title\n139 35 0 1\n");
  map_test::WriteAll(f + "empty.txt", "");
  for (const std::string& path : {f + "nometa.txt", f + "empty.txt", f + "missing.txt"}) {
    QZ_GmapVect v(path, "");
    EXPECT_EQ(v.ReadFile(0), 0) << path;
    EXPECT_TRUE(v.GetPointList().empty());
    EXPECT_FALSE(v.LastError().empty());
  }
}

// Lines go from each point in its direction, 100 units per "L. Scale"; a
// point below the cut-off is not drawn; row 11 chooses lines, errors or none.
TEST(MapVectorLayer, DrawsOneLinePerPointAboveTheCutOff) {
  map_test::EnsureQt();
  QZ_GmapVect v(kAddFileVector, "");
  ASSERT_EQ(v.ReadFile(0), 1);
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(138, 141, 34, 37, 0, 0);
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  platform::DC dc(&image);
  EXPECT_EQ(v.Draw(dc, 0, 0, &proj, 0.001f), 4) << "the 0.005 amplitude is below 0.01";
  v.GetOptionRow(16)->value = 3.5;
  EXPECT_EQ(v.Draw(dc, 0, 0, &proj, 0.001f), 1);
  v.GetOptionRow(11)->value = 0;
  EXPECT_EQ(v.Draw(dc, 0, 0, &proj, 0.001f), 1) << "row 11 at 0 draws no line";
  v.GetOptionRow(11)->value = 1;
  v.GetOptionRow(16)->value = 0.01;
  proj.SetRegion(139.4, 141, 34, 37, 0, 0);
  EXPECT_EQ(v.Draw(dc, 0, 0, &proj, 0.001f), 2) << "only the points of the region";
  EXPECT_EQ(QZ_GmapVect::LineColour(1), 0x0000FFu);
  EXPECT_EQ(QZ_GmapVect::LineColour(5), 0x00407Du);
  EXPECT_EQ(QZ_GmapVect::LineColour(9), 0u);
}

TEST(MapVectorLayer, DataSheetListsAzimuthsOfTheDrawnPoints) {
  QZ_GmapVect v(kAddFileVector, "");
  ASSERT_EQ(v.ReadFile(0), 1);
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(138, 141, 34, 37, 0, 0);
  QZ_MultiVarObj table;
  // "Do.." with "Data sheet": command 7.
  ASSERT_EQ(v.RunOption(&proj, 7, &table), 7);
  ASSERT_EQ(table.dataRowCount, 4);
  double** col = table.GetColumns();
  const double want[] = {0, 90, 180, 270};  // file order, without the 45 below the cut-off
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(col[0][r], r);
    EXPECT_NEAR(col[1][r], want[r], 1e-4) << r;
  }
  EXPECT_EQ(std::string(table.GetVariables()[1].name), "Az");
  EXPECT_EQ(std::string(table.GetVariables()[2].name), "Dir");
  EXPECT_EQ(table.header[0], "File: Principal axes, Kanto test set)");
  // A cancelled save dialog writes nothing (the recorder answers, so no
  // window opens whatever other tests of this program installed).
  platform::FileDialogRecorder dialogs;
  dialogs.Cancel();
  EXPECT_EQ(v.SaveAs(&proj, nullptr), 0);
}

// "Save MIF data": the points with their azimuths and values as MIF/MID,
// read back by GDAL's ogrinfo with the same positions; a folder that cannot
// be written is said and leaves nothing.
TEST(MapVectorLayer, SaveMifWritesThePointsGdalReads) {
  QTemporaryDir dir;
  platform::MessageRecorder said;
  QZ_GmapVect v(kAddFileVector, "");
  ASSERT_EQ(v.ReadFile(0), 1);
  const std::string mif = dir.path().toStdString() + "/motion.mif";
  {
    platform::FileDialogRecorder dialogs;
    dialogs.Answer(mif);
    EXPECT_EQ(v.SaveAs(nullptr, nullptr), 0);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Save MIF data");
  }
  EXPECT_TRUE(said.texts.empty());
  QProcess ogr;
  ogr.start("ogrinfo", {"-ro", "-al", "-q", QString::fromStdString(mif)});
  ASSERT_TRUE(ogr.waitForStarted(10000)) << "ogrinfo (gdal-bin) is needed";
  ASSERT_TRUE(ogr.waitForFinished(30000));
  const std::string out = ogr.readAllStandardOutput().toStdString();
  // Five points in file order (the one below the cut-off too), each with its
  // azimuth and amplitude.
  const double lon[5] = {139.0, 139.5, 140.0, 139.2, 139.8}, lat[5] = {35.0, 35.2, 35.4, 35.8, 36.0};
  const double az[5] = {0, 90, 45, 180, 270}, amp[5] = {1, 2, 0.005, 3, 4};
  std::size_t at = 0;
  for (int k = 0; k < 5; ++k) {
    at = out.find("OGRFeature", at);
    ASSERT_NE(at, std::string::npos) << k << "\n" << out;
    const std::size_t end = out.find("OGRFeature", at + 1);
    const std::string feature = out.substr(at, end == std::string::npos ? end : end - at);
    double a = -1, m = -1, x = -1, y = -1;
    const std::size_t pa = feature.find("Azimuth (Real) = "), pm = feature.find("Dir (Real) = ");
    const std::size_t pp = feature.find("POINT (");
    ASSERT_TRUE(pa != std::string::npos && pm != std::string::npos && pp != std::string::npos)
        << feature;
    a = std::atof(feature.c_str() + pa + 17);
    m = std::atof(feature.c_str() + pm + 13);
    std::sscanf(feature.c_str() + pp + 7, "%lf %lf", &x, &y);
    EXPECT_NEAR(x, lon[k], 1e-7) << k;
    EXPECT_NEAR(y, lat[k], 1e-7) << k;
    EXPECT_NEAR(std::fmod(a + 360, 360), az[k], 1e-3) << k;
    EXPECT_NEAR(m, amp[k], 1e-6) << k;
    at = end;
  }
  // A folder that does not exist: the message, no file.
  {
    platform::FileDialogRecorder dialogs;
    dialogs.Answer(dir.path().toStdString() + "/none/motion.mif");
    EXPECT_EQ(v.SaveAs(nullptr, nullptr), 0);
  }
  ASSERT_EQ(said.texts.size(), 1u);
  EXPECT_NE(said.texts[0].find("was not saved"), std::string::npos);
}

// ---- the eight built-in layers -------------------------------------------

TEST(MapBuiltInLayers, NewMapListsTheEightUtilityFirst) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  const auto& built = doc.BuiltInLayers();
  ASSERT_EQ(built.size(), 8u);
  EXPECT_NE(dynamic_cast<QZ_GmapVyrs*>(built[0].layer.get()), nullptr);
  EXPECT_TRUE(built[0].layer->IsVisible());
  EXPECT_NE(dynamic_cast<QZ_GmapEarth*>(built[1].layer.get()), nullptr);
  EXPECT_NE(dynamic_cast<QZ_GmapSeisNet*>(built[2].layer.get()), nullptr);
  EXPECT_NE(dynamic_cast<QZ_GmapSeisEvt*>(built[3].layer.get()), nullptr);
  EXPECT_EQ(built[4].layer->GetTitle().empty(), false) << "the tide layer";
  EXPECT_NE(dynamic_cast<QZ_GmapCoulomb*>(built[5].layer.get()), nullptr);
  EXPECT_EQ(built[5].title, "Lunavex_CFS");
  EXPECT_EQ(built[6].title, "SimEqs_ETAS");
  EXPECT_NE(dynamic_cast<QZ_GmapNavi*>(built[7].layer.get()), nullptr) << "the navigation track";
  EXPECT_FALSE(built[6].layer->IsVisible());
  EXPECT_EQ(built[7].layer->GetPath(), "_new_");
  EXPECT_FALSE(built[7].layer->IsVisible());
  // The keep flags of the table: utility, earth, tides, Coulomb, simulated
  // events and track are kept.
  for (std::size_t i : {0u, 1u, 4u, 5u, 6u, 7u}) EXPECT_GT(built[i].layer->keepCount, 0) << i;
}

// ---- the file-adding rules ------------------------------------------------

// Where a made layer must be.
// kImageTail: the base images' tail, or the object maps' when the layer has
// no tile to draw as a picture (line graphs).
enum AddFileWhere {
  kObjHead,
  kObjTail,
  kBaseTail,
  kImageTail,
  kTerrainTail,
  kEvents,
  kStations,
  kNone
};

struct AddFileRow {
  const char* rule;
  const char* tag;   // empty: the name rules alone
  const char* file;  // in tests/data/addfile (or a path from the tests' data)
  int result;
  AddFileWhere where;
  std::function<bool(QZ_Gmap*)> is;
  bool pending = false;  // the layer kind is not in the program yet
};

template <class T>
bool AddFileIs(QZ_Gmap* g) {
  return dynamic_cast<T*>(g) != nullptr;
}
template <class T>
bool AddFileExactly(QZ_Gmap* g) {
  return g && typeid(*g) == typeid(T);
}

// Checks one row on a new map: the result, and the layer in its place.
void AddFileCheck(CTerrovaDoc& doc, const AddFileRow& row, int got,
                  const std::array<std::size_t, 3>& before) {
  EXPECT_EQ(got, row.result) << doc.LastMessage();
  auto& objects = doc.Layers(CTerrovaDoc::kObjectMaps);
  auto& bases = doc.Layers(CTerrovaDoc::kBaseImages);
  auto& terrains = doc.Layers(CTerrovaDoc::kTerrain);
  QZ_Gmap* made = nullptr;
  switch (row.where) {
    case kObjHead:
    case kObjTail:
      ASSERT_EQ(objects.size(), before[0] + 1) << doc.LastMessage();
      made = (row.where == kObjHead ? objects.front() : objects.back()).layer.get();
      break;
    case kBaseTail:
      ASSERT_EQ(bases.size(), before[1] + 1) << doc.LastMessage();
      made = bases.back().layer.get();
      break;
    case kImageTail:
      ASSERT_EQ(bases.size() + objects.size(), before[0] + before[1] + 1) << doc.LastMessage();
      made = (bases.size() > before[1] ? bases : objects).back().layer.get();
      break;
    case kTerrainTail:
      ASSERT_EQ(terrains.size(), before[2] + 1) << doc.LastMessage();
      made = terrains.back().layer.get();
      break;
    case kEvents:
      ASSERT_NE(doc.GetSeisEvtLayer(), nullptr);
      EXPECT_GT(doc.GetSeisEvtLayer()->quakes.size(), 0u) << "events read";
      made = doc.GetSeisEvtLayer();
      EXPECT_EQ(doc.ActiveLayer(), made);
      break;
    case kStations:
      ASSERT_NE(doc.GetSeisNetLayer(), nullptr);
      EXPECT_GT(doc.GetSeisNetLayer()->GetStationCount(), 0) << "stations read";
      made = doc.GetSeisNetLayer();
      break;
    case kNone: return;
  }
  ASSERT_NE(made, nullptr);
  if (row.is) EXPECT_TRUE(row.is(made)) << typeid(*made).name();
  if (row.where != kEvents && row.where != kStations) EXPECT_TRUE(made->IsVisible());
}

// Every rule of the layer factory, in the order of its table.
TEST(MapAddFile, EveryLayerRuleMakesItsLayer) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  const std::string hypodd = std::string(LV_TEST_DATA) + "/hypodd/";
  const std::string well = std::string(LV_TEST_DATA) + "/mapwell/Wells_kanto.txt";
  const std::string lines = std::string(LV_TEST_DATA) + "/linemap/kanto_lines.txt";
  const AddFileRow rows[] = {
      {"1 lem named mesh.", "", "grid.mesh.lem", 1, kBaseTail, AddFileIs<QZ_GmapMesh>},
      {"2 lem named dem", "", "grid_dem.lem", 1, kTerrainTail, AddFileIs<QZ_GmapTerrain>},
      {"3 other lem", "", "grid.lem", 1, kBaseTail, AddFileIs<QZ_GmapImg>},
      {"4 tif", "", "relief.tif", 1, kTerrainTail, AddFileIs<QZ_GmapTerrain>},
      {"5 dlg", "", "lake.dlg", 1, kImageTail, nullptr, true},
      {"6 xyz", "", "heat.xyz", 1, kBaseTail, AddFileIs<QZ_GmapMesh>},
      {"7 sav", "", "run_bin.sav", 1, kBaseTail, AddFileIs<QZ_GmapTough>},
      {"8 eqt", "", "quakes.eqt", 1, kObjTail, AddFileIs<QZ_GmapPs_EQ>},
      {"8 tag EQ_MAP", "[EQ_MAP]", "quakes.eqt", 1, kObjTail, AddFileIs<QZ_GmapPs_EQ>},
      {"9 cmt", "", "mechanisms.cmt", 1, kObjTail, AddFileIs<QZ_GmapPs_EQMT>},
      {"10 pha", "", "El16.pha", 1, kEvents, AddFileIs<QZ_GmapSeisEvt>},
      {"11 mif", "", "clauses.mif", 1, kObjTail, AddFileIs<QZ_GmapMif>},
      {"12 str", "", "faults.str", 1, kObjTail, AddFileIs<QZ_GmapStr>},
      {"13 nvi", "", "track.nvi", 1, kObjTail, nullptr, true},
      {"14 psm", "", "points.psm", 1, kObjTail, AddFileIs<QZ_GmapPs>},
      {"15 [V2D] title", "", "motion[V2D].txt", 1, kObjTail, AddFileExactly<QZ_GmapVect>},
      {"15 [V2D] tag", "[VECT_MAP] [V2D]", "field_points.txt", 1, kObjTail,
       AddFileExactly<QZ_GmapVect>},
      {"16 river", "", "japan.river", 1, kObjTail, AddFileIs<QZ_GmapRiverSys>},
      {"17 well", "", "Wells_kanto.txt", 1, kObjTail, AddFileIs<QZ_GmapWell>},
      {"18 OBJ_MAP", "[OBJ_MAP]", "field_tri_mesh.txt", 1, kObjTail, AddFileExactly<QZ_Gmap>},
      {"19 LINE_MAP", "[LINE_MAP]", "kanto_lines.txt", 1, kObjTail, AddFileIs<QZ_GmapLine>},
      {"20 tri_mesh", "", "field_tri_mesh.txt", 1, kObjHead, AddFileExactly<QZ_GmapTriMesh>},
      {"21 mesh", "", "heat.mesh", 1, kObjHead, AddFileIs<QZ_GmapMesh>},
      // Station files count 1 here: the stations read are what the user
      // dropped (a 0 would tell "No file added !").
      {"22 SEISMIC_STATION", "[SEISMIC_STATION]", "station.dat", 1, kStations, nullptr},
      {"23 TRI_MESH", "[TRI_MESH]", "field_points.txt", 1, kObjHead,
       AddFileExactly<QZ_GmapTriMesh>},
      {"24 txt named tation", "", "kanto_stations.txt", 1, kStations, nullptr},
      {"25 GPS_", "", "GPS_small.txt", 1, kObjHead, AddFileExactly<QZ_GmapGPS>},
      {"26 SAR_", "", "SAR_small.txt", 1, kObjHead, AddFileIs<QZ_GmapSAR>},
      {"27 _STRINV", "", "kanto_uncert_STRINV.txt", 1, kObjHead, AddFileIs<QZ_GmapStress>},
      {"28 other txt", "", "sites.txt", 1, kObjTail, AddFileExactly<QZ_Gmap>},
  };
  for (const AddFileRow& row : rows) {
    SCOPED_TRACE(row.rule);
    std::string path = kAddFileData + row.file;
    if (std::string(row.file) == "El16.pha" || std::string(row.file) == "station.dat")
      path = hypodd + row.file;
    if (std::string(row.file) == "Wells_kanto.txt") path = well;
    if (std::string(row.file) == "kanto_lines.txt") path = lines;
    // The line-graph and navigation fixtures come with their layers.
    if (row.pending) path = std::string(LV_TEST_DATA) + "/dlg/" + row.file;
    if (row.pending && !map_test::ReadAll(path).size()) continue;  // its fixture comes with it
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::array<std::size_t, 3> before = {doc.Layers(CTerrovaDoc::kObjectMaps).size(),
                                               doc.Layers(CTerrovaDoc::kBaseImages).size(),
                                               doc.Layers(CTerrovaDoc::kTerrain).size()};
    const std::size_t slash = path.find_last_of('/');
    const int got = doc.CreateLayerForFile(row.tag, path, path.substr(slash + 1), 1);
    AddFileCheck(doc, row, got, before);
  }
}

// Every rule of adding a file: Coulomb projects, elevation images, waveform
// data, layer files, images and map descriptions.
TEST(MapAddFile, EveryFileRuleTakesItsFile) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  const std::string coulomb = std::string(LV_TEST_DATA) + "/mapcoulomb/kanto_rupture.xml";
  const std::string sac =
      std::string(LV_SAMPLES) + "/waveform/sac/2026_03_14_05_21_30000_XX.SMP1_HHZ.sac";
  struct Row {
    const char* rule;
    std::string path;
    AddFileWhere where;
    std::function<bool(QZ_Gmap*)> is;
  } rows[] = {
      {"1 xml", coulomb, kNone, nullptr},
      {"2 TIF named DEM", kAddFileData + "relief_DEM.TIF", kTerrainTail, AddFileIs<QZ_GmapTerrain>},
      {"3 sac", sac, kNone, nullptr},
      {"4 layer file", kAddFileData + "motion[V2D].txt", kObjTail, AddFileExactly<QZ_GmapVect>},
      {"6 TIF without DEM", kAddFileData + "PHOTO.TIF", kBaseTail, AddFileIs<QZ_GmapImg>},
      {"6 jpg", kAddFileData + "photo.jpg", kBaseTail, AddFileIs<QZ_GmapImg>},
      {"7 map description", kAddFileData + "more.gm0", kObjTail, AddFileExactly<QZ_Gmap>},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    const std::array<std::size_t, 3> before = {doc.Layers(CTerrovaDoc::kObjectMaps).size(),
                                               doc.Layers(CTerrovaDoc::kBaseImages).size(),
                                               doc.Layers(CTerrovaDoc::kTerrain).size()};
    const int got = doc.AddFile(row.path, 0);
    AddFileCheck(doc, {row.rule, "", "", got ? got : 1, row.where, row.is}, got, before);
    if (std::string(row.rule) == "1 xml") {
      ASSERT_NE(doc.GetCoulombLayer(), nullptr);
      EXPECT_GT(doc.MapCoulombLayer()->header.east, doc.MapCoulombLayer()->header.west)
          << "the project's region";
    }
    if (std::string(row.rule) == "3 sac") {
      ASSERT_NE(doc.GetWaveData(), nullptr);
      EXPECT_GT(doc.GetWaveData()->GetTraceCount(), 0);
    }
  }
}

// A project's "gmap" lines: structure lines at their origin, the first
// "RIVER" line a river layer and the next ones more rivers in it ("Streams"),
// other files as layers; a structure-line file that cannot be read ends the
// reading. Without a "Coulomb" line the layers still come in.
TEST(MapAddFile, ProjectLinesAddStructureLinesRiversAndLayers) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.AddFile(kAddFileData + "project.fqf", 0), 3) << doc.LastMessage();
  auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(maps.size(), 3u);
  auto* str = dynamic_cast<QZ_GmapStr*>(maps[0].layer.get());
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->lines.size(), 1u) << "a line needs two vertices";
  auto* river = dynamic_cast<QZ_GmapRiverSys*>(maps[1].layer.get());
  ASSERT_NE(river, nullptr);
  EXPECT_EQ(river->Rivers().size(), 2u);
  EXPECT_EQ(river->GetTitle(), "Streams");
  EXPECT_EQ(river->GetCurrentFault(), str) << "the structure lines are the river's fault";
  EXPECT_NE(dynamic_cast<QZ_GmapMif*>(maps[2].layer.get()), nullptr);
  EXPECT_TRUE(rec.Saw("missing.str")) << "the unreadable file is named";
  EXPECT_DOUBLE_EQ(str->originLon, 139);
  EXPECT_DOUBLE_EQ(str->originLat, 35);
  EXPECT_EQ(maps[0].section, "[STR_MAP] XYZ_org lo=139 la=35 X=0 Y=0 Z=0");

  // The origin of a project's line is held by the layer and written with its
  // map-file section: the map saved and opened again has it whole.
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  std::filesystem::copy_file(kAddFileData + "faults.str", base + "faults.str");
  {
    platform::AtomicFile f(base + "survey.fqf", "w");
    f.Printf(
        "<?xml version=\"1.0\"?>\n<Project title=\"Survey\">\n"
        "<gmap file=\"faults.str\" XYZ_org lo=139.25 la=-35.5 X=120.5 Y=-7 Z=3/>\n"
        "<gmap file=\"faults.str\"/>\n</Project>\n");
    ASSERT_TRUE(f.Commit());
  }
  const auto origin = [](const QZ_MapLayer& l) {
    const auto* s = dynamic_cast<const QZ_GmapStr*>(l.layer.get());
    if (!s) return std::string("not structure lines");
    char t[128];
    std::snprintf(t, sizeof t, "%g %g %g %g %g", s->originLon, s->originLat, s->originX, s->originY,
                  s->originZ);
    return std::string(t);
  };
  {
    CTerrovaDoc made;
    ASSERT_TRUE(made.OnNewDocument());
    EXPECT_EQ(made.AddFile(base + "survey.fqf", 0), 2) << made.LastMessage();
    const auto& l = made.Layers(CTerrovaDoc::kObjectMaps);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(origin(l[0]), "139.25 -35.5 120.5 -7 3");
    EXPECT_EQ(origin(l[1]), "0 0 0 0 0") << "a line without an origin";
    EXPECT_EQ(l[1].section, "[STR_MAP]");
    ASSERT_TRUE(made.OnSaveDocument(base + "survey.gmp")) << made.LastMessage();
  }
  CTerrovaDoc again;
  ASSERT_TRUE(again.OnOpenDocument(base + "survey.gmp")) << again.LastMessage();
  const auto& l = again.Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(origin(l[0]), "139.25 -35.5 120.5 -7 3");
  EXPECT_EQ(origin(l[1]), "0 0 0 0 0");
}

// The kind of a file comes from its own name (and content), never from the
// folder it lies in: each file added from folders named "scientific_tif",
// "demo", "River_runs" and "CEDC_runs" (a "tif", "dem", "River" or "CEDC"
// in the path) makes the layers it makes from a plain folder, by list,
// kind and type. An event bulletin named by its layout key reads in that
// layout from any folder.
TEST(MapAddFile, KindsByTheFileNameNotByTheFolder) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  // Dialogs (a phase file's station list) are cancelled, whatever seams an
  // earlier test left.
  platform::FileDialogRecorder dialogs;
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  const char* files[] = {"photo.jpg",      "PHOTO.TIF",          "relief.tif",
                         "relief_DEM.TIF", "grid.lem",           "grid.mesh.lem",
                         "grid_dem.lem",   "quakes.eqt",         "mechanisms.cmt",
                         "clauses.mif",    "faults.str",         "japan.river",
                         "sites.txt",      "field_tri_mesh.txt", "kanto_stations.txt",
                         "heat.xyz",       "heat.mesh",          "points.psm",
                         "El16.pha"};
  const char* folders[] = {"plain", "scientific_tif", "demo", "River_runs", "CEDC_runs"};
  for (const char* f : folders) {
    std::filesystem::create_directories(base + f);
    for (const char* name : files)
      std::filesystem::copy_file(
          (std::string(name) == "El16.pha" ? std::string(LV_TEST_DATA) + "/hypodd/"
                                           : kAddFileData) +
              name,
          base + f + "/" + name);
  }
  // What a file makes: per list, the kinds and types of the layers added.
  auto made = [&](const std::string& path) {
    CTerrovaDoc doc;
    EXPECT_TRUE(doc.OnNewDocument());
    std::array<std::size_t, 3> before{};
    for (int l = 0; l < 3; ++l) before[std::size_t(l)] = doc.Layers(CTerrovaDoc::List(l)).size();
    std::string out = "returned " + std::to_string(doc.AddFile(path, 0));
    for (int l = 0; l < 3; ++l) {
      const auto& list = doc.Layers(CTerrovaDoc::List(l));
      for (std::size_t k = before[std::size_t(l)]; k < list.size(); ++k)
        out += " | list " + std::to_string(l) + ": " + list[k].kind + " " +
               (list[k].layer ? typeid(*list[k].layer).name() : "none");
    }
    return out;
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string plain = made(base + "plain/" + name);
    EXPECT_NE(plain.find(" | list "), std::string::npos) << "the plain folder makes a layer";
    for (std::size_t k = 1; k < std::size(folders); ++k)
      EXPECT_EQ(made(base + folders[k] + "/" + name), plain) << folders[k];
  }
  // The bulletin layout by the name alone.
  EXPECT_EQ(QZ_GmapSeisEvt::EventFileLayout("CEDC_L_JP_2020.txt"), 1);
  EXPECT_EQ(QZ_GmapSeisEvt::EventFileLayout("2020_HB.txt"), 5);
  EXPECT_EQ(QZ_GmapSeisEvt::EventFileLayout("events.pha"), 8);
}

// A Coulomb project that names itself, or two that name each other, are
// read once each: the repeated one is refused with a message.
TEST(MapAddFile, CoulombProjectsThatNameThemselvesAreReadOnce) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  std::filesystem::copy_file(kAddFileData + "clauses.mif", base + "clauses.mif");
  map_test::WriteAll(base + "self.fqf",
                     "<?xml version=\"1.0\"?>\n<Project>\n<gmap file=\"self.fqf\"/>\n"
                     "<gmap file=\"clauses.mif\"/>\n</Project>\n");
  map_test::WriteAll(base + "a.fqf",
                     "<?xml version=\"1.0\"?>\n<Project>\n<gmap file=\"b.fqf\"/>\n</Project>\n");
  map_test::WriteAll(base + "b.fqf",
                     "<?xml version=\"1.0\"?>\n<Project>\n<gmap file=\"a.fqf\"/>\n"
                     "<gmap file=\"clauses.mif\"/>\n</Project>\n");
  for (const char* project : {"self.fqf", "a.fqf"}) {
    SCOPED_TRACE(project);
    platform::MessageRecorder rec;
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.AddFile(base + project, 0), 1);
    const auto& maps = doc.Layers(CTerrovaDoc::kObjectMaps);
    int mif = 0;
    for (const QZ_MapLayer& l : maps) mif += dynamic_cast<QZ_GmapMif*>(l.layer.get()) != nullptr;
    EXPECT_EQ(mif, 1) << "the project's own layer once";
    EXPECT_TRUE(rec.Saw("is already being read")) << "the repetition is told";
  }
}

// A grid or simulator results file opened as a map: the layer among the
// base images, the base map over its box rounded out to whole degrees.
TEST(MapAddFile, MeshAndSimulatorFilesOpenAsMaps) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  {
    CTerrovaDoc doc;
    const std::string path = kAddFileData + "heat.xyz";
    ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.LastMessage();
    ASSERT_EQ(doc.Layers(CTerrovaDoc::kBaseImages).size(), 1u);
    EXPECT_TRUE(AddFileIs<QZ_GmapMesh>(doc.Layers(CTerrovaDoc::kBaseImages)[0].layer.get()));
    EXPECT_EQ(doc.MapTitle(), path);
    EXPECT_EQ(doc.GetBaseMap()->West(), 140);
    EXPECT_EQ(doc.GetBaseMap()->East(), 141);
    EXPECT_EQ(doc.GetBaseMap()->South(), 36);
    EXPECT_EQ(doc.GetBaseMap()->North(), 37);
  }
  {
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(kAddFileData + "run_bin.sav")) << doc.LastMessage();
    ASSERT_EQ(doc.Layers(CTerrovaDoc::kBaseImages).size(), 1u);
    auto* tough = dynamic_cast<QZ_GmapTough*>(doc.Layers(CTerrovaDoc::kBaseImages)[0].layer.get());
    ASSERT_NE(tough, nullptr);
    EXPECT_EQ(tough->snapshotCount, 2);
  }
  {
    CTerrovaDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(kAddFileData + "missing.xyz"));
    EXPECT_FALSE(doc.LastMessage().empty());
  }
}

// ---- the real program ---------------------------------------------------

int AddFileChanged(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height() && y < b.height(); ++y)
    for (int x = 0; x < a.width() && x < b.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The map program: File > New lists the eight built-in layers in the tree,
// utility first; a vector file dropped on the map view becomes a layer of
// the map, listed and drawn with its red direction lines.
TEST(MapAddFileProgram, NewMapListsBuiltInLayersAndADroppedVectorFileIsDrawn) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapAddFile", 600, 500));
  p.app.MainFrame()->show();
  // File > New: a world map whose tree lists the built-in layers first.
  p.app.OnFileNew();
  auto* made = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made, p.frame);
  CTerrovaDoc* fresh = dynamic_cast<CTerrovaDoc*>(p.app.MainFrame()->ActiveDocument());
  ASSERT_NE(fresh, nullptr);
  CLayerTreeView* tree = made->LayerTree();
  ASSERT_NE(tree, nullptr);
  tree->Rebuild();
  QTreeWidgetItem* objects = tree->GroupItem("Object Map");
  ASSERT_NE(objects, nullptr);
  const int built = int(fresh->BuiltInLayers().size());
  EXPECT_EQ(built, 8);
  ASSERT_EQ(objects->childCount(), built) << "a new map holds only the built-in layers";
  for (int i = 0; i < built; ++i)
    EXPECT_EQ(objects->child(i)->text(0).toStdString(),
              fresh->BuiltInLayers()[std::size_t(i)].layer->GetTitle())
        << i;
  EXPECT_EQ(objects->child(0)->text(0).toStdString(), "Lunavex+") << "the utility layer first";

  // The vector file dropped on the Kanto map's view.
  const std::string file = p.folder + "motion[V2D].txt";
  map_test::WriteAll(file, map_test::ReadAll(kAddFileVector));
  QApplication::processEvents();
  const QImage old = p.view->Picture(600, 500);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(p.view, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(p.view, &drop);
  QApplication::processEvents();
  auto& maps = p.doc->Layers(CTerrovaDoc::kObjectMaps);
  ASSERT_FALSE(maps.empty()) << p.rec.texts.size();
  auto* vect = dynamic_cast<QZ_GmapVect*>(maps.back().layer.get());
  ASSERT_NE(vect, nullptr) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  EXPECT_EQ(vect->GetPointList().size(), 5u);
  EXPECT_NE(p.frame->LayerTree()->FindItem(maps.back().title), nullptr) << maps.back().title;
  // Drawn: the field and the lines change the picture; the lines alone
  // (field off) leave red pixels.
  const QImage with = p.view->Picture(600, 500);
  EXPECT_GT(AddFileChanged(old, with), 50);
  vect->GetOptionRow(9)->value = 0;   // no interpolation
  vect->GetOptionRow(10)->value = 0;  // no mesh lines
  vect->GetOptionRow(14)->value = 10;
  const QImage lines = p.view->Picture(600, 500);
  int red = 0;
  for (int y = 0; y < lines.height(); ++y)
    for (int x = 0; x < lines.width(); ++x) {
      const QRgb c = lines.pixel(x, y);
      red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60 && old.pixel(x, y) != c;
    }
  EXPECT_GT(red, 10) << "the direction lines are red";
  vect->GetOptionRow(11)->value = 0;
  EXPECT_GT(AddFileChanged(lines, p.view->Picture(600, 500)), 10) << "row 11 hides the lines";

  // Its "Do.." button fills the data sheet with the points drawn.
  CLayerTreeView* kanto = p.frame->LayerTree();
  kanto->Rebuild();
  kanto->setCurrentItem(kanto->FindItem(vect->GetTitle()));
  ASSERT_EQ(p.doc->ActiveLayer(), vect);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  ASSERT_NE(pane, nullptr);
  ASSERT_EQ(pane->ShownLayer(), vect);
  pane->FillLayerRows();
  QPushButton* run = pane->Button(pane->SheetRow(18), 0);
  ASSERT_NE(run, nullptr);
  run->click();
  QZ_MultiVarObj* table = p.doc->GetTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->dataRowCount, 4) << "the points at the cut-off or above";
  EXPECT_EQ(std::string(table->GetVariables()[1].name), "Az");

  // Saved with the map and read back as a vector layer.
  const std::string saved = p.folder + "with_vectors.gmp";
  ASSERT_TRUE(p.doc->OnSaveDocument(saved));
  CTerrovaDoc again;
  ASSERT_EQ(again.ReadMapFile(saved), 1) << again.LastMessage();
  bool found = false;
  for (auto& l : again.Layers(CTerrovaDoc::kObjectMaps))
    if (auto* v = dynamic_cast<QZ_GmapVect*>(l.layer.get())) found = v->GetPointList().size() == 5;
  EXPECT_TRUE(found) << "the map file names the vector layer";
}

}  // namespace
