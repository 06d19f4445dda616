#pragma once
// Point-set layers. QZ_GmapPs holds map symbols with one value per numeric
// variable (the point-set text map), filters them by the show ranges and the
// map region into drawn points and draws them with the symbol tables.
// QZ_GmapPs_ holds timed points (PSDATA01 point series and simulated
// catalogues): a time window, depth, size and probability filters, symbols
// coloured by time or depth, and an EQT or PSDATA01 writer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"
#include "seismicity/Etas.h"

struct QZ_EqEvent;
struct QZ_TriMeshPoint;
class QZ_GmapTriMesh;
class QZ_EQMT;
struct QZ_PointPlacer;
struct QZ_PointDrawScratch;

// One timed or drawn point.
struct QZ_TimedPoint {
  double x = 0, y = 0;  // map metres east, north
  double z = 0;         // metres up: a depth of d km is -1000 d
  float t = 0;          // days after the layer's start time
  float m = 0;          // magnitude or size value
  float tidalPhase = 0;
  float probability = 0;
  float errorX = 0, errorY = 0, errorZ = 0;
  std::int16_t cluster = 0;
  std::int16_t size = 0;
  const QZ_EqEvent* source = nullptr;  // the event it was made from (catalogue layers)
};

// Point-in-polygon on longitude/latitude vertices (x longitude, y latitude):
// 1 inside, 0 on an edge, -1 outside. A polygon of fewer than three vertices
// holds everything.
int QZ_InsidePolygon(const std::vector<QZ_Vector2D>& polygon, double x, double y);

namespace platform {
class File;
}
// The next data line (comments and blank lines skipped) when it fits the
// buffer; a longer line is read to its end and reported through *cut (its
// text must not be taken as a record, nor its rest as another).
bool QZ_ReadWholeDataLine(char* buffer, platform::File* file, int size, bool* cut);

class QZ_GmapPs : public QZ_Gmap {
public:
  // The short name is the title, or the file name with its extension.
  QZ_GmapPs(const std::string& path, const std::string& title);
  ~QZ_GmapPs() override;

  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // A PSDATA01 table of the drawn points.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // A point-set text map ("[DATA]" or "[DATA-SHORT]" section). 1 read; 0 when
  // the file cannot be opened or its header is refused (the layer unchanged).
  int ReadFile(int mode = 0) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  int PasteObject(const std::string&, int) override { return 0; }
  std::string CopyObjectText(int index) override;

  // ---- the point-set operations ----
  virtual int ImportFile(QZ_GeoProj* /*proj*/, int /*onlyInRegion*/) { return 0; }
  virtual int AddNoise() { return 0; }
  virtual int Project(QZ_GeoProj* proj);
  virtual int GetFilteredValues(float* values, int capacity, int which, QZ_GeoProj* proj);
  virtual int DeleteAllPoints();
  // The focal mechanisms of the layer's events (not owned; empty for a
  // layer without mechanisms).
  virtual std::vector<QZ_EQMT*> GetEventList() { return {}; }
  virtual int ClearTidalFlag() {
    tidalFlag = 0;
    return 0;
  }
  // Probability of being triggered of each drawn point under the temporal
  // ETAS model of the parameters (background p0; K, alfa, c, p; magnitudes
  // above Mc); the number of drawn points.
  virtual int SetTriggerProbabilities(const QZ_ETASPar& par);
  // Symbol size of a value, interpolated in the size classes.
  virtual float SizeOfValue(float v) const;

  // Kernel density of the drawn points on a new triangle-mesh layer (owned by
  // the caller): nodes on a hexagonal lattice nx across (mode 0), or only
  // where at least |mode| points lie near (mode != 0), relaxed towards the
  // points when mode < 0. Variables "Dens(num)", "Dens(Mo)" and "num".
  std::unique_ptr<QZ_GmapTriMesh> DensityMap(QZ_GeoProj* proj,
                                             const std::vector<QZ_Vector2D>* polygon, int nx,
                                             int mode);
  int BuildHexNodes(QZ_GeoProj* proj, std::vector<QZ_TriMeshPoint>& nodes, int nx, int threshold);
  int AccumulateDensity(QZ_GmapTriMesh& mesh, QZ_GeoProj* proj,
                        const std::vector<QZ_Vector2D>* polygon, int pass, bool moveNodes);

  std::vector<QZ_TimedPoint>* GetPointList() { return &drawn; }
  void ClearDrawnPoints() { drawn.clear(); }
  // PSDATA01 of the drawn points in the time window (index, time in days,
  // x, y, height in km, magnitude); the number of rows, -1 when the file
  // cannot be written.
  int WritePsdata(const std::string& path, QZ_GeoProj* proj,
                  const std::vector<QZ_Vector2D>* polygon);
  int ItemCount() const { return int(items.size()); }
  QZ_GeoSym* ItemAt(int i) { return items[std::size_t(i)].get(); }

