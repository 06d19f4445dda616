#pragma once
// Earth models: the abstract base every deformation and stress computation asks,
// and the homogeneous elastic half-space with its closed-form sources.
//
// Frame: x, y horizontal, z up (elevation relative to the model surface, so
// inside the model z < 0). Displacement-gradient arrays are 12 doubles
// ux, uy, uz, dux/dx, duy/dx, duz/dx, dux/dy, duy/dy, duz/dy, dux/dz, duy/dz, duz/dz.
// Symmetric tensors are 6 doubles xx, yy, zz, yz, xz, xy (tensor shear).
#include <atomic>
#include <string>
#include <vector>

class QZ_MultiVarObj;

// One layer record: 26 doubles. Triples hold the value at the layer top, at its
// bottom and the layer value (see the kTop/kBottom/kLayer indices).
struct QZ_EarthLayer {
  enum : int { kTop = 0, kBottom = 1, kLayer = 2 };
  double topDepth = 0;
  double thickness = 0;
  double vp[3] = {0, 0, 0};
  double vs[3] = {0, 0, 0};
  double density[3] = {0, 0, 0};
  double qp[3] = {0, 0, 0};
  double qs[3] = {0, 0, 0};
  double spare[3] = {0, 0, 0};
  double lambda = 0;
  double mu = 0;
  double alpha = 0;
  double Eta_k = 0;
  double Eta_m = 0;
  double Alfa = 0;
};
static_assert(sizeof(QZ_EarthLayer) == 26 * sizeof(double), "layer record is 26 doubles");

class QZ_Earth {
public:
  QZ_Earth() = default;
  virtual ~QZ_Earth();
  QZ_Earth(const QZ_Earth&) = delete;
  QZ_Earth& operator=(const QZ_Earth&) = delete;

  virtual void StrainToStress(const double* strain, double* stress) const = 0;
  virtual int GetModelType() const { return 0; }
  virtual void ClearLayers();
  virtual int SetLayerCount(int n);
  virtual std::string Describe(int option) = 0;
  virtual int GetLayerAtDepth(double z, QZ_EarthLayer& out) = 0;
  virtual int ReadModel(const std::string& path) = 0;
  virtual void VerticalPointForce(double force, double x, double y, double z,
                                  double* out) const = 0;
  virtual void HorizontalPointForce(double force, double x, double y, double z,
                                    double* out) const = 0;
  // Returns 0, 1 when the point lies at the source (12 zeros), or
  // kUnsupportedSource when the model gives no point-source response.
  virtual int PointDislocation(double alpha, double x, double y, double z, double time,
                               double depth, double dip, double pot1, double pot2, double pot3,
                               double pot4, double* out) = 0;
  // Returns the number of corner terms at which the point lies on an edge of the
  // rectangle (the output is then zero), or for the table models the number of
  // source patches that fell outside the tables.
  virtual int Dislocation(double alpha, double x, double y, double z, double time, double depth,
                          double dip, double al1, double al2, double aw1, double aw2, double disl1,
                          double disl2, double disl3, double* out) = 0;
  virtual int PlotModel(QZ_MultiVarObj& table) = 0;
  virtual int RefineBySpline(QZ_MultiVarObj& table, int a, int b) = 0;
  virtual int GetVelocityRange(float& vpMax, float& vFast, float& vSlow) const;

  // Point-source answer of a model that has none.
  static constexpr int kUnsupportedSource = -1;

  // After a grid computation, tells the user (through the message box) about
  // source patches left out because they lay outside the Green-function tables
  // and about point sources the model could not answer. Returns true when there
  // was something to tell; the counters are then cleared.
  bool ReportIncomplete();

  std::string name;
  double alpha = 0;
  double poisson = 0;
  double lambda = 0;
  double mu = 0;
  double bulkModulus = 0;
  double youngModulus = 0;
  double density = 0;
  double extraMaterialValue = 0;
  // Atomic so that parallel grid loops may share one table model.
  std::atomic<int> skippedPatchCount{0};
  std::atomic<int> unsupportedSourceCount{0};
  int layerCount = 0;
  std::vector<QZ_EarthLayer> layers;  // layerCount + 4 records when allocated
  float surfaceElevation = 0.0f;
  float vLove = 3.5f;
  float vRayleigh = 3.1f;
};

