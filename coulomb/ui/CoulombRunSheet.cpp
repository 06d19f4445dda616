/*
 * Lays out a sheet of parameters and command cells for Coulomb stress calculations and runs the
 * command whose cell is clicked. A click first fills a RunContext from the sheet, the document and
 * the model; a Runner made for that click then reads the rest of its rows and calls the model.
 * Point and profile commands finish at once and write to the sheet or the document's table, while
 * grids go through the frame as one job or as a chain of steps whose results are shown on the
 * window's thread. Row numbers tie the parts together: the layout, the setters for picked points,
 * the readers and the command switch must agree on them. Lengths are typed in the model's length
 * unit and multiplied into metres before the model sees them.
 */
#include "coulomb/ui/CoulombRunSheet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <functional>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/QZ_Doc.h"
#include "app/QZ_View.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "core/TextReader.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/Coulomb3DView.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "faults/FaultPatch.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "core/Palette.h"
#include "platform/FileHandOver.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "porepressure/SurfaceLoad.h"

using platform::StrFormat;

namespace {

// Everything a command reads before it runs (the common preparation).
struct RunContext {
  // The pointers are borrowed from the frame, the document and the model; nothing here deletes
  // them. OnCellTypeNotify keeps the context on its stack for one notification, so work that can
  // outlive the call must copy what it needs out of it.
  CLB_Frame* frame = nullptr;
  QZ_Doc* doc = nullptr;
  QZ_CoulombVyr* model = nullptr;
  QZ_MultiVarObj* table = nullptr;
  const QZ_GeoProj* proj = nullptr;
  // The user polygon (longitude, latitude) as the plan view records it: the
  // document's; the engine's projection holds it only without a document.
  const std::vector<QZ_Vector2D>* polygon = nullptr;
  // Metres per unit typed in the sheet: with 1000 a cell of -7.5 means -7500 m.
  double f = 1000.0;  // length unit
  // Calculation time as a Julian day, taken from the date in row 0.
  double t0 = 0;
  double dt = 0, dT = 0;
  int ppOn = 0;
  double x = 0, y = 0, z = 0;  // observation point, map metres
};

// A count typed in a cell, truncated toward zero; values beyond the int range
// (and NaN) are kept out of range rather than converted undefinedly.
int Count(double v) {
  // Only NaN differs from itself. It becomes 0 and 3e9 becomes 2000000000; both lie outside 2 to
  // 32767, so CountsOk turns them away where a command checks its counts.
  if (!(v == v)) return 0;
  if (v > 2e9) return 2000000000;
  if (v < -2e9) return -2000000000;
  return int(v);
}

// The text of a cell after its first '=' (the whole text without one).
std::string AfterFirstEquals(const std::string& t) {
  // Only the first sign is cut: "t=-10000, 0, +=50day" gives "-10000, 0, +=50day", and the step
  // keeps its own "=".
  const std::size_t k = t.find('=');
  return k == std::string::npos ? t : t.substr(k + 1);
}

}  // namespace

CLB_GridOut::CLB_GridOut(QWidget* parent) : QZ_GridFit(parent) {}
CLB_GridOut::~CLB_GridOut() = default;

// Climbs the parent chain until a CLB_Frame turns up. It returns null while the sheet is not
// inside one, so callers test the result.
CLB_Frame* CLB_GridOut::Frame() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* f = dynamic_cast<CLB_Frame*>(w)) return f;
  return nullptr;
}

// ---------------------------------------------------------------- layout

