// The Coulomb document's model: result grids against the single-point
// chain, section shapes, fault grids, the damage rate, its project reader
// (terrain map set-up, reading twice, failed reads, a project without a
// projection) and the 3-D pore-pressure mode without and with a solver.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "core/DataVar.h"
#include "core/LemFile.h"
#include "core/Solver.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombProject.h"
#include "coulomb/CoulombVyr.h"
#include "earth/Earth.h"
#include "faults/FaultCurved.h"
#include "faults/FaultPatch.h"
#include "core/DateTime.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "porepressure/PorePress3D.h"
#include "porepressure/SurfaceLoad.h"
#include "faults/GeoProjMapper.h"
#include "core/MultiVar.h"

namespace {
constexpr double kVyrPi = 3.141592653589793;
namespace R = QZ_ResultColumn;

std::unique_ptr<QZ_FaultPatch> VyrThrust() {
  auto f = std::make_unique<QZ_FaultPatch>();
  f->SetGeometry(30 * kVyrPi / 180, 40 * kVyrPi / 180, 80 * kVyrPi / 180, 1000, -2000, -6000, 16000,
                 8000, 1.5f);
  f->isSource = 1;
  return f;
}

// A model holding one source and the receiver (strike 0, dip 70, rake 90).
struct OneFault {
  QZ_Running running;
  QZ_CoulombVyr m{nullptr, &running};
  OneFault() {
    m.QZ_Coulomb::Reset();
    m.AddFault(VyrThrust());
    m.backgroundModel = 1;
    m.receiverMode = 1;
    m.receiver.strike = 0;
    m.receiver.dip = 70 * kVyrPi / 180;
    m.receiver.rake = 90 * kVyrPi / 180;
    m.receiver.friction = 0.4;
  }
};

// The single-point chain at one node: displacement, strain and the
// resolved shear, normal and Coulomb stress on `rcv`.
void VyrPointChain(QZ_Coulomb& c, const QZ_FaultRecord& rcv, double x, double y, double z,
                   double* u3, double* res) {
  QZ_Vector3D u(0, 0, 0);
  double e[6] = {0, 0, 0, 0, 0, 0}, s[6];
  for (const auto& f : c.faults)
    if (f->IsSource()) f->FieldAtReceiver(float(x), float(y), float(z), u, e, c.GetEarth(), 0);
  c.CoulombAtPoint(&rcv, x, y, z, e, s, res);
  u3[0] = u.x, u3[1] = u.y, u3[2] = u.z;
}

void ExpectNodeMatchesChain(QZ_CoulombVyr& m, QZ_DemEx& g, const QZ_FaultRecord& rcv, int i,
                            int j) {
  double u[3], res[4];
  const double x = g.Frame(R::X)[i][j], y = g.Frame(R::Y)[i][j], z = g.Frame(R::Z)[i][j];
  VyrPointChain(m, rcv, x, y, z, u, res);
  const double ut = 1e-5 * std::max(1e-4, std::fabs(u[0]) + std::fabs(u[1]) + std::fabs(u[2]));
  EXPECT_NEAR(g.Frame(R::Ux)[i][j], u[0], ut) << i << "," << j;
  EXPECT_NEAR(g.Frame(R::Uy)[i][j], u[1], ut) << i << "," << j;
  EXPECT_NEAR(g.Frame(R::Uz)[i][j], u[2], ut) << i << "," << j;
  const double st = 1e-5 * (std::fabs(res[0]) + std::fabs(res[1]) + std::fabs(res[2])) + 1e-3;
  EXPECT_NEAR(g.Frame(R::Shear)[i][j], res[0], st) << i << "," << j;
  EXPECT_NEAR(g.Frame(R::Normal)[i][j], res[1], st) << i << "," << j;
  EXPECT_NEAR(g.Frame(R::Cfs)[i][j], res[2], st) << i << "," << j;
}

void VyrWrite(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Project(const std::string& mapLines, const std::string& sources = "") {
  return "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n<Lunavex_Coulomb version=\"1.0\">\n"
         "<project no=1>\n<memo>\n<title>Model test</title>\n<author>A</author>\n</memo>\n<map>\n"
         "<center lo=138.0, la=36.0></center>\n" +
         mapLines +
         "</map>\n<regional_stress>\n<sigma-1 az=0, ad=0, stress=30MPa>\n"
         "<sigma-2 az=90, ad=0, stress=20MPa>\n<sigma-3 az=0, ad=90, stress=10MPa>\n"
         "</regional_stress>\n<receiver_fault strike=10, dip=80, rake=90, h=5km, friction=0.5>\n" +
         sources + "</project>\n</Lunavex_Coulomb>\n";
}
const char* kVyrUtm =
    "<projection utm>\n<we-range lo_w=137.5, lo_e=138.5, lo_line=0.5>\n"
    "<sn-range la_s=35.5, la_n=36.5, la_line=0.5>\n";
const char* kRange =
    "<x-range unit=km min=-20.0, max=20.0, ngrid=11>\n<y-range unit=km min=-10.0, max=10.0, "
    "ngrid=11>\n<z-range unit=km min=-20.0, max=0.0, ngrid=3, surface=0.0>\n";
const char* kFault = "<fault csv>1, 138.0,35.9,138.0,36.1,-15,0,80,90,1.0,0.0,1,0,1</fault>\n";

// A LEM grid of 5 x 4 heights over the box given (metres, rising eastwards).
void VyrWriteLem(const std::string& path, double w, double e, double s, double n) {
  QZ_LemHeader h;
  h.nx = 5, h.ny = 4, h.valueBytes = 4;
  h.x0 = float(w), h.x1 = float(e), h.y0 = float(s), h.y1 = float(n);
  h.vmin = 0, h.vmax = 400;
  unsigned char raw[QZ_LemHeader::kSize];
  h.Encode(raw);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(raw), sizeof raw);
  for (int k = 0; k < 20; ++k) {
    const float z = float(100 * (k % 5));
    out.write(reinterpret_cast<const char*>(&z), sizeof z);
  }
}
}  // namespace

