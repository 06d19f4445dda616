// The 3-D scene of a Coulomb model without OpenGL: the scale and box of the
// default domain, the vertex and colour tables of the result grids, the
// cut-away terrain, the sigma-1 arrow of the dark background, and the scale
// ruler's switch to kilometres.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "coulomb/Coulomb3DData.h"
#include "coulomb/CoulombVyr.h"
#include "faults/FaultPatch.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"

namespace {

namespace R = QZ_ResultColumn;

std::unique_ptr<QZ_CoulombVyr> C3DModel() {
  auto m = std::make_unique<QZ_CoulombVyr>(nullptr, nullptr);
  m->AttachDomain(QZ_CoulombDomain());
  m->ClearFaults();
  m->ClearSurfaceLoads();
  return m;
}

// An I x J grid over the default box at height z with `frames` frames; the
// value of frame `band` is `value`, the displacements ux, uy, uz as given.
std::unique_ptr<QZ_DemEx> C3DGrid(const char* title, int I, int J, int frames, float z = -7500,
                                  float ux = 0, float uy = 0, float uz = 0, int band = -1,
                                  float value = 0) {
  auto g = std::make_unique<QZ_DemEx>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = std::int16_t(I), h.ny = std::int16_t(J), h.frameCount = std::int16_t(frames), h.bands = 1;
  h.vmin = -1, h.vmax = 1;
  h.SetTitle1(title);
  g->Create(h);
  for (int i = 0; i < I; ++i)
    for (int j = 0; j < J; ++j) {
      g->Frame(R::X)[i][j] = float(-50000 + 100000.0 * i / (I - 1));
      g->Frame(R::Y)[i][j] = float(-50000 + 100000.0 * j / (J - 1));
      g->Frame(R::Z)[i][j] = z;
      if (frames > R::Uz) {
        g->Frame(R::Ux)[i][j] = ux;
        g->Frame(R::Uy)[i][j] = uy;
        g->Frame(R::Uz)[i][j] = uz;
      }
      if (band >= 0) g->Frame(band)[i][j] = value;
    }
  return g;
}

}  // namespace

TEST(Coulomb3D, DefaultDomainGivesTheScaleAndBoxOfFifteenUnits) {
  auto m = C3DModel();
  const Clb_SceneBox b = Clb_SceneBoxOf(*m);
  EXPECT_FLOAT_EQ(b.s, 15.0f / 100000.0f);
  EXPECT_FLOAT_EQ(b.X0, -7.5f);
  EXPECT_FLOAT_EQ(b.X1, 7.5f);
  EXPECT_FLOAT_EQ(b.Y0, -7.5f);
  EXPECT_FLOAT_EQ(b.Y1, 7.5f);
  EXPECT_FLOAT_EQ(b.Z0, -25000 * 15.0f / 100000.0f);
  EXPECT_FLOAT_EQ(b.Ztop, 0.0f);
  // The larger extent decides; equal extents give the y extent.
  EXPECT_FLOAT_EQ(Clb_SceneScale(0, 30000, 0, 60000), 15.0f / 60000);
  EXPECT_FLOAT_EQ(Clb_SceneScale(0, 60000, 0, 30000), 15.0f / 60000);
  EXPECT_FLOAT_EQ(Clb_SceneScale(0, 0, 0, 0), 1.0f);
}

