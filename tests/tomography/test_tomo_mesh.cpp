// The tomography mesh's values: file sections and their count cases, the
// derivations between nodes and cells, the bulk edits.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Vector.h"
#include "tomo_test_util.h"

using tomo_test::MakeMesh;

namespace {

// Checks how QZ_Mesh2DSeis stores, derives and edits its cell and node values. The file tests take
// a written model as text through ModelText, cut or alter that text and read it into a second
// mesh, so writer and reader are tested against each other. The other tests change the arrays
// directly and look at what the derivations and bulk edits leave behind. Kind 1 stands for cells
// and kind 2 for nodes in the calls, and -9999 marks a value as no data.
std::string ModelText(QZ_Mesh2DSeis& m, int flags) {
  const std::string p = tomo_test::TempPath("mesh_text.msd");
  EXPECT_TRUE(m.WriteModelFile(p, flags));
  return tomo_test::ReadText(p);
}

}  // namespace

TEST(TomoMesh, ValuesRoundTripThroughTheModelFileWithBothSectionsByDefault) {
  QZ_Mesh2DSeis m;
  MakeMesh(m, -25, -60, 25, 60, 5, 9, 3.3f);
  // Values change with the index, so a shifted row or a swapped column shows up: cell 10 gets V =
  // 2.6, dV = 0.01 and dA = -0.001.
  for (int i = 0; i < m.triangleCount; ++i)
    m.cellValues->Set(i, {2.5 + 0.01 * i, 0.001 * i, 0.3, 0.5 * (i % 2), -0.0001 * i});
  for (int i = 0; i < m.nodeCount; ++i)
    m.nodeValues->Set(i, {3.0 + 0.02 * i, 0.002 * i, -0.4, 0.25, 0.0002 * i});
  m.cellValues->kind = 2;  // whatever the last step wrote, both sections go to the file
  const std::string text = ModelText(m, 0);
  EXPECT_NE(text.find("Z_CELL_VALUES 72"), std::string::npos);
  EXPECT_NE(text.find("V_NODE_VALUES 49"), std::string::npos);
  QZ_Mesh2DSeis r;
  // The result is a bit set: 4 for the mesh itself, 1 for a cell section and 2 for a node section,
  // so a file with both gives 7.
  ASSERT_EQ(r.ReadModelFile(tomo_test::WriteText("rt.msd", text)), 4 | 3);
  ASSERT_EQ(r.triangleCount, m.triangleCount);
  for (int i = 0; i < m.triangleCount; ++i) {
    const QZ_PhysValueSet a = m.GetValues(1, i), b = r.GetValues(1, i);
    EXPECT_NEAR(a.V, b.V, 1e-6);
    EXPECT_NEAR(a.dV, b.dV, 1e-6);
    EXPECT_NEAR(a.Dir, b.Dir, 1e-6);
    EXPECT_NEAR(a.Fuzzy, b.Fuzzy, 1e-6);
    EXPECT_NEAR(a.dA, b.dA, 1e-6);
  }
  for (int i = 0; i < m.nodeCount; ++i) EXPECT_NEAR(m.GetValues(2, i).V, r.GetValues(2, i).V, 1e-6);
  // The reference starts as the values read.
  EXPECT_EQ(r.refCellValues->V, r.cellValues->V);
  // One section on request.
  const std::string cellsOnly = ModelText(m, 1);
  EXPECT_EQ(cellsOnly.find("V_NODE_VALUES"), std::string::npos);
}

TEST(TomoMesh, ValueSectionCountCases) {
  QZ_Mesh2DSeis m;
  MakeMesh(m, -25, -60, 25, 60, 5, 9, 3.3f);
  const std::string base = ModelText(m, 3);
  // The text is cut before the first value section, so each case can put its own sections behind
  // the same geometry.
  const std::string mesh = base.substr(0, base.find("Z_CELL_VALUES"));
  // Builds n rows numbered from 1 with v in the third column and zeros in the others.
  auto rows = [](int n, double v) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += std::to_string(i + 1) + " 0.0 " + std::to_string(v) + " 0 0 0\n";
    return s;
  };
  struct Case {
    const char* what;
    std::string values;
    int result;    // ReadModelFile's result
    double cellV;  // V of cell 0 after the read (when read)
    double nodeV;  // V of node 0
    int nodeKind;
  };
  // The mesh has 72 cells and 49 nodes, and a section has to match these counts exactly. Result 5
  // is 4 + 1 (cells read), 6 is 4 + 2 (nodes read), 4 means the mesh alone and 0 a refused file.
  // In the swallowing case the header promises 72 rows but the next header stands where row 61
  // should be.
  const Case cases[] = {
      {"cells only: nodes averaged", "Z_CELL_VALUES 72\n" + rows(72, 4.0), 5, 4.0, 4.0, 1},
      {"nodes only: cells averaged", "V_NODE_VALUES 49\n" + rows(49, 2.5), 6, 2.5, 2.5, 1},
      {"neither: the initial 3.3", "", 4, 3.3, 3.3, 1},
      {"header count beyond the mesh", "Z_CELL_VALUES 73\n" + rows(73, 4.0), 0, 0, 0, 0},
      {"header count below the mesh", "Z_CELL_VALUES 71\n" + rows(71, 4.0), 0, 0, 0, 0},
      {"short section swallowing the next header",
       "Z_CELL_VALUES 72\n" + rows(60, 4.0) + "V_NODE_VALUES 49\n" + rows(49, 2.0), 0, 0, 0, 0},
      {"section cut by the end of the file", "V_NODE_VALUES 49\n" + rows(20, 2.0), 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    QZ_Mesh2DSeis r;
    const int got = r.ReadModelFile(tomo_test::WriteText("cases.msd", mesh + c.values));
    EXPECT_EQ(got, c.result) << c.what;
    if (got == 0) {
      EXPECT_FALSE(r.LastValueError().empty()) << c.what;
      continue;
    }
    EXPECT_NEAR(r.cellValues->V[0], c.cellV, 1e-6) << c.what;
    EXPECT_NEAR(r.nodeValues->V[0], c.nodeV, 1e-6) << c.what;
  }
  // Only V_NODE_VALUES: the cells were derived from the nodes.
  QZ_Mesh2DSeis r;
  r.ReadModelFile(tomo_test::WriteText("k.msd", mesh + "V_NODE_VALUES 49\n" + rows(49, 2.5)));
  EXPECT_EQ(r.cellValues->kind, 2);
  // A refused load into a sound mesh changes nothing.
  const std::string bad = tomo_test::WriteText("bad.txt", "Z_CELL_VALUES 72\n" + rows(10, 9.0));
  // A copy, not a reference, or the comparison after the refused read would compare the array with
  // itself.
  const auto before = r.cellValues->V;
  EXPECT_EQ(r.ReadValuesFile(bad, false), -1);
  EXPECT_EQ(r.cellValues->V, before);
}

