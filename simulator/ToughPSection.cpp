// The simulator project section, its input deck, initial values, boundary
// faces, display settings, the random fields and the state files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/DataVar.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/Portable.h"
#include "platform/StrFormat.h"
#include "rockphysics/RockFluid.h"
#include "simulator/ToughP.h"

namespace {

// Matches the tag anywhere in the line and as a prefix, so a tag cut short, such as the boundary
// one with its trailing underscore, accepts longer names. A closing tag does not match its opening
// form because of the slash.
bool ToughPSecHas(const char* line, const char* tag) { return std::strstr(line, tag) != nullptr; }

// Searching backwards from position 0 can only match at the start, so an address in the middle of
// a path does not count.
bool ToughPSecIsRemote(const std::string& path) {
  return path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 ||
         path.rfind("ftp://", 0) == 0;
}

// A key's word without a closing '>' or '/' and without quotes.
std::string ToughPSecWord(const char* line, const char* key, const char* def) {
  // A word that arrives as "mm"/> loses its last three characters and then the opening quote,
  // leaving mm.
  std::string v = GetKeyWord(line, key, def);
  while (!v.empty() && (v.back() == '>' || v.back() == '/' || v.back() == '"')) v.pop_back();
  if (!v.empty() && v.front() == '"') v.erase(0, 1);
  return v;
}

}  // namespace

// Returns the name unchanged, or an empty string if it is empty, holds a slash, backslash or
// double dot, or starts with a dot. So run.1.inp passes, while sub/run.inp and a..b are refused.
// ReadInputSection appends the result to deckFolder.
std::string QZ_ToughP::SafeDeckName(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
      name.find("..") != std::string::npos || name[0] == '.')
    return {};
  return name;
}

// Remembers the path for ReloadProjectFile and takes the last path component as the name. The name
// is set before the section is read, because a memo block may replace it and WriteInputDeck puts
// it into the deck's first line. Returns 0 if the path is null or empty or the file cannot be
// opened.
int QZ_ToughP::ReadProjectFile(const char* path) {
  if (!path || !*path) return 0;
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) return 0;
  projectPath = path;
  const std::string p(path);
  const std::size_t k = p.find_last_of("/\\");
  name = k == std::string::npos ? p : p.substr(k + 1);
  return ReadInputSection(f, 0);
}

int QZ_ToughP::ReloadProjectFile() {
  if (projectPath.empty()) return 0;
  // ReadProjectFile assigns projectPath while it still reads its argument, so it is handed a
  // separate copy.
  const std::string p = projectPath;
  return ReadProjectFile(p.c_str());
}