// Create3DData: the position of a node of a displaced grid (the
// displacement scale drawn 2 units long, held inside the box), its colour from the variable's
// family range, and a grid without the variable's band ending the pass.
TEST(Coulomb3D, Create3DDataPlacesAndColoursTheNodes) {
  struct Case {
    const char* what;
    int variable;
    float value;    // of the variable's band at every node
    double lo, hi;  // the family range the palette must take
  };
  const Case cases[] = {
      {"stress", 21, 250000.0f, -500000, 500000}, {"strain", 6, 5e-6f, -1e-5, 1e-5},
      {"displacement", 4, 0.1f, -0.2, 0.2},       {"slip tendency", 22, 0.5f, 0, 1},
      {"diffusivity", 24, 0.25f, 0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = C3DModel();
    m->selectedOutput = c.variable;
    const double ds = m->display.slipMax;
    m->AddResultGrid(C3DGrid("Horizontal grids(deg)", 5, 4, R::Count, -7500, float(ds), 0,
                             float(-ds / 2), c.variable + 2, c.value),
                     0);
    QZ_Pal1C pal;
    const float s = 15.0f / 100000, zs = s;
    ASSERT_EQ(Clb_Create3DData(*m, pal, QZ_Vector3D(0.0, 0.0, 1.0), s, zs), 1);
    EXPECT_DOUBLE_EQ(pal.vmin, c.lo);
    EXPECT_DOUBLE_EQ(pal.vmax, c.hi);
    EXPECT_EQ(pal.name, m->outputVariables[std::size_t(c.variable)].unit);
    const auto& e = *m->GetResultGrids()[0];
    // Node (i, j) = (1, 2) at 3 (i J + j): x = -25 km -> -3.75, plus 2
    // units of ux; z = -7.5 km less 1 unit of uz.
    const float* inner = &e.work1[3 * (1 * 4 + 2)];
    EXPECT_NEAR(inner[0], -3.75f + 2.0f, 1e-4);
    EXPECT_NEAR(inner[2], -7500 * zs - 1.0f, 1e-4);
    // Node (4, 3): x = 50 km -> 7.5, the box's east face; the 2 units of ux
    // would put it outside the box, and it is held at the face.
    const float* v = &e.work1[3 * (4 * 4 + 3)];
    EXPECT_NEAR(v[0], 7.5f, 1e-4);
    EXPECT_NEAR(v[1], 7.5f, 1e-4);
    EXPECT_NEAR(v[2], -7500 * zs - 1.0f, 1e-4);
    // A horizontal grid is coloured at full brightness by the palette.
    double rgb[3];
    pal.ValueToRGBFloat(c.value, rgb, 1.0);
    const float* col = &e.work2[3 * (4 * 4 + 3)];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(col[k], rgb[k], 1e-6);
  }

  // A coordinate-only grid first ends the pass: the grid after it keeps its
  // zero tables.
  auto m = C3DModel();
  m->selectedOutput = 21;
  m->AddResultGrid(C3DGrid("H, m", 3, 3, 3), 1);
  m->AddResultGrid(C3DGrid("Horizontal grids", 3, 3, R::Count), 1);
  QZ_Pal1C pal;
  Clb_Create3DData(*m, pal, QZ_Vector3D(0.0, 0.0, 1.0), 1e-4f, 1e-4f);
  for (float x : m->GetResultGrids()[1]->work1) ASSERT_EQ(x, 0.0f);
}

// A terrain grid on a plane tilted up to the east is shaded by the light:
// full light along the plane's normal; the border columns are grey, and
// without a variable the shade itself is the colour.
TEST(Coulomb3D, TerrainGridsAreShadedByTheLight) {
  auto m = C3DModel();
  m->selectedOutput = -1;
  auto g = C3DGrid("Terrain grids", 6, 6, R::Count);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) g->Frame(R::Z)[i][j] = float(20000.0 * i);  // 20 km per node
  m->AddResultGrid(std::move(g), 0);
  // Nodes 20 km apart both ways and 20 km higher per node east: b = (1, 1,
  // 1)/sqrt 3, c = (1, -1, 1)/sqrt 3, and c x b = (-2, 0, 2)/3, not
  // normalised again.
  const double r = std::sqrt(0.5);
  struct Case {
    QZ_Vector3D light;
    double shade;
  };
  const Case cases[] = {{QZ_Vector3D(-r, 0.0, r), 4 * r / 3},
                        {QZ_Vector3D(0.0, 0.0, 1.0), 2.0 / 3},
                        {QZ_Vector3D(r, 0.0, -r), 0.1}};  // faces away: raised to 0.1
  for (const Case& c : cases) {
    QZ_Pal1C pal;
    Clb_Create3DData(*m, pal, c.light, 1e-4f, 1e-4f);
    const auto& e = *m->GetResultGrids()[0];
    auto colour = [&](int i, int j) { return e.work2[3 * (std::size_t(i) * 6 + j)]; };
    EXPECT_NEAR(colour(2, 2), c.shade, 1e-5);
    EXPECT_FLOAT_EQ(colour(2, 0), 0.5f);
    EXPECT_FLOAT_EQ(colour(5, 3), 0.5f);
    EXPECT_NEAR(e.work1[3 * (3 * 6 + 2) + 2], 60000 * 1e-4f, 1e-4);
  }
}

namespace {
// Which (i, j) nodes the terrain strips of a scene cover.
std::set<std::pair<int, int>> C3DCovered(const Clb_SceneSurface& s, int I) {
  std::set<std::pair<int, int>> out;
  for (unsigned n : s.indices) out.insert({int(n % unsigned(I)), int(n / unsigned(I))});
  return out;
}
}  // namespace

