#pragma once
// Paths of the relocation engine: every file name of a control file is
// taken relative to the control file's folder (the engine never changes the
// process's current folder).
#include <string>

// The folder part of a path ("" for a bare name).
std::string HypoDDFolderOf(const std::string& path);
// name inside folder; an absolute name stays as it is.
std::string HypoDDJoin(const std::string& folder, const std::string& name);
