#pragma once
// Resolution of a stress tensor on a fault plane and rotation of a tensor about
// the vertical axis, shared by the fault models, the Coulomb engine and the
// simulator-output layers. Tensors are six doubles s11, s22, s33, s23, s13, s12
// (x east, y north, z up); any consistent stress unit.

struct QZ_StressOnPlane {
  double shear = 0;    // along the slip direction of the rake
  double normal = 0;   // tension positive
  double coulomb = 0;  // shear + friction * normal
  double spare = 0;    // always 0
};

// Strike, dip, rake in radians; a strike of pi or more is taken as strike - pi
// with the dip negated (the same plane). Returns 0.
int ResolveStressOnFault(const double* stress, double strike, double dip, double rake,
                         double friction, QZ_StressOnPlane& result);
// receiver: strike, dip, rake, (depth, not read), friction.
int ResolveStressOnReceiver(const double* stress, const double* receiver, QZ_StressOnPlane& result);
// out = R s R^T with R = ((c, s, 0), (-s, c, 0), (0, 0, 1)); out may be in.
void RotateStressTensorZ(double c, double s, const double* in, double* out);

// Poisson's ratio, bulk, Young's and P-wave moduli from the Lame constants.
void ModuliFromLame(double lambda, double mu, double& nu, double& K, double& E, double& M);
