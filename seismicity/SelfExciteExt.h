#pragma once
// QZ_SelfExcite_Ext: the temporal ETAS model of a point series with the
// positions of its loaded events, for the distance statistics of the
// declustered catalogue.
#include <string>
#include <vector>

#include "seismicity/Etas.h"

class QZ_SelfExcite_Ext : public QZ_SelfExcite {
public:
  QZ_SelfExcite_Ext() = default;
  ~QZ_SelfExcite_Ext() override { FreePositions(); }

  // Loads the events (as LoadEvents) and keeps x, y and, when z is given
  // (one value per event of ev), z of every loaded event, in load order.
  int LoadEventsWithPositions(double startDate, double timeUnitSeconds, const EtasEventSeries& ev,
                              const double* z, int first, int last, int reset);
  void FreePositions();
  bool HasPositions() const { return !x_.empty() && int(x_.size()) == Count(); }
  bool HasDepths() const { return !z_.empty(); }

  // Pair table D of the loaded events: above the diagonal the delay,
  // below it the distance (3-D with depths); 0 on the diagonal. False when
  // the table is refused (kEtasPairTablesFit) or no positions are held.
  bool PairTable(EtasPairTable& D, int tablesHeld) const;
  // Mean distance of all, triggered and background pairs against delay,
  // and the numbers of pairs against distance (both events triggered, both
  // background). 1 done, 0 refused (no positions, or the pair tables do
  // not fit: the table is left as it was).
  int MeanDistanceTable(const std::string& distances, const std::string& delays,
                        QZ_MultiVarObj* table);
  int PairDistanceTable(const std::string& distances, QZ_MultiVarObj* table);

private:
  std::vector<double> x_, y_, z_;
};