TEST(CoulombVyr, HorizontalAndSectionGridsEqualThePointChainAtSampleNodes) {
  OneFault s;
  QZ_CoulombVyr& m = s.m;
  QZ_DemEx* g = m.HorizontalGrids(-20000, 20000, 21, -15000, 15000, 17, -7500, &m.receiver, 0, 0);
  ASSERT_TRUE(g);
  ASSERT_EQ(m.GetResultGrids().size(), 1u);
  EXPECT_EQ(m.GetResultGrids()[0]->grid.get(), g);
  EXPECT_STREQ(g->header.title1, "Horizontal grids(m)");
  EXPECT_EQ(g->GetFrameCount(), R::Count);
  EXPECT_FLOAT_EQ(g->Frame(R::X)[20][0], 20000);
  EXPECT_FLOAT_EQ(g->Frame(R::Y)[0][16], 15000);
  EXPECT_EQ(m.GetResultGrids()[0]->work1.size(), 21u * 17 * 3);
  for (auto [i, j] : {std::pair{0, 0}, {10, 8}, {13, 3}, {20, 16}, {7, 12}})
    ExpectNodeMatchesChain(m, *g, m.receiver, i, j);
  EXPECT_FLOAT_EQ(g->Frame(R::Strike)[3][3], 0.0f);

  // Sections: vertical at dip 90, a plane at dip 60 with width 0 (to the
  // right of the trace), and a listric one (exponent 2) of twice the width.
  struct Case {
    float dip, width;
    double exponent;
  };
  for (const Case c : {Case{90, 0, 0}, Case{60, 0, 1}, Case{60, 0, 2}}) {
    const double H = 10000, W0 = H / std::tan(c.dip * kVyrPi / 180);
    const float width = c.exponent == 2 ? float(2 * W0) : c.width;
    QZ_DemEx* v =
        m.VerticalGrids(0, 0, -10000, 10000, 11, -12000, -2000, 6, &m.receiver, 1, c.dip, width, 0);
    ASSERT_TRUE(v) << c.dip;
    EXPECT_STREQ(v->header.title1, "Vertical grids");
    ASSERT_TRUE(m.GetResultGrids().back()->profile);
    float** X = v->Frame(R::X);
    float** Z = v->Frame(R::Z);
    // The trace runs north: the right of it is +x.
    EXPECT_FLOAT_EQ(X[4][5], 0);
    EXPECT_FLOAT_EQ(Z[4][5], -2000);
    EXPECT_FLOAT_EQ(Z[4][0], -12000);
    if (c.dip > 89) {
      EXPECT_FLOAT_EQ(X[4][0], 0);
    } else {
      const double W = c.exponent == 2 ? 2 * W0 : W0;
      EXPECT_NEAR(X[4][0], W, 1e-2);
      for (int k = 0; k < 6; ++k) {
        const double w = X[4][k];
        EXPECT_NEAR(Z[4][k], -12000 + H * std::pow((W - w) / W, c.exponent), 0.05) << k;
      }
    }
    ExpectNodeMatchesChain(m, *v, m.receiver, 4, 2);
  }
  EXPECT_EQ(m.GetResultGrids().size(), 4u);
  // Unusable counts add nothing and keep the list.
  EXPECT_EQ(m.HorizontalGrids(0, 1, 1, 0, 1, 5, 0, &m.receiver, 0, 0), nullptr);
  EXPECT_EQ(m.GetResultGrids().size(), 4u);
  m.ClearResultGrids();
  EXPECT_TRUE(m.GetResultGrids().empty());
}

