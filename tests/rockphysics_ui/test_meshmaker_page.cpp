// The "Mesh Maker" page of the base-parameter sheet in the real Lunavex
// shell: "XZ.." and "Mesh.." write mesh files that parse back by their card
// columns, and a project naming "T2_MESH" calls the outside mesh maker found
// through the program's setting (the stand-in library, which logs the call).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"
#include "platform/ui/Grid.h"
#include "rockphysics/ui/BaseParSheet.h"
#include "rockphysics/ui/RockFrame.h"
#include "tests/screenshot.h"

using namespace platform;

namespace {

void MeshPageEnsureQt() {
  static int argc = 1;
  static char name[] = "test_rockphysics_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string MeshPageRead(const std::string& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Element count and summed VOLX (columns 21-30) of a mesh file.
std::pair<int, double> MeshPageElements(const std::string& p) {
  std::stringstream s(MeshPageRead(p));
  int n = 0, block = 0;
  double vol = 0;
  for (std::string l; std::getline(s, l);) {
    if (l.rfind("ELEME", 0) == 0) {
      block = 1;
      continue;
    }
    if (l.empty() || l.rfind("CONNE", 0) == 0) block = 0;
    if (block == 1 && l.size() >= 80) ++n, vol += std::stod(l.substr(20, 10));
  }
  return {n, vol};
}

}  // namespace

TEST(MeshMakerPage, WritesMeshesAndCallsTheOutsideMeshMaker) {
  MeshPageEnsureQt();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string dir = tmp.path().toStdString() + "/";
  Profile::SetFolderForTests(dir);
  Profile::SetProgram("Lunave");
  Profile::SetString("Simulator", "MeshMakerFolder", LV_STANDIN_MESHMAKER_DIR);
  MessageRecorder messages;
  FileDialogRecorder dialogs;
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexMeshTest" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  frame->show();
  const std::string root = std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
  ASSERT_TRUE(app->OpenDocumentFile(root + "/samples/pore_pressure_1d.fq"));
  ASSERT_TRUE(frame->ExecuteCommand(ID_ROCKPHYSICS_OPEN));
  auto frames = frame->findChildren<SP_FitFrame*>();
  ASSERT_EQ(frames.size(), 1);
  SP_GridBasePar* sheet = frames.front()->BasePar();
  ASSERT_TRUE(sheet);
  sheet->SetSheetNumber(3);
  QCoreApplication::processEvents();
  EXPECT_TRUE(lv_test::Screenshot("lunavex_mesh_maker", frame.get()));

  // "XZ..": X=0..1500 by 15 (99 values at most: 98 cells), Z=-2500..-2000 by 10
  // (50 cells), dY = 1 m.
  dialogs.Answer(dir + "xz.txt");
  sheet->OnCellTypeNotify(0, 0, 13, kGridButtonClick, 0);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Create Mesh File");
  auto [n, vol] = MeshPageElements(dir + "xz.txt");
  EXPECT_EQ(n, 98 * 50) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_NEAR(vol, 1470.0 * 500 * 1, 1.0);
  EXPECT_TRUE(std::filesystem::exists(dir + "Flac3D.txt"));
  // The step says what it wrote and how many elements the mesh holds.
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back().rfind("The mesh maker wrote ", 0), 0u) << messages.texts.back();
  for (const char* f : {"xz.txt", "Flac3D.txt"})
    EXPECT_NE(messages.texts.back().find(f), std::string::npos) << messages.texts.back();
  EXPECT_NE(messages.texts.back().find("xz.txt holds " + std::to_string(n) + " elements"),
            std::string::npos)
      << messages.texts.back();

  // "Mesh..": a description with grids and a rock.
  std::filesystem::create_directories(dir + "d");
  std::ofstream(dir + "d/grid.txt")
      << "<FV_mesh_maker, TYPE=\"XYZ\">\n<x-grid>dip(deg)=90\n0 0\n100 0\n200 0\n</x-grid>\n"
         "<y-grid>dip(deg)=90\n0\n50\n</y-grid>\n<z-grid>\n-30\n-20\n-10\n0\n</z-grid>\n"
         "<formation>\nrock=\"GRANI\"\n</formation>\n</FV_mesh_maker>\n";
  dialogs.Answer(dir + "d/grid.txt");
  sheet->OnCellTypeNotify(0, 0, 39, kGridButtonClick, 0);
  std::tie(n, vol) = MeshPageElements(dir + "d/Mesh.txt");
  EXPECT_EQ(n, 2 * 1 * 3);
  EXPECT_NEAR(vol, 200.0 * 50 * 30, 1.0);
  EXPECT_NE(MeshPageRead(dir + "d/Mesh.txt").find("GRANI"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir + "d/Flac3D.f3grid"));
  EXPECT_NE(messages.texts.back().find("Mesh.txt holds 6 elements"), std::string::npos)
      << messages.texts.back();

  // "Delaun.." on a DELAUNAY description: the lattice points beside it.
  std::ofstream(dir + "d/lattice.txt") << "<FV_mesh_maker, TYPE=\"DELAUNAY\">\n";
  dialogs.Answer(dir + "d/lattice.txt");
  sheet->OnCellTypeNotify(0, 1, 39, kGridButtonClick, 0);
  EXPECT_EQ(MeshPageRead(dir + "d/XYZ.txt").substr(0, 4), "216\n");

  // "Make INCON.." on that mesh: one pair of records per element.
  dialogs.Answer(dir + "d/Mesh.txt");
  sheet->OnCellTypeNotify(0, 0, 46, kGridButtonClick, 0);
  std::stringstream incon(MeshPageRead(dir + "d/INCON.txt"));
  int lines = 0;
  for (std::string l; std::getline(incon, l);) ++lines;
  EXPECT_EQ(lines, 2 + 2 * 6);

  // A cancelled dialog writes nothing and says nothing.
  const std::size_t said = messages.texts.size();
  dialogs.Cancel();
  sheet->OnCellTypeNotify(0, 0, 25, kGridButtonClick, 0);
  EXPECT_EQ(messages.texts.size(), said);

  // A project naming the mesh maker: its section becomes MM_Input.txt and the
  // library from the configured folder runs on it in the project's folder.
  std::filesystem::create_directories(dir + "p");
  std::ofstream(dir + "p/mesh.fq") << "<Fenrik>\n<header lib=T2_MESH>\n"
                                      "<toughp_input file=\"MM_Input.txt\">\nlocat\n"
                                      "A0001    1 0 0 0 1\n</toughp_input>\n";
  EXPECT_EQ(app->OpenDocumentFile(dir + "p/mesh.fq"), nullptr);
  const std::string log = MeshPageRead(dir + "p/meshmaker_standin.log");
  EXPECT_NE(log.find("tough_meshmaker MM_Input.txt 12"), std::string::npos) << log;
  EXPECT_NE(log.find("folder " + std::filesystem::canonical(dir + "p").string()), std::string::npos)
      << log;
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("mesh maker has made"), std::string::npos)
      << messages.texts.back();

  app->CloseAllDocuments();
  frame.reset();
  app.reset();
  Profile::SetFolderForTests({});
}
