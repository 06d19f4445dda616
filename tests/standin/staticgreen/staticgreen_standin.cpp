// A stand-in of the static Green-function programs: reads the input file it
// is given and logs what a run would start from.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream in(argv[1]);
  if (!in) return 3;
  std::string prefix, line;
  int declared = -1, lines = 0;
  bool inModel = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first uncommented line holding a quote and a later _' supplies the prefix. The
    // underscore is kept and the quotes dropped: 'ab_' has a = 0 and b = 3, so substr(1, 3) gives
    // ab_.
    if (prefix.empty()) {
      const std::size_t a = line.find('\''), b = line.find("_'");
      if (a != std::string::npos && b != std::string::npos && b > a) {
        prefix = line.substr(a + 1, b - a);
        continue;
      }
    }
    if (line.find("no_model_lines") != std::string::npos) {
      declared = std::stoi(line);
      inModel = true;
      continue;
    }
    // Counts to the end of the input, past the declared number too.
    if (inModel) ++lines;
  }
  if (prefix.empty()) return 4;
  char cwd[PATH_MAX] = {};
  if (!getcwd(cwd, sizeof cwd)) return 5;
  const std::string self = argv[0];
  const std::size_t cut = self.find_last_of('/');
  std::ofstream log(prefix + "standin.log");
  log << "program=" << (cut == std::string::npos ? self : self.substr(cut + 1)) << "\n"
      << "input=" << argv[1] << "\n"
      << "folder=" << cwd << "\n"
      << "model_lines=" << lines << " of " << declared << "\n";
  return log ? 0 : 6;
}