void CLB_GridOut::BuildSheet() {
  // Rebuilds every row from the model's domain, receiver and projection, or from default values
  // without a model. The texts are also the input format: prefixes such as "lo=", "x=" or "Hb="
  // are searched for when a command reads the cells.
  SetupSheet(65, 5);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 80);
  CLB_Frame* frame = Frame();
  QZ_CoulombVyr* m = frame ? frame->GetModel() : nullptr;
  QZ_CoulombDomain d;
  QZ_FaultRecord receiver;
  double centreLon = 0, centreLat = 0;
  if (m) {
    d = m->domain;
    receiver = m->receiver;
    // The projection's centre goes before the domain's, because the default point below is
    // converted through that same projection.
    if (const QZ_GeoProj* p = m->GetProjection()) {
      centreLon = p->GetCentre().lon;
      centreLat = p->GetCentre().lat;
    } else {
      centreLon = d.centreLon;
      centreLat = d.centreLat;
    }
  }
  const double f = d.lengthUnit > 0 ? d.lengthUnit : 1000.0;
  // The exact comparison holds because the fallback above is the same constant. With any other
  // unit the observation point is shown as plain x and y instead of longitude and latitude.
  const bool geographic = f == 1000.0;

  SetTitleRow(-1, "Calculation of defomation and Coulomb stress", 1, 0);
  SetParamRow(0, "Time", NowText(false).c_str(), "", "", "Set 0-time for dCFS calculation");
  JoinCells(1, 0, 3, 0);
  SetParamRow(1, "Pore P.", "-", "dt=0.5day", "dT=5day",
              "Enable/disable calculation of pore pressure diffusion");
  // A first surface load with more than one history entry makes the load vary in time, so both the
  // pore-pressure box and the history box of row 22 start ticked.
  bool impound = false;
  if (m && m->SurfaceLoadCount() > 0 && m->surfaceLoads[0])
    impound = m->surfaceLoads[0]->history.size() > 1;
  SetCheckCell(0, 1, "Pore P.", impound ? 1 : 0);

  SetTitleRow(3, "At given point", 1, 0);
  // The default observation point lies off the source faults: the centre of
  // the map (a joint of fault segments often lies there, where the field is
  // singular) moved to the nearest point at least a margin from every source.
  const QZ_GeoProj* proj = m ? m->GetProjection() : nullptr;
  // Without a geographic sheet and a projection the starting point is 4 length units east of the
  // origin. The depth is in metres, so with a unit of 1000 the cell shows -7.5.
  double ox = 4 * f, oy = 0;
  const double oz = -7500;
  if (geographic && proj) {
    double xy[2] = {0, 0};
    proj->ToMapXY(centreLon, centreLat, xy);
    ox = xy[0], oy = xy[1];
  }
  if (m) {
    // The margin is 2 % of the longer map side but at least 2000 m: a span of 200 km gives 4000 m,
    // a span of 50 km gives 2000 m.
    const double span = std::max(d.xmax - d.xmin, d.ymax - d.ymin);
    m->PointOffSources(ox, oy, oz, std::max(2000.0, 0.02 * span));
  }
  if (geographic) {
    double lon = centreLon, lat = centreLat;
    if (proj) {
      double ll[2] = {lon, lat};
      proj->ToLoLa(ox, oy, ll);
      lon = ll[0], lat = ll[1];
    }
    // The "o=" inside "lo=" is what later marks the point as geographic; without it the same
    // numbers would be read as lengths.
    SetParamRow(4, "Obs.Pt.", StrFormat("lo=%.4f", lon).c_str(), StrFormat("la=%.4f", lat).c_str(),
                StrFormat("%g", oz / f).c_str(),
                "(x,y,z) in deg/km, Coordinates of observing point");
  } else {
    SetParamRow(4, "Obs.Pt.", StrFormat("%g", ox / f).c_str(), StrFormat("%g", oy / f).c_str(),
                StrFormat("%g", oz / f).c_str(), "(x,y,z) in m, Coordinates of observing point");
  }
  SetParamRow(5, "U(t=Ts)..", " ", " ", " ", "X, Y, Z Displacement");
  SetParamRow(6, "->File..", " ", " ", " ", "1e-6, Exx, Exy, Exz");
  SetParamRow(7, " ", " ", " ", " ", "1e-6, Eyx, Eyy, Eyz");
  SetParamRow(8, " ", " ", " ", " ", "1e-6, Ezx, Ezy, Ezz");
  SetParamRow(9, " ", " ", "-", "-", "1e-6, Volumetric strain");
  SetParamRow(10, "Stress", " ", " ", " ", "Shear, normal, Cloulomb stress");
  // Rows 5 to 10 hold results that PointEvaluation writes, so typing in them is blocked.
  for (long r = 5; r <= 10; ++r)
    for (int c = 1; c <= 3; ++c) SetCellEditable(c, r, 0);
  SetParamRow(11, "History(t).. ", "t=-10000, 0, +=50day", "", "",
              "Shows history, =ts, te,+=dt day/year/minute");
  JoinCells(1, 11, 3, 11);
  SetCellEditable(1, 11, 1);

  SetTitleRow(12, "Along line p0-p1 or defined polylines", 1, 0);
  QuickSetText(-1, 12, "?");
  SetParamRow(13, "p0", "x=-50", "y=0", "0.0", "(x,y,z) of point-1");
  SetParamRow(14, "p1", "x= 50", "y=0", "0.0", "(x,y,z) of point-2");
  SetParamRow(15, "nG", "201", "-", "-", "Number of grids for calculation");
  SetParamRow(16, "Do..", "", "", "", "Show profile or history along the profile");
  // Profile works from the number in front of the colon: 0 is the profile at the set time, 1 to 5
  // are quantities against distance and 6 to 10 the same five against time. New entries must keep
  // these ranges or the arithmetic there has to change too.
  SetDropListCellByIndex(1, 16,
                         "0: Fun(r|t0)\n1: Ev(r,t)\n2: Shear(r,t)\n3: Norm(r,t)\n4: Pp(r,t)\n"
                         "5: CFS(r,t)\n6: Ev(t,r)\n7: Shear(t,r)\n8: Norm(t,r)\n9: Pp(t,r)\n"
                         "10: CFS(t,r)\n",
                         0);
  JoinCells(1, 16, 3, 16);
  SetTitleRow(17,
              "Analytic model: surface displacement due to a 2-D fault (a long vertical "
              "strike-slip fault in an elastic half-space) ?=\"Lunavex_2DFault.pdf\"",
              2, 1);
  QuickSetText(-1, 17, "?");
  SetParamRow(18, "Uy(z=0)..", "Hb=-30", "Ht=-1", "-", "1m slipping between depth Hb and Ht");

  SetTitleRow(21, "On all receiver faults defined in the <Faults> sheet", 1, 0);
  SetParamRow(22, "Hist", "l/L=0.5 ", "h/H=0.2", " ",
              "Show also history at the given point on the 1st selected receiver fault");
  SetCheckCell(0, 22, "Hist", impound ? 1 : 0);
  QuickSetText(-1, 22, "?");
  SetParamRow(23, "G.intv.(km)", "1", "New..", "Add..", "Specify a grid interval ");
  QuickSetText(-1, 23, "?");

  SetTitleRow(25, "On horizontal/3D grids. The receiver faults are defined in the <Coulomb> sheet",
              1, 0);
  SetParamRow(26, "W,E", StrFormat("w=%.2f", d.west).c_str(), StrFormat("e=%.2f", d.east).c_str(),
              StrFormat("Zt=%5.1f", d.zmax / f).c_str(), "Define logitude range");
  SetParamRow(27, "S,N", StrFormat("s=%.2f", d.south).c_str(), StrFormat("n=%.2f", d.north).c_str(),
              StrFormat("Zb=%5.1f", d.zmin / f).c_str(), "Define latitude range");
  SetParamRowInt3(28, "nGrids", d.nx, d.ny, d.nz, "Number of grids");
  // The receiver depth is written as the height of the grid below the
  // surface, whichever sign the project gave it.
  SetParamRow(29, "2D", "New..", "Add..", StrFormat("H=%5.1f", -std::fabs(receiver.depth)).c_str(),
              "New to clear pprevious sections");
  QuickSetText(-1, 29, "?");
  SetParamRow(30, "3D", "Run..", "", " ", "Calculate/save selected functions in 3D volume");
  SetCheckCell(2, 30, "Save(mesh)", 0);
  QuickSetText(-1, 30, "?");

  SetTitleRow(32, "On verical/curved grids. The receiver faults are defined in the <Coulomb> sheet",
              1, 0);
  SetParamRow(33, "L", StrFormat("x=%.2f", d.xmin / f).c_str(),
              StrFormat("y=%.2f", d.ymax / f).c_str(), StrFormat("Zt=%5.1f", d.zmax / f).c_str(),
              "Define the left end point.");
  SetParamRow(34, "R", StrFormat("x=%.2f", d.xmax / f).c_str(),
              StrFormat("y=%.2f", d.ymin / f).c_str(), StrFormat("Zb=%5.1f", d.zmin / f).c_str(),
              "Define the right end point and elevation range.");
  SetParamRow(35, "nGrids", StrFormat("%d", d.nx).c_str(), "", StrFormat("%d", d.nz).c_str(),
              "Number of grids");
  SetParamRow(36, "Dip", "90", "-", "-", "(0,90), Define the dip angle");
  SetParamRow(37, "D0", "0", "-", "-", "km, D0>0 for vertically curved section");
  QuickSetText(-1, 37, "?");
  SetButtonRow3(38, " ", "New..", "Add..", "Make fault..", "<Make fault> to create a new fault");
  QuickSetText(-1, 38, "?");
  SetButtonRow3(40, "Pattern-1", "XZ,YZ..", "XZ,YZ,XY", "3 Faces..", " Predefined sections");
  SetButtonRow3(41, "Pattern-2", " 9 Faces..", "Moving V..", "Moving H..", "For enjoying!!!");
  SetButtonRow3(42, "Make AVI", "WE,NS,BU..", "BU..", nullptr, "Make AVI file");

  SetTitleRow(45, "3D volume. Pp due to surface-water/injection/pumping", 1, 0);
  SetTextRow(46, " ", "x0,x1", "y0,y1", "Hb,Hu", "Rect(x0,x1,Hb,y0,y1,Hu)");
  SetParamRow(47, "Range", StrFormat("%g,%g", d.xmin / f, d.xmax / f).c_str(),
              StrFormat("%g,%g", d.ymin / f, d.ymax / f).c_str(),
              StrFormat("%g, %g", d.zmin / f, d.zmax / f).c_str(),
              "Xmin,Xmax Ymin,Xmax, Hmin, Hmax");
  SetParamRowInt3(48, "nGrid", d.nx, d.ny, d.nz, "Number of grids");
  SetButtonRow3(49, " ", "Do..", "Show..", nullptr,
                "Calculate pore pressure in the specified 3D volume");

  SetTitleRow(51, "Seismogenic fault inversion", 1, 0);
  QuickSetText(-1, 51, "?");
  SetParamRow(52, "1-Data..", "", "", "", " ");
  // Rows 52 and 53 offer a single choice, numbered 0, and the click handler runs the command only
  // for that number.
  SetDropListCellByIndex(1, 52, "0: Data along polylines\n", 0);
  SetParamRow(53, "2-Do..", "", "", "", " ");
  SetDropListCellByIndex(1, 53, "0: Dip angle\n", 0);
  RedrawAll();
}

// ---------------------------------------------------------------- picked points

void CLB_GridOut::SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  // The picked line serves two commands at once: rows 13 and 14 feed the profiles, rows 33 and 34
  // the vertical sections. The depth cells in column 3 are left as they are.
  for (long r : {13L, 33L}) {
    QuickSetText(1, r, StrFormat("lo=%.4f", p0.x));
    QuickSetText(2, r, StrFormat("la=%.4f", p0.y));
    RedrawRow(r);
  }
  for (long r : {14L, 34L}) {
    QuickSetText(1, r, StrFormat("lo=%.4f", p1.x));
    QuickSetText(2, r, StrFormat("la=%.4f", p1.y));
    RedrawRow(r);
  }
}

// Takes map metres and writes them in the length unit with "x=" and "y=", which replaces any "lo="
// text. EndPoints therefore reads the rows as lengths again: 50000 m becomes "x=50.00" and is read
// back as 50000 m.
void CLB_GridOut::SetSectionXY(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  CLB_Frame* frame = Frame();
  QZ_CoulombVyr* m = frame ? frame->GetModel() : nullptr;
  const double f = m && m->domain.lengthUnit > 0 ? m->domain.lengthUnit : 1000.0;
  for (long r : {13L, 33L}) {
    QuickSetText(1, r, StrFormat("x=%.2f", p0.x / f));
    QuickSetText(2, r, StrFormat("y=%.2f", p0.y / f));
    RedrawRow(r);
  }
  for (long r : {14L, 34L}) {
    QuickSetText(1, r, StrFormat("x=%.2f", p1.x / f));
    QuickSetText(2, r, StrFormat("y=%.2f", p1.y / f));
    RedrawRow(r);
  }
}

void CLB_GridOut::SetObservationLonLat(const QZ_Vector2D& p) {
  QuickSetText(1, 4, StrFormat("lo=%.4f", p.x));
  QuickSetText(2, 4, StrFormat("la=%.4f", p.y));
  RedrawRow(4);
}

void CLB_GridOut::SetPickedPoint(const QZ_Vector2D& p, double z) {
  SetObservationLonLat(p);
  // z is written as given, without a division, and is multiplied by the length unit when read, so
  // the caller passes it in that unit and not in metres.
  QuickSetText(3, 4, StrFormat("z=%.2f", z));
  RedrawRow(4);
}

