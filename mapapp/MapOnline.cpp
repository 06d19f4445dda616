/*
 * Turns online map names into addresses, decides which paths in a map file read from the web may
 * be followed, and fetches the map text. OnlineMapAddress builds on the table lookup in
 * OnlineMapFile, and WebEntryPath checks an entry and resolves its path against the map's folder.
 * Failures come back as an empty string or as false with a message for the user. The functions
 * share no changing state, so they need no order of calls.
 */
#include "mapapp/MapOnline.h"

#include <cctype>

#include "core/Tokens.h"
#include "mapapp/MapFile.h"
#include "maplayers/LayerKinds.h"
#include "platform/UrlReader.h"

namespace QZ_MapOnline {
namespace {

bool Contains(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

// A path that names a local file whatever folder it is read in: absolute
// ("/...") or with a drive or another scheme (any ':', as "file:").
bool IsLocalAbsolute(const std::string& p) {
  // A web address holds a ':' too, so callers must test for one first.
  return !p.empty() && (p[0] == '/' || p.find(':') != std::string::npos);
}

}  // namespace

std::string OnlineMapFile(const std::string& pseudoName) {
  struct Online {
    const char* key;
    const char* file;
  };
  static const Online kMaps[] = {
      {"ONLINE#01", "Lunavex/Gmap_G.gmp"},       {"ONLINE#02", "Lunavex/Gmap_Asia.gmp"},
      {"ONLINE#03", "Lunavex/Gmap_China.gmp"},   {"ONLINE#10", "Lunavex/Gmap_Jpn.gmp"},
      {"ONLINE#11", "Lunavex/Gmap_Sichuan.gmp"},
  };
  // The first table row found in the name wins. Case counts, and "ONLINE#1" alone matches nothing.
  for (const Online& m : kMaps)
    if (Contains(pseudoName, m.key)) return m.file;
  return {};
}

std::string OnlineMapAddress(const std::string& pseudoName, const std::string& webBase) {
  const std::string file = OnlineMapFile(pseudoName);
  if (file.empty()) return {};
  // An empty base gets no '/', so the result is then just the relative file name.
  if (!webBase.empty() && webBase.back() != '/') return webBase + "/" + file;
  return webBase + file;
}

// The order of the checks matters: each relies on the cases settled above it. *address is set only
// when true is returned.
bool WebEntryPath(const std::string& webFolder, const QZ_MapEntry& entry, std::string* address,
                  std::string* why) {
  const std::string& p = entry.path;
  auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  // The empty base map names no file.
  if (entry.kind == QZ_MapEntry::kBaseMap && Contains(p, "NULL")) {
    *address = p;
    return true;
  }
  // A relative path such as "data/a.txt" passes on to Resolve; "/data/a.txt" and "C:/a.txt" are
  // refused here.
  if (!platform::IsWebAddress(p) && IsLocalAbsolute(p))
    return refuse("The map read from " + webFolder + " names the local file " + p + " (" +
                  entry.section +
                  "): a map from the web may only name files of its own web folder or http, "
                  "https and ftp addresses. The entry is skipped.");
  const std::string full = platform::IsWebAddress(p) ? p : QZ_MapFile::Resolve(webFolder, p);
  // Contains minds case, so the section is raised to capitals before it is compared with
  // "[MASK_IMG]".
  const std::string section = UpperAscii(entry.section);
  if (Contains(p, "*.*"))
    return refuse("The folder " + full + " (" + entry.section +
                  ") needs a local folder: folders are not read from a web address. "
                  "The map opens without it.");
  // A base map with NULL in its path has returned above, so this one names a real file and is
  // refused even when that is a web address.
  if (entry.kind == QZ_MapEntry::kBaseMap)
    return refuse("The base map " + full +
                  " needs a local file: a map from the web has an empty base map (NULL) with "
                  "its range. The map opens with the default base map.");
  if (entry.kind == QZ_MapEntry::kLayer && Contains(section, "[MASK_IMG]"))
    return refuse(NeedsLocalFile(entry.title, full));
  *address = full;
  return true;
}

bool KindReadsWeb(const std::string& kind) {
  using namespace QZ_LayerKinds;
  // Kinds must match whole and in case.
  for (const char* k : {kTextMap, kQuakes, kQuakesMs, kPointSet, kTriangleMesh})
    if (kind == k) return true;
  // The map program's point-set text maps read as point sets.
  return kind == "point-set text map";
}

std::string NeedsLocalFile(const std::string& title, const std::string& address) {
  const std::string name = title.empty() ? address : "\"" + title + "\" (" + address + ")";
  return "The layer " + name +
         " needs a local file: only text layers (geo-object text maps, point sets, earthquake "
         "catalogues) are read from a web address. The map opens without it.";
}

std::string OnlineTitle(const std::string& address) {
  const int sep = QZ_MapFile::LastPathSeparator(address);
  // An address ending in "maps/a.gmp" gives "a.gmp...ON LINE..."; without a separator the whole
  // address is kept.
  return (sep < 0 ? address : address.substr(std::size_t(sep) + 1)) + "...ON LINE...";
}

bool FetchMapText(const std::string& address, std::string* text, std::string* why) {
  platform::UrlOptions options;
  options.connectTimeoutSeconds = kConnectSeconds;
  options.timeoutSeconds = kTransferSeconds;
  // Uses the map file's own size limit, so both change together.
  options.maxBytes = std::size_t(QZ_MapFile::kMaxBytes);
  platform::UrlResult r = platform::ReadUrl(address, options);
  // On failure *text is left as it was.
  if (!r.ok) {
    if (why) *why = "the web address cannot be read (" + r.error + ")";
    return false;
  }
  *text = std::move(r.data);
  return true;
}

}  // namespace QZ_MapOnline
