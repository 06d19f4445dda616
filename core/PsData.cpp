// PSDATA text files of result tables (written as PSDATA02; PSDATA01 and 02
// read), history tables of the modelling program (".HIS") and comma-separated
// tables (".CSV").
//
// Readers parse the whole file first and touch the table only when the file
// made sense, so a bad file leaves the table as it was. Counts written in the
// file ("SAMPLES") are checked against the file's own length before any
// storage is taken; rows beyond the announced count grow the table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "core/Trim.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"

namespace {

constexpr int kMaxPsColumns = 40;    // values a PSDATA row fills
constexpr int kMaxHisNames = 50;     // names of a history or CSV table
constexpr int kMaxHisValues = 20;    // values of a history or CSV row
constexpr int kMaxHeaderLines = 15;  // header lines read from a PSDATA file
constexpr long long kPsMaxFileBytes = 1LL << 30;
// Rows a table of 50 (PSDATA) or 100 (history, CSV) columns can take.
constexpr long long kPsMaxRows = QZ_MultiVarObj::kMaxCells / 50 - 8;
constexpr long long kHisMaxRows = QZ_MultiVarObj::kMaxCells / 100;

int TooManyRows(const std::string& path, std::string& error) {
  error = platform::StrFormat("%s holds more rows than a table can take; the table is unchanged.",
                              path.c_str());
  platform::MessageBox::Show(error, platform::MB_OK);
  return 0;
}

// Whole file as lines; every line keeps its "\n" (a CR before it is dropped),
// the last line only when the file ends with one.
bool PsReadLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot open " + path;
    return false;
  }
  in.seekg(0, std::ios::end);
  long long size = static_cast<long long>(in.tellg());
  in.seekg(0, std::ios::beg);
  if (size < 0 || size > kPsMaxFileBytes) {
    error = path + " is too large to be read as a table.";
    return false;
  }
  std::string all(static_cast<std::size_t>(size), '\0');
  in.read(all.data(), size);
  all.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t p = 0;
  while (p < all.size()) {
    std::size_t e = all.find('\n', p);
    std::string line = e == std::string::npos ? all.substr(p) : all.substr(p, e - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (e != std::string::npos) line += '\n';
    lines.push_back(std::move(line));
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return true;
}

// Blank-separated numbers as a run of "%lf": stops at the first token that is
// not a number.
int PsScanDoubles(const char* p, double* out, int max) {
  int n = 0;
  while (n < max) {
    char* end = nullptr;
    double v = platform::StrToDouble(p, &end);
    if (end == p) break;
    out[n++] = v;
    p = end;
  }
  return n;
}

int PsScanInts(const char* p, int* out, int max) {
  int n = 0;
  while (n < max) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) break;
    out[n++] = static_cast<int>(v);
    p = end;
  }
  return n;
}

// Tokens separated by sep; runs of the separator give empty tokens, as the
// separator-splitting of the names line does.
std::vector<std::string> PsSplit(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t p = 0;
  while (true) {
    std::size_t e = s.find(sep, p);
    out.push_back(s.substr(p, e == std::string::npos ? std::string::npos : e - p));
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return out;
}

// A parsed table, committed to the QZ_MultiVarObj only when complete.
struct PsParsedTable {
  std::vector<std::string> headers;
  std::string startTime;
  bool hasStartTime = false;
  std::vector<std::string> names, units;
  std::vector<int> plotType, plotXY;
  std::vector<std::vector<double>> columns;
  std::vector<double> rangeMin, rangeMax;  // display ranges of a point-series file
  int rows = 0;
  int capacityRows = 0;
  int capacityColumns = 0;
};

}  // namespace

