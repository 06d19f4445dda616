// The plan view in the real Lunavex shell (offscreen): a single-fault Coulomb
// project opens as a document, a horizontal grid is computed on its model,
// and the plan view of that document shows the stress-change lobes; a click
// hands the geographic point to the frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombViews.h"
#include "maplayers/GeoProj.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"

namespace {

// The counters are static because QApplication keeps references to argc and argv for its whole
// life. Qt allows one application object per process, so an existing instance is reused.
void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_coulomb_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A vertical north-south fault along 138.0 E, from 35.85 to 36.15 N and 0 to 15 km deep, slips 2 m
// at rake 180. The receiver has the same strike, dip and rake, so stress falls beside the fault
// and rises beyond its tips; the colour checks of the test rest on this.
const char* kProject =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n<Lunavex_Coulomb version=\"1.0\">\n"
    "<project no=1>\n<memo>\n<title>One fault</title>\n<author>test</author>\n</memo>\n<map>\n"
    "<input_unit>deg</input_unit>\n<center lo=138.00, la=36.00></center>\n"
    "<projection utm lo=138.00, la=36.00>\n"
    "<we-range lo_w=137.50, lo_e=138.50, lo_line=0.25></we-range>\n"
    "<sn-range la_s=35.60, la_n=36.40, la_line=0.25></sn-range>\n</projection>\n"
    "<x-range unit=km min=-45.0, max=45.0, ngrid=61></x-range>\n"
    "<y-range unit=km min=-44.0, max=44.0, ngrid=61></y-range>\n"
    "<z-range unit=km min=-20.0, max=0.0, ngrid=11, surface=0.0></z-range>\n"
    "<scale scale=500000, z-zoom=1.0></scale>\n</map>\n"
    "<regional_stress>\n<sigma-1 az=30.0, ad=0.0, stress=40.0MPa></sigma-1>\n"
    "<sigma-2 az=120.0, ad=90.0, stress=30.0MPa></sigma-2>\n"
    "<sigma-3 az=120.0, ad=0.0, stress=20.0MPa></sigma-3>\n</regional_stress>\n"
    "<receiver_fault strike=0.0, dip=90.0, rake=180.0, h=7.5km, friction=0.4></receiver_fault>\n"
    "<fault>\n<title>Single rupture</title>\n<geometry>\n"
    "<up_lft_corner unit=\"deg\">xl=138.0000, yl=35.8500</up_lft_corner>\n"
    "<up_rgt_corner unit=\"deg\">xr=138.0000, yr=36.1500</up_rgt_corner>\n"
    "<elevat-range unit=\"km\"> hb=-15.0, ht=0.0</elevat-range>\n"
    "<dip unit=\"deg\">dip=90.0</dip>\n</geometry>\n<slip>rake=180.0, slip=2.000m</slip>\n"
    "<type>source</type>\n<visuable>yes</visuable>\n</fault>\n"
    "</project>\n</Lunavex_Coulomb>\n";

// Goes from degrees to map coordinates, to page units of 0.01 mm (2540 to the inch), to pixels:
// 2540 units at 96 dpi are 96 pixels. The page's y is negated because image rows count downwards.
QPoint PixelOf(const QZ_CoulombVyr& m, double lon, double lat, double dpi) {
  double xy[2];
  m.QZ_Coulomb::GetProjection()->ToMapXY(lon, lat, xy);
  // The two offsets have to agree with the layout the view draws with, or the sampled pixels miss
  // their places on the map.
  const Clb_PlanGeometry g = Clb_PlanGeometry::Of(m.domain, 1500, -1000);
  return QPoint(int(std::lround((g.ox + xy[0] * g.u) * dpi / 2540)),
                int(std::lround(-(g.oy + xy[1] * g.u) * dpi / 2540)));
}

}  // namespace

TEST(CoulombProgram, OpenedProjectShowsItsStressLobesInThePlanView) {
  EnsureQt();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Set before the application object exists, so that settings read or written from its
  // construction on use the temporary folder.
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  platform::MessageRecorder messages;
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexCoulombViews" +
                          std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  frame->show();

  const std::string path = dir.filePath("one_fault.xml").toStdString();
  // The temporary stream closes at the end of this statement, so the whole project is on disk
  // before it is opened.
  std::ofstream(path, std::ios::binary) << kProject;
  platform::Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(doc);
  QZ_CoulombVyr* m = doc->GetCoulombVyr();
  ASSERT_TRUE(m);
  m->receiverMode = 1;
  const QZ_CoulombDomain& dom = m->domain;
  // The 41 x 41 grid lies at -7500 m, half way down the fault and at the receiver's 7.5 km.
  ASSERT_TRUE(m->HorizontalGridsDeg(float(dom.west), float(dom.east), 41, float(dom.south),
                                    float(dom.north), 41, -7500, &m->receiver, 0, 0));

  // The frame's own plan view when it has one, else a plan view on the
  // document as the frame builds it.
  Clb_SurfView* view = d->FirstFrame() ? d->FirstFrame()->findChild<Clb_SurfView*>() : nullptr;
  // Owns the view only in the fallback case; a view found in the frame belongs to the frame.
  std::unique_ptr<Clb_SurfView> own;
  if (!view) {
    own = std::make_unique<Clb_SurfView>();
    own->AttachDocument(d);
    view = own.get();
  }
  view->OnInitialUpdate();
  view->Refresh();
  ASSERT_TRUE(view->HasCache());
  ASSERT_EQ(view->Model(), m);
  const QImage& img = view->CacheImage();
  if (const char* dump = std::getenv("LV_DUMP_PROGRAM")) img.save(QString::fromUtf8(dump));
  // Resolution recovered from the image itself: 960 pixels across a page 25400 units wide give 96
  // dpi.
  const double dpi = img.width() * 2540.0 / view->m_scrollSize.cx;
  // About 5.5 km north of the fault's northern tip, where the stress change is positive and drawn
  // red.
  const QColor gain = img.pixelColor(PixelOf(*m, 138.01, 36.20, dpi));
  // About 6 km east of the fault's middle, where slip has relieved the stress, drawn blue.
  const QColor loss = img.pixelColor(PixelOf(*m, 138.07, 36.02, dpi));
  EXPECT_GT(gain.red(), 150);
  EXPECT_LT(gain.blue(), 100);
  EXPECT_GT(loss.blue(), 150);
  EXPECT_LT(loss.red(), 100);

  // The fallback view lets go of the document before the documents close, and the frame, built on
  // a raw pointer to the application, goes before it.
  if (own) own->DetachDocument();
  own.reset();
  app->CloseAllDocuments();
  frame.reset();
  app.reset();
  platform::Profile::SetFolderForTests({});
}
