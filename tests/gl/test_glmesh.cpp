// The gridded mesh layer in the 3-D view: the block model's corner cut and
// high cut, the slice with its sections, the grid lines taking the place of
// the isosurface, the isosurface itself. The drawings run inside the view's
// context.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "app/QZ_glView.h"
#include "core/Palette.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"

namespace {

void StartQtForMesh() {
  static int argc = 1;
  static char name[] = "test_gl";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  if (std::getenv("DISPLAY")) qputenv("QT_QPA_PLATFORM", "xcb");
  new QApplication(argc, argv);
}

QZ_OptionRow* RowOf(QZ_GmapMesh& m, const char* label) {
  for (int i = 0; i < m.GetOptionRowCount(); ++i)
    if (m.GetOptionRow(i)->label == label) return m.GetOptionRow(i);
  return nullptr;
}

struct MeshScene {
  QZ_GmapMesh* mesh;
  QZ_GeoProj* proj;
  int blocks = -1, blocksCut = -1, blocksHigh = -1, slices = -1, lines = -1, withLines = -1;
  int isoNone = -1, iso = -1;
};

void DrawMeshScene(void* data, float, QZ_Vector3D, QZ_Vector3D, int, float, float) {
  auto* s = static_cast<MeshScene*>(data);
  QZ_GmapMesh& m = *s->mesh;
  // No cut: the floor, latitude and longitude west and south of the mesh.
  RowOf(m, "Floor(z, m)")->value = -1e9;
  RowOf(m, "S-N, Lo:")->value = -1e9;
  RowOf(m, "W-E, La:")->value = -1e9;
  s->blocks = m.DrawGLBlocks(s->proj, 1, 0, 0, 0);
  // The corner cut: from the level past "Floor(z, m)" only the cells east
  // of the S-N longitude and north of the W-E latitude remain.
  RowOf(m, "S-N, Lo:")->value = m.xEdges[2] - 0.01;
  RowOf(m, "W-E, La:")->value = m.yEdges[2] - 0.01;
  RowOf(m, "Floor(z, m)")->value = m.zEdges[1] - 0.01;
  s->blocksCut = m.DrawGLBlocks(s->proj, 1, 0, 0, 0);
  // The high cut (set at construction) leaves out a cell above the palette.
  RowOf(m, "Floor(z, m)")->value = -1e9;
  RowOf(m, "S-N, Lo:")->value = -1e9;
  RowOf(m, "W-E, La:")->value = -1e9;
  m.Var(0)[m.CellIndex(0, 0, 0)] = float(m.GetPalette()->vmax + 10);
  s->blocksHigh = m.DrawGLBlocks(s->proj, 1, 0, 0, 0);
  s->slices = m.DrawGLSlices(s->proj, 1, 0, 0, 0);
  s->lines = m.DrawGLMeshLines(s->proj, 1, 0, 0, 0);
  RowOf(m, "Isosurface..")->value = 1;
  m.meshLines = 1;
  s->withLines = m.DrawGL(s->proj, 1, 0, 0, 0);
  // The isosurface of the value 30, solid and wire, on the depth map two
  // times finer than the grid (7 x 7 nodes): 6 strips of 7 node pairs and
  // 7 + 7 wire lines.
  m.meshLines = 0;
  RowOf(m, "Isosurface..")->value = 3;
  s->isoNone = m.DrawGL(s->proj, 1, 0, 0, 0);  // no depth map yet: nothing drawn
  m.BuildIsoDepthMap(30, 2);
  s->iso = m.DrawGL(s->proj, 1, 0, 0, 0);
}

TEST(GlMesh, BlocksCutsSlicesAndGridLines) {
  StartQtForMesh();
  if (!QZ_glView::CanCreateContext()) GTEST_SKIP() << "no OpenGL context on this display";
  auto m = std::make_unique<QZ_GmapMesh>("blocks");
  ASSERT_EQ(m->CreateGrid(135.0f, 135.3f, 4, 35.0f, 35.3f, 4, -3000.0f, -1000.0f, 3, 1), 1);
  m->SetVariableInfo(0, "Vp", "km/s", 0, 100);
  for (int c = 0; c < 48; ++c) m->Var(0)[c] = float(10 + c), m->reliability[std::size_t(c)] = 0.5f;
  m->InitOptions();
  ASSERT_EQ(m->blockDisplay, 1);
  ASSERT_NE(RowOf(*m, "S-N, Lo:"), nullptr);
  QZ_GeoProj proj(135.15, 35.15);
  proj.SetRegion(134, 136, 34, 36, -10000, 1000);
  m->GetPalette()->SetValueRange(0, 100);
  m->GetPalette()->UpdateRange();

  QZ_glView view;
  view.resize(64, 48);
  view.show();
  ASSERT_EQ(view.InitGL(), 1);
  QCoreApplication::processEvents();
  MeshScene scene{m.get(), &proj};
  view.SetRenderCallback(DrawMeshScene, &scene);
  view.GrabPicture();
  EXPECT_EQ(scene.blocks, 48);
  EXPECT_EQ(scene.blocksCut, 16 + 2 * 4);  // level 0 whole, levels 1 and 2 the 2 x 2 corner
  EXPECT_EQ(scene.blocksHigh, 47);
  EXPECT_EQ(scene.slices, 1);
  // Top: 5 + 5 lines; each of four walls: 4 levels + 5 verticals.
  EXPECT_EQ(scene.lines, 10 + 4 * 9);
  EXPECT_EQ(scene.withLines, scene.lines);  // not the isosurface
  EXPECT_EQ(scene.isoNone, 3);
  EXPECT_EQ(m->isoNx, 7);
  EXPECT_EQ(scene.iso, 6 * 7 + 7 + 7);
}

}  // namespace