TEST(CoulombVyr, FaultGridResolvesOnTheFaultPlane) {
  OneFault s;
  QZ_CoulombVyr& m = s.m;
  auto receiver = std::make_unique<QZ_FaultPatch>();
  receiver->SetGeometry(100 * kVyrPi / 180, 65 * kVyrPi / 180, 20 * kVyrPi / 180, 9000, 6000, -5000,
                        20000, 6000, 0);
  receiver->isReceiver = 1;
  QZ_FaultPatch* r = receiver.get();
  m.AddFault(std::move(receiver));
  QZ_DemEx* g = m.FaultGridStress(r, 0.5f, 1000, 0, 0, 1, 10, 0, 0.5f, 0.5f);
  ASSERT_TRUE(g);
  EXPECT_STREQ(g->header.title1, "Coulomb stress on Fault grids");
  EXPECT_EQ(m.GetResultGrids()[0]->fault, r);
  EXPECT_EQ(std::uint16_t(g->header.nx), 21);  // 20 km at 1 km
  EXPECT_EQ(std::uint16_t(g->header.ny), 11);  // 6 km raised to 11
  QZ_FaultRecord rcv;
  rcv.strike = r->strike, rcv.dip = r->dip, rcv.rake = r->slip.rake, rcv.friction = 0.5;
  for (auto [i, j] : {std::pair{0, 0}, {10, 5}, {20, 10}, {3, 8}}) {
    // Every node lies on the fault's plane.
    double st[2];
    float n = 1;
    r->ToPlane(QZ_Vector3D(g->Frame(R::X)[i][j], g->Frame(R::Y)[i][j], g->Frame(R::Z)[i][j]), st,
               n);
    EXPECT_NEAR(n, 0, 0.05) << i << "," << j;
    EXPECT_NEAR(g->Frame(R::Dip)[i][j], rcv.dip, 1e-6);
    ExpectNodeMatchesChain(m, *g, rcv, i, j);
  }
  // Node counts are bounded to 11..101 per side.
  struct Count {
    float length, spacing;
    int n;
  } counts[] = {{500, 100, 11}, {50000, 100, 101}, {3000, 100, 31}};
  for (const Count& c : counts) {
    QZ_FaultPatch f;
    f.SetGeometry(0, kVyrPi / 2, 0, 0, 0, -5000, c.length, 2000, 0);
    QZ_DemEx* h = m.FaultGridStress(&f, 0.4f, c.spacing, 0, 0, 1, 10, 0, 0.5f, 0.5f);
    ASSERT_TRUE(h);
    EXPECT_EQ(std::uint16_t(h->header.nx), c.n) << c.length;
  }
  m.ClearResultGrids();  // the last grid names a fault of this scope
}

// The parent of a finite-fault file is a plane patch whose sub-patches stay
// as placed: its kind code says plane, not curved (code 2, which made the
// fault grid take it for a curved fault with node dips it does not have),
// and its fault grid resolves on the patch's own dip.
TEST(CoulombVyr, FiniteFaultParentIsAPlaneWithPlacedSubPatches) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/ff.txt";
  VyrWrite(path,
           "title=\"Two by two\"\n# lat lon depth length width slip strike dip rake\n"
           "36.00 138.00 5.0 4.0 4.0 0.2 10.0 60.0 90.0\n"
           "36.03 138.01 5.0 4.0 4.0 0.3 10.0 60.0 90.0\n"
           "36.00 138.00 9.0 4.0 4.0 0.2 10.0 60.0 90.0\n"
           "36.03 138.01 9.0 4.0 4.0 0.1 10.0 60.0 90.0\n");
  QZ_CoulombProject p;
  p.projection = std::make_unique<QZ_GeoProj_UTM>(138.0, 36.0, -1);
  p.mapper = std::make_unique<QZ_GeoProjMapper>(p.projection.get());
  QZ_CoulombProjectReader reader(p);
  ASSERT_EQ(reader.DivideSubFaults(path), 4);
  ASSERT_EQ(p.faults.size(), 1u);
  QZ_FaultPatch* parent = p.faults[0].get();
  EXPECT_EQ(parent->kind, QZ_FaultPatch::kPlane);
  EXPECT_TRUE(parent->placedSubPatches);
  ASSERT_EQ(parent->subCount, 4);
  EXPECT_EQ(parent->SubPatch(0)->kind, QZ_FaultPatch::kPlane);
  const QZ_Vector2D placed = parent->SubPatch(3)->xy1;
  parent->Refresh();  // never re-laid on the parent's grid
  ASSERT_EQ(parent->subCount, 4);
  EXPECT_DOUBLE_EQ(parent->SubPatch(3)->xy1.x, placed.x);
  EXPECT_DOUBLE_EQ(parent->SubPatch(3)->xy1.y, placed.y);

  OneFault s;
  QZ_CoulombVyr& m = s.m;
  parent->isReceiver = 1;
  m.AddFault(std::move(p.faults[0]));
  QZ_DemEx* g = m.FaultGridStress(parent, 0.5f, 1000, 0, 0, 1, 10, 0, 0.5f, 0.5f);
  ASSERT_TRUE(g);
  const int nx = std::uint16_t(g->header.nx), ny = std::uint16_t(g->header.ny);
  for (int i = 0; i < nx; i += 3)
    for (int j = 0; j < ny; j += 3) EXPECT_FLOAT_EQ(g->Frame(R::Dip)[i][j], parent->dip);
  EXPECT_NEAR(parent->dip, 60 * kVyrPi / 180, 1e-6);
  m.ClearResultGrids();
}

