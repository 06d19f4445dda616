#pragma once
// The Green-function program's work without its window: the parameter text
// it is started with, the list of source depths, the text of a per-depth
// child, one computation (an FK run for a list of distances, or a CAP
// inversion), and the joining of per-component Green files into ".sacs" sets.
#include <string>
#include <vector>

namespace platform {
class JobControl;
}

// What a parameter text holds. The input path runs to the first ";Hs=", else
// to the first ";" followed by another key ("R=", "Method=", "OutFmt=", "?"),
// else to the first ";"; the keys are looked for after it, so a path may hold
// blanks, ";" and key-like texts (only ";Hs=" itself cannot be in a path).
struct HalvectParams {
  std::string inputPath;
  std::string depthText;   // empty: the file's depth
  bool askDepths = false;  // a "?" after the depths: the user confirms or types them
  std::string distanceText = "R=defined_in_the_INP_file";  // the dialog's default
  int method = 0;                                          // 1 full wave, else five phases
  int outFmt = 0;                                          // 1 also single SAC files
  bool closeAfterRun = false;
};

HalvectParams ParseHalvectText(const std::string& text);

constexpr int kHalvectMaxDepths = 20;
// Depths of a depth text (numbers separated by ","; each item read from its
// start, so a tail after the number does not count). Returns the count, -1
// with *error when an item is not a number, -2 with *error for more than
// kHalvectMaxDepths depths.
int ReadDepthList(const std::string& text, std::vector<float>& depths, std::string* error);

// "%s;Hs=%.2f;%s;Method=%1d;OutFmt=%1d" (input, depth, distance text): the
// one argument of a child.
std::string ChildParameterText(const HalvectParams& p, float depth);

// The FK engine over the distances of the distance text ("defined" anywhere:
// the input file's list; else start, end and step after the first "=").
// 1 when the engine succeeded, 0 otherwise (reason in *error). With a job,
// the run shows its progress there and throws platform::JobStopped on Stop.
int RunFkForDistances(const std::string& inputPath, float sourceDepth, float receiverDepth,
                      const std::string& distanceText, std::string* error,
                      platform::JobControl* job = nullptr);

// The Green-function folder an FK input file writes to ("GreenFun_dt%04dms/"
// beside it); empty when the file cannot be read.
std::string GreenFolderOfFkInput(const std::string& inputPath);

// Joins the twelve component files "<base>_<c>.sac" ('0'..'8', 'a', 'b', 'c')
// of every base in the folder into "<base>.sacs", records in that order; the
// component files are deleted only after the set was written. Bases with a
// missing or unreadable component stay as they are. Returns the sets
// written; *last gets the path of the last one. With a job, the joining
// shows its progress there and ends between two sets on its Stop.
int JoinGreenSets(const std::string& folder, std::string* last = nullptr,
                  platform::JobControl* job = nullptr);

// One computation for one source depth (-10: the file's depth). status gets
// the line for the status box; the result is the engine's (CAP: 0 clean, the
// warning count, -1 failure; FK: 1 done, 0 failed), or 0 when nothing was run
// (no input, or a name that is neither kind): then status says why.
struct HalvectOutcome {
  int result = 0;
  bool ran = false;
  bool ok = false;  // the run ended cleanly
  std::string status;
  std::string detail;  // the inversion's result line or the reason of a failure
};
// With a job, the run shows its progress there and ends on its Stop by
// throwing platform::JobStopped.
HalvectOutcome HalvectCompute(const HalvectParams& p, float sourceDepth, float receiverDepth,
                              bool computeMissing, platform::JobControl* job = nullptr);
