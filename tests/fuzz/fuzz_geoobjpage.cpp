// HTML templates of map objects: the input is the template (read up to its
// first 8192 bytes) that an object with values, a description of pieces and
// attached items fills; the page and its set are written beside it and
// removed again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "maplayers/GeoObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::string tpl = lv_fuzz::ScratchFile(data, size, ".htm");
  QZ_GeoObj o("a.jpg\thttp://example.org/\"x\"\t<script>\tjavascript:alert(1)");
  const float v[] = {12.0f, 3.5f, -1e30f};
  o.SetValues(v, 3);
  o.SetTemplatePath(tpl);
  const std::string page = tpl + "_gmap00.htm";
  (void)o.WriteHtmlPage(page, 0);
  o.AddItem("b.png", "<b>");
  o.AddItem("c.pdf", "\"");
  (void)o.WriteHtmlPage(page, 1);
  for (const char* n : {"_gmap00.htm", "_gmap01.htm", "_gmap02.htm"})
    std::remove((tpl + n).c_str());
  return 0;
}
