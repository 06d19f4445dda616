#pragma once
// The tests the map document's source files make of file names and of the
// section lines of map texts. Private to the map document's files.
#include <initializer_list>
#include <string>

#include "core/Tokens.h"

namespace QZ_MapDocNames {

inline bool Contains(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

// Whether path ends in one of exts, case ignored.
inline bool AnyEnd(const std::string& path, std::initializer_list<const char*> exts) {
  for (const char* e : exts)
    if (EndsWithNoCase(path, e)) return true;
  return false;
}

}  // namespace QZ_MapDocNames