  std::vector<QZ_TimedPoint> drawn;
  std::vector<std::unique_ptr<QZ_GeoSym>> items;
  int tidalFlag = 0;

protected:
  // Drawn positions of this class are offsets from the map corner; the timed
  // layers keep positions from the region centre.
  bool cornerOffsets_ = true;
  bool PassesShowRanges(const QZ_GeoSym& s) const;
};

// The statistics settings of the fore- and aftershock summaries: main-event
// magnitude bounds, a distance range (map metres for timed point sets, km
// for catalogues), the time span and offset of the bins (days), their
// number, the Omori fit's background rate, start c, start p and mode (0 c
// fixed, 1 p fixed, other c searched), and a given main-event time.
struct QZ_StatParams {
  float mainLower = 5, mainUpper = 10;
  float rMin = 0, rMax = 50;
  float span = 100, offset = 0;
  int bins = 50;
  float background = 0, c0 = 0.01f, p0 = 1.0f;
  int fitMode = 2;
  int givenTime = 0;
  double mainTime = 0;  // Julian day, zone 0
};

// One cell of the background rate of a simulation (map units, events per
// day): the source zone of the seismicity simulations.
using QZ_BackgroundCell = EtasSourceZone;

// The simulation settings of a timed layer start from these: p0 0.1, K 0.004,
// alfa 2.3, c 0.05, p 1, Mc 2.5, b 1, A1 0.04, T1 1, T2 0.5, Mmin 2.5
// (MrefSim), Mmax 6.6 (MmaxSim), Rmin 0.001 and Rmax 500 km (Rmi, Rmx),
// decay 1.37, main magnitude 7.5 (Mmax), window length 3652 days (Tspan),
// strike pi/4 and its normal 3 pi/4.
void QZ_SetSimulationDefaults(QZ_ETASPar& par);
// Probability of being triggered of each point of a layer's list (in list
// order) under the record: times and magnitudes above its Mc, into each
// point's probability field. The number of points.
int SetLayerTriggerProbabilities(std::vector<QZ_TimedPoint>& points, const QZ_ETASPar& par);

class QZ_GmapPs_ : public QZ_GmapPs {
public:
  // An empty path makes the simulation layer "SimEQs".
  QZ_GmapPs_(const std::string& path, const std::string& name);
  ~QZ_GmapPs_() override;

  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // A name ending in "ps0" (any case) gives PSDATA01, any other an EQT
  // catalogue; the number of events written, 0 when it cannot be written.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // Reads the PSDATA01 file of the path; 1 read (or no path), 0 when the
  // file cannot be read.
  int ReadFile(int mode = 0) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  int DrawLegend(platform::DC& dc, int x, int y, int w, int h) override;
  // The colour bar of colour modes 5 to 7 (time or depth colours) upright,
  // hanging h from (x, y) and w wide (the time bar unnamed: the layer's
  // title gives the window); 0 in the other modes or with nothing drawn.
  int DrawScale(platform::DC& dc, int x, int y, int w, int h) override;
  // While set, Draw leaves that colour bar out (a page that shows it among
  // its legends with DrawScale); otherwise it goes under the map.
  bool colourBarInLegends = false;
  // The palette of that bar; named: the time window as its name.
  QZ_Pal1C ColourBarPalette(bool named) const;
  std::string GetTitle() override;
  // Row 11 relabels row 10; on the simulation layer row 23 relabels row 24.
  int OnOptionChanged(int row) override;

  int AddNoise() override;
  int Project(QZ_GeoProj* proj) override;
  int GetFilteredValues(float*, int, int, QZ_GeoProj*) override { return 0; }
  int DeleteAllPoints() override;

  // The events read; 0 when the file cannot be opened (the layer empty).
  int ReadPsdata(const std::string& path);
  // Appends converted copies of another list's points (time unit "sec",
  // "hour" or days; length unit "mm", "km" or metres); the event count.
  int LoadEvents(const std::vector<QZ_TimedPoint>& source, float zone, double startJd,
                 const std::string& timeUnit, const std::string& lengthUnit,
                 const std::vector<QZ_Vector2D>* polygon);

