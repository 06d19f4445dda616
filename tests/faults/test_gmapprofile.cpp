// Profile layer: rows of a new layer, switching functions keeps their
// ranges, the palette row and the hue row, the data sheet and the
// mean-and-variance table, the profile file written and read back, files
// refused with their reason.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>

#include "core/DataVar.h"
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
  // What is read is stored: written, read back under the same projection,
  // the same plane, nodes and functions.
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/profile_A.txt";
  s->varUnits[0] = "per km";
  ASSERT_EQ(s->WriteFile(f), 1);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, -20000, 1000);
  QZ_GmapProfile p(f);
  ASSERT_EQ(p.ReadFileWithProjection(&proj), 1) << p.LastError();
  ASSERT_TRUE(p.plane);
  EXPECT_EQ(p.varCount, 2);
  EXPECT_EQ(p.varNames[0], "Beta_Poisson");
  EXPECT_EQ(p.varUnits[0], "per km");
  EXPECT_EQ(p.plane->gridAlong, 21);
  EXPECT_EQ(p.plane->gridDown, 11);
  EXPECT_NEAR(p.plane->length, s->plane->length, 1e-3);
  EXPECT_NEAR(p.plane->width, s->plane->width, 1e-3);
  for (int j = 0; j < 21; j += 4)
    for (int i = 0; i < 11; i += 3) {
      for (int g = 0; g < 3; ++g)
        EXPECT_NEAR(p.plane->grid.At(g, j, i), s->plane->grid.At(g, j, i), 0.01) << g;
      EXPECT_EQ(p.Value(0, j, i), s->Value(0, j, i));
      EXPECT_EQ(p.Value(1, j, i), s->Value(1, j, i));
    }
  EXPECT_EQ(p.GetOptionRowCount(), 10);
  EXPECT_FLOAT_EQ(p.header.west, 134.9f);
  EXPECT_FLOAT_EQ(p.header.zmin, -10000);
  // Without a projection the plane is placed around its middle: same shape.
  QZ_GmapProfile q(f);
  ASSERT_EQ(q.ReadFile(0), 1);
  EXPECT_NEAR(q.plane->length, s->plane->length, 1.0);

  // Refused files keep the layer as it was, with the reason.
  const std::string head = "PROFILE 135 35 135.1 35 5000 -10000 0 90 2 2 1\nFUNCTION\tb\t\t0\t1\n";
  const struct {
    const char* what;
    std::string text;
  } kBad[] = {
      {"no plane line", "title\n1 2 3\n"},
      {"bottom above top", "t\nPROFILE 135 35 135.1 35 5000 10 0 90 2 2 1\nFUNCTION\tb\t\t0\t1\n"},
      {"no length", "t\nPROFILE 135 35 135 35 5000 -10 0 90 2 2 1\nFUNCTION\tb\t\t0\t1\n0 0 1\n"},
      {"counts beyond the file", "t\nPROFILE 135 35 135.1 35 5000 -10000 0 90 4000 4000 32\n"},
      {"function line", "t\nPROFILE 135 35 135.1 35 5000 -10000 0 90 2 2 1\nFUNCTION b 0 1\n"},
      {"node outside", "t\n" + head + "2 0 1\n"},
      {"missing value", "t\n" + head + "0 0\n"},
      {"not a number", "t\n" + head + "0 0 nan\n"},
  };
  for (const auto& c : kBad) {
    const std::string bad = dir.path().toStdString() + "/bad.txt";
    std::ofstream(bad, std::ios::binary) << c.text;
    QZ_GmapProfile r(bad);
    EXPECT_EQ(r.ReadFile(0), 0) << c.what;
    EXPECT_FALSE(r.LastError().empty()) << c.what;
    EXPECT_FALSE(r.plane) << c.what;
    EXPECT_EQ(r.varCount, 0) << c.what;
  }
  // Nodes not listed hold no result.
  const std::string some = dir.path().toStdString() + "/some.txt";
  std::ofstream(some, std::ios::binary) << "t\n" << head << "1 1 0.5\n";
  QZ_GmapProfile r(some);
  ASSERT_EQ(r.ReadFile(0), 1) << r.LastError();
  EXPECT_EQ(r.Value(0, 1, 1), 0.5f);
  EXPECT_EQ(r.Value(0, 0, 0), -32500.0f);
  EXPECT_EQ(QZ_GmapProfile("_new_").WriteFile(dir.path().toStdString() + "/none.txt"), 0);
}

}  // namespace