TEST(CoulombVyr, DamageRateIsVolumetricOverShearStrain) {
  OneFault s;
  QZ_CoulombVyr& m = s.m;
  QZ_DemEx* g = m.HorizontalGrids(-5000, 5000, 3, -5000, 5000, 3, -5000, &m.receiver, 0, 0);
  ASSERT_TRUE(g);
  // Hand-set strains: (Exx, Eyy, Ezz, Exy, Exz, Eyz) -> expected rate.
  struct Case {
    int i, j;
    float e[6];
    float rate;
  } cases[] = {
      {0, 0, {1e-6f, 2e-6f, -0.5e-6f, 3e-6f, 0, 4e-6f}, 2.5f / 5},
      {1, 1, {-2e-6f, 0, 0, 0, 1e-6f, 0}, -2.0f},
      {2, 2, {1e-6f, 1e-6f, 1e-6f, 0, 0, 0}, 0.0f},  // no shear: no defined rate
  };
  for (const Case& c : cases)
    for (int k = 0; k < 6; ++k) g->Frame(R::Exx + k)[c.i][c.j] = c.e[k];
  EXPECT_EQ(m.DamageRate(1, 2, 3), 22);
  for (const Case& c : cases) EXPECT_NEAR(g->Frame(R::SlipTendency)[c.i][c.j], c.rate, 1e-6);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(g->Frame(R::SlipTendency)[i][j]));
  EXPECT_EQ(m.outputVariables[22].name, "22:Damage rate");
  EXPECT_EQ(m.outputVariables[22].unit, "Damage rate");
  EXPECT_EQ(m.outputFlags[22], 0);
}

