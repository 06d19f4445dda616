#pragma once
// The station-network layer of a map document: the seismic stations, read
// from station files (the geo-object text map of kind SEISMIC_STATION or a
// plain hypoDD station list), drawn with their P first-motion polarity,
// selected by clicks, and the station utilities of its option rows.
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"
#include "waveform/WaveData.h"

class QZ_GmapTriMesh;

class QZ_SourcePar;
class QZ_WaveDataSAC_Ex;

class QZ_GmapSeisNet : public QZ_Gmap {
public:
  QZ_GmapSeisNet(const std::string& path, const std::string& shortName);
  ~QZ_GmapSeisNet() override;

  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // Reads the station file at the layer's path: 1 read, 0 when it cannot be
  // read (LastError says why; the layer as it was).
  int ReadFile(int mode = 0) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  // The base search; with toggle set, the station found flips its selection.
  QZ_GeoObj* FindObjectsNear(int x, int y, int toggle = 0) override;
  virtual int ReadStationFile(const std::string& path);
  // A triangle mesh over the selected stations in the region (the caller
  // owns it); null when fewer than three stations qualify.
  virtual std::unique_ptr<QZ_GmapTriMesh> TriangulateStations(QZ_GeoProj* proj);
  // Synthetic Z, R, T seismograms of a double couple at every selected
  // station inside the map region, as a new SAC set the caller owns (never
  // null): each station gets its distance (km) and azimuth from the source,
  // its records the local date and time of the call, the source, the
  // magnitude (user0, "mag"), distance, azimuth and the station's codes. The
  // source record's station, Green base name and output base name are set
  // for each station; 3 records a station whose Green set could be read.
  QZ_WaveDataSAC_Ex* MakeSyntheticSet(QZ_GeoProj* region, QZ_SourcePar* source, float Mw,
                                      float strike, float dip, float rake, double sourceLongitude,
                                      double sourceLatitude, float sourceDepth);

  int ReadPlainStationList();
  int HasStation(const CStationObj& s) const;
  const CStationObj* FindStation(const std::string& key) const;
  int MergeStations(const QZ_StationList& incoming);
  // The stations of a waveform set the network does not hold yet.
  int AddStations(const QZ_StationList& incoming) { return MergeStations(incoming); }
  int LoadStationCorrections(const std::string& path);
  int AddVirtualStations(const QZ_GeoProj* proj, double ringKm, int maxCount);
  int TabulateVelocityProfiles(const QZ_GeoProj* proj, QZ_MultiVarObj* table);
  void RemoveAllStations();
  int GetStationCount() const { return int(stations.size()); }

  // The station key: network and station code without trailing blanks and
  // points, upper case, joined.
  static std::string StationKey(const std::string& network, const std::string& station);

  QZ_StationList stations;
  // Duplicates skipped by the last read ("Skipe duplicated station: ...").
  std::vector<std::string> skipped;
  static const char* const kUtilityItems;
  static const char* const kPhaseItems;

private:
  void SetStationHeader();
  void AppendStation(std::unique_ptr<CStationObj> s);
  void RebuildStationsFromObjects();
};
