// The coupled-run folder copy: any bytes as the run's input files are copied
// into the run folder unchanged, first into a new folder, then over the
// files of an existing one.
// fuzz-deps: lv_app
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "FuzzInput.h"
#include "app/CoupledRunDialog.h"

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  QTemporaryDir dir;
  if (!dir.isValid()) return 0;
  const std::string base = dir.filePath("case").toStdString();
  QDir().mkpath(QString::fromStdString(base));
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"mesh_grid_in.txt", "tf.bat", "TF_main.dat"}) {
    std::ofstream f(base + "/" + name, std::ios::binary);
    f << bytes;
  }
  const std::string run = dir.filePath("case_001").toStdString() + "/";
  for (int pass = 0; pass < 2; ++pass) {
    std::string error;
    if (!CDlgTFrunner::CopyRunFiles(base + "/", run, pass == 1, &error)) std::abort();
    if (ReadAll(run + "mesh_grid_in.txt") != bytes || ReadAll(run + "tf.bat") != bytes)
      std::abort();
  }
  if (ReadAll(run + "TF_main.dat") != bytes) std::abort();
  return 0;
}