TEST(CoulombVyr, ProjectsReadTwiceFailedReadsAndMissingProjections) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  VyrWrite(root + "/utm.xml",
           Project(std::string(kVyrUtm) + kRange + "<layer file=\"missing.loc\">\n", kFault));
  QZ_Running running;
  QZ_CoulombVyr m(nullptr, &running);
  const std::size_t extra = m.GetExtraLayers().size();
  EXPECT_EQ(m.GetEarthLayer(), m.GetExtraLayers().back());
  std::string error;
  platform::LogRecorder log;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(m.LoadProject(root + "/utm.xml", &error), 1) << error;
    EXPECT_EQ(m.FaultCount(), 1) << pass;
    // Reading again adds no layers: the tide and earth-model layers stay single.
    EXPECT_EQ(m.GetExtraLayers().size(), extra) << pass;
    EXPECT_TRUE(m.GetLayers().empty());
    EXPECT_EQ(m.name, "Model test");
    ASSERT_TRUE(m.GetView()->projection);
    EXPECT_EQ(m.GetView()->projection->Name(), QZ_GeoProj_UTM(138.0, 36.0, -1).Name());
    EXPECT_FLOAT_EQ(m.GetView()->domain.xMax, 20000);
  }
  EXPECT_TRUE(log.Contains("missing.loc"));  // the layer that cannot load is skipped

  // Failed reads leave the model as it was.
  VyrWrite(root + "/bad.xml", "<Lunavex_Coulomb>\nno project here\n");
  EXPECT_EQ(m.LoadProject(root + "/bad.xml", &error), 0);
  EXPECT_EQ(m.LoadProject(root + "/none.xml", &error), 0);
  EXPECT_EQ(m.FaultCount(), 1);
  EXPECT_EQ(m.title, "Model test");
  EXPECT_FLOAT_EQ(m.GetView()->domain.xMax, 20000);
  EXPECT_EQ(m.GetExtraLayers().size(), extra);

  // No projection, area or terrain: a plain projection at the centre, said so.
  log.Clear();
  VyrWrite(root + "/plain.xml", Project(kRange, kFault));
  ASSERT_EQ(m.LoadProject(root + "/plain.xml", &error), 1) << error;
  EXPECT_TRUE(log.Contains("no projection"));
  ASSERT_TRUE(m.GetProjection());
  ASSERT_TRUE(m.GetView()->projection);
  EXPECT_EQ(m.GetProjection()->Name(), QZ_GeoProj(138.0, 36.0).Name());
  EXPECT_GT(m.domain.east, m.domain.west);
  // ... and lon-lat grids work on it.
  EXPECT_TRUE(m.HorizontalGridsDeg(137.9f, 138.1f, 5, 35.9f, 36.1f, 5, -5000, &m.receiver, 0, 0));

  // A terrain and no projection: UTM at its centre, 101 x 101 x 51 nodes,
  // z -20..0 km, the graticule from the terrain's 0.3-degree span, and the
  // coordinate grid of the terrain as the mesh's terrain entry.
  VyrWriteLem(root + "/grid.lem", 138.0, 138.3, 36.0, 36.2);
  VyrWrite(root + "/dem.xml", Project("<dem> file=\"grid.lem\"</dem>\n", kFault));
  ASSERT_EQ(m.LoadProject(root + "/dem.xml", &error), 1) << error;
  ASSERT_TRUE(m.QZ_Mesh::GetDem());
  EXPECT_EQ(m.GetProjection()->Name(), QZ_GeoProj_UTM(138.15, 36.1, -1).Name());
  EXPECT_EQ(m.domain.nx, 101);
  EXPECT_EQ(m.domain.nz, 51);
  EXPECT_DOUBLE_EQ(m.domain.zmin, -20000);
  EXPECT_NEAR(m.domain.lineSpacing, 0.1, 1e-9);
  EXPECT_NEAR(QZ_TerrainLineSpacing(3.0), 0.75, 1e-9);
  ASSERT_EQ(m.GetDemLayers().size(), 1u);
  auto* elevation = dynamic_cast<QZ_DemEx*>(m.GetDemLayers()[0].get());
  ASSERT_TRUE(elevation);
  EXPECT_EQ(elevation->GetFrameCount(), 3);
  EXPECT_STREQ(elevation->header.title1, "Elevat., m");
  EXPECT_FLOAT_EQ(elevation->Frame(R::Z)[4][0], 400);
  // A terrain grid evaluates at the given height and is drawn on the terrain.
  QZ_DemEx* t = m.TerrainGrids(m.QZ_Mesh::GetDem(), -3000, &m.receiver, 0, 0);
  ASSERT_TRUE(t);
  EXPECT_FLOAT_EQ(t->Frame(R::Z)[2][1], 200);
  EXPECT_EQ(m.TerrainGrids(nullptr, 0, &m.receiver, 0, 0), nullptr);
  // Reset keeps the result grids and the earth-model layer; a fault grid
  // forgets its deleted fault.
  ASSERT_GT(m.FaultCount(), 0);
  ASSERT_TRUE(m.FaultGridStress(m.GetFault(0), 0.4f, 1000, 0, 1, 1, 10, 0, 0.5f, 0.5f));
  EXPECT_EQ(m.GetResultGrids().back()->fault, m.GetFault(0));
  m.Reset();
  EXPECT_EQ(m.GetResultGrids().back()->fault, nullptr);
  m.GetResultGrids().pop_back();
  EXPECT_EQ(m.QZ_Mesh::GetDem(), nullptr);
  EXPECT_EQ(m.FaultCount(), 0);
  EXPECT_EQ(m.GetResultGrids().size(), 1u);
  EXPECT_EQ(m.GetExtraLayers().size(), extra);
}

