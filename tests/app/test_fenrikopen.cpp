// What the modules' shared document makes of a path before a module opens
// it: the kind of a path, the header line of a text, and the simulator
// back-end and library a header names.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "app/FenrikOpen.h"

namespace {

void FenrikOpenWrite(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

}  // namespace

TEST(FenrikOpen, PathKindsHeaderAndSimulatorBackEnds) {
  struct {
    const char* path;
    QZ_FenrikKind kind;
  } paths[] = {
      {"/d/DEMO#1/ONLINE#1.xml", QZ_FenrikKind::Demo1},
      {"/d/grid_in.txt.sav", QZ_FenrikKind::SimulatorSave},
      {"/d/2D/model.MAC", QZ_FenrikKind::WaveModel},
      {"/d/a.PS0", QZ_FenrikKind::PointFile},
      {"/d/p.XML", QZ_FenrikKind::CoulombProject},
      {"/d/m.fq", QZ_FenrikKind::Text},
  };
  for (auto& c : paths) EXPECT_EQ(QZ_ClassifyFenrikPath(c.path), c.kind) << c.path;

  // "lib=" picks from the fixed list only, whatever else it says.
  EXPECT_EQ(QZ_FindSimulatorBackend("", "EQ"), nullptr);
  EXPECT_STREQ(QZ_FindSimulatorBackend("T+CH4", "EQ")->className, "QZ_ToughP_CH4_EQ");
  EXPECT_STREQ(QZ_FindSimulatorBackend("T+HYDRATE", "KI_INH")->className, "QZ_ToughP_CH4_KIinh");
  EXPECT_STREQ(QZ_FindSimulatorBackend("../../EVIL.SO", "EQ")->library, "libtough_plus.so");

  // Libraries come from the configured folder or the program's, never from
  // the document's.
  QTemporaryDir program, configured, document;
  const QZ_SimulatorBackend& b = *QZ_FindSimulatorBackend("T2_ECO2N", "");
  FenrikOpenWrite(document.filePath(b.library).toStdString(), "x");
  EXPECT_EQ(QZ_LocateSimulatorLibrary(b, program.path().toStdString(), ""), "");
  FenrikOpenWrite(program.filePath(b.library).toStdString(), "x");
  EXPECT_EQ(QZ_LocateSimulatorLibrary(b, program.path().toStdString(), ""),
            program.filePath(b.library).toStdString());
  FenrikOpenWrite(configured.filePath(b.library).toStdString(), "x");
  EXPECT_EQ(
      QZ_LocateSimulatorLibrary(b, program.path().toStdString(), configured.path().toStdString()),
      configured.filePath(b.library).toStdString());

  // The header: "lib=" upper-cased from the second data line.
  const std::string h = document.filePath("h.fqt").toStdString();
  FenrikOpenWrite(h, "# c\n<Fenrik>\n<header lib=t+co2 mode=ki >\n<map>\n");
  const QZ_FenrikHeader header = QZ_ReadFenrikHeader(h);
  EXPECT_TRUE(header.opened);
  EXPECT_EQ(header.lib, "T+CO2");
  EXPECT_EQ(header.mode, "KI");
  EXPECT_TRUE(header.mapSection);
  EXPECT_FALSE(header.poreModel);
}
