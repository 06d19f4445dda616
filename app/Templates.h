#pragma once
// The document types of Lunavex as data: one row per template, in the order
// in which they are registered, plus the held template that is made but never
// registered. Until a module exists its row makes the base document in a
// frame whose one pane is the raw input text; a module takes its row over by
// setting the row's factories before the application starts.
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_MultiDocTemplate.h"

// Resource ids of the document types, in the order they are registered.
namespace QZ_TemplateId {
constexpr int Coulomb = 150;
constexpr int Fenrik = 132;
constexpr int Formation = 134;
constexpr int FenrikVyr = 136;
constexpr int RuzOza = 144;
constexpr int Tomo2D = 146;
constexpr int Dpct = 148;
constexpr int Faulting2D = 152;
constexpr int Faulting3D = 154;
constexpr int SpringBlock = 166;
constexpr int Catalogue = 170;  // earthquake catalogues (*.eqt)
}  // namespace QZ_TemplateId

struct QZ_TemplateRow {
  int id = 0;
  bool held = false;  // made but never registered
  std::string docString;
  platform::DocTemplate::DocFactory newDoc;
  platform::DocTemplate::FrameFactory newFrame;
  platform::DocTemplate::ViewFactory newView;
  std::vector<platform::MenuItem> menu;  // empty: the main menu
  // The document opens the online samples ("ONLINE#n.xml"); until the row's
  // module says so, the sample commands are greyed.
  bool opensSamples = false;
};

// The table, filled with the placeholders on first use; the registrations of
// the modules are applied to it then (or at once when it exists already).
std::vector<QZ_TemplateRow>& QZ_TemplateTable();

// How a module takes its row over from its own folder, without an edit here:
//   const QZ_TemplateRegistration kCoulombRow(QZ_TemplateId::Coulomb, [](QZ_TemplateRow& r) {
//     r.newDoc = ...; r.newFrame = ...; r.opensSamples = true;
//   });
// The object lives in the module's ui library, which lv_module(... REGISTERS)
// links whole into its programs so that the registration is kept.
class QZ_TemplateRegistration {
public:
  using Fill = void (*)(QZ_TemplateRow& row);
  QZ_TemplateRegistration(int id, Fill fill, bool held = false);
};
// The registered row of a resource id (or the held one), null when absent.
QZ_TemplateRow* QZ_FindTemplateRow(int id, bool held = false);
std::unique_ptr<QZ_MultiDocTemplate> QZ_MakeTemplate(const QZ_TemplateRow& row);

// The placeholder frame: one tab, "Input file", holding the first view. The
// formation type, which also opens result tables (*.ps0, *.his, *.csv),
// shows such a file's table in a "Data" sheet with its "X-Ys graph".
class QZ_InputFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit QZ_InputFrame(QWidget* parent = nullptr);
  ~QZ_InputFrame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  platform::WebView* GetHtmlPane(int activate) override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  QZ_MultiVarObj* GetDocTable() override { return table_.get(); }
  void ShowTable() override;
  // Reads the document's file as a table when its type is one; else the
  // table panes are removed. Called once the document has its path.
  void LoadTableOfDocument();

private:
  std::unique_ptr<QZ_MultiVarObj> table_;
  CGridViewData* data_ = nullptr;
  CGraphView* graph_ = nullptr;
};