// Goes through the project line by line and hands each block to its reader. Blocks act in file
// order, so the deck block has to precede the ones that need a started simulation. Returns 0 only
// for a null file; a simulation that did not start still gives 1.
int QZ_ToughP::ReadInputSection(QZ_File* file, int) {
  if (!file) return 0;
  char line[256];
  int changes = 0;
  if (running) running->timeUnit = 4;
  float lengthFactor = 1;
  while (ReadDataLine(line, file, 256)) {
    if (ToughPSecHas(line, "<memo")) {
      if (!ReadDataLine(line, file, 256)) break;
      // The title ends at the first quote or angle bracket, so Case A followed by a closing tag on
      // the same line is stored as Case A.
      if (const char* t = std::strstr(line, "tle>")) {
        std::string title(t + 4);
        const std::size_t e = title.find_first_of("\"<");
        if (e != std::string::npos) title.resize(e);
        name = title;
      }
      // Passes over three more lines of the memo block; the end of the file here ends only this
      // small loop.
      for (int s = 0; s < 3; ++s)
        if (!ReadDataLine(line, file, 256)) break;
      continue;
    }
    // There is no continue in this block, so a closing tag on the same line is still seen by the
    // next test.
    if (ToughPSecHas(line, "<scalling")) {
      const std::string l = ToughPSecWord(line, "l=", "m"), t = ToughPSecWord(line, "t=", "s");
      lengthFactor = EqualsNoCase(l, "mm") ? 0.001f : EqualsNoCase(l, "km") ? 1000.0f : 1.0f;
      const std::string tl = LowerAscii(t);
      // The unit is found by a fragment of the lowercased word, so Days and day both give 1. A
      // word with none of the fragments gives 4, the same value that is set before the loop.
      if (running)
        running->timeUnit = tl.find("yea") != std::string::npos   ? 0
                            : tl.find("day") != std::string::npos ? 1
                            : tl.find("hou") != std::string::npos ? 2
                            : tl.find("min") != std::string::npos ? 3
                                                                  : 4;
    }
    if (ToughPSecHas(line, "</scalling")) {
      // The map section is read at the closing tag, when the length factor is already known.
      ReadMapSection(file, lengthFactor);
      continue;
    }
    if (ToughPSecHas(line, "<toughp_input")) {
      auto value = [&](const char* key, const char* def) { return ToughPSecWord(line, key, def); };
      const std::string fileName = value("file=", "");
      const std::string mode = value("s=", "old");
      const std::string safe = SafeDeckName(fileName);
      // The deck is written or started only after the library is bound, the name is accepted and,
      // for a project from the network, the user has agreed. Each refusal skips to the closing
      // tag, so that deck text is not taken for project tags.
      if (!IsBound()) {
        SkipToLineContaining(line, file, "</toughp_input");
        continue;
      }
      if (safe.empty()) {
        Message("The input deck \"" + fileName +
                "\" must be a plain file name (no folder, no \"..\"): the simulation was not "
                "started.");
        SkipToLineContaining(line, file, "</toughp_input");
        continue;
      }
      // Any answer other than Yes, including a closed dialog, leaves the deck unwritten and the
      // simulation unstarted.
      if (ToughPSecIsRemote(projectPath) &&
          platform::MessageBox::Show("The project " + projectPath +
                                         " came from the network. Write its input deck and "
                                         "start the simulator library on it?",
                                     platform::MB_YESNO | platform::MB_ICONQUESTION) !=
              platform::IDYES) {
        SkipToLineContaining(line, file, "</toughp_input");
        continue;
      }
      const std::string deck = (std::filesystem::path(deckFolder) / safe).string();
      // In create mode the block's lines become the deck, and WriteInputDeck consumes them up to
      // the closing tag. In any other mode the deck must already exist in deckFolder.
      if (EqualsNoCase(mode, "create")) {
        if (!WriteInputDeck(file, deck)) {
          Message("The input deck " + deck +
                  " could not be written: the simulation was not "
                  "started.");
          continue;
        }
      } else {
        std::error_code ec;
        // The overload with an error code reports a failed lookup as false instead of throwing; a
        // folder of that name is refused too.
        if (!std::filesystem::is_regular_file(deck, ec)) {
          Message("The input deck " + deck + " does not exist: the simulation was not started.");
          continue;
        }
      }
      StartSimulation(deck);
      continue;
    }
    if (ToughPSecHas(line, "<formation")) {
      if (rockFluid) ReadFormationBlock(file, *rockFluid, 1);
    } else if (ToughPSecHas(line, "<initial_value")) {
      if (ReadInitialSection(file, 1) > 0) {
        // The new values go to the primary variables at once, while the element properties wait
        // until the whole file is read.
        PushPrimaryVariables();
        ++changes;
      }
    } else if (ToughPSecHas(line, "<boundary_")) {
      changes += ReadBoundarySection(file, 1);
    } else if (ToughPSecHas(line, "<solver")) {
      if (running) running->ReadXml(file, true);
    } else if (ToughPSecHas(line, "<visual")) {
      ReadVisualSection(file, 1);
    }
  }
  // Without a running simulation there are no results to show, so no layer is made.
  if (!RequireStarted()) return 1;
  // One property push and one Step(0) cover the changes of all blocks together.
  if (changes > 0) {
    PushElementProperties();
    Step(0);
  }
  // This has to follow the visual block, whose range lines set the monitor flags that select the
  // layer's variables.
  CreateResultLayer();
  return 1;
}

