#pragma once
// The fuzz targets linked into the replay program (replay_main.cpp): each
// reader's entry points, renamed after it by tests/fuzz/CMakeLists.txt.
#include <cstddef>
#include <cstdint>

namespace lv_fuzz {

struct Reader {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
  int (*init)(int* argc, char*** argv);  // null where the target has none
};

// Ends with a row whose name is null (fuzz_readers.cpp, generated).
extern const Reader kReaders[];

}  // namespace lv_fuzz
