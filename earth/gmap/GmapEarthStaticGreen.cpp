// Input files of the two outside programs that compute static Green
// functions of a layered half-space: the elastic one (EDGRN type) and the
// visco-elastic one (PSGRN type). Each layer is given by its upper and lower
// side, the half-space by one line.
#include <algorithm>
#include <string>

#include "earth/LayeredEarth.h"
#include "earth/gmap/GmapEarth.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"

using platform::StrFormat;

namespace {

// Two writers assemble the whole text in one string and hand it to WriteWhole, whose result
// becomes their own. Both take grid sizes from RangeCount, the output prefix from OutputPrefix and
// the model table from ModelLines, with ModelLineCount announcing the table's length shortly
// before it. Those last two must keep the same bound on the layer records, or the announced number
// and the table disagree. The order of sections, and of the values within a data line, is what the
// reading program relies on; the lines starting with # describe the data.
const char* const kDash =
    "#------------------------------------------------------------------------------\n";
const char* const kEnd =
    "#=======================end of input===========================================\t\n";

// Counts the grid points with both ends included: 0 to 100 by 5 gives 20 + 1 = 21. The cast drops
// a fraction, so 0 to 10 by 3 gives 4.33 and thus 4.
int RangeCount(float from, float to, float step) {
  // A step of zero stands for a single point and must be caught before the division.
  if (step == 0.0f) return 1;
  return int((to - from) / step + 1.0f);
}

// Strips the directory, accepting both kinds of slash, and keeps the extension: "run/edgrn.inp"
// becomes "edgrn.inp". A path without a slash comes back whole.
std::string OutputPrefix(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The model lines: two per layer (its top and the next record's top), one
// for the half-space; `visco` adds the two viscosities and alpha.
std::string ModelLines(const QZ_Earth_LayEHS& m, bool visco) {
  // Index of the half-space, which is the last record used. The second bound keeps n inside the
  // vector when layerCount promises more records than are stored.
  const int n = std::min<int>(m.layerCount, int(m.layers.size()) - 1);
  std::string t;
  int no = 0;
  // The counter is captured by reference, so the numbering runs on through all layers: two layers
  // and a half-space give 01 to 05.
  auto line = [&](const QZ_EarthLayer& L, double depth) {
    // Density is scaled by 1000 to reach the kg/m^3 of the column heading, so 2.7 is written as
    // 2700.0. The velocities go out unscaled in km/s.
    t += StrFormat("%02d    %6.2f     %4.2f   %4.2f  %6.1f", ++no, depth, L.vp[0], L.vs[0],
                   L.density[0] * 1000.0);
    // The order has to follow the eta1, eta2 and alpha columns of the PSGRN heading. Viscosities
    // keep two significant digits, so 3.14e19 is written as 3.1e+19.
    if (visco) t += StrFormat(" %4.1e %4.1e %4.2f", L.Eta_k, L.Eta_m, L.Alfa);
    t += "\n";
  };
  for (int i = 0; i <= n; ++i) {
    const QZ_EarthLayer& L = m.layers[size_t(i)];
    line(L, L.topDepth);
    // The lower side repeats the layer's own values at the next record's top, which makes the
    // layer uniform. With tops 0, 10 and 30 the depths written are 0, 10, 10, 30, 30; the last
    // record has no lower side, and the test also keeps i + 1 in range.
    if (i < n) line(L, m.layers[size_t(i + 1)].topDepth);
  }
  return t;
}

// Returns 0 on success and 1 when the file cannot be opened or committed. The text counts as
// written only once Commit has succeeded.
int WriteWhole(const std::string& path, const std::string& text) {
  platform::AtomicFile out;
  if (!out.Open(path, "w")) return 1;
  out.Write(text);
  return out.Commit() ? 0 : 1;
}

}  // namespace

// Gives the number of lines ModelLines writes for the same model: two layers over a half-space
// make 2 * 2 + 1 = 5. A change to the bound or to the lines per layer has to be made in both.
int ModelLineCount(const QZ_Earth_LayEHS& m) {
  return 2 * std::min<int>(m.layerCount, int(m.layers.size()) - 1) + 1;
}

// Returns WriteWhole's status, 0 for success and 1 for failure. A null model writes no file and
// also returns 0.
int WriteEdgrnInputFile(const std::string& path, const QZ_Earth_LayEHS* m,
                        const QZ_StaticGreenInput& p) {
  if (!m) return 0;
  std::string t = "# input file of \"edgrn_maro\" created in Lunavex\n";
  t += "# 1. the start, end, and increament depth of the observation points [km]\n"
       "# 2. number of the equidistant radial distances (max. = nrmax in edgglobal.h),\n"
       "#    the start and end of the distances [km]\n"
       "# 3. number of the equidistant source depths (max. = nzsmax in edgglobal.h),\n"
       "#    the start and end of the source depths [km]\n"
       "#    If possible, please choose the observation depth either significantly\n"
       "#    different from the source depths or identical with one of them.\n"
       "#    The 2D distance and depth grids defined here should be necessarily large\n"
       "#    and dense enough for the discretisation of the real source-observation\n"
       "#    configuration to be considered later.\n"
       "#    r1,r2 = minimum and maximum horizontal source-observation distances\n"
       "#    z1,z2 = minimum and maximum source depths\n";
  // The observation depths go out as start, end and step, while the two lines after this one give
  // a count first and then the ends.
  t += StrFormat("      %.2f   %.2f    %.2f\n", p.obsFrom, p.obsTo, p.obsStep);
  t += StrFormat(" %d   %.2f   %.2f\n", RangeCount(p.distFrom, p.distTo, p.distStep), p.distFrom,
                 p.distTo);
  t += StrFormat(" %d   %.2f   %.2f\n", RangeCount(p.srcFrom, p.srcTo, p.srcStep), p.srcFrom,
                 p.srcTo);
  t += kDash;
  t += "#\tWAVENUMBER INTEGRATION PARAMETERS\n"
       "#\t=================================\n"
       "# 1. sampling rate for wavenumber integration (the ratio between the Nyquist\n"
       "#    wavenumber and the really used wavenumber sample; the suggested value is\n"
       "#    10-128: the larger this value is chosen, the more accurate are the results\n"
       "#    but also the more computation time will be required)\n";
  t += kDash;
  // The sampling rate is a constant inside the 10-128 suggested just above; no field of p changes
  // it.
  t += " 20.0                            |dble: srate\n";
  t += kDash;
  t += "#\tPARAMETERS FOR OUTPUT FILES\n";
  t += kDash;
  // The underscore joins the prefix to the names the program adds, so an input file "edgrn.inp"
  // yields the prefix 'edgrn.inp_'. The quotes belong to the file format.
  t += StrFormat("'%s_'  'grn.ss'  'grn.ds'  'grn.cl'  |char: outputs,grnfile(3)\n",
                 OutputPrefix(path).c_str());
  t += kDash;
  t += "#\tGLOBAL MODEL PARAMETERS\n";
  t += kDash;
  t += StrFormat("  %d            |int: no_model_lines;\n", ModelLineCount(*m));
  t += kDash;
  t += "# no  depth[km]  vp[km/s]  vs[km/s]  rho[kg/m^3] \n";
  t += kDash;
  // Without the viscous columns, to match the five-column heading above.
  t += ModelLines(*m, false);
  t += kEnd;
  return WriteWhole(path, t);
}

int WritePsgrnInputFile(const std::string& path, const QZ_Earth_LayEHS* m,
                        const QZ_StaticGreenInput& p) {
  if (!m) return 0;
  std::string t = "# input file of \"psgrn_maro\" created in Lunavex\n";
  t += "# 1. number of observation depth, start and end depth [km], switch for oceanic (0)\n"
       "#    or continental(1) earthquakes;"
       "# 2. number of (horizontal) observation distances (> 1 and <= nrmax defined in\n"
       "#    psgglob.h), start and end distances [km], ratio (>= 1.0) between max. and\n"
       "#    min. sampling interval (1.0 for equidistant sampling);\n"
       "# 3. number of equidistant source depths (>= 1 and <= nzsmax defined in\n"
       "#    psgglob.h), start and end source depths [km];\n"
       "#\n"
       "#    r1,r2 = minimum and maximum horizontal source-observation\n"
       "#            distances (r2 > r1).\n"
       "#    zs1,zs2 = minimum and maximum source depths (zs2 >= zs1 > 0).\n"
       "#\n"
       "#    Note that the same sampling rates dr_min and dzs will be used later by the\n"
       "#    program \"pscmp07a\" for discretizing the finite source planes to a 2D grid\n"
       "#    of point sources.\n";
  t += StrFormat("     %.2f   %.2f   %.2f  %d\n", p.obsFrom, p.obsTo, p.obsStep, p.continental);
  // The last number is the ratio of the largest to the smallest sampling interval. As it is 4.0
  // and not 1.0, the distances are not equidistant, and distStep decides how many there are but
  // not their spacing.
  t += StrFormat(" %d   %.2f   %.2f   %.2f\n", RangeCount(p.distFrom, p.distTo, p.distStep),
                 p.distFrom, p.distTo, 4.0);
  t += StrFormat(" %d   %.2f   %.2f\n", RangeCount(p.srcFrom, p.srcTo, p.srcStep), p.srcFrom,
                 p.srcTo);
  t += kDash;
  t += "#\tPARAMETERS FOR TIME SAMPLING\n";
  t += kDash;
  t += "# 1. number of time samples (<= ntmax def. in psgglob.h) and time window [days].\n"
       "#    Note that nt (> 0) should be power of 2 (the fft-rule). If nt = 1, the\n"
       "#    coseismic (t = 0) changes will be computed; If nt = 2, the coseismic\n"
       "#    (t = 0) and steady-state (t -> infinity) changes will be computed;\n"
       "#    Otherwise, time series for the given time samples will be computed.-\n"
       "#\n";
  // Both values are written as passed; keeping to the power-of-two rule in the text above is up to
  // the caller.
  t += StrFormat(" %d   %.2f\n", p.samples, p.window);
  t += kDash;
  // Added as a plain literal and not through StrFormat, so the percent sign in "100%" must stay
  // single. The same holds for the "5%" in the model section.
  t += "#\tPARAMETERS FOR WAVENUMBER INTEGRATION\n"
       "# 1. relative accuracy of the wave-number integration (suggested: 0.1 - 0.01)\n"
       "# 2. factor (> 0 and < 1) for including influence of earth's gravity on the\n"
       "#    deformation field (e.g. 0/1 = without / with 100% gravity effect).\n";
  t += kDash;
  t += StrFormat(" %.4f\n", p.accuracy);
  t += StrFormat(" %.2f\n", p.gravity);
  t += kDash;
  t += "#\tPARAMETERS FOR OUTPUT FILES\n";
  t += kDash;
  t += StrFormat(" '%s_'\n", OutputPrefix(path).c_str());
  t += " 'uz'  'ur'  'ut'\n"
       " 'szz' 'srr' 'stt' 'szr' 'srt' 'stz'\n"
       " 'tr'  'tt'  'rot' 'gd' 'gr'\n";
  t += kDash;
  t += "#\tGLOBAL MODEL PARAMETERS\n"
       "# 1. number of data lines of the layered model (<= lmax as defined in psgglob.h)\n"
       "#\n"
       "#    The surface and the upper boundary of the half-space as well as the\t\n"
       "#    interfaces at which the viscoelastic parameters are continuous, are all\n"
       "#    defined by a single data line; All other interfaces, at which the\n"
       "#    viscoelastic parameters are discontinuous, are all defined by two data\n"
       "#    lines (upper-side and lower-side values). This input format could also be\n"
       "#    used for a graphic plot of the layered model. Layers which have different\n"
       "#    parameter values at top and bottom, will be treated as layers with a\n"
       "#    constant gradient, and will be discretised to a number of homogeneous\n"
       "#    sublayers. Errors due to the discretisation are limited within about 5%\n"
       "#    (changeable, see psgglob.h).\n"
       "#\n"
       "# 2....\tparameters of the multilayered model\n"
       "#    Burgers rheology (a Kelvin-Voigt body and a Maxwell body in series\n"
       "#    connection) for relaxation of shear modulus is implemented. No relaxation\n"
       "#    of compressional modulus is considered.\n"
       "#    eta1  = transient viscosity (dashpot of the Kelvin-Voigt body; <= 0 means\n"
       "#            infinity value)\n"
       "#    eta2  = steady-state viscosity (dashpot of the Maxwell body; <= 0 means\n"
       "#            infinity value)\n"
       "#    alpha = ratio between the effective and the unrelaxed shear modulus\n"
       "#            = mu1/(mu1+mu2) (> 0 and <= 1)\n"
       "#    Special cases:\n"
       "#        (1) Elastic: eta1 and eta2 <= 0 (i.e. infinity); alpha meaningless\n"
       "#        (2) Maxwell body: eta1 <= 0 (i.e. eta1 = infinity)\n"
       "#                          or alpha = 1 (i.e. mu1 = infinity)\n"
       "#        (3) Standard-Linear-Solid: eta2 <= 0 (i.e. infinity)\n";
  t += kDash;
  t += StrFormat("  %d                    |int: no_model_lines;\n", ModelLineCount(*m));
  t += kDash;
  t += "# no  depth[km]  vp[km/s]  vs[km/s]  rho[kg/m^3] eta1[Pa*s] eta2[Pa*s] alpha\n";
  t += kDash;
  // The viscous columns are switched on here to match the eight-column heading above.
  t += ModelLines(*m, true);
  t += kEnd;
  return WriteWhole(path, t);
}
