#pragma once
// Maps read from web addresses: the online maps of the File menu, the safe
// form of the paths a map file read from the web may name, and which layers
// can be read from a web address at all. No window code.
#include <string>

struct QZ_MapEntry;

namespace QZ_MapOnline {

// The map file of an online-map pseudo name ("ONLINE#01" ... "ONLINE#11"
// anywhere in it) below the web base address, e.g. "Lunavex/Gmap_Jpn.gmp";
// empty for any other name.
std::string OnlineMapFile(const std::string& pseudoName);
// The same file's address below the web base address (a '/' put between
// them when the base lacks it); empty for any other name.
std::string OnlineMapAddress(const std::string& pseudoName, const std::string& webBase);

// The address of the path an entry of a map file read from the web folder
// `webFolder` names: a web address as it stands, any other path relative to
// the folder. False, with the message in *why, when the entry would make the
// program read local files (an absolute local path, a folder "*.*" section)
// or names a file of a kind read only from local files (the base-map file,
// a terrain grid). Entries of local map files that name web addresses are
// checked the same way.
bool WebEntryPath(const std::string& webFolder, const QZ_MapEntry& entry, std::string* address,
                  std::string* why);

// True for the layer kinds whose readers take a web address (they read
// through the text reader): geo-object text maps, point-set text maps,
// point series, earthquake catalogues and triangle meshes.
bool KindReadsWeb(const std::string& kind);

// The message for a layer named by a web address whose reader needs a
// local file.
std::string NeedsLocalFile(const std::string& title, const std::string& address);

// The title of a map read from a web address: its file name followed by
// "...ON LINE...".
std::string OnlineTitle(const std::string& address);

// Time limits of fetching a map file (the size limit is the map file's own,
// QZ_MapFile::kMaxBytes).
inline constexpr long kConnectSeconds = 20;
inline constexpr long kTransferSeconds = 60;

// Reads a map file from a web address: false, with the reason in *why, when
// it cannot be fetched (unreachable, an error status, too large, too slow).
bool FetchMapText(const std::string& address, std::string* text, std::string* why);

}  // namespace QZ_MapOnline