struct QZ_PsDataAccess {
  // False (table unchanged) when the table cannot take the parsed data.
  static bool Commit(QZ_MultiVarObj& t, PsParsedTable& p, bool psdata, const std::string& path) {
    if (static_cast<long long>(p.capacityColumns) * p.capacityRows > QZ_MultiVarObj::kMaxCells ||
        !t.Allocate(p.capacityColumns, p.capacityRows) || t.rowCapacity < p.rows ||
        t.columnCapacity < static_cast<int>(p.names.size())) {
      t.readError = platform::StrFormat(
          "%s holds more rows (%d) than a table can take; the table is unchanged.", path.c_str(),
          p.rows);
      platform::MessageBox::Show(t.readError, platform::MB_OK);
      return false;
    }
    int nc = static_cast<int>(p.names.size());
    t.columnCount = nc;
    for (int i = 0; i < nc; ++i) {
      QZ_Var1D& v = t.vars[i];
      v.name = p.names[i];
      v.unit = p.units[i];
      v.plotXY = p.plotXY[i];
      v.plotStyle = static_cast<std::int16_t>(p.plotType[i]);
      for (int r = 0; r < p.rows; ++r) t.columnTable[i][r] = p.columns[i][r];
      v.count = p.rows;
      v.ComputeRange();
      if (i < static_cast<int>(p.rangeMin.size()) && i < static_cast<int>(p.rangeMax.size()) &&
          p.rangeMin[i] < p.rangeMax[i])
        v.SetRange(p.rangeMin[i], p.rangeMax[i]);
    }
    t.dataRowCount = p.rows;
    for (auto& h : t.header) h.clear();
    int hc = std::min(static_cast<int>(p.headers.size()), QZ_MultiVarObj::kHeaderSlots - 1);
    for (int i = 0; i < hc; ++i) t.header[i] = p.headers[i];
    t.headerCount = hc;
    if (psdata && p.hasStartTime) t.header[hc] = p.startTime;
    if (t.child) {
      t.child->columnCount = 0;
      t.child->dataRowCount = 0;
    }
    t.readError.clear();
    return true;
  }
};

