// Stand-in mesh-maker library: reads the named input in the current folder
// and logs the call, the folder and the input's line count.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) void tough_meshmaker(const char* name, int len) {
  const std::string file(name, len > 0 ? static_cast<std::size_t>(len) : 0);
  int lines = -1;
  if (std::FILE* in = std::fopen(file.c_str(), "r")) {
    lines = 0;
    for (int c; (c = std::fgetc(in)) != EOF;) lines += c == '\n';
    std::fclose(in);
  }
  char cwd[4096] = {0};
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
  if (std::FILE* log = std::fopen("meshmaker_standin.log", "a")) {
    std::fprintf(log, "tough_meshmaker %s %d\nfolder %s\nlines %d\n", file.c_str(), len, cwd,
                 lines);
    std::fclose(log);
  }
}
