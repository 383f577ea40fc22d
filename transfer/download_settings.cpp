// The download settings and the main window's placement in the configuration file.
#include "transfer/download_settings.h"

#include <algorithm>
#include <cstdlib>

#include "core/config.h"
#include "core/text.h"
#include "transfer/local_paths.h"

namespace qitong::transfer {

using core::literals::operator""_gbk;

namespace {

// Section name, keys and the two box words are GBK text, and SaveSettings and LoadSettings must
// spell them alike, or a saved value is not found again.
std::string Section() { return "下载设置"_gbk; }
std::string BoolText(bool value) { return value ? "真"_gbk : "假"_gbk; }

// The current state goes in as the default text, so a missing key comes back as that state's own
// word and the comparison returns it unchanged.
bool ReadBox(const char* utf8Key, bool current) {
  std::string value = core::ReadConfigValue(Section(), core::Utf8ToGbk(utf8Key), BoolText(current));
  return value == "真"_gbk;
}

// Gives one item more than there are commas, empty ones included: "1,,2" gives three and an empty
// text gives one. Five items therefore mean exactly four commas.
std::vector<std::string> SplitAtComma(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    // After the last comma the length is computed from npos and exceeds what is left; substr cuts
    // it at the end of the text.
    items.emplace_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// The integer part of a decimal text ("144.5" gives 144); 0 when it is no number.
int IntegerPart(const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return 0;
  // Checked before the cast, because converting a double outside the range of int is undefined.
  if (value > 2147483647.0 || value < -2147483648.0) return 0;
  return static_cast<int>(value);
}

std::string HalfText(double value) {
  // The centred default may end in ".5"; written as a plain decimal.
  std::string text = std::to_string(value);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The point ends the stripping of zeros, so 640 goes from "640.000000" to "640." and then "640",
  // keeping its own zero, while 300.5 ends as "300.5".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

DownloadSettings LoadSettings(const DownloadSettings& current, api::TransferSwitches& switches) {
  DownloadSettings settings;
  settings.SmartKeExtension = ReadBox("选择框_智能处理ke扩展名", current.SmartKeExtension);
  settings.ResumeDownloads = ReadBox("选择框_启动断点续载", current.ResumeDownloads);
  settings.UseFixedDownloadDir = ReadBox("选择框_固定下载储存位置", current.UseFixedDownloadDir);
  settings.FixedDownloadDir =
      core::ReadConfigValue(Section(), "编辑框_固定下载储存位置"_gbk, DefaultDownloadDir());
  // A missing key reads as an empty text, which ConnectionsOfText rejects like "17" or "abc", so
  // one fallback covers both cases.
  settings.Connections =
      ConnectionsOfText(core::ReadConfigValue(Section(), "数值框_下载连接数"_gbk, ""))
          .value_or(current.Connections);
  switches.SmartKeExtension = settings.SmartKeExtension;
  switches.ResumeDownloads = settings.ResumeDownloads;
  switches.UseFixedDownloadDir = settings.UseFixedDownloadDir;
  switches.DownloadConnections = settings.Connections;
  return settings;
}

std::optional<int> ConnectionsOfText(std::string_view text) {
  // Two digits at most keep the value below 100, so the sum cannot overflow; "04" passes as 4,
  // "016" does not.
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMostDownloadConnections) return std::nullopt;
  return value;
}

PlacementAction PlacementFromText(std::string_view text, int screenWidth, int screenHeight) {
  std::vector<std::string> items = SplitAtComma(text);
  if (items.size() >= 2 && (items[0] == "-32000" || items[1] == "-32000")) {
    // Makes items 2 and 3 exist for the assignments below and never shortens the list. A fifth
    // item survives: "-32000,-32000,160,28,2" on a 1920 x 1080 screen becomes 627, 300.5, 666,
    // 479, 2 and moves the window to 627, 300. Two items grow only to four and still fail the
    // count below.
    items.resize(std::max<std::size_t>(items.size(), 4));
    items[0] = HalfText(screenWidth / 2.0 - 333);
    items[1] = HalfText(screenHeight / 2.0 - 239.5);
    items[2] = "666";
    items[3] = "479";
  }
  PlacementAction action;
  if (items.size() != 5) return action;
  if (IntegerPart(items[4]) == 3) {
    action.kind = PlacementAction::kMaximise;
    return action;
  }
  action.kind = PlacementAction::kMove;
  action.rect = {IntegerPart(items[0]), IntegerPart(items[1]), IntegerPart(items[2]),
                 IntegerPart(items[3]), IntegerPart(items[4])};
  return action;
}

PlacementAction LoadWindowPlacement(const WindowPlacement& current, int screenWidth,
                                    int screenHeight) {
  // With no saved text the current placement makes the round trip through PlacementText, so it is
  // judged by the same rules as a saved one.
  std::string text = core::ReadConfigValue("配置"_gbk, "窗口位置"_gbk, PlacementText(current));
  return PlacementFromText(text, screenWidth, screenHeight);
}

// The order and the four commas must match what PlacementFromText takes apart by index.
std::string PlacementText(const WindowPlacement& p) {
  return std::to_string(p.Left) + "," + std::to_string(p.Top) + "," + std::to_string(p.Width) +
         "," + std::to_string(p.Height) + "," + std::to_string(p.State);
}

bool SaveSettings(const DownloadSettings& settings,
                  const std::optional<WindowPlacement>& placement) {
  std::vector<core::ConfigChange> changes = {
      {Section(), "选择框_智能处理ke扩展名"_gbk, BoolText(settings.SmartKeExtension)},
      {Section(), "选择框_启动断点续载"_gbk, BoolText(settings.ResumeDownloads)},
      {Section(), "选择框_固定下载储存位置"_gbk, BoolText(settings.UseFixedDownloadDir)},
      {Section(), "编辑框_固定下载储存位置"_gbk, settings.FixedDownloadDir},
      {Section(), "数值框_下载连接数"_gbk, std::to_string(settings.Connections)},
  };
  if (placement) changes.push_back({"配置"_gbk, "窗口位置"_gbk, PlacementText(*placement)});
  return core::WriteConfigValues(changes);
}

// The reverse of the copying in LoadSettings, which puts no location into the switches; the caller
// therefore supplies that text.
DownloadSettings CurrentSettings(const api::TransferSwitches& switches,
                                 std::string fixedDownloadDir) {
  DownloadSettings settings;
  settings.SmartKeExtension = switches.SmartKeExtension;
  settings.ResumeDownloads = switches.ResumeDownloads;
  settings.UseFixedDownloadDir = switches.UseFixedDownloadDir;
  settings.Connections = switches.DownloadConnections;
  settings.FixedDownloadDir = std::move(fixedDownloadDir);
  return settings;
}

}  // namespace qitong::transfer
