// The 2-D document model: friction-model choice by the first line, refused
// files keeping the model, variable labels and series files; the dipping
// fault's half-space coefficients against the full-space ones far below the
// surface, and its damage-zone diffusivity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/DataVar.h"
#include "tests/scratch_dir.h"
#include "core/Solver.h"
#include "faults/Fault2D.h"
#include "faults/cycle/Fault2DDip.h"
#include "faults/cycle/Fault2DModel.h"
#include "porepressure/PorePress1D.h"

namespace {
std::string CycSample(const char* name) {
  return std::string(LV_TEST_DATA) + "/../../samples/faulting/" + name;
}
std::string CycTemp(const std::string& name) { return lvtest::ProgramScratch() + "/" + name; }
std::string CycRead(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

TEST(Fault2DModel, ChoosesModelByFirstLineAndKeepsItOnRefusal) {
  QZ_Running run;
  QZ_Fault2D f(nullptr, &run);
  ASSERT_EQ(f.CreateDefaultModel(), 1);
  EXPECT_EQ(f.variableCount, 19);
  EXPECT_EQ(f.GetVariableLabel(2), "02:Slip");
  EXPECT_EQ(f.GetVariableLabel(19), "-1: none");
  EXPECT_EQ(f.GetVariable(19), nullptr);
  EXPECT_EQ(run.endTime, 800.0f);
  ASSERT_EQ(f.ReadFile(CycSample("dipping.f2d")), 1) << f.LastError();
  EXPECT_NE(dynamic_cast<QZ_Fault2D_dip_3X*>(f.model.get()), nullptr);
  ASSERT_EQ(f.ReadFile(CycSample("plain.f2d")), 1);
  EXPECT_EQ(dynamic_cast<QZ_Fault2D_dip_3X*>(f.model.get()), nullptr);
  QZ_Fault0_3X* before = f.model.get();
  const std::string bad = CycTemp("other.f2d");
  std::ofstream(bad) << "F2D_V1999.1 DIP-FAULT\n";
  EXPECT_EQ(f.ReadFile(bad), 0);
  EXPECT_FALSE(f.LastError().empty());
  EXPECT_EQ(f.model.get(), before);
  // "Diffus." of the plain model has no data; "Sigma" shows MPa.
  EXPECT_EQ(f.GetVariable(11)->count, 0);
  EXPECT_NEAR(f.GetVariable(9)->values[0], 50.0, 1e-9);
  EXPECT_EQ(f.GetVariable(13)->values, f.model->Gs[f.model->n / 4]);
}

TEST(Fault2DModel, SeriesFilesHoldCountAndFrames) {
  QZ_Running run;
  QZ_Fault2D f(nullptr, &run);
  ASSERT_EQ(f.CreateDefaultModel(), 1);
  f.folder = CycTemp("") + "/";
  EXPECT_EQ(f.WriteSeries(1), 0);
  EXPECT_EQ(run.frameCount, 0);
  EXPECT_EQ(f.WriteSeries(0), 4);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(f.Step(), 0);
    EXPECT_EQ(f.WriteSeries(1), 4);
  }
  EXPECT_EQ(run.frameCount, 3);
  EXPECT_EQ(f.WriteSeries(2), 4);
  EXPECT_EQ(run.frameCount, 3);
  const std::string p = f.folder + "Demo_Slip.dat";
  EXPECT_EQ(std::filesystem::file_size(p), 4u + 3u * (8 + 400));
  const std::string bytes = CycRead(p);
  std::int32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  EXPECT_EQ(count, 100);
  double t = -1;
  std::memcpy(&t, bytes.data() + 4 + 2 * 408, 8);
  EXPECT_EQ(t, f.model->t);
}

// Far below the free surface the half-space dislocation is the full-space
// one: the dipping model's coefficients of a deep fault equal the plain
// model's.
TEST(Fault2DDip, DeepCoefficientsEqualFullSpace) {
  for (double dipDeg : {30.0, 60.0}) {
    auto build = [dipDeg](QZ_Fault2D_3X& f) {
      auto s = std::make_unique<QZ_FaultSeg_2D>();
      s->kind = 0;
      s->rake = 90;
      s->length = 1000;
      s->Allocate(10);
      const double A = dipDeg * M_PI / 180;
      s->nodes[0] = 0, s->nodes[1] = -1e6;
      for (int i = 0; i < 10; ++i) {
        s->angle[i] = A;
        s->nodes[2 * i + 2] = s->nodes[2 * i] + 100 * std::cos(A);
        s->nodes[2 * i + 3] = s->nodes[2 * i + 1] - 100 * std::sin(A);
        s->distance[i + 1] = 100.0f * (i + 1);
        s->values[kSegA][i] = 0.01f, s->values[kSegB][i] = 0.015f, s->values[kSegDc][i] = 0.01f;
        s->values[kSegSigma][i] = 50, s->values[kSegVpl][i] = 1e-9f;
      }
      f.segments.push_back(std::move(s));
      f.run.V0 = 1e-9;
      f.BuildCells();
      f.ComputeStressTransfer();
    };
    QZ_Fault2D_3X plain;
    QZ_Fault2D_dip_3X dip;
    build(plain);
    build(dip);
    for (int s = 0; s < 10; ++s)
      for (int r = 0; r < 10; ++r) {
        const double ref = std::fabs(plain.Gs[s][s]);
        EXPECT_NEAR(dip.Gs[s][r], plain.Gs[s][r], 1e-3 * ref) << s << "," << r;
        EXPECT_NEAR(dip.Gn[s][r], plain.Gn[s][r], 1e-3 * ref) << s << "," << r;
      }
  }
}

TEST(Fault2DDip, DamageZoneDiffusivityFollowsDepth) {
  QZ_Fault2D_dip_3X f;
  ASSERT_EQ(f.ReadFile(CycSample("dipping.f2d")), 1) << f.LastReadError();
  ASSERT_NE(f.PorePressure(), nullptr);
  const double* Di = f.DiffusivityArray();
  ASSERT_NE(Di, nullptr);
  for (int i = 0; i < f.n; i += 17) EXPECT_NEAR(Di[i], f.D + 0.001 * f.geom[i].z * f.dD, 1e-5) << i;
  // All switches off: a run advances like any other.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(f.RunSteps(5, f.run.eps), 0);
  EXPECT_GT(f.t, 0);
  // Coupling on: the pressure field advances with the fault.
  f.poreCoupling = 1;
  ASSERT_EQ(f.RunSteps(5, f.run.eps), 0) << f.RunError();
  EXPECT_GT(f.PorePressure()->p[0], 0);
}

// The shown profiles are the model's arrays as they stand: one real value per
// node, so a variable's magnitude at a node is that node's value and the last
// node reads inside its array.
TEST(Fault2DModel, ProfilesReadTheArraysAsRealValues) {
  QZ_Running run;
  QZ_Fault2D f(nullptr, &run);
  ASSERT_EQ(f.ReadFile(CycSample("plain.f2d")), 1) << f.LastError();
  ASSERT_EQ(f.Step(), 0);
  for (int i = 0; i < f.variableCount; ++i) {
    const QZ_Var1D* v = f.GetVariable(i);
    ASSERT_NE(v, nullptr);
    if (!v->values) continue;
    SCOPED_TRACE(v->name);
    EXPECT_LE(v->components, 0);
    ASSERT_EQ(v->count, f.model->n);
    for (int k : {0, v->count / 2, v->count - 1}) EXPECT_EQ(v->GetMagnitude(k), v->values[k]);
  }
}
