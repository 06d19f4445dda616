// A gridded mesh dropped on the map program under a section made on the map
// sheet: the section view draws the mesh's values under the section, and
// the 3-D page draws its section surface.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <string>

#include "app/QZ_glView.h"
#include "core/Palette.h"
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
  mesh->GetPalette()->SetValueRange(0, 5);
  mesh->GetPalette()->UpdateRange();
  const QImage shown = view->grabFramebuffer();
  mesh->SetVisible(0);
  const QImage hidden = view->grabFramebuffer();
  mesh->SetVisible(1);
  EXPECT_GT(MeshSectionDiffer(shown, hidden), 100);
}
