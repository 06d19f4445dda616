// A gridded mesh dropped on the map program under a section made on the map
// sheet: the section view draws the mesh's values under the section, and
// the 3-D page draws its section surface; a dropped profile file is a
// section with its own values.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <memory>
#include <string>

#include "app/QZ_glView.h"
#include "core/Palette.h"
#include "faults/GeoProjMapper.h"
#include "faults/GmapProfile.h"
#include "map_program_fixture.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/Gmap3DView.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapOptSheet.h"
#include "maplayers/GmapMesh.h"
#include "platform/ui/Grid.h"

namespace {

// Temperatures falling upwards, 60 at the bottom layer to 20 at the top.
std::string MeshSectionWrite(const std::string& folder) {
  QZ_GmapMesh mesh("temperature");
  EXPECT_EQ(mesh.CreateGrid(139.2f, 140.8f, 8, 35.5f, 36.5f, 5, -20000, 0, 5, 1), 1);
  mesh.SetVariableInfo(0, "T", "C", 10, 60);
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 8; ++i) {
        mesh.Var(0)[mesh.CellIndex(i, j, k)] = float(60 - 10 * k);
        mesh.reliability[std::size_t(mesh.CellIndex(i, j, k))] = 1;
      }
  const std::string path = folder + "temperature.xyz";
  EXPECT_EQ(mesh.WriteGmapFile(path, 1), 1);
  return path;
}

int MeshSectionDiffer(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

}  // namespace

TEST(MapProgram, SectionsShowADroppedMeshInTheSectionViewAnd3D) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapMeshSection"));
  ASSERT_EQ(p.frame->AddFiles({MeshSectionWrite(p.folder)}), 1)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  QZ_GmapMesh* mesh = nullptr;
  for (int list : {CTerrovaDoc::kObjectMaps, CTerrovaDoc::kBaseImages})
    for (QZ_MapLayer& l : p.doc->Layers(list))
      if (auto* m = dynamic_cast<QZ_GmapMesh*>(l.layer.get())) mesh = m;
  ASSERT_NE(mesh, nullptr);
  ASSERT_GE(mesh->currentVar, 0);
  p.view->Picture(600, 500);

  // A W-E section through the mesh, 20 km deep.
  CMapOptSheet* sheet = p.frame->GetMapOptionsPane(true)->Map();
  sheet->SetCellText(1, CMapOptSheet::kRowLeft, "139.4");
  sheet->SetCellText(2, CMapOptSheet::kRowLeft, "36.0");
  sheet->SetCellText(1, CMapOptSheet::kRowRight, "140.6");
  sheet->SetCellText(2, CMapOptSheet::kRowRight, "36.0");
  sheet->SetCellText(1, CMapOptSheet::kRowDepth, "20000");
  sheet->OnCellTypeNotify(0, 1, CMapOptSheet::kRowNew, platform::kGridButtonClick, 0);
  ASSERT_EQ(p.doc->Sections().size(), 1u);

  // The section view: the mesh's panel under the section, gone when the
  // layer is hidden.
  CMapSectView* panels = p.frame->GetSectionPane(false);
  ASSERT_NE(panels, nullptr);
  const QImage with = panels->RenderImage();
  EXPECT_EQ(panels->Drawn(), 1);
  mesh->SetVisible(0);
  const QImage without = panels->RenderImage();
  mesh->SetVisible(1);
  EXPECT_GT(MeshSectionDiffer(with, without), 1000);
  // The panel is coloured by the layer's palette.
  int coloured = 0;
  for (int y = 0; y < with.height(); y += 2)
    for (int x = 0; x < with.width(); x += 2) {
      const QRgb c = with.pixel(x, y);
      coloured += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
    }
  EXPECT_GT(coloured, 50);

  // The 3-D page: with the block model cut away by the palette's high cut,
  // only the section surface is the mesh's drawing.
  if (!QZ_glView::CanShowInWindow()) return;
  p.frame->show();
  auto* view = dynamic_cast<CGmap3Dview*>(p.frame->Get3DPane(1));
  ASSERT_NE(view, nullptr);
  view->resize(400, 300);
  QApplication::processEvents();
  // The relief is opened ("Open domer (full)"): the section lies under it.
  view->OnCmdMsg(CGmap3Dview::kCmdOpenDormerFull);
  mesh->GetPalette()->SetValueRange(0, 5);
  mesh->GetPalette()->UpdateRange();
  const QImage shown = view->grabFramebuffer();
  mesh->SetVisible(0);
  const QImage hidden = view->grabFramebuffer();
  mesh->SetVisible(1);
  EXPECT_GT(MeshSectionDiffer(shown, hidden), 100);
}

// A profile file dropped on the map becomes a section: its values are drawn
// in the section view and on its plane in the 3-D page.
TEST(MapProgram, DroppedProfileFileIsASectionWithItsValues) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapProfileFile"));
  const std::string path = p.folder + "profile_A.txt";
  {
    QZ_GmapProfile made("_new_");
    made.SetTitle("Beta along A");
    made.plane = std::make_unique<QZ_GeoProfile>();
    const QZ_GeoProjMapper mapper(p.doc->GetProjection());
    made.plane->Set(139.4, 36.0, 140.6, 36.0, 5000, -20000, 0, float(M_PI / 2), &mapper);
    made.plane->MakeGrid(21, 11, 1);
    for (int j = 0; j < 21; ++j)
      for (int i = 0; i < 11; ++i) made.Value(0, j, i) = float(i + j) / 3;
    made.varCount = 1;
    made.varNames[0] = "Beta";
    made.varMin[0] = 0, made.varMax[0] = 10;
    made.InitOptions();
    ASSERT_EQ(made.WriteFile(path), 1) << made.LastError();
  }
  ASSERT_EQ(p.frame->AddFiles({path}), 1) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  ASSERT_EQ(p.doc->Sections().size(), 1u);
  const QZ_MapSection& s = p.doc->Sections()[0];
  ASSERT_TRUE(s.profile && s.profile->plane);
  EXPECT_EQ(s.profile->varCount, 1);
  EXPECT_NEAR(s.lo1, 139.4, 1e-6);
  EXPECT_NEAR(s.la2, 36.0, 1e-6);
  EXPECT_FLOAT_EQ(s.profile->Value(0, 20, 10), 10.0f);

  CMapSectView* panels = p.frame->GetSectionPane(false);
  ASSERT_NE(panels, nullptr);
  const QImage shown = panels->RenderImage();
  EXPECT_EQ(panels->Drawn(), 1);
  int coloured = 0;
  for (int y = 0; y < shown.height(); y += 2)
    for (int x = 0; x < shown.width(); x += 2) {
      const QRgb c = shown.pixel(x, y);
      coloured += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
    }
  EXPECT_GT(coloured, 50) << "the section's values in the palette's colours";

  if (!QZ_glView::CanShowInWindow()) return;
  p.frame->show();
  auto* view = dynamic_cast<CGmap3Dview*>(p.frame->Get3DPane(1));
  ASSERT_NE(view, nullptr);
  view->resize(400, 300);
  QApplication::processEvents();
  // The relief is opened ("Open domer (full)"): the section lies under it.
  view->OnCmdMsg(CGmap3Dview::kCmdOpenDormerFull);
  const QImage with = view->grabFramebuffer();
  s.profile->SetVisible(0);
  const QImage without = view->grabFramebuffer();
  s.profile->SetVisible(1);
  EXPECT_GT(MeshSectionDiffer(with, without), 100);
}
