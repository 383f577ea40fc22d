// The download settings and the main window's placement in the configuration file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"

namespace qitong::transfer {

// The most connections a download opens for one file, and the default.
inline constexpr int kMostDownloadConnections = 16;
inline constexpr int kDefaultDownloadConnections = 4;

// The three check boxes of the settings page, the text of the location edit box and the number
// of connections per file. The defaults are those of a new configuration: a resume is checked
// against the partial file's record before it is trusted, so it is on; so is the renaming back
// of "name.png.ke".
struct DownloadSettings {
  bool SmartKeExtension = true;      // 选择框_智能处理ke扩展名
  bool ResumeDownloads = true;       // 选择框_启动断点续载
  bool UseFixedDownloadDir = false;  // 选择框_固定下载储存位置
  std::string FixedDownloadDir;      // 编辑框_固定下载储存位置
  int Connections = kDefaultDownloadConnections;  // 数值框_下载连接数
};

// The connections of a text ("1" to "16"); nullopt for any other text.
std::optional<int> ConnectionsOfText(std::string_view text);

// Reads section "下载设置": each box from its key ("真" sets it; any other value clears it; a
// missing key keeps the state in `current`), the location text with the default RunDir +
// "download/", the connections (a missing or unreadable value keeps `current`'s). Copies the
// three flags and the connections into `switches`. Thread-safe.
DownloadSettings LoadSettings(const DownloadSettings& current, api::TransferSwitches& switches);

// The outer rectangle of the main window and its state (2 minimised, 3 maximised, 0 otherwise).
struct WindowPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int State = 0;
};

// What the window does with the saved "窗口位置".
struct PlacementAction {
  enum Kind { kKeep, kMaximise, kMove } kind = kKeep;
  WindowPlacement rect;  // for kMove: the integer parts of the four numbers
};

// Decides from the text of "窗口位置": items split at ","; when the first or second is "-32000"
// (saved while minimised) the first four become a centred 666 x 479 rectangle on a screen of
// the given size; with exactly five items a fifth of 3 maximises, anything else moves the window;
// any other number of items keeps the window where it is. Pure.
PlacementAction PlacementFromText(std::string_view text, int screenWidth, int screenHeight);

// Reads "窗口位置" of section "配置" (default: `current`) and decides as above.
PlacementAction LoadWindowPlacement(const WindowPlacement& current, int screenWidth,
                                    int screenHeight);

// "left,top,width,height,state".
std::string PlacementText(const WindowPlacement& placement);

// Writes the keys of "下载设置" ("真"/"假", the location text, the connections) and, when given,
// "窗口位置", in one rewrite of the configuration file (none when every value is already stored).
// False when the file could not be written.
bool SaveSettings(const DownloadSettings& settings,
                  const std::optional<WindowPlacement>& placement);

// The settings as `switches` hold them now, with the given location text.
DownloadSettings CurrentSettings(const api::TransferSwitches& switches,
                                 std::string fixedDownloadDir);

}  // namespace qitong::transfer
