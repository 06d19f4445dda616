#pragma once
// The text of a survey elevation mesh file, for tests: the header (counts
// at offset 23, row marks from offset 225) and one line per present row,
// from the northern row, each value "%5d" (dm) from offset 9. value(i, c)
// gives file row i's value c; marks defaults to every row present.
#include <cstdio>
#include <functional>
#include <string>

namespace gsi_test {

inline std::string MeshText(int nc, int nr, const std::string& marks,
                            const std::function<int(int, int)>& value) {
  char counts[16];
  std::snprintf(counts, sizeof counts, "%3d%3d", nc, nr);
  std::string text = "53390000 MEM 1999      ";  // 23 characters
  text += counts;
  text.resize(225, ' ');
  text += marks;
  text += "\r\n";
  for (int i = 0; i < nr; ++i) {
    if (i < int(marks.size()) && marks[std::size_t(i)] == '0') continue;
    char head[16];
    std::snprintf(head, sizeof head, "%9d", i + 1);
    text += head;
    for (int c = 0; c < nc; ++c) {
      char v[16];
      std::snprintf(v, sizeof v, "%5d", value(i, c));
      text += v;
    }
    text += "\r\n";
  }
  return text;
}

inline std::string MeshText(int nc, int nr, const std::function<int(int, int)>& value) {
  return MeshText(nc, nr, std::string(std::size_t(nr > 0 ? nr : 0), '1'), value);
}

}  // namespace gsi_test