int QZ_MultiVarObj::ReadFile(const std::string& path) {
  if (EndsWithNoCase(path, ".HIS")) return ReadFishHistory(path);
  if (EndsWithNoCase(path, ".CSV")) return ReadCsv(path);

  std::vector<std::string> lines;
  if (!PsReadLines(path, lines, readError)) return 0;
  long long fileBytes = 0;
  for (const auto& l : lines) fileBytes += static_cast<long long>(l.size());
  std::size_t li = 0;
  if (lines.empty()) {
    readError = path + " is not a PSDATA file.";
    return 0;
  }
  // The first line is read with at most 255 characters.
  std::string first = lines[li++].substr(0, 255);
  if (first.find("PSDATA") == std::string::npos) {
    readError = path + " is not a PSDATA file.";
    return 0;
  }
  int version = 0;
  if (first.size() >= 8 && std::isdigit(static_cast<unsigned char>(first[6])) &&
      std::isdigit(static_cast<unsigned char>(first[7])))
    version = (first[6] - '0') * 10 + (first[7] - '0');

  PsParsedTable p;
  if (first.size() > 10) {
    std::string title = first.substr(9);
    title = TrimRightOf(title, " \t\n\r");
    p.headers.push_back(title);
  }
  // Header phase.
  std::string cur;
  bool haveLine = false;
  while (li < lines.size()) {
    cur = lines[li++];
    haveLine = true;
    if (cur.find("SAMPLES") != std::string::npos) break;
    if (cur.find("START_TIME: ") != std::string::npos) {
      p.startTime = cur;
      p.startTime = TrimRightOf(p.startTime, " \t\n\r");
      p.hasStartTime = true;
      haveLine = li < lines.size();
      cur = haveLine ? lines[li++] : std::string();
      break;
    }
    if (cur.size() >= 2 && static_cast<int>(p.headers.size()) < kMaxHeaderLines) {
      std::string h = cur;
      h = TrimRightOf(h, " \t\n\r");
      p.headers.push_back(h);
    }
    haveLine = false;
  }
  long long samples = 0;
  if (haveLine && cur.find("SAMPLES") != std::string::npos) {
    const char* s = cur.c_str() + cur.find("SAMPLES");
    long long v = 0;
    if (platform::ScanC(s, "SAMPLES %lld", &v) == 1) samples = v;
    if (samples < 0) {
      readError = platform::StrFormat(
          "%s: the sample count %lld is negative; the table is unchanged.", path.c_str(), samples);
      platform::Log(platform::LogLevel::Warning, "%s", readError.c_str());
      platform::MessageBox::Show(readError.c_str(), platform::MB_OK);
      return 0;
    }
    // A row takes at least two bytes: a count larger than the file can hold
    // only sizes the first allocation; the rows that are there are kept.
    const long long fits = std::min(fileBytes / 2, kPsMaxRows);
    if (samples > fits) {
      platform::Log(platform::LogLevel::Warning,
                    "%s: the sample count %lld exceeds what the file holds (%lld bytes); the rows "
                    "present are read.",
                    path.c_str(), samples, fileBytes);
      samples = fits;
    }
    haveLine = li < lines.size();
    cur = haveLine ? lines[li++] : std::string();
  } else {
    haveLine = false;
  }
  p.capacityColumns = 50;
  p.capacityRows = static_cast<int>(samples) + 8;

  // Names line.
  if (haveLine) {
    char sep = cur.find('\t') != std::string::npos ? '\t' : ' ';
    std::vector<std::string> toks = PsSplit(cur, sep);
    for (const std::string& tok : toks) {
      if (static_cast<int>(p.names.size()) >= kMaxPsColumns) break;
      if (tok.empty() || static_cast<unsigned char>(tok[0]) < ' ') break;
      std::string nm, un;
      std::size_t c = tok.find(',');
      if (c == std::string::npos) {
        nm = tok;
      } else {
        nm = tok.substr(0, c);
        un = tok.substr(c + 1);
        std::size_t b = un.find_first_not_of(' ');
        un = b == std::string::npos ? std::string() : un.substr(b);
      }
      nm = TrimRightOf(nm, " \t\n\r");
      un = TrimRightOf(un, " \t\n\r");
      p.names.push_back(nm);
      p.units.push_back(un);
    }
  }
  int nc = static_cast<int>(p.names.size());
  std::vector<double> scale(nc, 1.0);
  // Scales: for version 2 one value per column from the following text, then
  // the rest of that line is skipped.
  if (haveLine && version >= 2 && nc > 0) {
    int got = 0;
    while (got < nc && li < lines.size()) {
      const char* s = lines[li].c_str();
      ++li;
      while (got < nc) {
        char* end = nullptr;
        double v = platform::StrToDouble(s, &end);
        if (end == s) break;
        scale[got++] = static_cast<float>(v);
        s = end;
      }
      bool rest = false;
      for (const char* q = s; *q; ++q)
        if (!std::isspace(static_cast<unsigned char>(*q))) rest = true;
      if (got < nc && rest) break;  // not a number: scanning stops here
    }
  }
  for (int i = 0; i < nc; ++i) {
    p.plotXY.push_back(i == 0 ? 1 : 2);
    p.plotType.push_back(1);
  }
  p.columns.assign(nc, {});
  // Row phase.
  double buf[kMaxPsColumns];
  int ibuf[kMaxPsColumns];
  if (haveLine && nc > 0) {
    while (li < lines.size()) {
      const std::string& line = lines[li++];
      std::size_t at;
      if ((at = line.find("PLOT_TYPE:")) != std::string::npos) {
        int k = line.size() > 10 ? PsScanInts(line.c_str() + 10, ibuf, kMaxPsColumns) : 0;
        for (int i = 0; i < k && i < nc; ++i) p.plotType[i] = ibuf[i];
        continue;
      }
      if ((at = line.find("PLOT_XY:")) != std::string::npos) {
        int k = line.size() > 8 ? PsScanInts(line.c_str() + 8, ibuf, kMaxPsColumns) : 0;
        for (int i = 0; i < k && i < nc; ++i) p.plotXY[i] = ibuf[i];
        continue;
      }
      int k = PsScanDoubles(line.c_str(), buf, kMaxPsColumns);
      // A names line of one field more than its rows (the space-time rate
      // table's): the last name names no column.
      if (p.rows == 0 && k > 0 && k == nc - 1 && line.find('[') == std::string::npos) {
        nc = k;
        p.names.resize(std::size_t(nc));
        p.units.resize(std::size_t(nc));
        p.plotXY.resize(std::size_t(nc));
        p.plotType.resize(std::size_t(nc));
        p.columns.resize(std::size_t(nc));
      }
      if (k < nc) {
        // Point-series files close with "[PARAMETERS]" and the display
        // ranges of their columns on "min=" and "max=" lines.
        if (line.find("[PARAMETERS]") != std::string::npos) {
          for (; li < lines.size(); ++li) {
            const std::string& q = lines[li];
            bool isMin = q.rfind("min=", 0) == 0, isMax = q.rfind("max=", 0) == 0;
            if (!isMin && !isMax) continue;
            int got = PsScanDoubles(q.c_str() + 4, buf, kMaxPsColumns);
            auto& dst = isMin ? p.rangeMin : p.rangeMax;
            dst.assign(buf, buf + std::min(got, nc));
          }
        }
        break;
      }
      if (p.rows >= kPsMaxRows) return TooManyRows(path, readError);
      for (int i = 0; i < nc; ++i) p.columns[i].push_back(buf[i] * scale[i]);
      ++p.rows;
    }
  }
  p.capacityRows = std::max(p.capacityRows, p.rows + 8);
  if (!QZ_PsDataAccess::Commit(*this, p, true, path)) return 0;
  return p.rows;
}