// ---------------------------------------------------------------- help

void CLB_GridOut::ShowHelp(int col, long row) {
  CLB_Frame* frame = Frame();
  if (!frame) return;
  // The clicked cell's own "?=" reference comes first and the remark in column 4 second. A
  // negative column is taken as column 0.
  std::string key = GetKeyWord(QuickGetText(std::max(col, 0), row), "?=", "");
  if (key.empty()) key = GetKeyWord(QuickGetText(4, row), "?=", "");
  // Strips the quotes around a file name. Without a closing quote the rest of the text is kept,
  // since the count passed to substr then runs past the end.
  if (key.size() >= 2 && key.front() == '"') key = key.substr(1, key.find('"', 1) - 1);
  if (key.empty())
    frame->OpenReference(StrFormat("Lunavex_CFS/Out.htm#Out_%03d", int(row)), 1);
  else
    frame->OpenReference(StrFormat("Lunavex_CFS/%s", key.c_str()), 0);
}

// ---------------------------------------------------------------- commands

namespace {

// The panes after a grid run; the run's outcome stays in the status bar over
// the panes' own notes.
void RefreshFramePanes(CLB_Frame* frame, bool plan, bool section, const std::string& outcome,
                       bool planInFront = false) {
  // Each pane may be missing, so every pointer is tested. The status text is set last, because the
  // redraws before it may write notes of their own, and an empty outcome leaves the status bar
  // alone.
  frame->GetShowPane(1);
  if (plan)
    if (Clb_SurfView* v = frame->GetPlanPane(1)) v->Refresh();
  if (Clb_Gmap3Dview* v = frame->Get3DView(planInFront ? 0 : 1)) {
    v->Create3DData();
    v->DrawScene(1);
  }
  if (section)
    if (Clb_SectionView* v = frame->GetSectionPane(1)) v->UpdatePage();
  if (!outcome.empty()) frame->ShowStatusText(outcome, 0);
}

// The mesh file goes to the map program: to its running window, else the
// program beside this one (or the one the user names) starts with it.
void HandOverMesh(const std::string& path) {
  // A successful hand-over ends here. Otherwise the program is looked for beside this one, then
  // asked for; a cancelled dialog gives an empty name and nothing is started.
  if (platform::FileHandOver::Send("Lunavex_Map", path, false)) return;
  std::string program = QCoreApplication::applicationDirPath().toStdString() + "/" + "Lunavex_Map";
  if (!QFileInfo::exists(QString::fromStdString(program)))
    program = AskOpenPath("Specify Lunavex_Map file!", "(Lunavex_Map)|Lunavex_Map*||");
  if (program.empty()) return;
  std::string error;
  if (!platform::Shell::Start(program, {path}, std::string(), &error))
    platform::Log(platform::LogLevel::Warning, "The map program was not started: %s",
                  error.c_str());
}

// Carries out one command for one notification. It holds only references to the sheet and to a
// context on the caller's stack, so the functions given to GridJob and GridChain capture copies
// and never the Runner itself; the helpers that run later are static for the same reason.
class Runner {
public:
  Runner(CLB_GridOut& s, RunContext& c) : s_(s), c_(c) {}

  double Read(int col, long row) const { return s_.GetCellValue(col, row, "=", true); }

  // A point pair of rows r0 and r0 + 1: geographic when the first cell of r0
  // holds "o=", else in the length unit.
  void EndPoints(long r0, double* p0, double* p1) const {
    // The first point's cell decides for both rows, so the two points must be written in the same
    // system. As lengths, "x=-50" with a unit of 1000 becomes -50000 m.
    const bool geo = s_.QuickGetText(1, r0).find("o=") != std::string::npos;
    for (int k = 0; k < 2; ++k) {
      double* p = k == 0 ? p0 : p1;
      const long r = r0 + k;
      const double a = Read(1, r), b = Read(2, r);
      if (geo && c_.proj) {
        double xy[2] = {0, 0};
        c_.proj->ToMapXY(a, b, xy);
        p[0] = xy[0];
        p[1] = xy[1];
      } else {
        p[0] = a * c_.f;
        p[1] = b * c_.f;
      }
    }
  }

  // Converts the document's polygon to map metres and gives every vertex the same height z. The
  // result is empty without a projection or a polygon, and callers then fall back to the line
  // p0-p1.
  std::vector<std::array<float, 3>> UserPolyline(float z) const {
    std::vector<std::array<float, 3>> out;
    if (!c_.proj || !c_.polygon) return out;
    for (const QZ_Vector2D& v : *c_.polygon) {
      double xy[2] = {0, 0};
      c_.proj->ToMapXY(v.x, v.y, xy);
      out.push_back({float(xy[0]), float(xy[1]), z});
    }
    return out;
  }

  // A point on an edge of a source dislocation (or with a field that is no
  // number) gets values that mean nothing: the user is told so.
  void TellWhenSingular() const {
    const QZ_SourceProximity near = c_.model->SourceProximity(c_.x, c_.y, c_.z);
    if (!near.singular) return;
    const std::string text = StrFormat(
        "The point (%.6g, %.6g, %.6g) lies on an edge of the source fault \"%s\": the "
        "displacement, strain and stress are singular there and the values shown mean nothing. "
        "Move the point off the fault's edges.",
        Read(1, 4), Read(2, 4), Read(3, 4), near.name.c_str());
    platform::Log(platform::LogLevel::Warning, "%s", text.c_str());
    platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }

  // Evaluates the field at the observation point and fills rows 5 to 10. For the file variant a
  // cancelled dialog leaves the path empty: the values still appear in the sheet and no report is
  // opened.
  void PointEvaluation(bool toFile) {
    std::string path;
    if (toFile) path = AskSavePath("Save results to file", "*.txt");
    QZ_Vector3D u;
    double strain[6] = {0}, stress[6] = {0}, result[4] = {0};
    c_.model->PointReport(float(c_.x), float(c_.y), float(c_.z), &c_.model->receiver, u, strain,
                          stress, result, c_.t0, 1, path);
    TellWhenSingular();
    s_.SetCellNumber(1, 5, u.x);
    s_.SetCellNumber(2, 5, u.y);
    s_.SetCellNumber(3, 5, u.z);
    // Strain order xx, yy, zz, yz, xz, xy; shown x 1e6 as the upper half.
    s_.SetCellNumber(1, 6, strain[0] * 1e6);
    s_.SetCellNumber(2, 6, strain[5] * 1e6);
    s_.SetCellNumber(3, 6, strain[4] * 1e6);
    s_.SetCellNumber(2, 7, strain[1] * 1e6);
    s_.SetCellNumber(3, 7, strain[3] * 1e6);
    s_.SetCellNumber(3, 8, strain[2] * 1e6);
    // The volumetric strain is the sum of the three diagonal terms, scaled by 1e6 like the cells
    // above: 2e-6, 1e-6 and -0.5e-6 show as 2.5.
    const float vol = float(strain[0]) + float(strain[1]) + float(strain[2]);
    s_.SetCellNumber(1, 9, double(vol * 1e6f));
    s_.SetCellNumber(1, 10, result[0]);
    s_.SetCellNumber(2, 10, result[1]);
    s_.SetCellNumber(3, 10, result[2]);
    for (long r = 5; r <= 10; ++r) s_.RedrawRow(r);
    if (!path.empty()) {
      std::string error;
      if (!platform::Shell::Open(path, &error))
        platform::Log(platform::LogLevel::Warning, "The point report %s was not opened: %s",
                      path.c_str(), error.c_str());
    }
  }

  // Rows 52 and 53: the InSAR line-of-sight data along the user polygon
  // (degrees), and the line-of-sight profile of the model along it.
  void LineOfSight(int row) {
    // The click handler's table test leaves out rows 52 and 53, so the table is checked here.
    if (!c_.polygon || !c_.table) return;
    const std::vector<QZ_Vector2D>& poly = *c_.polygon;
    if (row == 52) {
      // The sampling needs 38 columns and 209 rows, 201 samples plus 8. The table is allocated
      // again only when it is smaller than that, and the command ends if this fails.
      if (c_.table->columnCapacity < 38 || c_.table->rowCapacity < 201 + 8)
        if (!c_.table->Allocate(38, 201 + 8)) return;
      c_.model->SampleLosAlongTrack(poly, 201, *c_.table);
    } else if (c_.model->LosProfile(poly, 201, *c_.table, nullptr, 0.0) < 0) {
      return;
    }
    c_.frame->ShowTable();
  }