  // The simulation rows 13 to 22 and the record.
  void EtasParToRows();
  void RowsToEtasPar(QZ_ETASPar& par);
  // 20 x 20 cells of the background rate over the map box (from the events
  // with more than nine of them, else random); the number appended.
  virtual int BackgroundCells(QZ_GeoProj* proj, std::vector<QZ_BackgroundCell>& cells);
  // Probabilities become 1 where their running sum reaches 1, else 0.
  int DeclusterEvents();
  // The simulations of "Run.." item 0, each from the rows copied into the
  // record and the background cells of the projection's map box: a catalogue
  // of the row 24 number of ETAS events, fresh or added after the events; a
  // prediction of that many events after the observed ones (an earlier
  // prediction's events are dropped first); the background events and
  // aftershock generations of a main event of the row 24 magnitude over its
  // days. 3 when events were simulated; 0 when nothing could be (the reason
  // logged, the layer unchanged; a prediction also without events).
  virtual int SimulateEtas(QZ_GeoProj* proj, QZ_MultiVarObj* table, int adding);
  virtual int PredictEtas(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  virtual int AfterSimulation(QZ_GeoProj* proj);
  // Adds a "Freq." column to a table whose first column holds bin centres in
  // days after the reference date of its note at the note count (after its
  // first ':'): the drawn points per bin (inside the projection's polygon
  // when a projection is given). The new column count; the count unchanged
  // when the table has fewer than two rows, no room or no reference date.
  int TimeHistogram(QZ_MultiVarObj* table, QZ_GeoProj* proj);
  // Fore- and aftershocks of this layer's drawn points around the drawn
  // points of the main-event layer within the distance range, binned, with
  // the Omori fit into the table and two notes. The number of main events
  // (0: none in the window and bounds).
  virtual int EventSummary(QZ_GeoProj* proj, const QZ_StatParams& sp, QZ_MultiVarObj* table,
                           QZ_GmapPs_* mainLayer);
  // The solid-earth tidal phase of the vertical displacement of every event
  // (degrees, 0 at a crest, -180 at a trough, negative while rising) at its
  // place and universal time; sets the tidal flag. 1, or 0 without a
  // projection (the positions are map coordinates). The table is not used
  // here (the catalogue layer fills one).
  virtual int TidalPhases(QZ_GeoProj* proj, QZ_MultiVarObj* table = nullptr);
  // Drawing on a section: the drawn points the section's mapping places on
  // it, at (ox + scale along, oy - scale exaggeration down), with the map's
  // symbol, colour and error-bar rules; no colour bar, no labels. The number
  // drawn.
  int DrawOverlay(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale,
                  const QZ_SectionMapping* section) override;

  std::vector<QZ_TimedPoint> events;
  QZ_ETASPar etas;
  int observedCount = 0;
  std::int16_t errorBars = 0;
  int mode = 0;
  int declusterKind = 0;  // catalogue layers: 0 none, 1 ETAS, 2 non-parametric
  int spareInt = 0;

protected:
  void SetTimedVariables(bool simulation);
  void SetTimedSizeClasses();
  void SetCommonRows();
  // The constructor's work (the constructor itself sits with the drawing,
  // which knows the drawing scratch it owns).
  void Construct(const std::string& path);
  // Symbol pixels and colours shared by the map and legend drawing.
  // The tail of both fore- and aftershock summaries: the Omori fit of the
  // bins into the table and the two notes; the number of main events.
  int FinishSummary(const QZ_StatParams& sp, QZ_MultiVarObj* table, const std::string& mainName,
                    int mains, long nf, long na, std::vector<float>& centre,
                    std::vector<float>& fore, std::vector<float>& after, float w, double t0,
                    double t1);
  void DrawPoints(platform::DC& dc, int x0, int y0, float scale, QZ_GeoProj* proj);
  void DrawPoints(platform::DC& dc, QZ_GeoProj* proj, const QZ_PointPlacer& place);
  // The projection a redraw uses: Project, unless the layer knows that the
  // drawn points it holds are the ones Project would make again.
  virtual int ProjectForDrawing(QZ_GeoProj* proj) {
    drawnKept_ = false;
    return Project(proj);
  }
  // Set by ProjectForDrawing when the drawn points are the ones the last
  // drawing had (the drawing then keeps what it made of them); the next
  // drawing of the points resets it.
  bool drawnKept_ = false;
  // Threads for drawing and projecting large sets: all of them at the top
  // level; inside another team (layers drawn side by side) those the team
  // leaves over, at least 2.
  static int DrawingThreads();

private:
  // The record's region block from the projection; the events as simulation
  // points (the first count of them); the simulated points from `from` on
  // appended as events.
  void CopyRegion(QZ_GeoProj* proj);
  std::vector<EtasSimPoint> SimulationPoints(std::size_t count) const;
  void AppendSimulated(const std::vector<EtasSimPoint>& points, std::size_t from);
  // Working lists and band pictures of the drawing, kept from one redraw to
  // the next (a million points would otherwise be laid out in fresh memory
  // every time).
  std::unique_ptr<QZ_PointDrawScratch> drawScratch_;
};
