// ExtendMainWindow: the hooks of the folder, file, share, upload and new-task windows and the
// transfer lists' menu handlers, installed into each main window.
#include "ui/window_extensions.h"

#include <QPointer>

#include "ui/edit_file_window.h"
#include "ui/edit_folder_window.h"
#include "ui/file_password_window.h"
#include "ui/folder_password_window.h"
#include "ui/main_window.h"
#include "ui/move_file_window.h"
#include "ui/new_folder_window.h"
#include "ui/new_task_window.h"
#include "ui/share_link_window.h"
#include "ui/transfer_menus.h"
#include "ui/upload_window.h"

namespace qitong::ui {

namespace {

// Runs a modal window of the main window until it has closed, then deletes it. The window may
// be gone already when the main window went meanwhile.
template <typename Window, typename After>
auto RunModalWindow(MainWindow& main, After after) {
  QPointer<Window> window = new Window(main);
  window->exec();
  auto result = after(window.data());
  delete window.data();
  return result;
}

template <typename Window>
void RunModalWindow(MainWindow& main) {
  RunModalWindow<Window>(main, [](Window*) { return 0; });
}

}  // namespace

void ExtendMainWindow(MainWindow& window) {
  WindowHooks& hooks = window.Hooks();
  MainWindow* main = &window;
  hooks.OpenNewFolderWindow = [main] { RunModalWindow<NewFolderWindow>(*main); };
  hooks.OpenEditFolderWindow = [main](int) { RunModalWindow<EditFolderWindow>(*main); };
  hooks.OpenEditFileWindow = [main](int) { RunModalWindow<EditFileWindow>(*main); };
  hooks.OpenFolderPasswordWindow = [main](int) { RunModalWindow<FolderPasswordWindow>(*main); };
  hooks.OpenFilePasswordWindow = [main](int) { RunModalWindow<FilePasswordWindow>(*main); };
  hooks.OpenShareLinkWindow = [main](int) {
    return RunModalWindow<ShareLinkWindow>(
        *main, [](ShareLinkWindow* shown) { return shown != nullptr && shown->Copied(); });
  };
  hooks.OpenMoveFileWindow = [main] {
    auto* move = new MoveFileWindow(*main);
    move->setAttribute(Qt::WA_DeleteOnClose);
    move->show();
  };
  hooks.OpenNewTaskWindow = [main] { RunModalWindow<NewTaskWindow>(*main); };
  hooks.OpenUploadWindow = [main] { UploadWindow::Open(main->Client()); };
  hooks.AddDroppedFiles = [main](const std::string& paths) {
    UploadWindow::Open(main->Client())->AddFiles(paths);
  };

  new TransferMenus(window);
}

}  // namespace qitong::ui
