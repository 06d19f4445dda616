// Stand-in of the ocean-model converter: modcon f <input> <output>.
#include <cstdio>
#include <cstring>

// Copies the input byte for byte behind a one-line text marker, then logs the arguments. Exit
// codes separate wrong arguments (2), unreadable input (3) and unwritable output (4).
int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "f") != 0) {
    std::fprintf(stderr, "usage: modcon f <ascii model> <binary model>\n");
    return 2;
  }
  // Opened before the output, because "wb" would empty an existing output even when the input is
  // missing.
  std::FILE* in = std::fopen(argv[2], "rb");
  if (!in) return 3;
  std::FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::fclose(in);
    return 4;
  }
  std::fputs("MODCON-STANDIN\n", out);
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
  std::fclose(in);
  std::fclose(out);
  if (std::FILE* log = std::fopen("modcon_standin.log", "a")) {
    std::fprintf(log, "%s %s %s\n", argv[1], argv[2], argv[3]);
    std::fclose(log);
  }
  return 0;
}
