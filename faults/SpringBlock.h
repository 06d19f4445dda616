#pragma once
// The spring-block chain (Burridge-Knopoff): n blocks on a ring, each tied
// to its neighbours by coil springs and to a driving plate by a leaf spring,
// held by static friction and sliding with kinetic friction. Each Step loads
// the chain until the weakest block fails and runs the slip event to its end
// (quasi-static stress drops alternating with implicit dynamic steps).
#include <cstdint>
#include <string>
#include <vector>

#include "core/DataVar.h"

namespace platform {
class DC;
}

struct LSBEvent {
  double time = 0;  // model time at the end of the event, s
  int first = 0;
  int count = 0;
};

class LSBmodel1D {
public:
  enum { kMaxBlocks = 1000 };
  LSBmodel1D();
  virtual ~LSBmodel1D();
  LSBmodel1D(const LSBmodel1D&) = delete;
  LSBmodel1D& operator=(const LSBmodel1D&) = delete;

  // False and no change above 1000 blocks (or below 2).
  bool SetBlockCount(int n);
  void Reset();
  // One loading phase and one slip event. False, with LastError saying why,
  // when no block can reach its strength (nothing then changes).
  bool Step();
  void ClearEvents() { events.clear(); }
  void DrawEvents(platform::DC& dc, int x, int y, int w, int h) const;
  const std::string& LastError() const { return error_; }

  QZ_Var1D* GetDisplacementVar() { return &outputs_[2]; }
  QZ_Var1D* GetStressVar() { return &outputs_[3]; }
  QZ_Var1D* GetStrengthVar() { return &outputs_[6]; }
  QZ_Var1D* GetMoveVar() { return &outputs_[7]; }
  QZ_Var1D* GetVelocityVar() { return &outputs_[8]; }
  QZ_Var1D* GetAccelerationVar() { return &outputs_[9]; }

  // The platform's 15-bit generator (seeded with 1 at construction):
  // x := x * 214013 + 2531011, value (x >> 16) & 0x7fff.
  int Rand();
  void Seed(std::uint32_t s) { seed_ = s; }

  // Block tables with one ghost on each side: element i is [i + 1].
  double& mu0(int i) { return mu0_[i + 1]; }
  double& d(int i) { return d_[i + 1]; }
  double& stress(int i) { return stress_[i + 1]; }
  double& Ec(int i) { return Ec_[i + 1]; }
  double& El(int i) { return El_[i + 1]; }
  double& A(int i) { return A_[i + 1]; }
  double& V(int i) { return V_[i + 1]; }

  int n = 500;
  double mass[kMaxBlocks] = {}, normal[kMaxBlocks] = {}, diagonal[kMaxBlocks] = {},
         mus[kMaxBlocks] = {}, strength[kMaxBlocks] = {}, moves[kMaxBlocks] = {};
  std::vector<LSBEvent> events;
  double L = 20000.0;
  double drivingVelocity = 0.05;  // m per year
  double healing = 0.02;
  double skRatio = 1.25;
  double time = 0;  // s
  double E2E1 = 1.5;
  double tau = 1000.0;  // s
  unsigned char viscoelastic = 0;

  double PlateSpeed() const { return drivingVelocity * 3.18e-8; }
  double TimeStep() const { return (L / n) / 2000.0 / 20.0; }
  // The loading time until the first block fails under viscoelastic
  // loading (a standard linear solid leaf spring), on the dt grid; negative
  // when no block can fail.
  double ViscoelasticLoadingTime() const;
  // One dynamic step's cyclic tridiagonal solve (tests compare it).
  void DynamicSystem(double* sub, double* dia, double* sup, double* rhs);

private:
  void BindOutputs(bool afterStep);
  double mu0_[kMaxBlocks + 2] = {}, d_[kMaxBlocks + 2] = {}, stress_[kMaxBlocks + 2] = {},
                           Ec_[kMaxBlocks + 2] = {}, El_[kMaxBlocks + 2] = {},
                           A_[kMaxBlocks + 2] = {}, V_[kMaxBlocks + 2] = {};
  double sub_[kMaxBlocks] = {}, dia_[kMaxBlocks] = {}, sup_[kMaxBlocks] = {}, rhs_[kMaxBlocks] = {},
         x_[kMaxBlocks + 2] = {};
  QZ_Var1D outputs_[10];
  std::uint32_t seed_ = 1;
  std::string error_;
  std::string unitEc_, unitV_, unitA_;
};
