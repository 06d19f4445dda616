// "List EQs with dCFS" of an earthquake layer in the real Lunavex shell
// (offscreen): the sample Coulomb project opens, the layer command fills the
// table with the Coulomb stress change at every event, equal to the point
// evaluation of the project's model at the hypocentre and time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "app/FenrikDoc.h"

using namespace platform;

namespace {
void EventsEnsureQt() {
  static int argc = 1;
  static char name[] = "test_porepressure_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string EventsSourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

class LunavexEvents : public ::testing::Test {
protected:
  void SetUp() override {
    EventsEnsureQt();
    ASSERT_TRUE(dir.isValid());
    Profile::SetFolderForTests(dir.path().toStdString());
    Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    frame = std::make_unique<CMainFrame>(app.get());
    frame->SetHandOverTitle("LunavexEventsTest" +
                            std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(frame->OnCreate());
    app->SetMainFrame(frame.get());
  }
  void TearDown() override {
    app->CloseAllDocuments();
    frame.reset();
    app.reset();
    Profile::SetFolderForTests({});
  }
  QTemporaryDir dir;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> frame;
  MessageRecorder messages;
};
}  // namespace

TEST_F(LunavexEvents, CatalogueListsTheCoulombStressChangeAtEveryEvent) {
  frame->show();
  Document* d = app->OpenDocumentFile(EventsSourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* doc = dynamic_cast<CFenrikDoc*>(d);
  ASSERT_TRUE(doc);
  QZ_Coulomb* c = doc->GetCoulomb();
  ASSERT_TRUE(c && c->geoProj);

  QZ_GmapPs_EQ layer("events.eqt", "events");
  auto ev = [](int day, double lon, double lat, float depth, float mag) {
    QZ_EqEvent e;
    e.year = 2004, e.month = 10, e.day = std::uint8_t(day), e.hour = 18;
    e.longitude = lon, e.latitude = lat, e.depth = depth, e.magnitude = mag;
    return e;
  };
  layer.quakes = {ev(23, 138.0, 37.0, 10, 6.8f), ev(24, 137.95, 37.1, 8, 5.0f),
                  ev(27, 138.1, 36.9, 12, 4.1f)};
  layer.GetOptionRow(13)->value = 5;  // "5: List EQs with dCFS[type=1]"
  QZ_MultiVarObj table;
  ASSERT_EQ(doc->OnLayerCommand(&layer, nullptr, 112, &table), 1)
      << (messages.texts.empty() ? "" : messages.texts.back());
  ASSERT_EQ(table.dataRowCount, 3);
  ASSERT_EQ(table.columnCount, 8);
  EXPECT_EQ(table.vars[7].name, "dCFS");
  double** col = table.GetColumns();
  EXPECT_DOUBLE_EQ(col[1][2], 4.0);  // days after the first event
  int nonZero = 0;
  for (int i = 0; i < 3; ++i) {
    const QZ_EqEvent& e = layer.quakes[std::size_t(i)];
    double xy[2];
    c->geoProj->ToMapXYF(float(e.longitude), float(e.latitude), xy);
    QZ_Vector3D u;
    double strain[6], s[6], res[4];
    c->PointReport(float(xy[0]), float(xy[1]), -e.depth * 1000.0f, &c->receiver, u, strain, s, res,
                   EventJulianDay(e, 0), 1, "");
    EXPECT_NEAR(col[7][i], res[2], 1e-6 * std::fabs(res[2]) + 1e-9) << i;
    nonZero += res[2] != 0;
  }
  EXPECT_EQ(nonZero, 3);
  EXPECT_EQ(table.header[3].rfind("START_TIME: 2004/10/23", 0), 0u) << table.header[3];

  // A timed layer (map positions, days after its start time): the same
  // evaluation at start + each point's time; the Time column counts from the
  // first point.
  QZ_GmapPs_ timed("points.ps0", "points");
  timed.refTime = JulianDayOfDate(2004, 10, 1, 0, 0, 0, 0);
  for (int k = 0; k < 4; ++k) {
    QZ_TimedPoint p;
    p.x = -8000 + 5000.0 * k, p.y = 3000 - 2000.0 * k, p.z = -7000;
    p.t = 20.5f + 3 * k, p.m = 2.0f + k;
    timed.events.push_back(p);
  }
  timed.GetOptionRow(22)->value = 5;
  QZ_MultiVarObj small;  // grown to the event count
  ASSERT_EQ(doc->OnLayerCommand(&timed, nullptr, 102, &small), 1);
  ASSERT_EQ(small.dataRowCount, 4);
  double** sc = small.GetColumns();
  for (int k = 0; k < 4; ++k) {
    const QZ_TimedPoint& p = timed.events[std::size_t(k)];
    EXPECT_DOUBLE_EQ(sc[1][k], 3.0 * k);
    EXPECT_FLOAT_EQ(float(sc[3][k]), p.m);
    QZ_Vector3D u;
    double strain[6], s[6], res[4];
    c->PointReport(float(p.x), float(p.y), float(p.z), &c->receiver, u, strain, s, res,
                   timed.refTime + p.t, 1, "");
    EXPECT_NEAR(sc[7][k], res[2], 1e-6 * std::fabs(res[2]) + 1e-9) << k;
    EXPECT_NE(res[2], 0.0);
  }
  // Another layer kind or no table: nothing is done.
  EXPECT_EQ(doc->OnLayerCommand(&timed, nullptr, 102, nullptr), 0);
}
