#include "seismicity/ui/CatalogueDoc.h"

#include <QTabWidget>

#include "platform/ui/Command.h"
#include "app/Templates.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageBox.h"
#include "platform/ui/View.h"
#include "seismicity/ui/StatDialog.h"

CCatalogueDoc::CCatalogueDoc() = default;
CCatalogueDoc::~CCatalogueDoc() = default;

bool CCatalogueDoc::OnOpenDocument(const std::string& path) {
  std::string error;
  auto layer = QZ_CreateQuakeLayer(path, nullptr, &error);
  if (!layer) {
    platform::MessageBox::Show(error.empty() ? "No event could be read from " + path : error);
    return false;
  }
  if (!QZ_Doc::OnOpenDocument(path)) return false;
  layer_ = std::move(layer);
  return true;
}

QZ_Gmap* CCatalogueDoc::GetTargetPointSet() { return layer_.get(); }

CCatalogueFrame::CCatalogueFrame(QWidget* parent) : QZ_Frame(parent) {
  OnCommand(ID_EQ_STATISTICS, [this] { OpenEqStatistics(0); });
}
CCatalogueFrame::~CCatalogueFrame() = default;

bool CCatalogueFrame::OnCreateClient(platform::CreateContext& ctx) {
  platform::View* v = CreateView(ctx);
  if (!v) return false;
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  tabs_->addTab(v->Widget(), QStringLiteral("Catalogue"));
  setWidget(tabs_);
  SetActiveView(v);
  return true;
}

QZ_Doc* CCatalogueFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

void CCatalogueFrame::OpenEqStatistics(int) {
  auto* doc = dynamic_cast<CCatalogueDoc*>(GetDoc());
  if (!doc || !doc->Layer()) return;
  doc->Layer()->OpenStatistics(nullptr);
}

namespace {
platform::Document* NewCatalogueDoc() { return new CCatalogueDoc(); }
platform::MdiChildFrame* NewCatalogueFrame() { return new CCatalogueFrame(); }

int OpenFromLayer(QZ_GmapPs_EQ& layer, QZ_GeoProj* proj) {
  return QZ_OpenStatistics(layer, proj, nullptr) ? 1 : 0;
}

void UseCatalogue(QZ_TemplateRow& row) {
  row.newDoc = &NewCatalogueDoc;
  row.newFrame = &NewCatalogueFrame;
  // The frame's own menu (the main menu is built from the template table,
  // which is being made here).
  using platform::MenuItem;
  row.menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N"),
                       MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
      MenuItem::Popup("&Statistics",
                      {MenuItem::Command(ID_EQ_STATISTICS, "&Earthquake statistics...", {},
                                         "Statistics of the catalogue's events")}),
  };
  QZ_GmapPs_EQ::SetStatisticsCommand(&OpenFromLayer);
}

const QZ_TemplateRegistration kCatalogueRow(QZ_TemplateId::Catalogue, &UseCatalogue);
}  // namespace
