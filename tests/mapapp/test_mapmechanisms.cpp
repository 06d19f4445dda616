// The map program takes a dropped NDK catalogue as a focal-mechanism layer
// of a new map; added to an open map ("Add layers") it draws its beach
// balls there.
#include <gtest/gtest.h>
#include <algorithm>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "map_program_fixture.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoProj.h"
#include "coulomb/Coulomb.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/mech/GmapPsEqmt.h"

namespace {

// One event in the five-line NDK layout, where columns are fixed, so the padding inside the
// strings matters. The fourth line starts with the power of ten that scales the moments, here 29,
// and the last line carries the scalar moment 5.310, giving 5.310e29 dyne-cm.
const char* kMapMechNdk =
    "PDE  2011/03/11 05:46:23.0  38.32  142.37  24.4 6.9 9.1 NEAR EAST COAST OF HONSH\n"
    "C201103110546A   B: 88  225  50 S: 86  263  50 M:  0    0   0 CMT: 1 BOXHD: 70.0\n"
    "CENTROID:     67.6 0.1  37.52 0.01  143.05 0.01  20.0  0.0 FIX  O-00000000000000\n"
    "29  1.730 0.006 -0.281 0.005 -1.450 0.005  2.120 0.068  4.550 0.065 -0.657 0.004\n"
    "V10   5.305 55 295   0.000  1 203  -5.305 35 114   5.310 203 10   88  25 80   90\n";

TEST(MapProgram, DroppedNdkBecomesAMechanismLayer) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  // The temporary stream closes at the end of this statement, so the whole record is on disk
  // before the drop reads it.
  std::ofstream(f + "tohoku.ndk") << kMapMechNdk;
  map_test::EmptyProgram p(f, "Lunavex_MapMech");
  ASSERT_TRUE(p.ok);
  p.app.MainFrame()->DropFiles({f + "tohoku.ndk"});
  CTerrovaDoc* doc = p.Active();
  ASSERT_TRUE(doc) << p.Last();
  QZ_GmapPs_EQMT* layer = nullptr;
  // The search covers every layer list, so the test does not depend on which one receives
  // mechanisms. A layer of the right kind but another class leaves the pointer null and fails the
  // assertion below.
  for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
    for (QZ_MapLayer& l : doc->Layers(list))
      if (l.kind == QZ_LayerKinds::kMechanisms)
        layer = dynamic_cast<QZ_GmapPs_EQMT*>(l.layer.get());
  ASSERT_TRUE(layer) << p.Last();
  ASSERT_EQ(layer->mechanisms.size(), 1u);
  // 2/3 * (log10(5.310e29) - 16.1) = 2/3 * 13.625 = 9.083, inside the tolerance.
  EXPECT_NEAR(layer->mechanisms[0]->Mw, 9.08, 0.01);
  // 37.52 is the latitude of the CENTROID line; the hypocentre line has 38.32, so mixing up the
  // two fails here.
  EXPECT_NEAR(layer->mechanisms[0]->centroidLatitude, 37.52, 1e-9);
}

// A thrust inside the Kanto sample's map (139-141 E, 35-37 N) added to the
// open map: it joins that map and its beach ball changes the picture.
TEST(MapProgram, AddedNdkJoinsTheOpenMapAndDrawsItsBall) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapMechAdd"));
  // Taken before the file is added and at the same size as the later picture, so the two can be
  // compared pixel by pixel.
  const QImage before = p.view->Picture(600, 500);
  const std::string ndk = p.folder + "kanto.ndk";
  std::ofstream(ndk)
      << "PDE  2020/05/06 03:10:20.0  36.00  140.00  30.0 5.8 5.9 IBARAKI, JAPAN\n"
         "C202005060310A   B: 70  165  50 S: 90  207  50 M:  0    0   0 CMT: 1 TRIHD:  2.3\n"
         "CENTROID:      1.0 0.1  36.00 0.01  140.00 0.01  30.0  0.4 FREE S-00000000000000\n"
         "25  1.000 0.020 -0.500 0.020 -0.500 0.020  0.100 0.100  0.100 0.100  0.200 0.020\n"
         "V10   9.730 50 303  -0.150  5  39  -9.580 40 133   1.122  30 60   90 210 30   90\n";
  const std::size_t docs = p.app.Documents().size();
  ASSERT_EQ(p.frame->AddFiles({ndk}), 1) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  QApplication::processEvents();
  EXPECT_EQ(p.app.Documents().size(), docs);  // no new map
  QZ_GmapPs_EQMT* layer = nullptr;
  for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
    for (QZ_MapLayer& l : p.doc->Layers(list))
      if (l.kind == QZ_LayerKinds::kMechanisms)
        layer = dynamic_cast<QZ_GmapPs_EQMT*>(l.layer.get());
  ASSERT_TRUE(layer) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  ASSERT_EQ(layer->mechanisms.size(), 1u);
  // The exponent 25 and scalar moment 1.122 give 2/3 * (25.05 - 16.1), about 5.97.
  EXPECT_NEAR(layer->mechanisms[0]->Mw, 2.0 / 3.0 * (std::log10(1.122e25) - 16.1), 1e-6);
  p.doc->UpdateAllViews(nullptr, kMapHintRedraw);
  const QImage after = p.view->Picture(600, 500);
  ASSERT_EQ(after.size(), before.size());
  long changed = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) != before.pixel(x, y);
  EXPECT_GT(changed, 50);
  EXPECT_NE(layer->GetObjectAt(0)->GetScreenPoint().x, kQZ_NotDrawn);

  // Chosen as a source, the mechanism adds its fault patch to the map's
  // Coulomb point report; removed from the map, it is no source any more.
  QZ_Coulomb* engine = p.doc->GetCoulomb();
  ASSERT_TRUE(engine && engine->mapLayers);
  EXPECT_NE(std::find(engine->mapLayers->begin(), engine->mapLayers->end(), layer),
            engine->mapLayers->end());
  ASSERT_TRUE(engine->GetProjection());
  double xy[2];
  // The point lies 0.05 degrees east and 0.02 north of the centroid, roughly 4.5 km and 2.2 km
  // away.
  engine->GetProjection()->ToMapXY(140.05, 36.02, xy);
  auto report = [&](int selection) {
    layer->SourceSelection = selection;
    QZ_Vector3D u;
    double strain[6], stress[6], result[4];
    p.doc->GetCoulomb()->PointReport(float(xy[0]), float(xy[1]), -10000.0f, nullptr, u, strain,
                                     stress, result, 0, 1, "");
    // Absolute values keep components of opposite sign from cancelling.
    return std::fabs(u.x) + std::fabs(u.y) + std::fabs(u.z);
  };
  // The declarators run left to right, so the report without the source comes first and the layer
  // is still selected when it is removed below.
  const double off = report(0), on = report(1);
  // Comparing with the unselected report leaves out whatever displacement the map gives without
  // this mechanism.
  EXPECT_GT(on, off + 1e-6) << "off " << off << ", on " << on;
  ASSERT_TRUE(p.doc->RemoveLayer(layer));
  // From here the pointer serves only as an address to look for and must not be dereferenced, as
  // the document has given up the layer.
  EXPECT_EQ(std::find(engine->mapLayers->begin(), engine->mapLayers->end(), layer),
            engine->mapLayers->end());
}

}  // namespace
