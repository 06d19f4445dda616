// The earth-model dialog reached from the Coulomb frame's own rows in the
// real Lunavex shell: the "Model" and "Do.." rows of the Coulomb page (the
// half-space refreshed from its row, "Make from Earth Sheet" of a layered
// model) and a layer option button of id 91 on the Gmaps page.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <filesystem>
#include <string>

#include "coulomb/Coulomb.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "earth/Earth.h"
#include "earth/ui/EarthSheet.h"
#include "maplayers/Gmap.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/Document.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"

namespace {

std::string EarthRowsSamples() {
  return (std::filesystem::path(LV_TEST_DATA).parent_path().parent_path() / "samples" / "coulomb")
      .string();
}

// A layer with one button row of the given code.
class EarthRowsButtonLayer : public QZ_Gmap {
public:
  explicit EarthRowsButtonLayer(int code) : QZ_Gmap("button.txt") {
    header.shortName = "Button";
    header.rowCount = 1;
    QZ_OptionRow& r = header.rows[0];
    r.label = "Earth..";
    r.kind = "BT:";
    r.hint = "Lithology model";
    r.value = code;
    r.value2 = 0;
  }
};

class EarthCoulombRows : public CoulombShellTest {
protected:
  void SetUp() override { ASSERT_TRUE(StartShell("LunavexEarthRows")); }
  void TearDown() override { StopShell(); }
  platform::MessageRecorder messages;
};

}  // namespace

TEST_F(EarthCoulombRows, CoulombPageAndLayerButtonOpenTheEarthModelDialog) {
  platform::Document* d = app->OpenDocumentFile(EarthRowsSamples() + "/strike_slip.xml");
  ASSERT_TRUE(d);
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  CLB_GridIn* in = frame->InputSheet();
  QZ_CoulombVyr* model = frame->GetModel();
  ASSERT_TRUE(in && model);
  in->SelectTab(in->SheetOfPage(2));
  ASSERT_EQ(model->earthKind, 0);

  // Half-space: the one "Do.." line refreshes the constants from row 32.
  EXPECT_EQ(in->QuickGetText(0, 29), "Model");
  EXPECT_EQ(in->QuickGetText(0, 30), "Do..");
  EXPECT_EQ(in->GetNumberRows(), 33);
  ASSERT_TRUE(in->EditCellAsUser(1, 32, "6.0, 3.46"));
  ASSERT_TRUE(in->EditCellAsUser(2, 32, "2700"));
  in->ClickCell(0, 30);
  const QZ_Earth* earth = model->GetEarth();
  EXPECT_NEAR(earth->mu, 2700 * 3460.0 * 3460.0, 1e3);
  EXPECT_NEAR(earth->lambda, 2700 * 6000.0 * 6000.0 - 2 * earth->mu, 1e3);
  EXPECT_NE(in->QuickGetText(6, 32).find("GPa"), std::string::npos) << in->QuickGetText(6, 32);
  EXPECT_FALSE(frame->findChild<CDlgEarth*>());

  // A layered model: "3: Make from Earth Sheet" opens the dialog over the frame.
  in->ChooseFromList(1, 29, 2);
  EXPECT_EQ(model->earthKind, 2);
  EXPECT_EQ(in->GetNumberRows(), 65);
  in->ChooseFromList(1, 30, 2);
  EXPECT_EQ(in->QuickGetText(1, 30), "3: Make from Earth Sheet");
  in->ClickCell(0, 30);
  auto* dlg = frame->findChild<CDlgEarth*>();
  ASSERT_TRUE(dlg) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Lithology model and Green functions");
  dlg->hide();

  // A layer button of id 91 on the Gmaps page sends the same request.
  auto* layer = new EarthRowsButtonLayer(91);
  frame->AddResultObject(layer, 1);
  in->SelectTab(in->SheetOfPage(1));
  ASSERT_EQ(in->SelectedLayer(), layer);
  in->ClickCell(1, in->FirstOptionRow());
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(frame->findChildren<CDlgEarth*>().size(), 1u);
}
