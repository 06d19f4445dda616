#pragma once
// The document type of the system: the framework's template whose filter
// field may list several extensions (".txt;.sav;.xyz").
#include "platform/ui/DocTemplate.h"

class QZ_MultiDocTemplate : public platform::DocTemplate {
public:
  using platform::DocTemplate::DocTemplate;

  // Any field, empty when the string has fewer fields; true in every case.
  bool GetDocString(std::string& out, int index) const override;
  // 5 a document of this template has exactly this path (case counts), 4 the
  // extension is in the list (case ignored), 3 otherwise.
  int MatchDocType(const std::string& path, platform::Document*& match) override;
};