  void TimeSeries() {
    const std::string range = AfterFirstEquals(s_.QuickGetText(1, 11));
    // A negative result means failure: the table is then not shown and no warning about a singular
    // point appears.
    if (c_.model->PointTimeSeries(float(c_.x), float(c_.y), float(c_.z), &c_.model->receiver, range,
                                  *c_.table, c_.t0) < 0)
      return;
    TellWhenSingular();
    c_.frame->ShowTable();
  }

  void Profile() {
    double p0[2], p1[2];
    EndPoints(13, p0, p1);
    const float z0 = float(Read(3, 13) * c_.f), z1 = float(Read(3, 14) * c_.f);
    const int n = Count(Read(1, 15));
    const auto poly = UserPolyline(z0);
    // Three or more polygon vertices take the place of the line p0-p1. The polyline lies at p0's
    // height throughout, so the height typed for p1 counts only for the straight line.
    const bool usePoly = poly.size() >= 3;
    const int k = QZ_GridFit::ParseChoiceNumberStr(s_.QuickGetText(1, 16));
    const std::string range = AfterFirstEquals(s_.QuickGetText(1, 11));
    QZ_CoulombVyr& m = *c_.model;
    QZ_MultiVarObj& t = *c_.table;
    int r = 0;
    if (k <= 0) {
      r = usePoly ? m.PolylineProfile(poly, n, t, &m.receiver, c_.t0)
                  : m.LineProfile(float(p0[0]), float(p0[1]), z0, float(p1[0]), float(p1[1]), z1, n,
                                  t, &m.receiver, c_.t0);
      // The plain profiles report failure with a negative number, the time variants below with
      // zero; the two tests cannot be swapped.
      if (r < 0) return;
      AddTerrainColumn(t);
    } else if (k <= 5) {
      // k - 1 maps entries 1 to 5 to quantities 0 to 4, and k - 6 below does the same for entries
      // 6 to 10. Entry 2 (shear against distance) and entry 7 (shear against time) both give 1.
      r = usePoly ? m.DcfsProfileAtTimes(poly, n, range, t, &m.receiver, c_.t0, k - 1)
                  : m.ProfileAtTimes(float(p0[0]), float(p0[1]), z0, float(p1[0]), float(p1[1]), z1,
                                     n, range, t, &m.receiver, c_.t0, k - 1);
      if (!r) return;
    } else {
      r = usePoly
              ? m.DcfsProfileAtTimes(poly, n, range, t, &m.receiver, c_.t0, k - 6)
              : m.TimeSeriesAlongProfile(float(p0[0]), float(p0[1]), z0, float(p1[0]), float(p1[1]),
                                         z1, n, range, t, &m.receiver, c_.t0, k - 6);
      if (!r) return;
    }
    c_.frame->ShowTable();
  }

  // Appends the terrain height under each profile point as one more column, using columns 0 and 1
  // as map x and y. Without a terrain model or a free column the profile stays as it is.
  void AddTerrainColumn(QZ_MultiVarObj& t) {
    QZ_Dem* dem = c_.model->GetDem();
    if (!dem || t.columnCount + 1 > t.GetColumnCapacity()) return;
    const int n = t.dataRowCount, col = t.columnCount;
    double* out = t.Column(col);
    if (!out || n < 1 || n > t.GetRowCapacity()) return;
    for (int i = 0; i < n; ++i)
      out[i] = dem->HeightAtMapPoint(float(t.Column(0)[i]), float(t.Column(1)[i]), c_.proj);
    t.vars[std::size_t(col)].Set(n, 0, 1000, "H", "m", 2);
    t.vars[std::size_t(col)].UpdateDisplay(false, false);
    // The count goes up last, after the values and the description are in place, so each early
    // return above leaves the table with its old columns.
    t.columnCount = col + 1;
  }

  void VerticalFault() {
    double p0[2], p1[2];
    EndPoints(13, p0, p1);
    const int n = Count(Read(1, 15));
    // Both depths are negative heights in the length unit, so "Hb=-30" becomes -30000 m. The end
    // points and the number of samples come from rows 13 to 15.
    const float Hb = float(s_.GetCellValue(1, 18, "Hb=", true) * c_.f);
    const float Ht = float(s_.GetCellValue(2, 18, "Ht=", true) * c_.f);
    const float a[3] = {float(p0[0]), float(p0[1]), 0}, b[3] = {float(p1[0]), float(p1[1]), 0};
    c_.model->VerticalFaultProfile(Hb, Ht, a, b, n, *c_.table);
    c_.frame->ShowTable();
  }

  // Grid commands off the window's thread: compute gets copies of what it
  // needs (the sheet is read here), after follows on the window's thread
  // with the outcome ("<what>: done", ": stopped", ": failed") and whether
  // the run finished.
  using After = std::function<void(CLB_Frame*, const std::string& outcome, bool ok)>;
  // Wraps a computation that runs off the window's thread. The compute function must own copies of
  // its inputs, since it may run after the click has been handled. A result that is not ok counts
  // as stopped if the user asked for it and as failed otherwise.
  void GridJob(const char* what, std::function<bool()> compute, After after) {
    CLB_Frame* frame = c_.frame;
    const std::string name = what;
    frame->StartRun(
        name, c_.model, std::move(compute),
        [frame, name, after = std::move(after)](bool ok, bool stopped) {
          const std::string outcome = name + (ok ? ": done" : stopped ? ": stopped" : ": failed");
          // The run is closed before the follow-up starts, so the panes are refreshed when the
          // frame no longer counts it as running.
          frame->EndRun(outcome);
          if (after) after(frame, outcome, ok);
        });
  }
  // The 3-D pane comes to the front unless `planInFront`: a horizontal grid
  // is a map, and the plan view shows it.
  static After RefreshWhenDone(bool plan, bool section, bool planInFront = false) {
    // A failed or stopped run leaves the panes as they were; the outcome has already gone to the
    // frame through EndRun.
    return [plan, section, planInFront](CLB_Frame* f, const std::string& outcome, bool ok) {
      if (ok) RefreshFramePanes(f, plan, section, outcome, planInFront);
    };
  }

  // A run the user watches step by step (sections moving through the box, a
  // film): one job a step computes one section or grid on the model off the
  // window's thread; `shown` follows each on the window's thread (the panes
  // redrawn, a film's frame written; false ends the chain as failed) before
  // the next starts. Stop ends the chain after the step in hand, so does a
  // failed step; `finish` follows however the chain ends, with its outcome
  // ("<what>: done", ": stopped", ": failed").
  using Step = std::function<bool(QZ_CoulombVyr&)>;
  using Shown = std::function<bool(CLB_Frame*, std::size_t step)>;
  using Finish = std::function<void(CLB_Frame*, const std::string& outcome)>;
  // Shared between the callbacks of all steps, which keeps the step functions alive until the last
  // one has finished, long after the Runner is gone.
  struct Chain {
    std::string what;
    QZ_CoulombVyr* model = nullptr;
    std::vector<Step> steps;
    Shown shown;
    Finish finish;
  };
  // At most as many steps as the 3-D volume's layers.
  static constexpr std::size_t kMaxSteps = 100000;

  void GridChain(const char* what, std::vector<Step> steps, Shown shown, Finish finish) {
    auto chain = std::make_shared<Chain>();
    chain->what = what;
    chain->model = c_.model;
    chain->steps = std::move(steps);
    chain->shown = std::move(shown);
    chain->finish = std::move(finish);
    if (!c_.frame->BeginChain(chain->what)) {
      // finish is called even when the chain cannot begin, so that a command can release what it
      // opened beforehand, such as the film's file.
      if (chain->finish) chain->finish(c_.frame, chain->what + ": not started");
      return;
    }
    NextStep(c_.frame, chain, 0);
  }
  static void EndChain(CLB_Frame* frame, const std::shared_ptr<Chain>& chain, const char* how) {
    const std::string outcome = chain->what + how;
    frame->EndChain(outcome);
    if (chain->finish) chain->finish(frame, outcome);
  }
  static void NextStep(CLB_Frame* frame, std::shared_ptr<Chain> chain, std::size_t i) {
    // An empty chain ends as done without touching the model, for example a moving grid whose
    // lowest height is already at or above the surface.
    if (i >= chain->steps.size()) return EndChain(frame, chain, ": done");
    const bool on = frame->RunStep(
        StrFormat("step %d of %d", int(i + 1), int(chain->steps.size())), chain->model,
        [chain, i] { return chain->steps[i](*chain->model); },
        [frame, chain, i](bool ok, bool stopped) {
          // A step counts only if it was also shown: a film frame that cannot be written turns a
          // good computation into a failure.
          if (ok && chain->shown && !chain->shown(frame, i)) ok = false;
          // The stop flag is asked again here because the user can press Stop while the step is
          // being drawn. If a step failed and was stopped as well, the chain reports stopped.
          stopped = stopped || frame->StopRequested();
          if (!ok || stopped) return EndChain(frame, chain, stopped ? ": stopped" : ": failed");
          NextStep(frame, chain, i + 1);
        },
        // The user sees each step drawn before the next one touches the model.
        i > 0);
    // A refused first step means that nothing ran; a refusal later means that the chain broke off
    // part way. Both go through EndChain, so finish still runs.
    if (!on) EndChain(frame, chain, i == 0 ? ": not started" : ": failed");
  }