namespace {

// Shared tail of the history and CSV readers.
void PsFinishLoaded(PsParsedTable& p, const std::string& path) {
  int nc = static_cast<int>(p.names.size());
  p.units.assign(nc, "");
  for (int i = 0; i < nc; ++i) {
    p.plotXY.push_back(i == 0 ? 1 : 2);
    p.plotType.push_back(p.rows <= 100 ? 1 : 2);
  }
  p.headers.assign(1, platform::StrFormat("Load from %s", path.c_str()));
  // Room for 100 columns (column operations add to the table, never grow it)
  // and the rows read with a few spare: a small file makes a small table.
  p.capacityColumns = 100;
  p.capacityRows = p.rows + 8;
}

}  // namespace

int QZ_MultiVarObj::ReadFishHistory(const std::string& path) {
  std::vector<std::string> lines;
  if (!PsReadLines(path, lines, readError)) return 0;
  PsParsedTable p;
  if (!lines.empty()) {
    std::istringstream in(lines[0]);
    std::string tok;
    while (static_cast<int>(p.names.size()) < kMaxHisNames && in >> tok) {
      if (tok.find("FISH") != std::string::npos) continue;
      p.names.push_back(tok);
    }
  }
  int nc = static_cast<int>(p.names.size());
  p.columns.assign(nc, {});
  double buf[kMaxHisValues];
  for (std::size_t li = 2; li < lines.size() && nc > 0; ++li) {
    int k = PsScanDoubles(lines[li].c_str(), buf, kMaxHisValues);
    if (k < nc) break;
    if (p.rows >= kHisMaxRows) return TooManyRows(path, readError);
    for (int i = 0; i < nc; ++i) p.columns[i].push_back(buf[i]);
    ++p.rows;
  }
  PsFinishLoaded(p, path);
  if (!QZ_PsDataAccess::Commit(*this, p, false, path)) return 0;
  return p.rows;
}