TEST(TomoMesh, RegionNumbersOutsideTheCellsAreRefused) {
  QZ_Mesh2DSeis m;
  MakeMesh(m, 0, 0, 10, 10, 3, 3, 3.0f);
  std::string t = ModelText(m, 3);
  const std::size_t at = t.find("TRIANGLE_CELL");
  const std::size_t row = t.find('\n', at) + 1;
  const std::size_t end = t.find('\n', row);
  // Puts region number 999 into the first data row after the TRIANGLE_CELL header; the rest of the
  // file stays sound, so the refusal can only come from this row.
  t.replace(row, end - row, "  1 999   1   2   4");
  QZ_Mesh2DSeis r;
  EXPECT_EQ(r.ReadModelFile(tomo_test::WriteText("region.msd", t)), 0);
  EXPECT_NE(r.LastValueError().find("region"), std::string::npos);
}

TEST(TomoMesh, NoDataIsMissingInBothDirections) {
  QZ_Mesh2DSeis m;
  MakeMesh(m, 0, 0, 10, 10, 3, 3, 3.0f);
  // Cells to nodes: a -9999 cell adds nothing; a node with only such cells is no data.
  for (int t = 0; t < m.triangleCount; ++t) m.cellValues->V[std::size_t(t)] = -9999;
  // Only cell 0 holds data now, so the average at its three nodes has a single term and is exactly
  // 4.0.
  m.cellValues->V[0] = 4.0;
  m.CellsToNodes();
  for (int k = 0; k < 3; ++k)
    EXPECT_DOUBLE_EQ(m.nodeValues->V[std::size_t(m.triangles[0].nodes[k])], 4.0);
  int noData = 0;
  for (double v : m.nodeValues->V) noData += v == -9999;
  EXPECT_GT(noData, 0);
  // Nodes to cells: a node holding exactly -9999 is left out too.
  m.nodeValues->V.assign(std::size_t(m.nodeCount), 3.0);
  // The mean over the two remaining nodes is 3.0. If -9999 were counted as a number, the cell
  // would get (3 + 3 - 9999) / 3 = -3331.
  m.nodeValues->V[std::size_t(m.triangles[0].nodes[0])] = -9999;
  m.NodesToCells();
  EXPECT_DOUBLE_EQ(m.cellValues->V[0], 3.0);
  // NodesToCells marks the cells as derived from nodes, while the nodes keep the 1 that marks them
  // as filled from cells.
  EXPECT_EQ(m.cellValues->kind, 2);
  EXPECT_EQ(m.nodeValues->kind, 1);
}

TEST(TomoMesh, CheckerboardOnCellsAndEdits) {
  QZ_Mesh2DSeis m;
  MakeMesh(m, 0, 0, 20, 20, 11, 11, 3.0f);
  m.SetCheckerboard(1, 2, 2, 3.0, 0.15);
  for (int t = 0; t < m.triangleCount; ++t) {
    const QZ_Vector2D c = m.TriangleCentroid(t);
    // Two by two fields over 20 by 20 make squares of side 10. A centroid at (3, 4) lies in an
    // even field and gets 3.0 - 0.15 = 2.85, one at (15, 4) gets 3.15.
    const bool same = (c.x < 10) == (c.y < 10);  // both even or both odd
    EXPECT_NEAR(m.cellValues->V[std::size_t(t)], same ? 2.85 : 3.15, 1e-9) << t;
  }
  m.SetSelectedValues(1, 5.0, 0.1, 0.2, 1.0, 0.0, false, -1);  // nothing selected
  EXPECT_NE(m.cellValues->V[0], 5.0);
  m.ToggleSelected(1, 3);
  m.SetSelectedValues(1, 5.0, 0.1, 0.2, 1.0, 0.0, false, 7);
  EXPECT_EQ(m.cellValues->V[3], 5.0);
  EXPECT_EQ(m.cellValues->Fuzzy[3], 1.0);
  EXPECT_EQ(m.triangles[3].zone, 7);
  m.SetAllDirection(90);
  // The angle goes in as degrees and is stored in radians.
  EXPECT_NEAR(m.nodeValues->Dir[0], M_PI / 2, 1e-12);
  // The snapshot is taken after the edit of cell 3, so its 5.0 has to come back once
  // SetAllVelocity has overwritten the cells with 2.0.
  m.StoreReference();
  m.SetAllVelocity(2.0);
  m.RestoreReference();
  EXPECT_EQ(m.cellValues->V[3], 5.0);
}