// Collects the whole deck in memory before opening the output, so the project is positioned after
// the closing tag even if the file cannot be written. If that tag is absent, the text runs to the
// end of the project.
int QZ_ToughP::WriteInputDeck(QZ_File* project, const std::string& deckPath) {
  if (!project) return 0;
  std::string text = platform::StrFormat("*****%s\n\n", name.c_str());
  char line[256];
  while (project->ReadString(line, 256)) {
    if (std::strstr(line, "</toughp_input")) break;
    text += line;
    // A line of fewer than 6 characters is followed by an extra line of nine blanks; an empty line
    // thus leaves itself and a blank-filled one in the deck.
    if (std::strlen(line) < 6) text += "         \n";
  }
  // The final record is added here, so the project text need not contain it.
  text += "ENDCY----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8\n\n";
  platform::AtomicFile out;
  if (!out.Open(deckPath)) return 0;
  out.Write(text.data(), text.size());
  return out.Commit() ? 1 : 0;
}

// With inside set, the opening tag has already been read; otherwise it is searched for first. The
// return value counts the variable blocks met, including unnamed ones, and the caller pushes
// values only when it is above 0.
int QZ_ToughP::ReadInitialSection(QZ_File* file, int inside) {
  char line[256];
  if (!inside) {
    for (;;) {
      if (!ReadDataLine(line, file, 256)) return 0;
      if (ToughPSecHas(line, "</initial")) return 0;
      if (ToughPSecHas(line, "<initial")) break;
    }
  }
  int count = 0;
  while (ReadDataLine(line, file, 256)) {
    if (ToughPSecHas(line, "</initial")) break;
    if (!ToughPSecHas(line, "<variable")) continue;
    ++count;
    const std::string varName = ToughPSecWord(line, "me=", "");
    if (varName.empty()) continue;
    QZ_Var1D* var = FindVariable(varName.c_str());
    if (!var) return count;
    while (ReadDataLine(line, file, 256)) {
      if (ToughPSecHas(line, "</variable")) break;
      // An empty mask means all elements; it is built anew for each line, so a rock restriction
      // does not carry over to the next one.
      std::vector<short> mask;
      const char* value = line;
      if (const char* r = std::strstr(line, "ROCK=")) {
        // The rock name is the quoted (or blank-ended) word after ROCK=; the
        // value text follows it wherever the key stands in the line.
        const char* s = r + 5;
        std::string rock;
        if (*s == '"') {
          const char* e = std::strchr(s + 1, '"');
          // A quoted name without its closing quote makes the whole line be ignored. For
          // ROCK="SAND1" 1e-13 the rock is SAND1 and the value text is 1e-13.
          if (!e) continue;
          rock.assign(s + 1, e);
          value = e + 1;
        } else {
          const char* e = s;
          while (*e && *e != ' ' && *e != '\t') ++e;
          rock.assign(s, e);
          value = e;
        }
        while (*value == ' ' || *value == '\t') ++value;
        if (!RequireStarted()) continue;
        int index = 0;
        {
          QZ_SimFolderScope scope(deckFolder_);
          // The name is passed together with its length. An index below 1 means no such rock, and
          // the line is skipped.
          e_.get_media_ind(&index, rock.c_str(), rock.size());
        }
        if (index < 1) continue;
        mask.assign(std::size_t(n), 0);
        QZ_TPElement rec{};
        // Marks the elements whose record carries the rock's index; records count from 1, the mask
        // from 0.
        for (int i = 1; i <= n; ++i)
          if (ElementRecord(i, &rec) && rec.rock == index) mask[std::size_t(i - 1)] = 1;
      }
      if (!std::strstr(value, "FRACTURE_PERMEABILITY:")) {
        SetNodeValues(value, var, mask.empty() ? nullptr : mask.data());
        continue;
      }
      // A reference to the member, so the options stay available after this section and the
      // library receives the address of lasting data.
      FractureOptions& f = fracture;
      f.h0 = GetKeyFloat(value, "h0=", 0);
      f.Pn_h0 = GetKeyFloat(value, "Pn_h0=", 1e6f);
      f.dPn_h = GetKeyFloat(value, "dPn_h=", 2e4f);
      f.m = GetKeyFloat(value, "m=", 0.25f);
      f.Kasp = GetKeyFloat(value, "Kasp=", 2e8f);
      f.P0 = GetKeyFloat(value, "P0=", 1e5f);
      f.K0 = GetKeyFloat(value, "K0=", 1e-14f);
      f.enable = 1;
      if (RequireStarted()) {
        QZ_SimFolderScope scope(deckFolder_);
        e_.set_fracture_opt(&f);
      }
      // Scales the law so that a stress s equal to P0 gives r = 1 and therefore exactly K0.
      const double den = 1 - std::pow(f.P0 / f.Kasp, f.m);
      for (int i = 0; i < n; ++i) {
        if (!mask.empty() && !mask[std::size_t(i)]) continue;
        // With the defaults, z = -100 and a pressure of 2.9e6, s is 1e6 + 2e6 - 2.9e6 = 1e5. That
        // equals P0, so the permeability becomes K0.
        double s = f.Pn_h0 - (nodes[std::size_t(i)].z - f.h0) * f.dPn_h - pressure[std::size_t(i)];
        // A negative s raised to the fractional power m would give NaN.
        if (s < 0) s = 0;
        const double r = (1 - std::pow(s / f.Kasp, f.m)) / den;
        permeability[std::size_t(i)] = f.K0 * r * r * r;
      }
    }
  }
  return count;
}