// Constants of one Okada evaluation: the medium and dip, then those of the point
// source or of the current corner of the rectangle. Each call keeps its own on
// the stack, so one model object may serve many threads at once.
struct QZ_OkadaWork {
  // medium and dip
  double alp1 = 0, alp2 = 0, alp3 = 0, alp4 = 0, alp5 = 0;
  double sd = 0, cd = 0, sdsd = 0, cdcd = 0, sdcd = 0, s2d = 0, c2d = 0;
  // point source
  double p = 0, q = 0, s = 0, t = 0, xy = 0, x2 = 0, y2 = 0, d2 = 0;
  double r = 0, r2 = 0, r3 = 0, r5 = 0, r7 = 0;
  double a3 = 0, a5 = 0, b3 = 0, c3 = 0, qr = 0, qrx = 0;
  double uy = 0, uz = 0, vy = 0, vz = 0, wy = 0, wz = 0;
  // corner of the rectangle (r .. r5 shared with the point source)
  double xi2 = 0, et2 = 0, q2 = 0, y = 0, d = 0, tt = 0, alx = 0, ale = 0;
  double x11 = 0, y11 = 0, x32 = 0, y32 = 0;
  double ey = 0, ez = 0, fy = 0, fz = 0, gy = 0, gz = 0, hy = 0, hz = 0;
};

class QZ_Earth_EHS : public QZ_Earth {
public:
  QZ_Earth_EHS(double lambda, double mu, double density);
  ~QZ_Earth_EHS() override;

  void StrainToStress(const double* strain, double* stress) const override;
  int GetModelType() const override { return 1; }
  std::string Describe(int option) override;
  int GetLayerAtDepth(double z, QZ_EarthLayer& out) override;
  int ReadModel(const std::string& path) override;
  void VerticalPointForce(double force, double x, double y, double z, double* out) const override;
  void HorizontalPointForce(double force, double x, double y, double z, double* out) const override;
  int PointDislocation(double alpha, double x, double y, double z, double time, double depth,
                       double dip, double pot1, double pot2, double pot3, double pot4,
                       double* out) override;
  int Dislocation(double alpha, double x, double y, double z, double time, double depth, double dip,
                  double al1, double al2, double aw1, double aw2, double disl1, double disl2,
                  double disl3, double* out) override;
  int PlotModel(QZ_MultiVarObj& table) override;
  int RefineBySpline(QZ_MultiVarObj& table, int a, int b) override;
  virtual QZ_Earth_EHS* UpdateConstants();
  virtual int AreaLoad(double x, double y, double z, double x1, double x2, double y1, double y2,
                       double height, double* out);

  // The homogeneous solutions themselves, callable without the virtual table
  // and from any thread (they read nothing of the object).
  static int OkadaPoint(double alpha, double x, double y, double z, double depth, double dip,
                        double pot1, double pot2, double pot3, double pot4, double* out);
  static int OkadaRectangle(double alpha, double x, double y, double z, double depth, double dip,
                            double al1, double al2, double aw1, double aw2, double disl1,
                            double disl2, double disl3, double* out);

  // The steps of the published method, on a caller's work area.
  static void SetMediumConstants(QZ_OkadaWork& w, double alpha, double dip);
  static void SetPointSourceConstants(QZ_OkadaWork& w, double x, double y, double d);
  static void SetFiniteSourceConstants(QZ_OkadaWork& w, double xi, double eta, double q, double sd,
                                       double cd);
  static void PointSourcePartA(const QZ_OkadaWork& w, double x, double y, double d, double pot1,
                               double pot2, double pot3, double pot4, double* u);
  static void PointSourcePartB(const QZ_OkadaWork& w, double x, double y, double d, double z,
                               double pot1, double pot2, double pot3, double pot4, double* u);
  static void PointSourcePartC(const QZ_OkadaWork& w, double x, double y, double d, double z,
                               double pot1, double pot2, double pot3, double pot4, double* u);
  static void FiniteSourcePartA(const QZ_OkadaWork& w, double xi, double eta, double q,
                                double disl1, double disl2, double disl3, double* u);
  static void FiniteSourcePartB(const QZ_OkadaWork& w, double xi, double eta, double q,
                                double disl1, double disl2, double disl3, double* u);
  static void FiniteSourcePartC(const QZ_OkadaWork& w, double xi, double eta, double q, double z,
                                double disl1, double disl2, double disl3, double* u);

  double muOverLambdaMu = 0;
  double invLambdaMu = 0;
  double invMu = 0;
  double pModulus = 0;
  double pModulusOverLambdaMu = 0;
  double pModulusOverLambdaMuMu = 0;
};
