#pragma once
// The equation-of-state variants of the coupling object: which library they
// bind, how pressure and temperature go into the primary variables before
// they are sent, their output variables and extra values, the end of a step
// and whether element states can be saved.
#include <memory>
#include <string>

#include "simulator/ToughP.h"

class QZ_ToughP_CO2 : public QZ_ToughP {
public:
  using QZ_ToughP::QZ_ToughP;
  const char* LibraryFile() const override { return "tough_plus_co2.dll"; }
  int PushPrimaryVariables() override;
  int Advance() override;
  void Reset() override { QZ_Solution::Reset(); }
  int SaveState(const char* path, double time) override;
  int LoadState(const char* path, double* time) override;
};

// ECO2N and ECO2M: a failed step counts as one (it is not reported as success).
class QZ_ToughP_ECO2N : public QZ_ToughP_CO2 {
public:
  using QZ_ToughP_CO2::QZ_ToughP_CO2;
  const char* LibraryFile() const override { return "libt2_eco2n.so"; }
  int Advance() override { return QZ_ToughP::Advance(); }
  void Reset() override {}
};

class QZ_ToughP_ECO2M : public QZ_ToughP_ECO2N {
public:
  using QZ_ToughP_ECO2N::QZ_ToughP_ECO2N;
  const char* LibraryFile() const override { return "libt2_eco2m.so"; }
  int PushPrimaryVariables() override;
};

class QZ_ToughP_CH4 : public QZ_ToughP {
public:
  using QZ_ToughP::QZ_ToughP;
  const char* LibraryFile() const override { return "tough_plus_hydrate.dll"; }
  int BindSimulatorLibrary(const std::string& fileName) override;
  int DefineResultVariables() override;
  int Advance() override;
  void Reset() override { QZ_Solution::Reset(); }
  int SaveState(const char* path, double time) override;
  int LoadState(const char* path, double* time) override;
  int PushPrimaryVariables() override = 0;
  std::vector<double> hydratePressure;

protected:
  int PushWith(int temperatureBlock);
  void (*get_hydrate_info_)(double* record) = nullptr;
  void (*get_pehydrate_)(double* values, int* n) = nullptr;
};

class QZ_ToughP_CH4_EQ : public QZ_ToughP_CH4 {
public:
  using QZ_ToughP_CH4::QZ_ToughP_CH4;
  int PushPrimaryVariables() override { return PushWith(3); }
};
class QZ_ToughP_CH4_KI : public QZ_ToughP_CH4 {
public:
  using QZ_ToughP_CH4::QZ_ToughP_CH4;
  int PushPrimaryVariables() override { return PushWith(4); }
};
class QZ_ToughP_CH4_EQinh : public QZ_ToughP_CH4 {
public:
  using QZ_ToughP_CH4::QZ_ToughP_CH4;
  int PushPrimaryVariables() override { return PushWith(5); }
};
class QZ_ToughP_CH4_KIinh : public QZ_ToughP_CH4 {
public:
  using QZ_ToughP_CH4::QZ_ToughP_CH4;
  int PushPrimaryVariables() override { return PushWith(4); }
};

class QZ_ToughR : public QZ_ToughP {
public:
  using QZ_ToughP::QZ_ToughP;
  const char* LibraryFile() const override { return "toughreact.dll"; }
  int BindSimulatorLibrary(const std::string& fileName) override;
  int DefineResultVariables() override;
  int Advance() override;
  int nPrimary = 0, nSecondary = 0, nMinerals = 0, nSpecies = 0;
  std::vector<double> concentration, minerals, pH;

protected:
  struct Entries {
    void (*num_spec)(int*, int*, int*);
    // Text lengths as Fortran's hidden length arguments: size_t.
    void (*nam_spec)(int*, char*, std::size_t);
    void (*nam_mineral)(int*, char*, std::size_t);
    void (*mineral_amount)(double*, int*);
    void (*concent_spec)(double*, int*);
    void (*ph)(double*, int*);
  } r_{};
};

// The coupling class a project header's "lib=" and "mode=" values (upper
// case) name, tested in the order "T+CO2", "T+CH4", "T+HYDRATE", "T2_ECO2N",
// "T2_ECO2M", "TR_"; the plain class for any other value. ("T2_MESH" is not
// a coupling: the caller tells it apart.)
std::unique_ptr<QZ_ToughP> QZ_CreateToughP(const std::string& libUpper,
                                           const std::string& modeUpper, QZ_RockFluidSet* rockFluid,
                                           QZ_Running* running);
// The class name, for messages and tests.
const char* QZ_ToughPClassName(const QZ_ToughP& object);
