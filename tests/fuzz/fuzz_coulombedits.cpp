// The edited values of the Coulomb sheets going back into a project text:
// the bytes as a project text (in place and moved to another folder, with
// relative names resolved), as a saved project read back, and as an edited
// cell's text.
// fuzz-deps: lv_coulomb lv_platform
#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  QZ_Coulomb engine;
  engine.receiver.friction = 0.6;
  std::string out, error;
  QZ_UpdateProjectText(text, engine, "/nonexistent/", "", out, &error);
  QZ_UpdateProjectText(text, engine, "/nonexistent/", "/elsewhere/", out, &error);
  // A project read from the bytes and written back beside them.
  const std::string path = lv_fuzz::ScratchFile(data, size, ".xml");
  if (engine.LoadProject(path, &error)) {
    const std::string saved = path + ".saved.xml";
    QZ_SaveCoulombProject(engine, saved, &error);
    std::remove(saved.c_str());
  }
  QZ_ReadCellNumbers(text.c_str());
  return 0;
}
