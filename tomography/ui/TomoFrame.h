#pragma once
// The frame of the 2-D tomography document: four tab groups, upper left the
// data tree ("ObsList"), lower left the "Tomo2" sheet and the model file's
// text ("File"), upper right the section ("Sect") and the result table
// ("Out_Sheet"), lower right "Profile", "Observ. Data", "X-Ys graph" and
// "Hints". A toolbar holds Stop, which ends running iterations.
#include <QTreeWidget>

#include "app/QZ_Frame.h"
#include "platform/ui/View.h"

class QTabWidget;
class QAction;
class CGridTomo2;
class CSectView;
class CProfView;
class CTrvTmView;
class CTomo2DDoc;

// The "ObsList" pane: the model and the loaded observation files.
class CDataFileTreeView : public QTreeWidget, public platform::View {
  Q_OBJECT
public:
  explicit CDataFileTreeView(QWidget* parent = nullptr);
  QWidget* Widget() override { return this; }
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void FillTree();
  // Dropped files: "*.msd" become solutions, others data-file entries; the
  // number taken.
  int DropFiles(const std::vector<std::string>& paths);

protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
};

class CTomo2DFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CTomo2DFrame(QWidget* parent = nullptr);
  ~CTomo2DFrame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  platform::WebView* GetHtmlPane(int activate) override;

  CTomo2DDoc* TomoDoc();
  CGridTomo2* Sheet() const { return sheet_; }
  CSectView* Section(int activate);
  CProfView* Profile(int activate);
  CTrvTmView* TravelTimes(int activate);
  CDataFileTreeView* Tree() const { return tree_; }
  QWidget* ActiveLowerRight() const;
  QTabWidget* UpperRight() const { return upperRight_; }
  QTabWidget* LowerRight() const { return lowerRight_; }

  // Long runs of the sheet: Stop ends them after the current iteration (it
  // stops the computation running for them too).
  void BeginRun();
  void EndRun();
  bool IsRunning() const { return running_; }
  bool StopRequested() const { return stop_; }
  void RequestStop();
  // While a run goes, a command of the target (or of the document, for the
  // frame's own route) but Stop, Close and About only says that a
  // computation runs (true then): the run works on the document's model.
  // The program's commands (New, Open, Exit, the windows) go on.
  bool RefusedWhileRunning(int id, const platform::CommandTarget& target);
  bool OnCmdMsg(int id) override;

private:
  QTabWidget *upperLeft_ = nullptr, *lowerLeft_ = nullptr, *upperRight_ = nullptr,
             *lowerRight_ = nullptr;
  CDataFileTreeView* tree_ = nullptr;
  CGridTomo2* sheet_ = nullptr;
  CSectView* section_ = nullptr;
  CProfView* profile_ = nullptr;
  CTrvTmView* travel_ = nullptr;
  CGridViewData* data_ = nullptr;
  CGraphView* graph_ = nullptr;
  platform::WebView* hints_ = nullptr;
  QAction* stopAction_ = nullptr;
  bool running_ = false, stop_ = false;
};
