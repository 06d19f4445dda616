// Fuzz target of the geo-object text map reader: any bytes are read as a map
// file; the reader must refuse or read them without overrunning a table, and
// what it read must write back, copy out and paste back in. The objects'
// pages are made from what was read: the named template (the "[FORM]" line)
// and one of ours filled with the objects' values, texts and items (the
// "[LL" lines).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/MessageRecorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::MessageRecorder* quiet = new platform::MessageRecorder;
  (void)quiet;
  char path[] = "/tmp/fuzz_textmap_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (size > 0 && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    unlink(path);
    return 0;
  }
  close(fd);
  {
    QZ_Gmap layer(path);
    if (layer.ReadFile(0)) {
      for (int i = 0; i < layer.GetObjectCount() && i < 8; ++i) (void)layer.CopyObjectText(i);
      // The object dialog's text goes back through the paste: the bytes
      // themselves, and the first object's own text form.
      if (layer.GetObjectCount() > 0) {
        (void)layer.PasteObject(std::string(reinterpret_cast<const char*>(data), size), 0);
        (void)layer.PasteObject(layer.CopyObjectText(0), 0);
      }
      const std::string form = std::string(path) + "_form.htm";
      if (FILE* t = std::fopen(form.c_str(), "wb")) {
        std::fputs("<HTML><HEAD></HEAD><BODY><TABLE>[@@00][@@01][@@02][@@03*]</TABLE></BODY>", t);
        std::fclose(t);
      }
      const std::string page = std::string(path) + "_gmap00.htm";
      for (int i = 0; i < layer.GetObjectCount() && i < 8; ++i) {
        QZ_GeoObj* o = layer.GetObjectAt(i);
        (void)o->Items();
        // A template at a web address would be fetched: not here.
        if (o->GetTemplatePath().find("://") == std::string::npos) (void)o->WriteHtmlPage(page, 0);
        o->SetTemplatePath(form);
        (void)o->WriteHtmlPage(page, 1);
      }
      for (const char* n : {"_gmap00.htm", "_gmap01.htm", "_gmap02.htm", "_form.htm"})
        std::remove((std::string(path) + n).c_str());
      const std::string out = std::string(path) + ".out";
      layer.WriteFile(out);
      QZ_Gmap again(out);
      again.ReadFile(0);
      unlink(out.c_str());
    }
  }
  unlink(path);
  return 0;
}