TEST(Coulomb3D, CutAwayModesOpenTheTerrain) {
  auto m = C3DModel();
  const int I = 41, J = 41;
  std::vector<float> vertices(3 * I * J, 0.0f), colours(3 * I * J, 0.5f);
  m->GetView()->showTerrain = 1;
  Clb_SceneState st;
  st.terrains.push_back({I, J, vertices.data(), colours.data()});
  QZ_Pal1C pal;
  struct Case {
    int mode;
    bool centre, west, south, north;  // nodes (20, 20), (5, 20), (20, 5), (20, 35)
  };
  const Case cases[] = {
      {0, true, true, true, true}, {1, false, true, true, true}, {2, false, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    st.cutAway = c.mode;
    const Clb_Scene3D sc = Clb_BuildScene3D(*m, st, pal);
    ASSERT_EQ(sc.terrain.size(), 1u);
    const auto cov = C3DCovered(sc.terrain[0], I);
    EXPECT_EQ(cov.count({20, 20}) == 1, c.centre);
    EXPECT_EQ(cov.count({5, 20}) == 1, c.west);
    EXPECT_EQ(cov.count({20, 5}) == 1, c.south);
    EXPECT_EQ(cov.count({20, 35}) == 1, c.north);
    if (c.mode == 1) {
      // The whole central half is open, in both directions.
      for (int i = I / 4; i < 3 * I / 4 - 2; ++i)
        for (int j = J / 4 + 1; j < 3 * J / 4 - 2; ++j)
          ASSERT_EQ(cov.count({i, j}), 0u) << i << "," << j;
    }
  }
  // Nodes without data are left out of the strips.
  st.cutAway = 0;
  colours[3 * (20 * I + 20)] = -1;
  const auto cov = C3DCovered(Clb_BuildScene3D(*m, st, pal).terrain[0], I);
  EXPECT_EQ(cov.count({20, 20}), 0u);
  EXPECT_EQ(cov.count({22, 20}), 1u);
  // With a terrain grid among the results the terrain is not drawn.
  m->AddResultGrid(C3DGrid("Terrain grids", 3, 3, R::Count), 0);
  EXPECT_TRUE(Clb_BuildScene3D(*m, st, pal).terrain.empty());
}

TEST(Coulomb3D, OnlyTheDarkBackgroundDrawsTheRedSigma1Arrow) {
  auto m = C3DModel();
  QZ_Pal1C pal;
  for (int dark : {0, 1, 2}) {
    SCOPED_TRACE(dark);
    m->GetView()->darkBackground = dark;
    const Clb_Scene3D sc = Clb_BuildScene3D(*m, Clb_SceneState(), pal);
    int red = 0;
    for (const Clb_SceneArrow& a : sc.arrows)
      if (!a.vector && a.rgb[0] == 1 && a.rgb[1] == 0 && a.rgb[2] == 0) {
        ++red;
        EXPECT_FLOAT_EQ(a.a, float(-m->regional[0].azimuth));
        EXPECT_FLOAT_EQ(a.y, sc.box.Y0);
      }
    EXPECT_EQ(red, dark ? 1 : 0);
    EXPECT_EQ(sc.sigma1Arrow, dark != 0);
    EXPECT_FLOAT_EQ(sc.background[0], dark ? 0.0f : 1.0f);
    EXPECT_FLOAT_EQ(sc.ink[0], dark ? 1.0f : 0.0f);
  }
}

TEST(Coulomb3D, TheRulerIsInKilometresAbove4999) {
  const float s = 15.0f / 100000, Y0 = -7.5f;
  struct Case {
    double L;
    bool km;
    double step;         // map units
    const char* second;  // the label of the second tick
  };
  const Case cases[] = {{4999, false, 500, "500"},   {4999.5, true, 500, "0.5"},
                        {5000, true, 500, "0.5"},    {12000, true, 2000, "2"},
                        {100000, true, 10000, "10"}, {7.0, false, 0.7, "0.7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    const Clb_Ruler r = Clb_ScaleRuler(c.L, s, Y0);
    EXPECT_EQ(r.km, c.km);
    EXPECT_NEAR(r.step, c.step, 1e-6 * c.step);
    ASSERT_GE(r.labels.size(), 2u);
    const double shown = c.km ? c.step / 1000 : c.step;
    EXPECT_EQ(r.labels[0], shown < 1 ? "0.0" : "0");
    EXPECT_EQ(r.labels[1], c.second);
    // Ticks climb from Y0 by the step in scene units, up to the middle.
    ASSERT_GE(r.ticks.size(), 2u);
    EXPECT_FLOAT_EQ(r.ticks[0], Y0);
    EXPECT_NEAR(r.ticks[1] - r.ticks[0], c.step * s, 1e-5);
    EXPECT_LE(r.ticks[r.ticks.size() - 2], 0.0f);
  }
}

// Faults: a source fault adds its slip-coloured patch and outline, and
// counts for the slip legend; a receiver only its outline.
TEST(Coulomb3D, FaultsAndLoadsGoIntoTheScene) {
  auto m = C3DModel();
  QZ_Pal1C pal;
  const Clb_Scene3D empty = Clb_BuildScene3D(*m, Clb_SceneState(), pal);
  EXPECT_EQ(empty.colouredSources, 0);
  auto f = std::make_unique<QZ_FaultPatch>();
  f->SetGeometry(0, 3.14159265358979 / 2, 0, 0, 0, -5000, 20000, 10000, 1.0f);
  f->isSource = 1;
  m->AddFault(std::move(f));
  const Clb_Scene3D one = Clb_BuildScene3D(*m, Clb_SceneState(), pal);
  EXPECT_EQ(one.colouredSources, 1);
  EXPECT_GT(one.lines.size(), empty.lines.size());
  EXPECT_EQ(one.faultPalette.name, "Slip/WH, m/20m");
  EXPECT_NEAR(one.faultPalette.vmax, m->display.slipMax, 1e-7);
}