int QZ_MultiVarObj::ReadCsv(const std::string& path) {
  std::vector<std::string> lines;
  if (!PsReadLines(path, lines, readError)) return 0;
  PsParsedTable p;
  if (!lines.empty()) {
    for (std::string tok : PsSplit(lines[0], ',')) {
      if (static_cast<int>(p.names.size()) >= kMaxHisNames) break;
      std::size_t b = tok.find_first_not_of(" \t,");
      tok = b == std::string::npos ? std::string() : tok.substr(b);
      if (tok.empty() || static_cast<unsigned char>(tok[0]) < ' ') break;
      // The last name would keep the line break; a name never holds one.
      tok = TrimRightOf(tok, " \t\n\r");
      p.names.push_back(tok);
    }
  }
  int nc = static_cast<int>(p.names.size());
  p.columns.assign(nc, {});
  double buf[kMaxHisValues];
  for (std::size_t li = 1; li < lines.size() && nc > 0; ++li) {
    // Twenty "%lf" joined by commas.
    const char* s = lines[li].c_str();
    int k = 0;
    while (k < kMaxHisValues) {
      char* end = nullptr;
      double v = platform::StrToDouble(s, &end);
      if (end == s) break;
      buf[k++] = v;
      s = end;
      if (*s != ',') break;
      ++s;
    }
    if (k < nc) break;
    if (p.rows >= kHisMaxRows) return TooManyRows(path, readError);
    for (int i = 0; i < nc; ++i) p.columns[i].push_back(buf[i]);
    ++p.rows;
  }
  PsFinishLoaded(p, path);
  if (!QZ_PsDataAccess::Commit(*this, p, false, path)) return 0;
  return p.rows;
}

int QZ_MultiVarObj::WritePSData(std::FILE* f) {
  if (!f) return 0;
  std::fputs("PSDATA02\n", f);
  for (int i = 0; i < headerCount && i < kHeaderSlots; ++i) {
    const std::string& h = header[i];
    if (h.empty()) continue;
    std::fputs(h.c_str(), f);
    if (h.back() != '\n') std::fputc('\n', f);
  }
  if (headerCount >= 0 && headerCount < kHeaderSlots &&
      header[headerCount].find("START_TIME") != std::string::npos) {
    const std::string& h = header[headerCount];
    std::fputs(h.c_str(), f);
    if (h.back() != '\n') std::fputc('\n', f);
  }
  int n = columnCount > 0 && !vars.empty() ? std::min(vars[0].count, rowCapacity) : 0;
  platform::PrintC(f, "SAMPLES %d\n", columnCount > 0 && !vars.empty() ? vars[0].count : 0);
  int nc = std::min(columnCount, static_cast<int>(vars.size()));
  auto sep = [&](int i) { std::fputc(i + 1 < nc ? '\t' : '\n', f); };
  for (int i = 0; i < nc; ++i) {
    platform::PrintC(f, "%s,%s", vars[i].name.c_str(), vars[i].unit.c_str());
    sep(i);
  }
  for (int i = 0; i < nc; ++i) {
    std::fputs("1.0", f);
    sep(i);
  }
  std::fputs("PLOT_TYPE: ", f);
  for (int i = 0; i < nc; ++i) {
    platform::PrintC(f, "%1d", vars[i].plotStyle);
    sep(i);
  }
  std::fputs("PLOT_XY: ", f);
  for (int i = 0; i < nc; ++i) {
    platform::PrintC(f, "%1d", vars[i].plotXY);
    sep(i);
  }
  for (int r = 0; r < n; ++r) {
    for (int i = 0; i < nc; ++i) platform::PrintC(f, "%f ", vars[i].GetMagnitude(r));
    std::fputc('\n', f);
  }
  return 1;
}

int QZ_MultiVarObj::SavePSData(const char* path) {
  if (!path) return 0;
  platform::AtomicFile out;
  std::FILE* f = out.Open(path, "w");
  if (!f) return 0;
  WritePSData(f);
  return out.Commit() ? 1 : 0;
}
