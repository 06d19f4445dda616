// Fuzz target of the geo-object text map reader: any bytes are read as a map
// file; the reader must refuse or read them without overrunning a table, and
// what it read must write back, copy out and paste back in.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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