// Counts each line with a known face key, even if its mode is not free. The caller adds this to
// its changes, so such a line also leads to the final property push.
int QZ_ToughP::ReadBoundarySection(QZ_File* file, int inside) {
  char line[256];
  if (!inside && !SkipToLineContaining(line, file, "<boundary")) return 0;
  int count = 0;
  while (ReadDataLine(line, file, 256)) {
    if (ToughPSecHas(line, "</boundary")) break;
    const std::string key = UpperAscii(ToughPSecWord(line, "key=", ""));
    std::string mode = ToughPSecWord(line, "mode=", "");
    const bool xm = key == "X-", xp = key == "X+", ym = key == "Y-", yp = key == "Y+",
               zm = key == "Z-", zp = key == "Z+", xmyp = key == "X-Y+";
    if (!(xm || xp || ym || yp || zm || zp || xmyp)) continue;
    ++count;
    if (!EqualsNoCase(mode, "free") || !RequireStarted()) continue;
    auto at = [](const std::vector<double>& a, int k) { return k >= 0 ? a[std::size_t(k)] : 0.0; };
    QZ_SimFolderScope scope(deckFolder_);
    for (int i = 0; i < n; ++i) {
      const QZ_Point3F& p = nodes[std::size_t(i)];
      bool sel = false;
      // A face is the outermost layer of nodes, found by comparing with the next axis value
      // inwards. For an ascending axis 5, 15, 25, X- takes x below 15 and X+ takes x above 15. An
      // axis with a single node has no faces.
      if (xm) sel = nx > 1 && p.x < at(xAxis, 1);
      if (xp) sel = nx > 1 && p.x > at(xAxis, nx - 2);
      if (ym) sel = ny > 1 && p.y < at(yTable, 1);
      if (yp) sel = ny > 1 && p.y > at(yTable, ny - 2);
      if (zm) sel = nz > 1 && p.z < at(zAxis, 1);
      if (zp) sel = nz > 1 && p.z > at(zAxis, nz - 2);
      // Both conditions together select only the edge where the two faces meet.
      if (xmyp) sel = nx > 1 && ny > 1 && p.x < at(xAxis, 1) && p.y > at(yTable, ny - 2);
      if (!sel) continue;
      // Far above the 1e40 that DrawPlanView tests, which is how these elements get their circles.
      // Value and 1-based element number both go by address.
      double v = 1.1234e50;
      int k = i + 1;
      e_.set_elem_volume(&v, &k);
    }
  }
  return count;
}

