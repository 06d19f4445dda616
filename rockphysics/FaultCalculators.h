#pragma once
// Gas density and velocity against pressure or depth, the differential
// stress that reactivates a fault, and the stress profiles that bound normal
// and reverse faulting. Stresses in Pa inside, MPa in the tables.
class QZ_MultiVarObj;

// Differential stress S1 - S3 (Pa) at which a plane at theta (radians) to S1
// slips: (t + 1/t)(2 T + mu S3e)/(1 - mu t), t = tan(theta); cap when locked.
double ReactivationStress(double theta, double mu, double T, double S3e, double cap);

int Co2DensityVelocityVsPressure(QZ_MultiVarObj& t, double temp, double p0, double p1, double dp);
int Ch4DensityVelocityVsPressure(QZ_MultiVarObj& t, double temp, double p0, double p1, double dp);
int Co2DensityVelocityVsDepth(QZ_MultiVarObj& t, double t0, double G, double z0, double z1,
                              double dz);
int Ch4DensityVelocityVsDepth(QZ_MultiVarObj& t, double t0, double G, double z0, double z1,
                              double dz);
int FaultReactivationCurves(float mu, float S3, float T, QZ_MultiVarObj& t, const char* angles);
// Two curves per S3 value (range text with its unit factor): the common rule
// with S3e = (1 - Rv) S3 and with S3e - dPf.
int FaultShearStrengthCurves(float mu, float T, float Rv, float dPf, QZ_MultiVarObj& t,
                             const char* s3, const char* angles);
int ReverseFaultReactivationCurves(float mu, float rho, float h, float T, QZ_MultiVarObj& t,
                                   const char* dips, const char* rv);
int NormalFaultShminProfiles(float, float rho, float Hw, float Rv, QZ_MultiVarObj& t,
                             const char* depths, const char* frictions);
int ReverseFaultSHmaxProfiles(float, float rho, float Hw, float Rv, QZ_MultiVarObj& t,
                              const char* depths, const char* frictions);
int StressRegimeProfiles(float rho, float Hw, float Gh, float Bh, float GH, float BH,
                         QZ_MultiVarObj& t, const char* depths);
