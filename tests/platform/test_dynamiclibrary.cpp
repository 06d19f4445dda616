#include "platform/DynamicLibrary.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using platform::DynamicLibrary;

TEST(DynamicLibrary, CandidateNames) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"gotic2.dll", {"libgotic2.so", "gotic2.so"}},
      {"GOTIC2.DLL", {"libGOTIC2.so", "GOTIC2.so"}},
      {"plugin.so", {"libplugin.so", "plugin.so"}},
      {"libmesh.so", {"libmesh.so"}},
      {"sim", {"libsim.so", "sim.so"}},
      {"C:\\Program Files\\x\\tide.dll", {"libtide.so", "tide.so"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DynamicLibrary::CandidateNames(c.name), c.files) << c.name;
}

// A stand-in library: a copy of a real shared object under the name the
// program asks for, in a folder the caller trusts.
TEST(DynamicLibrary, LoadsByTheGivenNameFromATrustedFolder) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&curl_version), &info), 0);
  ASSERT_TRUE(info.dli_fname);
  fs::path dir = fs::temp_directory_path() / ("lv_dl_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(info.dli_fname, dir / "gotic2.so");

  DynamicLibrary lib;
  EXPECT_FALSE(lib.Load("gotic2.dll"));  // not in the program's folder nor the library path
  EXPECT_FALSE(lib.Error().empty());
  ASSERT_TRUE(lib.Load("gotic2.dll", {dir.string()})) << lib.Error();
  EXPECT_EQ(lib.Path(), (dir / "gotic2.so").string());
  auto version = lib.Function<char* (*)()>("curl_version");
  ASSERT_TRUE(version);
  EXPECT_NE(std::string(version()).find("libcurl"), std::string::npos);
  EXPECT_EQ(lib.Symbol("no_such_entry_point"), nullptr);
  EXPECT_FALSE(lib.Error().empty());

  // a name with a folder is looked for there only
  DynamicLibrary other;
  EXPECT_TRUE(other.Load((dir / "gotic2.dll").string())) << other.Error();
  EXPECT_FALSE(other.Load("/no/such/folder/gotic2.dll"));

  // a file that is not a library gives the loader's reason
  fs::create_directories(dir / "bad");
  {
    FILE* f = fopen((dir / "bad" / "libjunk.so").c_str(), "w");
    fputs("junk", f);
    fclose(f);
  }
  DynamicLibrary junk;
  EXPECT_FALSE(junk.Load("junk.dll", {(dir / "bad").string()}));
  EXPECT_EQ(junk.Error().find("library not found"), std::string::npos) << junk.Error();

  lib.Unload();
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_EQ(lib.Symbol("curl_version"), nullptr);
  fs::remove_all(dir);
}
