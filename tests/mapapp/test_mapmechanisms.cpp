// The map program takes a dropped NDK catalogue as a focal-mechanism layer
// of a new map and draws its beach balls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTemporaryDir>
#include <fstream>

#include "map_program_fixture.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/mech/GmapPsEqmt.h"

namespace {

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
  std::ofstream(f + "tohoku.ndk") << kMapMechNdk;
  map_test::EmptyProgram p(f, "Lunavex_MapMech");
  ASSERT_TRUE(p.ok);
  p.app.MainFrame()->DropFiles({f + "tohoku.ndk"});
  CTerrovaDoc* doc = p.Active();
  ASSERT_TRUE(doc) << p.Last();
  QZ_GmapPs_EQMT* layer = nullptr;
  for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
    for (QZ_MapLayer& l : doc->Layers(list))
      if (l.kind == QZ_LayerKinds::kMechanisms)
        layer = dynamic_cast<QZ_GmapPs_EQMT*>(l.layer.get());
  ASSERT_TRUE(layer) << p.Last();
  ASSERT_EQ(layer->mechanisms.size(), 1u);
  EXPECT_NEAR(layer->mechanisms[0]->Mw, 9.08, 0.01);
  EXPECT_NEAR(layer->mechanisms[0]->centroidLatitude, 37.52, 1e-9);
}

}  // namespace