  // A chain's steps shown by redrawing the plan and/or section panes.
  static Shown EachStepRedraws(bool plan, bool section) {
    return [plan, section](CLB_Frame* f, std::size_t) {
      RefreshFramePanes(f, plan, section, std::string());
      return true;
    };
  }

  // The 3-D pane's data from the result grids, and a new frame of it.
  static void Refresh3D(CLB_Frame* frame, bool activate) {
    if (Clb_Gmap3Dview* v = frame->Get3DView(activate ? 1 : 0)) {
      v->Create3DData();
      v->DrawScene(1);
    }
  }

  void FaultGrids(int col) {
    const float interval = float(Read(1, 23) * c_.f);
    QZ_CoulombVyr* m = c_.model;
    // "New.." clears the earlier layers here, on the window's thread, before the job starts;
    // "Add.." keeps them.
    if (col == 2) m->ClearDemLayers();
    // With row 22's first cell the first receiver's stress goes into the
    // table (pore pressure switched on).
    const bool toTable = Read(0, 22) != 0;
    const float pp1 = float(Read(1, 22)), pp2 = float(Read(2, 22));
    // The history in the table needs pore pressure, so it is switched on for this run, and the box
    // in row 1 is ticked to show it.
    if (toTable && !c_.ppOn) {
      c_.ppOn = 1;
      s_.SetCheckCell(0, 1, "Pore P.", 1);
    }
    const int ppOn = c_.ppOn;
    const float dt = float(c_.dt), dT = float(c_.dT);
    const double t0 = c_.t0;
    QZ_MultiVarObj* table = c_.table;
    GridJob(
        "Fault grids",
        [=] {
          int computed = 0;
          // The fault list ends at the first null, and faults that are not receivers are skipped.
          // Without a receiver the loop computes nothing and the job still counts as done.
          for (int i = 0; m->GetFault(i); ++i) {
            QZ_FaultPatch* f = m->GetFault(i);
            if (!f->IsReceiver()) continue;
            // Only the first receiver of a "New.." run starts afresh. With three receivers the
            // flags are 0, 1, 1, and with "Add.." they are 1, 1, 1.
            const int append = (col == 2 && computed == 0) ? 0 : 1;
            if (toTable) {
              m->FaultGridStress(f, float(m->receiver.friction), interval, ppOn, append, dt, dT, t0,
                                 pp1, pp2, table);
              return true;
            }
            if (!m->FaultGridStress(f, float(m->receiver.friction), interval, ppOn, append, dt, dT,
                                    t0, 0, 0, nullptr))
              return false;
            ++computed;
          }
          return true;
        },
        [toTable](CLB_Frame* f, const std::string& outcome, bool ok) {
          if (!ok) return;
          if (toTable) f->ShowTable();
          RefreshFramePanes(f, true, true, outcome);
        });
  }

  void HorizontalGrid(int col) {
    const float w = float(Read(1, 26)), e = float(Read(2, 26));
    const float s = float(Read(1, 27)), n = float(Read(2, 27));
    // The height comes from the cell "H=", negative below the surface, in the length unit; the box
    // above is in degrees and is passed on unscaled.
    const float H = float(Read(3, 29) * c_.f);
    const int nx = Count(Read(1, 28)), ny = Count(Read(2, 28));
    if (!CountsOk({nx, ny})) return;
    QZ_CoulombVyr* m = c_.model;
    const int append = col == 2 ? 1 : 0;
    const double t0 = c_.t0;
    GridJob(
        "Horizontal grid",
        [=] {
          // Column 2 appends to the grids already there and column 1 starts anew. A null grid
          // makes the job fail, and the panes are then not refreshed.
          return m->HorizontalGridsDeg(w, e, nx, s, n, ny, H, &m->receiver, append, t0) != nullptr;
        },
        RefreshWhenDone(true, false, true));
  }

  void Volume() {
    const float w = float(Read(1, 26)), e = float(Read(2, 26));
    const float s = float(Read(1, 27)), n = float(Read(2, 27));
    const int nx = Count(Read(1, 28)), ny = Count(Read(2, 28));
    const float Zt = float(Read(3, 26) * c_.f), Zb = float(Read(3, 27) * c_.f);
    const double nzRead = Read(3, 28);
    // At least three layers, which also keeps the division by nz - 1 valid; NaN fails the
    // comparison and gives 3 too. The upper bound only makes the conversion to int valid, and
    // CountsOk then refuses anything above 32767.
    const int nz = int(nzRead >= 3.0 ? std::min(nzRead, 1e6) : 3);
    // A mesh file to fill holds every layer at once.
    if (!CountsOk({nx, ny, nz}, Read(2, 30) > 0)) return;
    QZ_CoulombVyr& m = *c_.model;
    // The flagged output variables go into the mesh file.
    std::vector<int> flagged;
    // The scan begins at 1, so output 0 never goes into the file.
    for (int v = 1; v < m.outputCount && v < QZ_Coulomb::kOutputCount; ++v)
      if (m.outputFlags[std::size_t(v)]) flagged.push_back(v);
    // The flags are the function sheet's "Select" boxes: with none ticked,
    // the selected variable goes into the file.
    if (flagged.empty() && m.selectedOutput >= 1 && m.selectedOutput < m.outputCount &&
        m.selectedOutput < QZ_Coulomb::kOutputCount)
      flagged.push_back(m.selectedOutput);
    const int count = int(flagged.size());
    std::string path;
    if (Read(2, 30) > 0 && count > 0)
      path = AskSavePath("Save 3D Mesh(XYZ) file", "Mesh File(*.xyz)|*.xyz||");
    std::unique_ptr<QZ_GmapMesh> mesh;
    if (!path.empty() && nx >= 2 && ny >= 2) {
      mesh = std::make_unique<QZ_GmapMesh>("meshTouhP");
      mesh->SetTitle("meshTouhP");
      // If the mesh cannot be created the pointer is cleared, and the run goes on as one that only
      // computes grids.
      if (!mesh->CreateGrid(w, e, nx, s, n, ny, Zb, Zt, nz, count)) mesh.reset();
    }
    if (mesh) {
      for (int j = 0; j < count; ++j) {
        const int v = flagged[std::size_t(j)];
        const std::string text =
            std::size_t(v) < m.outputVariables.size() ? m.outputVariables[std::size_t(v)].unit : "";
        // The text holds name and unit as "name, unit": the split drops the comma and the
        // character after it. Without a comma, or with one in first place, the whole text is the
        // name and the unit stays empty.
        const std::size_t comma = text.find(',');
        std::string name = text, unit;
        if (comma != std::string::npos && comma > 0) {
          name = text.substr(0, comma);
          unit = comma + 2 <= text.size() ? text.substr(comma + 2) : std::string();
        }
        double vmin = 0, vmax = 0;
        m.GetDisplayRange(vmin, vmax, v);
        mesh->SetVariableInfo(j, name, unit, float(vmin), float(vmax));
        // The mesh opens on the variable selected in the model, if that is among the saved ones.
        if (v == m.selectedOutput) mesh->currentVar = j;
      }
      mesh->SetTitle("3D Mesh by CoulombVyr");
      if (QZ_Pal1C* pal = mesh->GetPalette()) pal->SetType(7);
      mesh->InitOptions();
    }
    c_.frame->Get3DPane(1);
    // Spacing between layers: Zt = 0, Zb = -20000 m and nz = 5 give 5000 m, hence layers at
    // -20000, -15000, -10000, -5000 and 0.
    const float dz = (Zt - Zb) / float(nz - 1);
    // The mesh goes with the run and comes back with it.
    auto shared = std::make_shared<std::unique_ptr<QZ_GmapMesh>>(std::move(mesh));
    QZ_CoulombVyr* model = c_.model;
    const double t0 = c_.t0;
    GridJob(
        "3-D volume",
        [=] {
          QZ_CoulombVyr& m = *model;
          QZ_GmapMesh* mesh = shared->get();
          int layer = 0;
          // The loop climbs to the surface and not to Zt. With Zt = -10000, Zb = -20000 and nz = 3
          // it computes five layers; the test against nz below lets only the first three into the
          // mesh.
          for (float z = Zb; z <= 0 && layer < 100000; z += dz) {
            QZ_DemEx* g = m.HorizontalGridsDeg(w, e, nx, s, n, ny, z, &m.receiver, 0, t0);
            if (!g) return false;
            if (mesh && layer < nz) {
              const std::size_t cells = std::size_t(nx) * std::size_t(ny);
              for (int j = 0; j < count; ++j) {
                // Output v of the model sits in frame v + 2 of the result grid. A missing frame or
                // mesh variable is skipped, and the others are still copied.
                float** frame = g->Frame(flagged[std::size_t(j)] + 2);
                float* out = mesh->Var(j);
                if (!frame || !out) continue;
                // The grid is indexed [ix][iy], the mesh runs along x fastest, then y, then layer.
                // With nx = 10 and ny = 5, layer 2, iy 3, ix 4 goes to 2 * 50 + 3 * 10 + 4 = 134.
                for (int iy = 0; iy < ny; ++iy)
                  for (int ix = 0; ix < nx; ++ix)
                    out[std::size_t(layer) * cells + std::size_t(iy) * std::size_t(nx) +
                        std::size_t(ix)] = frame[ix][iy];
              }
              for (std::size_t c = 0; c < cells && layer * cells + c < mesh->reliability.size();
                   ++c)
                mesh->reliability[std::size_t(layer) * cells + c] = 0.1f;
            }
            ++layer;
            // Without a positive spacing z would never rise, so a flat or inverted range ends
            // after one layer.
            if (!(dz > 0)) break;
          }
          return true;
        },
        [shared, model, path, count](CLB_Frame* f, const std::string& outcome, bool) {
          QZ_CoulombVyr& m = *model;
          if (!*shared) {
            RefreshFramePanes(f, true, false, outcome);
            return;
          }
          // The layers computed so far are written even when a layer failed.
          if (!(*shared)->WriteGmapFile(path, count <= 3 ? 1 : 0)) {
            platform::MessageBox::Show("The mesh file " + path + " could not be written.",
                                       platform::MB_OK | platform::MB_ICONEXCLAMATION);
            RefreshFramePanes(f, true, false, outcome);
            return;
          }
          // The result grids are cleared before the mesh is added. release() gives up ownership
          // here, and the model gets the mesh both as an extra layer and as the current one.
          m.ClearResultGrids();
          QZ_GmapMesh* kept = shared->release();
          m.AddExtraLayer(kept);
          m.currentLayer = kept;
          if (CLB_GridIn* in = f->InputSheet()) in->BuildGmapsPage();
          RefreshFramePanes(f, true, false, outcome);
          // Comes last: the file is complete by now and this program's own panes already show the
          // mesh.
          HandOverMesh(path);
        });
  }