TEST(CoulombVyr, PorePressureType4WithoutAndWithASolver) {
  OneFault s;
  QZ_CoulombVyr& m = s.m;
  platform::MessageRecorder rec;
  platform::LogRecorder log;
  // No solver: pressure and diffusivity 0, told once, never a crash.
  float d = -1;
  EXPECT_EQ(m.LoadPorePressure(0, 0, -1000, 2451545.0, 4, &d), 0.0f);
  EXPECT_EQ(d, 0.0f);
  m.porePressureType = 4;
  ASSERT_TRUE(m.HorizontalGrids(-1000, 1000, 3, -1000, 1000, 3, -2000, &m.receiver, 0, 2451545.0));
  EXPECT_EQ(rec.texts.size(), 1u);
  EXPECT_TRUE(rec.Saw("3-D pore-pressure volume"));
  // Types below 4 are the engine's.
  EXPECT_EQ(m.LoadPorePressure(0, 0, -1000, 2451545.0, 1, &d),
            m.QZ_Coulomb::LoadPorePressure(0, 0, -1000, 2451545.0, 1, &d));

  // A damage zone around a fault whose c_max exceeds the background adds
  // (1 - |d|/w) c_max at a node on the plane; one equal to it adds nothing.
  m.GetFault(0)->damageCMax = 1.3f;
  m.GetFault(0)->damageWidth = 2000;
  auto same = VyrThrust();
  same->damageCMax = float(m.hydraulicDiffusivity);
  m.AddFault(std::move(same));
  ASSERT_EQ(m.SetupPorePressure3D(-20000, 20000, 41, -20000, 20000, 41, -12000, 0, 13), 1);
  ASSERT_TRUE(m.GetPorePressure3D());
  // The thrust's centre (1000, -2000, -6000) is a node of this grid.
  float diffusivity = 0;
  m.PorePressure3DAt(1000, -2000, -6000, &diffusivity);
  EXPECT_NEAR(diffusivity, m.hydraulicDiffusivity + 1.3, 1e-4);
  m.PorePressure3DAt(-19000, 19000, -1000, &diffusivity);
  EXPECT_NEAR(diffusivity, m.hydraulicDiffusivity, 1e-6);
  // Asking 0.05 days later does no work; the clock moves only beyond 0.1 day.
  EXPECT_EQ(m.AdvancePorePressure3D(0.05), 0);
  EXPECT_EQ(m.AdvancePorePressure3D(3.0), 1);
  EXPECT_FLOAT_EQ(s.running.currentTime, 3.0f);
  EXPECT_EQ(m.AdvancePorePressure3D(1.0), 1);  // earlier: restarted from the start
  EXPECT_FLOAT_EQ(s.running.currentTime, 1.0f);
  EXPECT_EQ(m.AdvancePorePressure3D(-5.0), 1);  // before the start: the start state
  EXPECT_FLOAT_EQ(s.running.currentTime, 0.0f);
  // A Julian-day query with no load to wet the top moves the clock at once.
  EXPECT_EQ(m.AdvancePorePressure3D(2451545.0), 1);
  EXPECT_FLOAT_EQ(s.running.currentTime, 2451545.0f);
  m.Reset();
  EXPECT_EQ(m.GetPorePressure3D(), nullptr);
}

TEST(CoulombVyr, ANewModelHoldsTheSampleSourcesAndTheModelDefaults) {
  QZ_Running running;
  QZ_CoulombVyr m(nullptr, &running);
  ASSERT_EQ(m.FaultCount(), 10);
  EXPECT_EQ(m.SurfaceLoadCount(), 1);
  EXPECT_EQ(m.GetFault(0)->name, "An INFLATE source at 2000/01/01");
  EXPECT_DOUBLE_EQ(m.GetFault(0)->slip.inflation, 1e6);
  EXPECT_EQ(m.GetFault(1)->IsSource(), 1);
  EXPECT_EQ(m.GetFault(8)->IsReceiver(), 1);
  // The three D60 segments meet end to start and are chained into one fault.
  EXPECT_EQ(m.GetFault(3)->nextPatch, m.GetFault(4));
  EXPECT_EQ(m.GetFault(4)->nextPatch, m.GetFault(5));
  EXPECT_EQ(m.GetFault(5)->prevPatch, m.GetFault(4));
  // The two curved reverse segments are one curved fault.
  auto* c7 = dynamic_cast<QZ_FaultCurved*>(m.GetFault(6));
  auto* c8 = dynamic_cast<QZ_FaultCurved*>(m.GetFault(7));
  ASSERT_TRUE(c7 && c8);
  EXPECT_EQ(c7->nextCurved, c8);
  EXPECT_EQ(c8->prevCurved, c7);
  EXPECT_TRUE(dynamic_cast<QZ_FaultCurved_2Dip*>(m.GetFault(9)));
  EXPECT_DOUBLE_EQ(m.GetFault(2)->originTime, JulianDayOfDate(2005, 1, 1, 0, 0, 0.0f, 0.0f));
  // The receiver defaults of the model and its mesh flag.
  EXPECT_NEAR(m.receiver.strike, kVyrPi, 1e-12);
  EXPECT_NEAR(m.receiver.dip, kVyrPi / 2, 1e-12);
  EXPECT_NEAR(m.receiver.rake, kVyrPi, 1e-12);
  EXPECT_DOUBLE_EQ(m.receiver.friction, 0.6);
  EXPECT_EQ(m.meshFlag, 1);
  ASSERT_TRUE(m.GetEarthLayer());
  EXPECT_EQ(m.GetExtraLayers().back(), m.GetEarthLayer());
  // A grid over the samples is finite everywhere.
  QZ_DemEx* g = m.HorizontalGrids(-30000, 30000, 13, -30000, 30000, 13, -5000, &m.receiver, 0, 0);
  ASSERT_TRUE(g);
  for (int i = 0; i < 13; ++i)
    for (int j = 0; j < 13; ++j) ASSERT_TRUE(std::isfinite(g->Frame(R::Cfs)[i][j])) << i << j;
}

