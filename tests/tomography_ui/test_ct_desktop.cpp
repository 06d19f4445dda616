// The CT profile road on a desktop: the sample core opens in the real
// Lunavex shell, the user clicks "Create.." of the Profile rows, and the
// profile page comes to the front with the CT values drawn along the line
// (the page was blank before), and its spectrum in the graph pane lies
// inside the axes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "tests/desk_input.h"
#include "tomography/ui/CtDoc.h"
#include "tomography/ui/CtFrame.h"

namespace {

void CtDeskEnsureQt() {
  static int argc = 1;
  static char name[] = "test_tomography_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Pixels of the curve's colour: clearly red, neither grey nor white.
int RedPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      n += qRed(p) > 180 && qGreen(p) < 120 && qBlue(p) < 120;
    }
  return n;
}

}  // namespace

TEST(CtDesktop, CreateProfileShowsTheProfileOfTheLine) {
  CtDeskEnsureQt();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  platform::MessageRecorder messages;
  {
    CLunaveApp app;
    ASSERT_TRUE(app.RegisterTemplates());
    auto main = std::make_unique<CMainFrame>(&app);
    main->SetHandOverTitle("LunavexCtDesk" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app.SetMainFrame(main.get());
    main->resize(1200, 900);
    main->show();
    auto* doc =
        dynamic_cast<CDPCTimgDoc*>(app.OpenDocumentFile(std::string(LV_SAMPLES) + "/ct/core.lm3"));
    ASSERT_TRUE(doc) << (messages.texts.empty() ? "" : messages.texts.back());
    auto* frame = dynamic_cast<CDPCTimgFrame*>(doc->FirstFrame());
    ASSERT_TRUE(frame);
    frame->showMaximized();
    lv_test::Settle(300);
    CDPCT_Grid* sheet = frame->SheetPane()->Sheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->QuickGetText(0, 28), "Create..");
    auto* prof = dynamic_cast<CDPCTimgProfView*>(frame->Tabs(1)->widget(0));
    ASSERT_TRUE(prof);
    EXPECT_EQ(RedPixels(prof->grab().toImage()), 0) << "a profile before any was made";

    // The user scrolls the Profile rows into view and clicks "Create..".
    QTableView* view = sheet->ViewFor(0, 28);
    ASSERT_TRUE(view);
    view->scrollTo(view->model()->index(28, 0));
    lv_test::Settle(100);
    const QRect cell = view->visualRect(view->model()->index(28, 0));
    ASSERT_TRUE(view->viewport()->rect().contains(cell.center()));
    frame->Tabs(1)->setCurrentIndex(1);  // another page in front: the command brings the profile
    lv_test::UserClick(view->viewport(), cell.center());
    ASSERT_TRUE(lv_test::WaitFor([&] { return doc->GetVolume()->Profile() != nullptr; }, 3000))
        << "the Create.. cell did nothing";
    lv_test::Settle(200);
    EXPECT_EQ(frame->Tabs(1)->currentWidget(), prof);
    ASSERT_TRUE(prof->isVisible());
    // What the user sees on the page: the curve of the CT values, and the
    // axes with their labels.
    const QImage seen = prof->grab().toImage();
    EXPECT_GT(RedPixels(seen), 200);
    EXPECT_GT(lv_test::PixelsOtherThan(seen, qRgb(255, 255, 255)), 1000);
    // The spectrum in the graph pane: its curves are drawn, all of them
    // inside the axes' frame (the longest dark lines of the picture).
    CGraphView* graph = frame->GetGraphPane(0);
    ASSERT_TRUE(graph && graph->isVisible());
    const QImage spectrum = graph->viewport()->grab().toImage();
    auto dark = [](QRgb p) {
      const QColor c = QColor::fromRgb(p);
      return c.value() < 200 && c.hsvSaturation() < 60;
    };
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < spectrum.width(); ++x) {
      int run = 0, best = 0;
      for (int y = 0; y < spectrum.height(); ++y)
        best = std::max(best, run = dark(spectrum.pixel(x, y)) ? run + 1 : 0);
      if (best > spectrum.height() / 4) {
        if (left < 0) left = x;
        right = x;
      }
    }
    for (int y = 0; y < spectrum.height(); ++y) {
      int run = 0, best = 0;
      for (int x = 0; x < spectrum.width(); ++x)
        best = std::max(best, run = dark(spectrum.pixel(x, y)) ? run + 1 : 0);
      if (best > spectrum.width() / 4) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    ASSERT_GE(left, 0) << "no frame in the spectrum";
    ASSERT_GE(top, 0) << "no frame in the spectrum";
    int inside = 0, outside = 0;
    for (int y = 0; y < spectrum.height(); ++y)
      for (int x = 0; x < spectrum.width(); ++x) {
        const QColor c = QColor::fromRgb(spectrum.pixel(x, y));
        if (c.hsvSaturation() < 100 || c.value() < 60) continue;  // not a curve's colour
        const bool in = x >= left - 1 && x <= right + 1 && y >= top - 1 && y <= bottom + 1;
        (in ? inside : outside) += 1;
      }
    EXPECT_GT(inside, 50) << "no spectrum drawn";
    EXPECT_EQ(outside, 0) << "the spectrum runs outside its axes";
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}
