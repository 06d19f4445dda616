#pragma once
// The spring-block document (*.sb1): the document that embeds one chain
// model, its frame with the parameter form and the free-text "Model" pane on
// the left and the block-state and event-history plots on the right.
#include <memory>
#include <string>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_View.h"
#include "faults/SpringBlock.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QZ_ColorRank;

class CSB_Doc : public QZ_Doc {
public:
  CSB_Doc();
  ~CSB_Doc() override;
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  LSBmodel1D* Model() { return &model_; }

private:
  LSBmodel1D model_;
};

// The parameter form ("MM" tab).
class CSB_FVmodel : public QWidget, public platform::View {
  Q_OBJECT
public:
  explicit CSB_FVmodel(QWidget* parent = nullptr);
  ~CSB_FVmodel() override;
  QWidget* Widget() override { return this; }
  void OnInitialUpdate() override;
  void OnUpdate(platform::View*, long, void*) override {}
  // Form to model (true) or model to form; false when a field is refused
  // (a message says which; the model is then unchanged).
  bool Transfer(bool toModel);
  void OnCreate();
  void OnStep();
  // Runs the form's number of events off the window's thread (progress and
  // Stop in the status bar); false when it could not start.
  bool OnStart();
  void OnReset();
  void OnClearEvents();
  int EventsPerStart() const { return eventsPerStart_; }

  QLineEdit *blocks = nullptr, *drivingV = nullptr, *skRatio = nullptr, *healing = nullptr,
            *events = nullptr, *e2e1 = nullptr, *relax = nullptr;
  QCheckBox* viscoelastic = nullptr;
  QPushButton *create = nullptr, *start = nullptr, *pause = nullptr, *step = nullptr,
              *reset = nullptr, *clear = nullptr;

private:
  CSB_Doc* Doc() const;
  void HoldViews(bool hold);
  int eventsPerStart_ = 50;
  bool running_ = false;
};

class CSB_UpView : public QZ_View {
  Q_OBJECT
public:
  CSB_UpView();
  ~CSB_UpView() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  std::unique_ptr<QZ_ColorRank> colorRank;

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
};

class CSB_LowView : public QZ_View {
  Q_OBJECT
public:
  CSB_LowView();
  ~CSB_LowView() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawContent(platform::DC& dc) override;
  std::unique_ptr<QZ_ColorRank> colorRank;

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
};

class CSB_Frame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CSB_Frame(QWidget* parent = nullptr);
  ~CSB_Frame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CSB_FVmodel* Form() const { return form_; }
  CSB_UpView* UpView() const { return up_; }
  CSB_LowView* LowView() const { return low_; }
  QTabWidget* Tabs() const { return tabs_; }

private:
  QTabWidget* tabs_ = nullptr;
  CSB_FVmodel* form_ = nullptr;
  CSB_UpView* up_ = nullptr;
  CSB_LowView* low_ = nullptr;
};