  // A vertical section from (x0, y0) to (x1, y1) over the box's height,
  // computed in a step of a chain.
  Step SectionStep(double x0, double x1, double y0, double y1, int n, double bottom, double top,
                   int nZ) const {
    // Copied into a local first: naming c_ inside the lambda would capture the Runner, which may
    // be gone when the step runs.
    const double t0 = c_.t0;
    return [=](QZ_CoulombVyr& m) {
      return m.VerticalGrids(float(x0), float(x1), float(y0), float(y1), n, float(bottom),
                             float(top), nZ, &m.receiver, 0, 90, 0, t0) != nullptr;
    };
  }
  // A horizontal grid at height z over the sheet's longitude-latitude box.
  Step GridStep(float w, float e, int nx, float s, float n, int ny, float z) const {
    const double t0 = c_.t0;
    return [=](QZ_CoulombVyr& m) {
      return m.HorizontalGridsDeg(w, e, nx, s, n, ny, z, &m.receiver, 0, t0) != nullptr;
    };
  }

  // Draws the box as a block with its south-east upper quarter cut out: three horizontal faces and
  // six vertical ones. The cut runs through x = 0 and y = 0, so the picture needs a box with the
  // origin inside.
  void NineFaces() {
    const QZ_CoulombDomain& d = c_.model->domain;
    QZ_CoulombVyr& m = *c_.model;
    const double x0 = d.xmin, x1 = d.xmax, y0 = d.ymin, y1 = d.ymax, z0 = d.zmin, z1 = d.zmax;
    const double zc = (z0 + z1) / 2;
    // Half the intervals plus one node for the half-length faces: 21 nodes become 11, which keeps
    // the spacing, and 20 become 10.
    const int nxh = (d.nx - 1) / 2 + 1, nyh = (d.ny - 1) / 2 + 1, nzh = (d.nz - 1) / 2 + 1;
    QZ_CoulombVyr* model = &m;
    const int nx = d.nx;
    const double t0 = c_.t0;
    GridJob(
        "Nine faces",
        [=] {
          QZ_CoulombVyr& m = *model;
          const QZ_FaultRecord* r = &m.receiver;
          auto section = [&](double a0, double a1, double b0, double b1, int n, double bottom,
                             double top, int nZ) {
            m.VerticalGrids(float(a0), float(a1), float(b0), float(b1), n, float(bottom),
                            float(top), nZ, r, 1, 90, 0, t0);
          };
          // Only this first face has the append flag at 0; the eight after it use 1 and add to it,
          // so it must stay first.
          m.HorizontalGrids(float(x0), float(x1), nx, 0, float(y1), nyh, float(z1), r, 0, t0);
          m.HorizontalGrids(float(x0), 0, nxh, float(y0), 0, nyh, float(z1), r, 1, t0);
          // The floor of the cut: the south-east quarter lies at mid-height zc while the other two
          // horizontal faces lie at the top.
          m.HorizontalGrids(0, float(x1), nxh, float(y0), 0, nyh, float(zc), r, 1, t0);
          section(x0, 0, y0, y0, nxh, zc, z1, nzh);
          section(0, 0, y0, 0, nyh, zc, z1, nzh);
          section(0, x1, 0, 0, nxh, zc, z1, nzh);
          section(x1, x1, 0, y1, nyh, zc, z1, nzh);
          section(x0, x1, y0, y0, nx, z0, zc, nzh);
          section(x1, x1, y0, y1, nyh, z0, zc, nzh);
          return true;
        },
        RefreshWhenDone(true, true));
  }

  // Moves an east-west section from the north edge to the south in twentieths of the box. From 50
  // km to -50 km the step is 5 km, giving 20 sections at 50, 45 and so on to -45; the south edge
  // itself is left out.
  void MovingV() {
    const QZ_CoulombDomain& d = c_.model->domain;
    c_.frame->Get3DPane(1);
    const double step = (d.ymax - d.ymin) / 20;
    std::vector<Step> steps;
    for (double y = d.ymax; y > d.ymin && step > 0 && steps.size() < kMaxSteps; y -= step)
      steps.push_back(SectionStep(d.xmin, d.xmax, y, y, d.nx, d.zmin, d.zmax, d.nz));
    GridChain("Moving section", std::move(steps), EachStepRedraws(false, true), nullptr);
  }

  void MovingH() {
    const float w = float(Read(1, 26)), e = float(Read(2, 26));
    const float s = float(Read(1, 27)), n = float(Read(2, 27));
    const int nx = Count(Read(1, 28)), ny = Count(Read(2, 28)), nz = Count(Read(3, 28));
    if (!CountsOk({nx, ny, nz})) return;
    const float Zt = float(Read(3, 26) * c_.f), Zb = float(Read(3, 27) * c_.f);
    c_.frame->Get3DPane(1);
    // Divided by nz, not nz - 1, because the surface itself is not computed: Zb = -20000, Zt = 0
    // and nz = 10 give ten grids from -20000 to -2000 in steps of 2000 m.
    const float dz = nz > 0 ? (Zt - Zb) / float(nz) : 0;
    // Grids climbing from Zb to the surface; without a rise, the one at Zb.
    std::vector<Step> steps;
    for (float z = Zb; z < 0 && steps.size() < kMaxSteps; z += dz) {
      steps.push_back(GridStep(w, e, nx, s, n, ny, z));
      if (!(dz > 0)) break;
    }
    GridChain("Moving grid", std::move(steps), EachStepRedraws(true, false), nullptr);
  }

