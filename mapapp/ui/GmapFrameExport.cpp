// The map frame's exports of the whole map: the static HTML pages and the
// Coulomb project that the main program opens.
#include <QFileInfo>
#include <QImage>
#include <cctype>
#include <memory>
#include <utility>
#include <string>

#include "app/LunaveApp.h"
#include "mapapp/MapDoc.h"
#include "maplayers/GeoObj.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "platform/FileDialog.h"
#include "platform/FileHandOver.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Browser.h"
#include "platform/ui/View.h"

// Takes the map out of the program as HTML pages or as a Coulomb project, and opens the pages that
// map objects link to. An export asks for its target first and leaves the writing to the document.
// The HTML pages also need the view's current picture, which HandPictureToDocument passes on
// beforehand; they are then written here or on a worker thread, and both ways end in EndHtmlPages.
// ShowLink is where links and object pages reach the HTML pane, the browser or the shell.
std::string& CGmapFrame::MainProgramTitle() {
  static std::string title = "Lunavex";
  return title;
}

// The handlers test map_ when a command runs, not here, so the commands can be registered before
// the view exists.
void CGmapFrame::AddExportCommands() {
  OnCommand(ID_MAP_HTML_PAGES, [this] { WriteHtmlPages(); });
  OnCommand(ID_MAP_COULOMB_PROJECT, [this] {
    OpenReference(CLunaveApp::WebBaseAddress() + "Utl_Coulomb.htm", 0);
    WriteCoulombFile();
  });
  OnCommand(ID_MAP_CORRELATION_INTEGRAL, [this] {
    if (map_) map_->CorrelationIntegral();
  });
  OnCommand(ID_MAP_BOX_COUNTING, [this] {
    if (map_) map_->BoxCounting();
  });
  OnCommand(ID_MAP_GAP_DISTRIBUTION, [this] {
    if (map_) map_->GapDistribution();
  });
  OnCommand(ID_MAP_PALETTE_STATISTICS, [this] {
    if (map_) map_->PaletteAreaStatistics();
  });
  const std::pair<int, int> mosaics[] = {{ID_MAP_MOSAIC_2, 2},   {ID_MAP_MOSAIC_4, 4},
                                         {ID_MAP_MOSAIC_8, 8},   {ID_MAP_MOSAIC_16, 16},
                                         {ID_MAP_MOSAIC_32, 32}, {ID_MAP_MOSAIC_64, 64}};
  // The init capture gives each handler its own copy of n; a captured reference would dangle once
  // the loop is over.
  for (const auto& [id, n] : mosaics)
    OnCommand(id, [this, n = n] {
      if (map_) map_->Mosaic(n);
    });
}

// Returns false without a document, a view or a picture, and then leaves the document's earlier
// picture alone.
bool CGmapFrame::HandPictureToDocument() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc || !map_) return false;
  // The picture the view shows now, with the objects' drawn positions.
  QImage picture = map_->Picture(map_->width(), map_->height());
  if (picture.isNull()) return false;
  doc->SetMapPicture(std::make_shared<const QImage>(std::move(picture)));
  return true;
}

// On the worker path the result is StartJob's; what EndHtmlPages returns there is dropped, so true
// does not prove that pages were written.
bool CGmapFrame::WriteHtmlPages() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc || platform::BackgroundJob::Refuse()) return false;
  const bool relative = platform::MessageBox::Show(
                            "Use relative path ? \n(you must specify a HTML file in a sub "
                            "folder\n of the FROM file folder!!) ",
                            platform::MB_YESNO) == platform::IDYES;
  const std::string path =
      platform::FileDialog::AskSave("Specify HTML file", "(*.htm)|*.htm", "*.htm", "htm");
  if (path.empty()) return false;
  // Must come before ListHtmlPages, which is asked to put the picture into the set.
  if (!HandPictureToDocument()) {
    platform::MessageBox::Show("The map has no picture to export yet.");
    return false;
  }
  CTerrovaView* view = map_;
  // Overwrites a position in place with the view's device point, cut to int. The picture was
  // requested at the view's own width and height, which these points refer to.
  const auto pixelOf = [view](int* x, int* y) {
    const platform::POINT d = view->DevicePoint({*x, *y});
    *x = int(d.x);
    *y = int(d.y);
  };
  // The listing needs the view's positions: here, in order. The picture
  // goes into the set, so that nothing is in the folder before the commit.
  const std::shared_ptr<CTerrovaDoc::HtmlExport> pages =
      doc->ListHtmlPages(path, relative, pixelOf, true);
  // No reason is known here, so the empty error leaves just the general message.
  if (!pages) return EndHtmlPages(path, false, {});
  // A set of exactly kHtmlPagesOnWorker pages already goes to the worker; smaller ones are written
  // here without a job to report to.
  if (CTerrovaDoc::HtmlPageCount(*pages) < kHtmlPagesOnWorker) {
    std::string error;
    const bool ok = CTerrovaDoc::WriteListedHtmlPages(*pages, nullptr, &error);
    return EndHtmlPages(path, ok, error);
  }
  // Many pages: formatted, written and committed on the worker thread, with
  // pages written of all in the read-out and Stop before the commit.
  struct Outcome {
    bool ok = false;
    std::string error;
  };
  // Shared by both lambdas because this function may return before they run. ok starts as false,
  // so work that never finished counts as failed.
  auto outcome = std::make_shared<Outcome>();
  return CTerrovaDoc::StartJob(
      "Create HTML Pages",
      [pages, outcome](platform::JobControl& job) {
        outcome->ok = CTerrovaDoc::WriteListedHtmlPages(*pages, &job, &outcome->error);
      },
      [this, path, outcome](bool stopped, const std::string& error) {
        // Tested first: a stop is the user's own choice and gets a status line, not the message
        // boxes of a failure.
        if (stopped) {
          ShowStatusText("Stopped: no HTML page was written, the folder is as it was", 0);
          return;
        }
        // Success needs both a true ok and no error from the job itself; the job's error takes
        // precedence over the writer's.
        EndHtmlPages(
            path, outcome->ok && error.empty(),
            error.empty() ? outcome->error : "The HTML pages were not written (" + error + ").");
      });
}

