#pragma once
// Opening documents and web pages with the desktop's programs, and starting
// outside programs. Programs always start from an argument list with their
// working folder set; no text ever passes through a command interpreter.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class Shell {
public:
  // Opens an existing local document or an http/https/ftp address with the
  // program the desktop associates with it. Anything else (other schemes,
  // missing files) is refused. False with the reason in *error on failure.
  static bool Open(const std::string& documentOrAddress, std::string* error = nullptr);

  // Opens an existing local document with `program` (an editor; looked up on
  // the search path when it has no folder), the document's path its one
  // argument. False with the reason in *error when it cannot be started;
  // when the program ends with an error later, its reason (its last words
  // on standard error, else its exit code) comes up in a message box.
  static bool OpenWith(const std::string& program, const std::string& document,
                       std::string* error = nullptr);

  // Starts `program` detached with `arguments` in `workingFolder` (empty: the
  // current one). A program without a folder is looked up on the search path.
  // False with the reason in *error when it cannot be started.
  static bool Start(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& workingFolder, std::string* error = nullptr,
                    std::int64_t* processId = nullptr);

  // The same, with the program's standard output going to outputFile
  // (replaced; empty: not redirected).
  static bool StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder, const std::string& outputFile,
                              std::string* error = nullptr, std::int64_t* processId = nullptr);

  // Tests route Open here instead of the desktop (nullptr restores it); the
  // function receives the local path or the address after the checks.
  using OpenHook = std::function<bool(const std::string&)>;
  static void SetOpenHookForTests(OpenHook hook);
  // Tests route Start here instead of starting a process (nullptr restores
  // it); the function receives the program as given, the arguments and the
  // working folder, after the program name and the folder were checked.
  using StartHook =
      std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder)>;
  static void SetStartHookForTests(StartHook hook);
};

}  // namespace platform