int QZ_ToughP::ReadVisualSection(QZ_File* file, int inside) {
  char line[256];
  if (!inside) {
    for (;;) {
      if (!ReadDataLine(line, file, 256) || ToughPSecHas(line, "</Fenrik")) return 0;
      if (ToughPSecHas(line, "<visual")) break;
    }
  }
  // The profile of an earlier read is dropped, so a section without a profile line leaves it
  // empty.
  profile.clear();
  auto selector = [&](const char* key, const char* def) {
    // The qualified call picks the lookup that returns a variable number, which display stores;
    // the plain FindVariable used for ranges returns a pointer.
    return QZ_Solution::FindVariable(ToughPSecWord(line, key, def).c_str());
  };
  while (ReadDataLine(line, file, 256)) {
    if (ToughPSecHas(line, "</visual") || ToughPSecHas(line, "</Fenrik")) break;
    if (ToughPSecHas(line, "<t-axis")) {
      display.timeAxis[0] = GetKeyInt(line, "ar=", 0);
      display.timeAxis[1] = GetKeyInt(line, "ay=", 0);
      display.timeAxis[2] = GetKeyInt(line, "in=", 0);
      display.timeAxis[3] = GetKeyInt(line, "ec=", 0);
      // Slots 0 to 3 hold the start and 4 to 7 the end, part by part: a start of 2 in slot 1 and a
      // span of 10 give 12 in slot 5.
      for (int k = 0; k < 4; ++k) display.window[4 + k] = display.window[k] + display.timeAxis[k];
      // With no span given, slot 4 is set to 1 in place of the computed end.
      if (display.timeAxis[0] == 0 && display.timeAxis[1] == 0 && display.timeAxis[2] == 0 &&
          display.timeAxis[3] == 0)
        display.window[4] = 1;
    } else if (ToughPSecHas(line, "<range")) {
      const std::string v = ToughPSecWord(line, "var=", "");
      if (v.empty()) continue;
      QZ_Var1D* var = FindVariable(v.c_str());
      if (!var) continue;
      var->SetRange(GetKeyDouble(line, "min=", 0), GetKeyDouble(line, "max=", 1.0));
      // Marks the limits from the file as fixed by hand instead of automatic.
      var->autoRange = 0;
      var->UpdateDisplay(false, false);
      // FindVariable points into outputs, so the pointer difference is the index that monitor
      // shares. Without mon= the line switches monitoring off.
      const int idx = int(var - outputs.data());
      monitor[std::size_t(idx)] = EqualsNoCase(ToughPSecWord(line, "mon=", "false"), "true");
    } else if (ToughPSecHas(line, "<mon_hist")) {
      SetHistoryPoints(GetKeyInt(line, "ns=", 0), GetKeyInt(line, "ne=", n),
                       GetKeyInt(line, "nstp=", 5));
      // The current limit serves as the default, so a missing key changes nothing.
      profileDist[0] = GetKeyFloat(line, "_min=", profileDist[0]);
      profileDist[1] = GetKeyFloat(line, "_max=", profileDist[1]);
    } else if (ToughPSecHas(line, "<mon_prof")) {
      SetProfileElements(GetKeyInt(line, "ns=", 0), GetKeyInt(line, "ne=", n),
                         GetKeyInt(line, "nstp=", 1));
      tableDist[0] = GetKeyFloat(line, "_min=", tableDist[0]);
      tableDist[1] = GetKeyFloat(line, "_max=", tableDist[1]);
    } else if (ToughPSecHas(line, "<interpolation")) {
      view_.subdivisions = GetKeyInt(line, "n=", 1);
    } else if (ToughPSecHas(line, "<color")) {
      view_.valueHue1 = GetKeyFloat(line, "hue1=", 180);
      view_.valueHue2 = GetKeyFloat(line, "hue2=", 0);
      view_.valuePaletteType = GetKeyInt(line, "pal=", 0);
    } else if (ToughPSecHas(line, "<select")) {
      display.base = selector("base=", "Pres");
      display.over = selector("over=", "Mesh");
      display.side1 = selector("side1=", "Poro");
      display.side2 = selector("side2=", "Perm");
      display.hist1 = selector("hist1=", "Pres");
      display.hist2 = selector("hist2=", "Temp");
    }
  }
  return 1;
}