  // Row 42: a film of the 3-D pane, one frame per computed grid: with
  // column 1 sections moving south through the box and then east, with both
  // columns horizontal grids climbing from Zb to the surface. Each grid is
  // computed off the window's thread and filmed on it.
  void Animation(int col) {
    const float w = float(Read(1, 26)), e = float(Read(2, 26));
    const float s = float(Read(1, 27)), n = float(Read(2, 27));
    const int nx = Count(Read(1, 28)), ny = Count(Read(2, 28)), nz = Count(Read(3, 28));
    if (!CountsOk({nx, ny, nz})) return;
    const float Zt = float(Read(3, 26) * c_.f), Zb = float(Read(3, 27) * c_.f);
    // The view is needed before anything else, since a film without it would leave only an empty
    // file; the user is told and no path is asked for.
    Clb_Gmap3Dview* view = c_.frame->Get3DView(1);
    if (!view) {
      platform::MessageBox::Show(
          "The AVI animation films the 3-D view, which needs OpenGL that this display lacks.",
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    }
    // Another module's computation: said before a file is asked for.
    if (platform::BackgroundJob::Refuse()) return;
    const std::string path =
        AskSavePath("Save 3D snapshots to AVI file", "AVI file (*.avi)|*.avi||");
    if (path.empty()) return;
    if (!view->OpenAvi(path, 10)) {
      platform::MessageBox::Show("The AVI file " + path + " could not be opened for writing.",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    }
    const QZ_CoulombDomain& d = c_.model->domain;
    std::vector<Step> steps;
    if (col == 1) {
      // CountsOk has already refused counts below 2, so nz - 1 is at least 1. A box of 100 km with
      // nz = 11 gives steps of 10 km: ten sections going south, then ten going east, each run
      // leaving out its far edge.
      const double dy = (d.ymax - d.ymin) / (nz - 1), dx = (d.xmax - d.xmin) / (nz - 1);
      for (double y = d.ymax; y > d.ymin && dy > 0 && steps.size() < kMaxSteps; y -= dy)
        steps.push_back(SectionStep(d.xmin, d.xmax, y, y, d.nx, d.zmin, d.zmax, d.nz));
      for (double x = d.xmin; x < d.xmax && dx > 0 && steps.size() < kMaxSteps; x += dx)
        steps.push_back(SectionStep(x, x, d.ymin, d.ymax, d.ny, d.zmin, d.zmax, d.nz));
    }
    const float dz = (Zt - Zb) / float(nz - 1);
    // These grids are added for both columns; in column 1 they follow the sections. A range
    // without a rise adds none, unlike the moving grid, which still computes one.
    for (float z = Zb; z < 0 && dz > 0 && steps.size() < kMaxSteps; z += dz)
      steps.push_back(GridStep(w, e, nx, s, n, ny, z));
    // The view can be destroyed while the chain runs. QPointer then turns null, and both functions
    // below test it before use.
    QPointer<Clb_Gmap3Dview> film(view);
    // Shared by the two functions so that finish can tell a failed frame from a film the user
    // stopped: a stopped film that closes properly brings no message.
    auto writeFailed = std::make_shared<bool>(false);
    GridChain(
        "AVI animation", std::move(steps),
        // One frame: the pane refreshed and filmed.
        [film, writeFailed](CLB_Frame* f, std::size_t) {
          Refresh3D(f, false);
          if (!film || !film->WriteAviFrame()) {
            *writeFailed = true;
            return false;
          }
          return true;
        },
        // The file is closed however the film ends.
        [film, writeFailed, path](CLB_Frame*, const std::string&) {
          if (!film) return;
          const int frames = film->AviFrames();
          const bool closed = film->CloseAvi();
          if (*writeFailed || !closed)
            platform::MessageBox::Show(
                StrFormat("The AVI file %s could not be written completely: it holds %d frames.",
                          path.c_str(), frames),
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
        });
  }

  void PorePressureVolume(int col) {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0, bottom = 0, top = 0;
    s_.GetCellFloat2(1, 47, x0, x1, true);
    s_.GetCellFloat2(2, 47, y0, y1, true);
    s_.GetCellFloat2(3, 47, bottom, top, true);
    const float f = float(c_.f);
    x0 *= f, x1 *= f, y0 *= f, y1 *= f, bottom *= f, top *= f;
    const int nx = Count(Read(1, 48)), ny = Count(Read(2, 48)), nz = Count(Read(3, 48));
    // The limit on the whole volume applies only to column 1, the command that sets the 3-D volume
    // up; column 2 computes single sections.
    if (!CountsOk({nx, ny, nz}, col == 1)) return;
    std::vector<Step> steps;
    // Column 1 sets the 3-D volume up and brings it to the sheet's time
    // first, in a step of its own.
    auto setupFailed = std::make_shared<bool>(false);
    const bool setup = col == 1;
    if (setup) {
      QZ_Running* rs = c_.doc ? c_.doc->GetRunning() : nullptr;
      const double dt = c_.dt, dT = c_.dT, t0 = c_.t0;
      steps.push_back([=](QZ_CoulombVyr& m) {
        if (!m.SetupPorePressure3D(x0, x1, nx, y0, y1, ny, bottom, top, nz)) {
          *setupFailed = true;
          return false;
        }
        if (rs) {
          rs->dt = dt;
          // The number of time steps between outputs, at least 1: dt = 0.5 and dT = 5 give 10,
          // while dt = 0 gives 1 without a division. It must be set before the volume is advanced
          // below.
          rs->outputInterval = dt > 0 && dT / dt > 1 ? int(dT / dt) : 1;
        }
        m.AdvancePorePressure3D(t0);
        return true;
      });
    }
    c_.frame->Get3DPane(1);
    // Sections follow every 1000 m from y1 southward to the domain's south edge, whatever ny is:
    // from 50 km to -50 km that is 100 sections.
    for (double y = y1; y > c_.model->domain.ymin && steps.size() < kMaxSteps; y -= 1000)
      steps.push_back(SectionStep(x0, x1, y, y, nx, bottom, top, nz));
    GridChain(
        "Pore-pressure sections", std::move(steps),
        [setup](CLB_Frame* f, std::size_t i) {
          // Step 0 of column 1 only prepares the volume and has no section to draw.
          if (!(setup && i == 0)) Refresh3D(f, false);
          return true;
        },
        [setupFailed](CLB_Frame* f, const std::string& outcome) {
          if (*setupFailed) {
            platform::MessageBox::Show("The 3-D pore-pressure volume could not be set up.",
                                       platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return;
          }
          RefreshFramePanes(f, true, true, outcome);
        });
  }

  void Sections(int col) {
    double p0[2], p1[2];
    EndPoints(33, p0, p1);
    const float Zt = float(Read(3, 33) * c_.f), Zb = float(Read(3, 34) * c_.f);
    const double dipRead = Read(1, 36);
    // Dips below 10 degrees are raised to 10, and so is a cell that reads as NaN: 5 gives 10, 60
    // stays 60.
    const float dip = float(dipRead >= 10 ? dipRead : 10);
    const float D0 = float(Read(1, 37) * c_.f);
    QZ_CoulombVyr& m = *c_.model;
    // Column 3 turns the line into a new fault instead of computing a grid. It returns before the
    // grid counts are read, so those cells do not matter to it.
    if (col == 3) {
      double a[2] = {0, 0}, b[2] = {0, 0};
      if (c_.proj) {
        c_.proj->ToLoLaF(float(p0[0]), float(p0[1]), a);
        c_.proj->ToLoLaF(float(p1[0]), float(p1[1]), b);
      }
      m.AddNewFault(c_.proj, a[0], a[1], b[0], b[1], Zb, Zt, dip, D0);
      if (CLB_GridIn* in = c_.frame->InputSheet()) in->ShowFaultList();
      return;
    }
    const int n = Count(Read(1, 35)), nZ = Count(Read(3, 35));
    if (!CountsOk({n, nZ})) return;
    std::vector<std::array<double, 2>> poly;
    if (c_.proj && c_.polygon)
      for (const QZ_Vector2D& v : *c_.polygon) {
        double xy[2] = {0, 0};
        c_.proj->ToMapXY(v.x, v.y, xy);
        poly.push_back({xy[0], xy[1]});
      }
    QZ_CoulombVyr* model = &m;
    const std::array<double, 2> a = {p0[0], p0[1]}, b = {p1[0], p1[1]};
    const double t0 = c_.t0;
    GridJob(
        "Sections",
        [=] {
          QZ_CoulombVyr& m = *model;
          QZ_DemEx* last = nullptr;
          // A polygon with at least two vertices replaces the end points, one section per edge:
          // four vertices give three sections. "New.." starts afresh with the first edge and
          // appends the rest, "Add.." appends all of them.
          if (poly.size() >= 2) {
            for (std::size_t i = 0; i + 1 < poly.size(); ++i)
              last = m.VerticalGrids(float(poly[i][0]), float(poly[i + 1][0]), float(poly[i][1]),
                                     float(poly[i + 1][1]), n, Zb, Zt, nZ, &m.receiver,
                                     (i > 0 || col == 2) ? 1 : 0, dip, D0, t0);
          } else {
            last = m.VerticalGrids(float(a[0]), float(b[0]), float(a[1]), float(b[1]), n, Zb, Zt,
                                   nZ, &m.receiver, col == 2 ? 1 : 0, dip, D0, t0);
          }
          return last != nullptr;
        },
        RefreshWhenDone(true, true));
  }

  void Pattern1(int col) {
    const QZ_CoulombDomain& d = c_.model->domain;
    // Columns 1 and 2 cross the sections at x = 0 and y = 0, column 2 adding a horizontal grid at
    // mid-height. Column 3 moves the planes to the east and south faces and to height 0, so the
    // box is seen from outside.
    double xc = 0, yc = 0, zc = (d.zmin + d.zmax) / 2;
    if (col == 3) xc = d.xmax, yc = d.ymin, zc = 0;
    QZ_CoulombVyr* model = c_.model;
    const double xmin = d.xmin, xmax = d.xmax, ymin = d.ymin, ymax = d.ymax, zmin = d.zmin,
                 zmax = d.zmax;
    const int nx = d.nx, ny = d.ny, nz = d.nz;
    const double t0 = c_.t0;
    GridJob(
        "Sections",
        [=] {
          QZ_CoulombVyr& m = *model;
          const QZ_FaultRecord* r = &m.receiver;
          // The first section starts the new set and decides success; the grids after it append to
          // it.
          if (!m.VerticalGrids(float(xmin), float(xmax), float(yc), float(yc), nx, float(zmin),
                               float(zmax), nz, r, 0, 90, 0, t0))
            return false;
          m.VerticalGrids(float(xc), float(xc), float(ymin), float(ymax), ny, float(zmin),
                          float(zmax), nz, r, 1, 90, 0, t0);
          if (col >= 2)
            m.HorizontalGrids(float(xmin), float(xmax), nx, float(ymin), float(ymax), ny, float(zc),
                              r, 1, t0);
          return true;
        },
        RefreshWhenDone(true, true));
  }

  // Grid counts typed in the sheet: 2 to 32767 nodes on an axis (the grid
  // header holds 16-bit counts), at most kMaxGridNodes nodes in a grid of
  // the first two and, for a volume allocated whole, kMaxVolumeNodes in all
  // three; anything else is said, not computed (a grid of 35 float layers
  // per node must not be allocated blindly).
  static constexpr long long kMaxGridNodes = 4000000;
  static constexpr long long kMaxVolumeNodes = 20000000;
  // The order of the counts matters: the first two span one grid and the third is the layer count.
  // With volume set, 300 x 300 x 300 makes 27000000 nodes and is refused; without it only the
  // 90000 nodes of one grid are tested. The products need 64 bits, as three counts of 32767
  // overflow an int.
  bool CountsOk(std::initializer_list<long long> counts, bool volume = false) const {
    for (long long c : counts)
      if (c < 2 || c > 32767) {
        platform::MessageBox::Show(
            StrFormat("A grid count of %lld is outside 2 to 32767: nothing was computed.", c),
            platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
      }
    const long long* c = counts.begin();
    const long long grid = counts.size() >= 2 ? c[0] * c[1] : 0;
    const long long all = volume && counts.size() >= 3 ? grid * c[2] : 0;
    if (grid > kMaxGridNodes || all > kMaxVolumeNodes) {
      platform::MessageBox::Show(
          StrFormat("A grid of %lld nodes is more than the %lld a computation takes: nothing was "
                    "computed.",
                    all > kMaxVolumeNodes ? all : grid,
                    all > kMaxVolumeNodes ? kMaxVolumeNodes : kMaxGridNodes),
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return false;
    }
    return true;
  }

private:
  CLB_GridOut& s_;
  RunContext& c_;
};

}  // namespace

// Entry point for every notification from the sheet. The base class handles it first, then the
// context is read and one command is run. The order matters: the length unit, projection and
// polygon must be in place before the observation point is converted.
int CLB_GridOut::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  RunContext c;
  c.frame = Frame();
  if (!c.frame) return 1;
  c.doc = c.frame->GetDoc();
  c.model = c.frame->GetModel();
  if (!c.model) return 1;
  // One command at a time: a grid run lets the window handle its events, and
  // a click meanwhile only says so.
  if (c.frame->IsRunning()) {
    if (msg == 3) c.frame->ShowStatusText("A computation is running: Stop ends it first.", 0);
    return 1;
  }
  c.table = c.frame->GetDocTable();
  c.proj = c.model->GetProjection();
  c.polygon = c.doc ? c.doc->GetPolygon() : nullptr;
  if (!c.polygon && c.proj) c.polygon = &c.proj->GetPolygon();
  c.f = c.model->domain.lengthUnit > 0 ? c.model->domain.lengthUnit : 1000.0;
  platform::WaitCursor wait;
  // The Runner keeps a reference to the context, so the fields filled in below are seen by the
  // command although the Runner is made first. Until then only Read is used, which needs just the
  // sheet.
  Runner run(*this, c);
  c.ppOn = GetCellValue(0, 1, nullptr, false) > 0;
  QZ_DateTime when;
  GetCellDateTime(1, 0, when);
  c.t0 = JulianDayOfDateTime(when, 0);
  c.dt = GetCellValue(2, 1, "=", false);
  c.dT = GetCellValue(3, 1, "=", false);
  if (QZ_Running* rs = c.doc ? c.doc->GetRunning() : nullptr) rs->timeUnit = 1;
  // The same "o=" test as for the line's end points: longitude and latitude go through the
  // projection, anything else is scaled by the length unit.
  if (QuickGetText(1, 4).find("o=") != std::string::npos && c.proj) {
    double xy[2] = {0, 0};
    c.proj->ToMapXY(run.Read(1, 4), run.Read(2, 4), xy);
    c.x = xy[0];
    c.y = xy[1];
  } else {
    c.x = run.Read(1, 4) * c.f;
    c.y = run.Read(2, 4) * c.f;
  }
  c.z = run.Read(3, 4) * c.f;

  // Ticking the history box in row 22 also ticks pore pressure, which that history needs;
  // unticking it leaves row 1 alone.
  if (msg == 53) {
    if (row == 22 && param && !c.ppOn) SetCheckCell(0, 1, "Pore P.", 1);
    return 1;
  }
  if (msg != 3) return 1;
  // These rows write to the document's table and would dereference a null pointer without it. The
  // grid commands do not need it.
  if (!c.table && (row == 11 || row == 16 || row == 18 || row == 22 || row == 23)) return 1;
  switch (row) {
    case 5: run.PointEvaluation(false); break;
    case 6: run.PointEvaluation(true); break;
    case 11: run.TimeSeries(); break;
    case 16: run.Profile(); break;
    case 18: run.VerticalFault(); break;
    case 23:
      if (col == 2 || col == 3) run.FaultGrids(col);
      break;
    case 29:
      if (col == 1 || col == 2) run.HorizontalGrid(col);
      break;
    case 30:
      if (col == 1) run.Volume();
      break;
    case 38:
      if (col >= 1 && col <= 3) run.Sections(col);
      break;
    case 40:
      if (col >= 1 && col <= 3) run.Pattern1(col);
      break;
    case 41:
      if (col == 1) run.NineFaces();
      if (col == 2) run.MovingV();
      if (col == 3) run.MovingH();
      break;
    case 42:
      if (col == 1 || col == 2) run.Animation(col);
      break;
    case 49:
      if (col == 1 || col == 2) run.PorePressureVolume(col);
      break;
    case 52:
    case 53: {
      const std::size_t vertices = c.polygon ? c.polygon->size() : 0;
      // A line of sight needs at least one polygon edge, so with fewer than two vertices the click
      // does nothing.
      if (vertices < 2) return 0;
      // Only the first entry of the row's list (the InSAR layers) exists.
      if (ParseChoiceNumberStr(QuickGetText(1, row)) == 0) run.LineOfSight(int(row));
      break;
    }
    default: break;
  }
  return 1;
}

// ---------------------------------------------------------------- host view

CLB_GridOutView::CLB_GridOutView(QWidget* parent) : QZ_GridHostView(new CLB_GridOut(), parent) {
  Sheet()->CreateGrid();
}

// The cast holds because the constructor gave the host a CLB_GridOut as its sheet.
CLB_GridOut* CLB_GridOutView::GetGrid() const { return static_cast<CLB_GridOut*>(Sheet()); }

void CLB_GridOutView::OnInitialUpdate() {
  // Builds the sheet only once; a second initial update would overwrite the values the user has
  // typed with the defaults.
  if (built_) return;
  built_ = true;
  GetGrid()->BuildSheet();
}