TEST(CoulombVyr, FaultGridDiffusesReservoirWaterDownThePlane) {
  OneFault s;
  QZ_CoulombVyr& m = s.m;
  // Without a dated load: static values only, no caption line, no table.
  auto receiver = std::make_unique<QZ_FaultPatch>();
  QZ_FaultPatch* r = receiver.get();
  m.AddFault(std::move(receiver));
  auto load = std::make_unique<QZ_SurfLoad>();
  const QZ_GeoProjMapper mapper(m.GetView()->projection);
  load->BuildSample(0.0, 0.0, 8000, 6000, &mapper);
  // A vertical fault under the reservoir's middle, its top at the load's top.
  const double y = load->xy1.y - 3000, top = load->topZ;
  r->SetGeometry(kVyrPi / 2, kVyrPi / 2, 0, float(load->xy1.x + 4000), float(y), float(top - 3000),
                 8000, 6000, 0);
  ASSERT_NEAR(r->topZ, top, 1.0);
  const double t = JulianDayOfDate(2012, 6, 1, 0, 0, 0.0f, 0.0f);
  QZ_MultiVarObj table;
  ASSERT_TRUE(m.FaultGridStress(r, 0.6f, 500, 1, 0, 1, 30, t, 0.5f, 0.5f, &table));
  EXPECT_EQ(m.caption.find("P.P.: 2D"), std::string::npos);
  EXPECT_EQ(table.dataRowCount, 0);

  m.surfaceLoads.push_back(std::move(load));
  QZ_DemEx* g = m.FaultGridStress(r, 0.6f, 500, 1, 0, 1, 30, t, 0.5f, 0.5f, &table);
  ASSERT_TRUE(g);
  EXPECT_NE(m.caption.find("P.P.: 2D"), std::string::npos);
  const double T0 = m.surfaceLoads[0]->history[1].time;
  EXPECT_EQ(table.dataRowCount, int(std::ceil((t - T0) / 30)));
  EXPECT_EQ(table.header[4].rfind("START_TIME: ", 0), 0u);
  EXPECT_EQ(table.GetColumnVar(4)->name, "Pp");
  // Water pressure enters at the top and decays down the plane.
  const int nx = std::uint16_t(g->header.nx), ny = std::uint16_t(g->header.ny);
  float** Z = g->Frame(R::Z);
  float** P = g->Frame(R::Pp);
  const int topJ = Z[0][0] > Z[0][ny - 1] ? 0 : ny - 1, lowJ = ny - 1 - topJ;
  EXPECT_GT(P[nx / 2][topJ], 1e4);
  EXPECT_LT(P[nx / 2][lowJ], P[nx / 2][topJ]);
  // The Coulomb change holds friction times the diffused pressure.
  EXPECT_GT(table.Column(4)[table.dataRowCount - 1], 0);
  const double last =
      table.Column(5)[table.dataRowCount - 1] - table.Column(4)[table.dataRowCount - 1] * 0.6;
  EXPECT_NEAR(last, table.Column(5)[0] - table.Column(4)[0] * 0.6, 1e-3 * std::fabs(last) + 1);

  // Rows at their own times whatever the step: 7-day steps do not divide the
  // 30-day rows (they shorten to 6 days), the last row ends at t, and the
  // rows' pressures follow the run of 1-day steps that do, at the same times.
  // Whole 7-day steps went on to 35 days a row and past t.
  QZ_MultiVarObj coarse;
  ASSERT_TRUE(m.FaultGridStress(r, 0.6f, 500, 1, 0, 7, 30, t, 0.5f, 0.5f, &coarse));
  ASSERT_EQ(coarse.dataRowCount, table.dataRowCount);
  const int rows = table.dataRowCount;
  for (int k = 0; k < rows; ++k) {
    const double when = std::min(t, T0 + 30.0 * (k + 1)) - T0;
    EXPECT_NEAR(table.Column(0)[k], when, 1e-6) << k;
    EXPECT_NEAR(coarse.Column(0)[k], when, 1e-6) << k;
    // The implicit 6-day steps lag the 1-day ones by at most 6 % (plus 600
    // Pa while the first row's water rises); 35-day rows were 20 % ahead.
    EXPECT_NEAR(coarse.Column(4)[k], table.Column(4)[k], 0.06 * table.Column(4)[k] + 600) << k;
  }
}

