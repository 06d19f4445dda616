// Profile layer: rows of a new layer, switching functions keeps their
// ranges, the palette row and the hue row, the data sheet and the
// mean-and-variance table, the reader that stores nothing reports failure.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "core/MultiVar.h"
#include "faults/GmapProfile.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/GeoProj.h"

namespace {

// A section 20 km long, 10 km down, 21 x 11 nodes, two functions: f0 the
// depth row, f1 constant 2.5.
std::unique_ptr<QZ_GmapProfile> ProfileSection() {
  auto layer = std::make_unique<QZ_GmapProfile>("_new_");
  static QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, -20000, 1000);
  static QZ_GeoProjMapper mapper(&proj);
  layer->plane = std::make_unique<QZ_GeoProfile>();
  layer->plane->Set(134.9, 35, 135.1, 35, 5000, -10000, 0, float(M_PI / 2), &mapper);
  layer->plane->MakeGrid(21, 11, 2);
  for (int j = 0; j < 21; ++j)
    for (int i = 0; i < 11; ++i) layer->Value(0, j, i) = float(i), layer->Value(1, j, i) = 2.5f;
  layer->varCount = 2;
  layer->varNames[0] = "Beta_Poisson", layer->varNames[1] = "Beta_null";
  for (int v = 0; v < 2; ++v) layer->varMin[v] = -10, layer->varMax[v] = 10;
  layer->InitOptions();
  return layer;
}

TEST(GmapProfile, RowsFunctionsAndPalette) {
  QZ_GmapProfile empty("_new_");
  empty.InitOptions();
  EXPECT_EQ(empty.GetOptionRowCount(), 0);
  EXPECT_EQ(empty.kind, 8);
  QZ_GeoProj proj(135, 35);
  EXPECT_EQ(empty.DrawGL(&proj, 1, 0, 0, 0), 0);

  auto s = ProfileSection();
  ASSERT_EQ(s->GetOptionRowCount(), 10);
  EXPECT_EQ(s->GetOptionRow(0)->kind, "00: Beta_Poisson\n01: Beta_null\n");
  EXPECT_EQ(s->GetOptionRow(9)->value2, 10);
  // Function 0's edited range survives a switch to 1 and back.
  s->GetOptionRow(3)->value = -2, s->GetOptionRow(3)->value2 = 3;
  s->GetOptionRow(0)->value = 1;
  EXPECT_EQ(s->OnOptionChanged(0), 3);
  EXPECT_EQ(s->GetOptionRow(3)->value, -10);
  s->GetOptionRow(0)->value = 0;
  EXPECT_EQ(s->OnOptionChanged(0), 3);
  EXPECT_DOUBLE_EQ(s->GetOptionRow(3)->value, -2);
  EXPECT_DOUBLE_EQ(s->GetOptionRow(3)->value2, 3);
  EXPECT_EQ(s->OnOptionChanged(0), 1);  // the same function
  for (int t : {10, 7}) {
    s->GetOptionRow(1)->value = t;
    EXPECT_EQ(s->OnOptionChanged(1), 2);
    EXPECT_EQ(s->GetOptionRow(2)->type, t == 10 ? 3 : 0);
  }
}

TEST(GmapProfile, TablesAndReader) {
  auto s = ProfileSection();
  QZ_MultiVarObj table;
  s->GetOptionRow(9)->value = 0;
  EXPECT_EQ(s->RunOption(nullptr, 10, &table), 2);
  EXPECT_EQ(table.GetColumnCount(), 22);
  EXPECT_EQ(table.dataRowCount, 11);
  EXPECT_EQ(table.GetVariables()[1].name, "F|L=0.00");
  EXPECT_EQ(table.GetVariables()[21].name.rfind("F|L=", 0), 0u);
  EXPECT_NEAR(std::stod(table.GetVariables()[21].name.substr(4)), s->plane->length, 1.0);
  EXPECT_DOUBLE_EQ(table.GetColumns()[0][0], s->plane->grid.At(2, 0, 0));
  EXPECT_EQ(table.header[0].rfind("Verical section of Beta_Poisson", 0), 0u);
  // "<v>-z" of the constant function: the constant and no variance.
  s->GetOptionRow(0)->value = 1;
  s->OnOptionChanged(0);
  s->GetOptionRow(9)->value = 2;
  EXPECT_EQ(s->RunOption(nullptr, 10, &table), 1);
  EXPECT_EQ(table.GetColumnCount(), 3);
  for (int i = 0; i < 11; ++i) {
    EXPECT_FLOAT_EQ(float(table.GetColumns()[1][i]), 2.5f);
    EXPECT_DOUBLE_EQ(table.GetColumns()[2][i], 0);
  }
  // Nodes without a result take no part: 2.5 at every node of row 3 but
  // two marked -32500 still gives 2.5 and no variance; a row of marks alone
  // gives the mark. Row 4 holds 1 and 3 at alternate positions: mean 2,
  // variance 1 over the positions with a result.
  for (int j = 0; j < s->plane->gridAlong; ++j) {
    if (j < 2) s->Value(1, j, 3) = -32500;
    s->Value(1, j, 6) = -32500;
    s->Value(1, j, 4) = j == 0 ? -32500.0f : (j % 2 ? 1.0f : 3.0f);
  }
  EXPECT_EQ(s->RunOption(nullptr, 10, &table), 1);
  EXPECT_FLOAT_EQ(float(table.GetColumns()[1][3]), 2.5f);
  EXPECT_DOUBLE_EQ(table.GetColumns()[2][3], 0);
  EXPECT_FLOAT_EQ(float(table.GetColumns()[1][6]), -32500.0f);
  EXPECT_DOUBLE_EQ(table.GetColumns()[2][6], 0);
  EXPECT_FLOAT_EQ(float(table.GetColumns()[1][4]), 2.0f);  // 20 positions, 10 of each
  EXPECT_NEAR(table.GetColumns()[2][4], 1.0, 1e-6);
  for (int j = 0; j < s->plane->gridAlong; ++j)
    s->Value(1, j, 3) = s->Value(1, j, 4) = s->Value(1, j, 6) = 2.5f;
  // Smoothing keeps a constant and the border.
  s->GetOptionRow(9)->value = 1;
  EXPECT_EQ(s->RunOption(nullptr, 10, &table), 2);
  EXPECT_FLOAT_EQ(s->Value(1, 5, 5), 2.5f);
  // The reader stores nothing, so it reports nothing read.
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/profile.txt";
  std::ofstream(f) << "header\n1 2 3\n";
  QZ_GmapProfile p(f);
  EXPECT_EQ(p.ReadFile(0), 0);
  EXPECT_FALSE(p.LastError().empty());
}

}  // namespace
