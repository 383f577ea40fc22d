// Shared steps of the tests of the disk menu's windows and the transfer windows: a loaded main
// window, rows by name, selection and the disk menu, what the emulator received, and waiting for
// a window's requests.
#pragma once

#include <QtTest>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>

#include <string>
#include <vector>

#include "devserver/scripted_host.h"
#include "ui/disk_browser.h"
#include "ui/disk_window.h"
#include "ui/main_window.h"
#include "ui/menu_dispatcher.h"
#include "window_test_support.h"

namespace qitong::testutil {

// A logged-in main window whose root listing has arrived.
inline ui::MainWindow* OpenLoadedWindow(WindowTestWorld& world) {
  world.LogIn();
  auto* window = new ui::MainWindow(world.Client());
  window->show();
  [&] {
    QTRY_VERIFY_WITH_TIMEOUT(
        window->Disk().RowCount() > 0 && !window->Disk().Busy() && !window->Disk().Listing(), 10000);
  }();
  return window;
}

// The index of the disk row titled `utf8Title`; -1 when none.
inline int RowNamed(ui::DiskBrowser& disk, const char* utf8Title) {
  for (int row = 0; row < disk.RowCount(); ++row) {
    if (disk.RowAt(row)->Title == core::Utf8ToGbk(utf8Title)) return row;
  }
  return -1;
}

// Makes the row titled `utf8Title` the context row (as a right click on it does); its ID.
inline std::string UseContextRow(ui::MainWindow& window, const char* utf8Title) {
  const int row = RowNamed(window.Disk(), utf8Title);
  window.Disk().SetContextRow(row);
  return row < 0 ? std::string() : window.Disk().RowAt(row)->Id;
}

// How many of the disk rows are folders.
inline int FolderRowCount(ui::DiskBrowser& disk) {
  int folders = 0;
  for (int row = 0; row < disk.RowCount(); ++row) folders += disk.RowAt(row)->IsFolder() ? 1 : 0;
  return folders;
}

// Selects exactly row `row` of the icon view and makes it the current row.
inline void SelectOnly(ui::MainWindow& window, int row) {
  QListWidget* list = window.超级列表框_网盘目录;
  list->clearSelection();
  list->item(row)->setSelected(true);
  list->setCurrentRow(row, QItemSelectionModel::Current);
}

// "网盘菜单" while it is shown; nullptr otherwise.
inline QMenu* ShownDiskMenu() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(widget);
    if (menu != nullptr && menu->isVisible() && menu->title() == ui::kDiskMenu) return menu;
  }
  return nullptr;
}

// The folder IDs of the folder page requests, in order: one per listing of the disk list or of
// the move window. The bare "/mydisk.php" of a session check is no listing.
inline std::vector<std::string> ListedFolders(devserver::Emulator& emulator) {
  std::vector<std::string> folders;
  for (const auto& request : emulator.RequestsTo("/mydisk.php", devserver::Host::kAccount)) {
    if (request.path != "/mydisk.php" || request.query.rfind("item=files&", 0) != 0) continue;
    const std::size_t at = request.query.find("&folder_id=");
    if (at == std::string::npos) continue;
    const std::size_t from = at + std::string("&folder_id=").size();
    folders.push_back(request.query.substr(from, request.query.find('&', from) - from));
  }
  return folders;
}

// How many folder page requests there were.
inline std::size_t Listings(devserver::Emulator& emulator) {
  return ListedFolders(emulator).size();
}

// Bodies of the "/doupload.php" requests, in order.
inline std::vector<std::string> DiskBodies(devserver::Emulator& emulator) {
  std::vector<std::string> bodies;
  for (const auto& request : emulator.RequestsTo("/doupload.php")) bodies.push_back(request.body);
  return bodies;
}

// Starts the world's scripted host as the account host, answering the next "/doupload.php"
// request with the JSON text `body`. Null (with the reason in world.LastError()) when the host
// could not start.
inline devserver::ScriptedHost* ScriptDiskAnswer(WindowTestWorld& world, std::string body) {
  devserver::ScriptedHost* host = world.StartScriptedHost();
  if (host == nullptr) return nullptr;
  devserver::ScriptedAnswer answer;
  answer.contentType = "application/json";
  answer.body = std::move(body);
  host->Script("/doupload.php", {answer});
  return world.SetService("账号主机", host->Host()) ? host : nullptr;
}

// Shows a disk window and waits until its "opened" handler and that handler's request are done.
inline bool ShowAndWaitOpened(ui::DiskWindow& window) {
  window.show();
  QElapsedTimer timer;
  timer.start();
  while (!(window.OpenedHandled() && !window.Busy())) {
    if (timer.elapsed() > 10000) return false;
    QTest::qWait(5);
  }
  return true;
}

// Clicks a check box on its text, as the user does (its middle may lie beyond the text).
inline void ClickCheckBox(QWidget* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, 12));
}

// Clicks `button` and waits for the request it starts to be handled.
inline bool ClickAndWait(ui::DiskWindow& window, QAbstractButton* button) {
  QSignalSpy finished(&window, &ui::DiskWindow::RequestFinished);
  QTest::mouseClick(button, Qt::LeftButton);
  return finished.count() > 0 || finished.wait(10000);
}

inline QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

}  // namespace qitong::testutil
