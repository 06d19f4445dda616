/*
 * Keeps a program-wide map of lendable sheets by name, where a later registration replaces an
 * earlier one.
 */
#include "app/LentSheets.h"

#include <map>
#include <string>

namespace {

std::map<std::string, QZ_LentSheet>& LentSheets() {
  // Built on first use, so static registrations work in any initialisation order.
  static std::map<std::string, QZ_LentSheet> sheets;
  return sheets;
}

}  // namespace

QZ_SheetRegistration::QZ_SheetRegistration(const char* name, QZ_LentSheet sheet) {
  LentSheets()[name] = sheet;
}

const QZ_LentSheet* QZ_FindLentSheet(const char* name) {
  const auto it = LentSheets().find(name);
  return it == LentSheets().end() || !it->second.make ? nullptr : &it->second;
}
