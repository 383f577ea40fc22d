// WindowHooks: the windows that the main window's commands open but that live in windows of
// their own (folder and file windows, share link, upload, new task).
#pragma once

#include <functional>
#include <string>

namespace qitong::ui {

// Each hook opens its window as the command needs it; an empty hook makes the command do nothing
// beyond its own checks. The disk browser checks a command's conditions (the context row, file or
// folder) before it calls the hook, and does what follows the window (the toast of "分享文件", the
// refresh that a window asks for through MainWindow::Disk().Refresh()). Rows are indexes of the
// disk list (DiskBrowser::ContextRowIndex when the hook is called). Hooks run on the GUI thread;
// modal windows return when they have closed. ExtendMainWindow (window_extensions.cpp) installs
// them.
struct WindowHooks {
  // "新建文件夹": NewFolderWindow, modal, owned by the main window.
  std::function<void()> OpenNewFolderWindow;
  // "修改文件备注": EditFileWindow for a file row, EditFolderWindow for a folder row; modal.
  std::function<void(int row)> OpenEditFileWindow;
  std::function<void(int row)> OpenEditFolderWindow;
  // "设置文件密码": FilePasswordWindow / FolderPasswordWindow; modal.
  std::function<void(int row)> OpenFilePasswordWindow;
  std::function<void(int row)> OpenFolderPasswordWindow;
  // "分享文件": ShareLinkWindow, modal. True when a link went to the clipboard (the browser then
  // shows "文件外链已复制，请直接粘贴。"); false when the window reported its own failure.
  std::function<bool(int row)> OpenShareLinkWindow;
  // "移动文件" on a file row: MoveFileWindow, not modal, owned by the main window.
  std::function<void()> OpenMoveFileWindow;
  // "上传文件": UploadWindow, not modal, without owner (shown again when it exists).
  std::function<void()> OpenUploadWindow;
  // Files dropped on the disk list: open the upload window when it does not exist, then add the
  // paths (code page 936, one per line, joined by CR LF) to its list.
  std::function<void(const std::string& paths)> AddDroppedFiles;
  // "新建任务" of the tray menu and the download list's menu: NewTaskWindow, modal.
  std::function<void()> OpenNewTaskWindow;
};

}  // namespace qitong::ui
