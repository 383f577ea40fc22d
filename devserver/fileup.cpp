// "/fileup.php": the multipart upload of one file into a folder of the account.
#include <memory>

#include "devserver/multipart.h"
#include "devserver/service.h"

namespace qitong::devserver {
namespace {

using Json = nlohmann::ordered_json;

// Less than the 160 MiB that the HTTP server takes as a body, so a file a little over this limit
// gets the JSON refusal below instead of a 413. A file of exactly 104857600 bytes passes.
constexpr uint64_t kMaxUploadBytes = 100ull * 1024 * 1024;

// Extensions the service takes (the client adds ".ke" to every other name).
constexpr std::string_view kAllowedExtensions[] = {
    "doc", "docx", "zip", "rar", "apk", "ipa", "txt",  "exe",  "7z",   "e",    "z",
    "ct",  "ke",   "db",  "tar", "pdf", "w3x", "epub", "mobi", "azw",  "azw3", "osk",
    "osz", "cpk",  "lua", "jar", "dmg", "ppt", "pptx", "xls",  "xlsx", "mp3",  "iso",
    "img", "gho",  "ttf", "ttc", "txf", "dwg", "bat",  "dll"};

// Only the text after the last dot counts, in any case: "A.ZIP" passes, "a.tar.gz" is judged as
// "gz" and refused. A name with no dot or with a final dot is refused.
bool AllowedName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension = AsciiLower(name.substr(dot + 1));
  for (std::string_view allowed : kAllowedExtensions) {
    if (extension == allowed) return true;
  }
  return false;
}

// The first of several parts with one name wins. The pointer leads into `parts`, which must stay
// unchanged while it is used.
const FormPart* PartNamed(const std::vector<FormPart>& parts, std::string_view name) {
  for (const FormPart& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// Cuts at either kind of slash, so "docs/a.txt" gives "a.txt" and a name that ends in a slash
// gives an empty string.
std::string LastComponent(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace

HttpResponse HandleFileUpload(Service& service, const RecordedRequest& request) {
  ReceivedUpload upload;
  std::string error;
  std::string boundary = MultipartBoundary(request.Header("Content-Type").value_or(""));
  bool parsed =
      request.method == "POST" && ParseMultipart(request.body, boundary, upload.parts, error);

  Json answer;
  auto finish = [&](int zt, const std::string& info, Json text) {
    answer["zt"] = zt;
    answer["info"] = info;
    answer["text"] = std::move(text);
    upload.accepted = zt == 1;
    upload.answer = PhpJson(answer);
    std::lock_guard<std::mutex> lock(service.uploadsMutex);
    service.uploads.push_back(upload);
    return JsonResponse(answer);
  };

  std::lock_guard<std::mutex> lock(service.state.mutex);
  std::string account = service.SessionAccount(request);
  if (account.empty()) return finish(0, "登录超时，请重新登录。", nullptr);
  if (!parsed) return finish(0, "上传数据有误。", nullptr);

  const FormPart* filePart = PartNamed(upload.parts, "upload_file");
  if (filePart == nullptr || !filePart->fileName) return finish(0, "没有选择文件。", nullptr);
  const FormPart* folderPart = PartNamed(upload.parts, "folder_id");
  std::string folderId = folderPart != nullptr ? Trim(folderPart->data) : "";
  if (folderId.empty() || folderId == "0") folderId = std::string(kRootId);
  if (!service.state.IsFolderOf(folderId, account)) return finish(0, "文件夹不存在。", nullptr);

  std::string name = LastComponent(*filePart->fileName);
  if (name.empty()) {
    const FormPart* namePart = PartNamed(upload.parts, "name");
    if (namePart != nullptr) name = LastComponent(namePart->data);
  }
  name = ValidUtf8(name);
  if (name.empty()) return finish(0, "文件名不能为空。", nullptr);
  if (filePart->data.empty()) return finish(0, "不能上传空文件。", nullptr);
  if (filePart->data.size() > kMaxUploadBytes) return finish(0, "文件大小超出限制。", nullptr);
  if (const FormPart* sizePart = PartNamed(upload.parts, "size")) {
    if (Trim(sizePart->data) != std::to_string(filePart->data.size()))
      return finish(0, "文件上传不完整，请重试。", nullptr);
  }
  if (!AllowedName(name)) return finish(0, "不支持该文件格式上传。", nullptr);

  File file;
  file.id = service.state.NewFileId();
  file.owner = account;
  file.folderId = folderId;
  file.name = name;
  file.size = filePart->data.size();
  file.time = NowText();
  file.shareCode = service.state.NewShareCode('i', "file" + file.id);
  file.content = std::make_shared<const std::string>(filePart->data);
  upload.fileId = file.id;

  Json entry;
  size_t dot = name.rfind('.');
  entry["icon"] = AsciiLower(dot == std::string::npos ? "" : name.substr(dot + 1));
  entry["id"] = file.id;
  entry["f_id"] = file.shareCode;
  entry["name_all"] = name;
  entry["name"] = dot == std::string::npos ? name : name.substr(0, dot);
  entry["size"] = SizeText(file.size);
  entry["time"] = "0 秒前";
  entry["downs"] = "0";
  entry["onof"] = "0";
  entry["is_newd"] = service.ShareBase();
  service.state.files.push_back(std::move(file));
  ++service.state.version;
  return finish(1, "上传成功", Json::array({entry}));
}

}  // namespace qitong::devserver
