/*
 * Opens reference pages in the web pane or the browser and passes status text to the main window,
 * whichever module the frame belongs to.
 */
#include "app/QZ_Frame.h"

#include "platform/ui/Application.h"
#include "platform/ui/Browser.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"

QZ_Frame::QZ_Frame(QWidget* parent) : platform::MdiChildFrame(parent) {}
QZ_Frame::~QZ_Frame() = default;

void QZ_Frame::OpenReference(const std::string& name, int inPane) {
  if (name.find("http") != std::string::npos) {
    // Names come from layer data and files: only a real web address opens.
    platform::OpenInBrowser(name);
  } else {
    // Plain concatenation: the folder must bring its own trailing separator.
    std::string address = referenceFolder_ + name;
    platform::WebView* pane = inPane ? GetHtmlPane(0) : nullptr;
    if (pane) {
      pane->Navigate(address);
      ShowHtmlPane(1);
    } else {
      platform::OpenInBrowser(address);
    }
  }
  ShowStatusText(name, 1);
}

void QZ_Frame::ShowStatusText(const std::string& text, int pane) {
  platform::Application* app = platform::Application::Instance();
  // Without an application or main frame the text is dropped.
  if (platform::MainFrame* main = app ? app->GetMainFrame() : nullptr)
    main->SetStatusText(pane, text);
}