// Varies porosity and permeability together in a two-dimensional model. Other variables, other
// dimensions or a missing Perm go to the base version, which changes the one variable alone.
void QZ_ToughP::ApplyRandomField(const char* text, QZ_Var1D* var, const short* mask) {
  if (!text || !var || !var->values) return;
  QZ_Var1D* partner = var->name.find("Poro") != std::string::npos ? FindVariable("Perm") : nullptr;
  if (!partner || dimension != 2) {
    QZ_Mesh::ApplyRandomField(text, var, mask);
    return;
  }
  QZ_Rand_SpatialCorrelated gen{std::string(text)};
  const QZ_MeshBox& b = view_.viewBox;
  // The field is a square of m by m cells over the longer side, so its cells have equal width in
  // both directions even if the box does not.
  const double L = std::max(b.yMax - b.yMin, b.xMax - b.xMin);
  const int m = std::max(yEnd - yStart, xEnd - xStart);
  if (m < 1 || L <= 0) return;
  std::vector<double> store(std::size_t(m) * std::size_t(m), 0.0);
  std::vector<double*> rows;
  rows.assign(std::size_t(m), nullptr);
  for (int j = 0; j < m; ++j) rows[std::size_t(j)] = store.data() + std::size_t(j) * m;
  if (!gen.GenerateField(L, rows.data(), m, m)) return;
  // For a box of 200 by 100 and m = 40 the cell is 5 wide, so a node 12 from the left edge falls
  // into column 2.
  const double c = L / m;
  const bool log10 = gen.text.find("log10") != std::string::npos;
  const int count = std::min({n, var->count, partner->count});
  for (int k = 0; k < count; ++k) {
    if (mask && mask[k] <= 0) continue;
    const QZ_Point3F& p = nodes[std::size_t(k)];
    const double fi = std::floor((p.x - b.xMin) / c), fj = std::floor((p.y - b.yMin) / c);
    // The range is tested while the indices are still doubles, so a negative one cannot wrap round
    // in the unsigned cast.
    if (fi < 0 || fj < 0 || fi >= m || fj >= m) continue;
    const double r = rows[std::size_t(fj)][std::size_t(fi)];
    double& poro = var->values[k];
    double& perm = partner->values[k];
    // Permeability follows the fifth power of porosity. With r = 0.1, a porosity of 0.2 becomes
    // about 0.252 and the permeability grows by 10^0.5, about 3.16.
    if (log10) {
      poro = std::clamp(poro * std::pow(10.0, r), 1e-4, 0.9999);
      perm *= std::pow(10.0, 5 * r);
    } else {
      // Permeability must be updated first, as the ratio needs the old porosity: 0.2 with r = 0.02
      // gives 1.1^5, about 1.61. A porosity of 0 would divide by zero, so it leaves the
      // permeability alone.
      if (poro > 0) perm *= std::pow((poro + r) / poro, 5);
      poro = std::clamp(poro + r, 1e-4, 0.9999);
    }
  }
}
