/*
 * Matches a path to a document type, first by the documents already open and then by the extension
 * list in the filter field.
 */
#include "app/QZ_MultiDocTemplate.h"

#include "core/Tokens.h"
#include "platform/ui/Document.h"

bool QZ_MultiDocTemplate::GetDocString(std::string& out, int index) const {
  // The base class's result is not passed on.
  platform::DocTemplate::GetDocString(out, index);
  return true;
}

int QZ_MultiDocTemplate::MatchDocType(const std::string& path, platform::Document*& match) {
  match = nullptr;
  for (const auto& d : Documents())
    if (d->GetPathName() == path) {
      match = d.get();
      return yesAlreadyOpen;
    }
  std::string list;
  GetDocString(list, filterExt);
  if (list.empty()) return yesAttemptForeign;
  // The dot stays in ext because the list entries carry theirs: "run.TXT" gives ".TXT", which
  // matches ".txt" in ".txt;.sav".
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return yesAttemptForeign;
  std::string ext = path.substr(dot);
  size_t start = 0;
  for (;;) {
    size_t semi = list.find(';', start);
    std::string entry =
        list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (EqualsNoCase(ext, entry)) return yesAttemptNative;
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return yesAttemptForeign;
}