TEST(CoulombVyr, MapRegionAndBoxFollowEachOtherAndTheSolutionViewReadsProjects) {
  QZ_Running running;
  QZ_CoulombVyr m(nullptr, &running);
  m.geoProj = std::make_unique<QZ_GeoProj_UTM>(141.0, 40.0, -1);
  // A box east of the central meridian maps to a rotated quadrilateral; the
  // area is the rectangle around its four corners.
  m.domain.xmin = 100000, m.domain.xmax = 300000, m.domain.ymin = -50000, m.domain.ymax = 50000;
  double lo = 1e9, hi = -1e9, so = 1e9, no = -1e9;
  for (double x : {100000.0, 300000.0})
    for (double y : {-50000.0, 50000.0}) {
      double ll[2];
      m.geoProj->ToLoLa(x, y, ll);
      lo = std::min(lo, ll[0]), hi = std::max(hi, ll[0]), so = std::min(so, ll[1]),
      no = std::max(no, ll[1]);
    }
  m.SyncMapRegion(1);
  EXPECT_DOUBLE_EQ(m.domain.west, lo);
  EXPECT_DOUBLE_EQ(m.domain.east, hi);
  EXPECT_DOUBLE_EQ(m.domain.south, so);
  EXPECT_DOUBLE_EQ(m.domain.north, no);
  EXPECT_FLOAT_EQ(m.GetView()->lonEast, float(hi));
  // Back: the box around the region (now centred on it) is at least as
  // large as the first box.
  m.SyncMapRegion(0);
  EXPECT_GE(m.domain.xmax - m.domain.xmin, 200000 - 1);
  EXPECT_GE(m.domain.ymax - m.domain.ymin, 100000 - 1);
  EXPECT_LT(m.domain.xmax - m.domain.xmin, 260000);

  // The solution view's read-file and the mesh's model-file open the project.
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/p.xml";
  VyrWrite(path, Project(std::string(kVyrUtm) + kRange, kFault));
  QZ_Solution* solution = m.AsSolution();
  EXPECT_EQ(solution->ReadModelFile(path.c_str()), 1);
  EXPECT_EQ(m.FaultCount(), 1);
  EXPECT_EQ(solution->Step(), 0);
  EXPECT_EQ(solution->AllocateWork(), 1);
  QZ_Mesh* mesh = m.AsMesh();
  EXPECT_EQ(mesh->ReadModelFile((dir.path().toStdString() + "/none.xml").c_str()), 0);
  EXPECT_EQ(m.FaultCount(), 1);
}

TEST(CoulombVyr, ThreeDimensionalPorePressureFillsFromTheWaterOnTop) {
  OneFault s;
  QZ_CoulombVyr& m = s.m;
  auto load = std::make_unique<QZ_SurfLoad>();
  const QZ_GeoProjMapper mapper(m.GetView()->projection);
  load->BuildSample(0.0, 0.0, 8000, 6000, &mapper);
  const float x0 = float(load->xy1.x), y1 = float(load->xy1.y), top = load->topZ;
  const double T0 = load->history[1].time;
  m.surfaceLoads.push_back(std::move(load));
  // A volume from 4 km beyond the reservoir's west edge to its middle.
  ASSERT_EQ(m.SetupPorePressure3D(x0 - 4000, x0 + 4000, 9, y1 - 6000, y1, 7, top - 5000, top, 6),
            1);
  m.surfaceLoads[0]->UpdateLoadsAtTime(T0 + 20);
  float d = 0;
  const float wet = m.LoadPorePressure(x0 + 4000, y1 - 3000, top, T0 + 20, 4, &d);
  const float dry = m.LoadPorePressure(x0 - 4000, y1 - 3000, top, T0 + 20, 4, &d);
  const float deep = m.LoadPorePressure(x0 + 4000, y1 - 3000, top - 5000, T0 + 20, 4, &d);
  EXPECT_GT(wet, 1e4);  // the water column's pressure at the top under the water
  // 4 km beyond the water after 20 days (diffusion length about 1.4 km).
  EXPECT_LT(dry, 0.05f * wet);
  EXPECT_LT(deep, wet);
  EXPECT_FLOAT_EQ(s.running.currentTime, float(T0 + 20));
}
