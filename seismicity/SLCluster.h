#pragma once
// QZ_SLCluster: single-link clustering of event positions by repeated
// merging of the two closest clusters. It keeps the merges as a tree, the
// cumulative distribution of merge distances (curve "PDF") and its
// correlation length, and draws the tree over a map frame and the curve.
#include <vector>

namespace platform {
class DC;
}

struct QZ_ClusterPoint {
  double x = 0, y = 0, z = 0;
  int weight = 1;       // input points in the cluster
  int mergeIndex = -1;  // the merge that made it; -1 for an input point
};

struct QZ_ClusterMerge {
  QZ_ClusterPoint a, b;
  float distance = 0;
};

class QZ_SLCluster {
public:
  QZ_SLCluster() = default;
  virtual ~QZ_SLCluster() = default;
  QZ_SLCluster(const QZ_SLCluster&) = delete;
  QZ_SLCluster& operator=(const QZ_SLCluster&) = delete;

  // Replaces the points (z = 0 without z), clusters them and builds the
  // curve over 0 .. dmax in `bins` bins.
  void SetPoints(int n, const double* x, const double* y, const double* z, float dmax, int bins);
  // Merging in O(n^2) for spread points (each cluster keeps its nearest
  // later neighbour): each step merges the closest pair of active clusters
  // (the first such pair in order); the new cluster lies at the weighted
  // (weight option 1) or plain mean.
  void Cluster();
  void BuildCurve(float dmax, int bins);
  // (merge count + 1)^(1/3) times the distance at which the curve reaches
  // the level; 0 without a curve.
  float CorrelationLength(float level) const;
  // Drawing in logical units, y upward; nothing with fewer than one merge.
  void DrawCurve(platform::DC& dc, int x, int y, int w, int h) const;
  void DrawClusters(platform::DC& dc, int x, int y, int w, int h, double xmin, double xmax,
                    double ymin, double ymax, bool labels) const;

  int MergeCount() const { return int(merges_.size()); }
  const std::vector<QZ_ClusterMerge>& Merges() const { return merges_; }
  const std::vector<QZ_ClusterPoint>& Points() const { return points_; }
  const std::vector<double>& Curve() const { return curve_; }

  int selectedMerge = -1;  // the merge whose members are drawn in red
  float dmax = 50;
  int bins = 50;
  int weightOption = 1;  // 0 no weight, 1 number of points, 2 size of cluster
  static const char* const kWeightNames;

private:
  void DrawMembers(platform::DC& dc, int merge, int x, int y, double xmin, double ymax, double sx,
                   double sy, int depth) const;
  std::vector<QZ_ClusterPoint> points_;
  std::vector<QZ_ClusterMerge> merges_;
  std::vector<double> curve_;
};
