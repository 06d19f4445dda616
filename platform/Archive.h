#pragma once
// The bytes of one file on their way in or out of a document (platform/ui's
// Document fills or takes them); a model that stores itself in a document
// reads and writes them without the document classes.
#include <string>

namespace platform {

struct Archive {
  std::string path;
  bool storing = false;
  std::string bytes;
  bool IsStoring() const { return storing; }
  bool IsLoading() const { return !storing; }
};

}  // namespace platform
