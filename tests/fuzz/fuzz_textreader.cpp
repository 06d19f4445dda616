// The text reader's helpers over a file: data lines, number blocks, key
// lookups, units, fixed columns and profile commands.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "core/TextReader.h"

// Puts the input into a scratch text file and reads it through one handle: first a block of
// numbers, asked for as 64 values, then the lines that follow, one at a time through the key, tag,
// unit, column and profile helpers. The results are dropped, so a run tells something only by
// crashing or hanging.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string path = lv_fuzz::ScratchFile(data, size, ".txt");
  {
    QZ_TextReader reader;
    if (QZ_File* f = reader.Open(path)) {
      double block[64];
      ReadDoubleBlock(f, block, 64);
      char line[256];
      while (ReadDataLine(line, f, 256)) {
        GetKeyFloat(line, "dt=", 1.0f);
        GetKeyDouble(line, "x=", 0.0);
        GetKeyInt(line, "n=", 0);
        GetKeyWord(line, "name=", "");
        GetKeyQuoted(line, "title=", "");
        GetKeyBool(line, "on=", false);
        GetTagText(line, "<a>", " ");
        char unit[16];
        ParseUnitFactor(line, unit);
        ReadColumnsInt(line, 0, 9, 0);
        ReadColumnsFloat(line, 2, 30, 0.0f);
        ReadColumnsDouble(line, 5, 200, 0.0);
        char copy[256];
        // The trims work on a copy, so the profile commands below still get the line as it was
        // read.
        std::strcpy(copy, line);
        TrimTrailingSeparators(copy, 0);
        TrimLeadingSeparators(copy, 0);
        float x[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        float yf[8] = {};
        double yd[8] = {};
        ApplyProfileCommandF(line, yf, x, 8);
        ApplyProfileCommand(line, yd, x, 8);
      }
    }
  }
  return 0;
}
