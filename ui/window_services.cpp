// The window services, forwarded to the one main window or done directly with Qt.
#include "ui/window_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <QWidget>

#include "ui/main_window.h"
#include "ui/text_codec.h"

namespace qitong::ui {

namespace {

// The function-local static is created empty on the first call. Returning it by reference lets
// OpenInBrowser read and SetBrowserOpenerForTesting replace the same object.
std::function<void(const QString&)>& BrowserOpener() {
  static std::function<void(const QString&)> opener;
  return opener;
}

}  // namespace

// The QString argument selects the other overload, so this call does not recurse.
void ShowToast(int x, int y, const std::string& text) { ShowToast(x, y, ToQString(text)); }

void ShowToast(int x, int y, const QString& text) {
  if (MainWindow* window = MainWindow::Instance()) window->ShowToast(x, y, text);
}

void SetClipboardText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text));
}

void SetTabCount(int page, const std::string& word, int count) {
  if (MainWindow* window = MainWindow::Instance()) {
    window->SetTabCount(page, ToQString(word), count);
  }
}

void OpenInBrowser(const std::string& url) {
  const QString address = ToQString(url);
  // An empty std::function tests false, and calling one would throw std::bad_function_call. A set
  // opener receives the address as converted text, before any QUrl parsing.
  if (BrowserOpener()) {
    BrowserOpener()(address);
    return;
  }
  // TolerantMode lets QUrl repair common slips in an address, for example encoding a space as %20,
  // where StrictMode would reject it.
  QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void MaximiseWindow(QWidget* window) {
  if (window == nullptr) return;
  window->raise();
  window->activateWindow();
  window->showMaximized();
}

void ShowMainWindow() {
  if (MainWindow* window = MainWindow::Instance()) window->ShowMainWindow();
}

void SetBrowserOpenerForTesting(std::function<void(const QString& url)> opener) {
  // The opener stays in place for the rest of the process, until the next call replaces it.
  BrowserOpener() = std::move(opener);
}

}  // namespace qitong::ui