// A failure shows two boxes when the reason is known, the reason and then the path, and one box
// otherwise.
bool CGmapFrame::EndHtmlPages(const std::string& path, bool ok, const std::string& error) {
  if (!ok) {
    if (!error.empty()) {
      platform::LogText(platform::LogLevel::Warning, error);
      platform::MessageBox::Show(error);
    }
    platform::MessageBox::Show(path + ": the HTML pages could not all be written.");
    return false;
  }
  // The pane draws no frames: it shows the menu page, whose entries open
  // the objects' pages in it; the frameset is for the browser.
  const std::size_t sep = path.find_last_of('/');
  // "/maps/a/index.htm" gives "/maps/a/Menu.htm"; a bare "index.htm" gives "Menu.htm".
  const std::string menu =
      (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + "Menu.htm";
  if (platform::WebView* pane = GetHtmlPane(1)) {
    pane->Navigate(menu);
    ShowHtmlPane(0);
  } else {
    platform::Shell::Open(path);
  }
  ShowStatusText("HTML pages of the map written: open " + path + " in a web browser", 0);
  return true;
}

// True means that the file was written, even when the hand-over to the main program failed.
bool CGmapFrame::WriteCoulombFile() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return false;
  const std::string path =
      platform::FileDialog::AskSave("Specify XML file", "(*.xml)|*.xml", {}, "xml");
  if (path.empty()) return false;
  if (!doc->WriteCoulombTemplate(path)) return false;
  // The running main program takes the file; else it is started with it.
  if (!platform::FileHandOver::Send(MainProgramTitle(), path, true)) {
    platform::MessageBox::Show(path +
                               " was written, but Lunavex could not be reached or started to "
                               "open it.");
    return true;
  }
  ShowStatusText(path + " handed to Lunavex", 0);
  return true;
}

void CGmapFrame::ShowLink(const std::string& text, bool external) {
  platform::WebView* pane = GetHtmlPane(1);
  if (pane && !external) {
    // Compared before Navigate changes the location. A page may have been rewritten under the same
    // address, so it is loaded again to show its new content.
    const bool same = pane->LocationUrl() == text;
    pane->Navigate(text);
    if (same) pane->reload();
    ShowHtmlPane(0);
    return;
  }
  std::string error;
  // Shell::Open can fill in a reason; for a web address error stays empty and the status text does
  // without one.
  if (platform::IsHttpAddress(text) ? !platform::OpenInBrowser(text)
                                    : !platform::Shell::Open(text, &error))
    ShowStatusText(text + ": could not be opened" + (error.empty() ? "" : " (" + error + ")"), 0);
}

// Tries the object's own link first: a web address, an existing local page or a map file.
// Everything else, such as a link to a missing page, falls through to a page written for the
// object. The result is o itself in every case.
QZ_GeoObj* CGmapFrame::OpenObjectLink(QZ_GeoObj* o, const std::string& layerTitle) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!o || !doc) return o;
  const std::string link = o->GetLinkPath();
  if (o->GetLinkKind() == QZ_GeoObj::kWebPage && !link.empty()) {
    if (platform::IsHttpAddress(link)) {
      ShowLink(link, true);
      return o;
    }
    std::string lower = link;
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // More than four characters keeps size() - 5 from wrapping around, which would make substr
    // throw.
    const bool page = lower.size() > 4 && (lower.substr(lower.size() - 4) == ".htm" ||
                                           lower.substr(lower.size() - 5) == ".html");
    if (page && QFileInfo(QString::fromStdString(link)).isFile()) {
      ShowLink(link, false);
      return o;
    }
  }
  if (o->GetLinkKind() == QZ_GeoObj::kMapFile && !link.empty()) {
    if (platform::MessageBox::Show("Open the linked map?\n" + link,
                                   platform::MB_YESNO | platform::MB_ICONQUESTION) ==
            platform::IDYES &&
        QFileInfo(QString::fromStdString(link)).isFile())
      if (platform::Application* app = platform::Application::Instance())
        app->OpenDocumentFile(link);
    // Also reached after a No or when the file is missing: a map link never leads to an object
    // page.
    return o;
  }
  if (doc->WriteObjectPage(*o, layerTitle)) ShowLink(doc->LinkedPage(), false);
  return o;
}
