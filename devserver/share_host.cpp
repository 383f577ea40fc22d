// The share host: file and folder share pages, the frame page, the script and listing requests.
#include <ctime>

#include "devserver/service.h"

namespace qitong::devserver {
namespace {

using Json = nlohmann::ordered_json;

// The live file or folder, or nullptr. Caller holds the state mutex.
File* LiveFile(Service& service, std::string_view id) {
  File* file = service.state.FindFile(id);
  // Deleted entries stay in the state with a flag, so finding an id is not enough.
  return file != nullptr && !file->deleted ? file : nullptr;
}
Folder* LiveFolder(Service& service, std::string_view id) {
  Folder* folder = service.state.FindFolder(id);
  return folder != nullptr && !folder->deleted ? folder : nullptr;
}

// "<file id>_<signature>": names one file in the frame address and the script request.
std::string SignOfFile(const Service& service, const File& file) {
  return file.id + "_" + service.Sign("sign:" + file.id);
}
// Recomputes the signature from the id before the first underscore, so no issued signs have to be
// stored. The file is looked up anew on each call, and a page loaded before the file was deleted
// therefore stops working.
File* FileOfSign(Service& service, std::string_view sign) {
  size_t underscore = sign.find('_');
  if (underscore == std::string_view::npos) return nullptr;
  std::string id(sign.substr(0, underscore));
  if (sign.substr(underscore + 1) != service.Sign("sign:" + id)) return nullptr;
  return LiveFile(service, id);
}

// The status is 200, so a client has to recognise a cancelled share by the page's content. `what`
// goes in unescaped; callers pass fixed words.
HttpResponse CancelledPage(std::string_view what) {
  std::string text = std::string(what) + "取消分享了";
  return HtmlResponse(200,
                      HtmlPage(text + std::string(kBrandSuffix),
                               "<div class=\"off\"><div class=\"off0\">" + text + "</div></div>"));
}

// "a.tar.GZ" gives "gz"; a name without a dot, or ending in one, gives an empty text.
std::string Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : AsciiLower(name.substr(dot + 1));
}

// A file share page: with a download frame, or (password on) with the script that sends the
// password.
HttpResponse FileSharePage(Service& service, const File& file) {
  // HtmlText leaves "&" alone, while the time and description below go through HtmlEscape. A name
  // that holds "&" therefore appears in the page as it is stored.
  std::string name = HtmlText(file.name);
  std::string size = SizeText(file.content ? file.content->size() : file.size);
  std::string sign = SignOfFile(service, file);
  std::string body;
  // Without a password the page leads to the script request through the frame. With one, the page
  // holds the script itself and has no frame.
  if (!file.passwordOn) {
    body += "<div class=\"d\">\n<div class=\"b\"><span>" + name + "</span></div>\n";
    body += "<div class=\"n_file\">\n";
    body += "<span class=\"n_file_infos\">上传时间：</span>" + HtmlEscape(file.time) + "<br>\n";
    body += "<span class=\"n_file_infos\">文件大小：</span>" + size + "<br>\n";
    body += "<span class=\"n_file_infos\">文件描述：</span>" + HtmlEscape(file.description) +
            "<br>\n</div>\n";
    // The sign is the whole query, without a field name; HandleShareHost passes the query to
    // FramePage as it is.
    body += "<iframe class=\"ifr2\" name=\"1\" src=\"/fn?" + sign +
            "\" frameborder=\"0\" scrolling=\"no\"></iframe>\n</div>";
    return HtmlResponse(200, HtmlPage(name + std::string(kBrandSuffix), body));
  }
  body += "<div class=\"passwddiv\">\n<div class=\"passwddiv-user\">文件受密码保护</div>\n";
  body += "<div class=\"n_filesize\">大小：" + size + "</div>\n";
  body += "<input type=\"text\" id=\"pwd\" class=\"passwdinput\" placeholder=\"请输入密码\">\n";
  body += "<input type=\"button\" id=\"sub\" value=\"提交\" onclick=\"down_p()\">\n</div>\n";
  body += "<script type=\"text/javascript\">\nfunction down_p(){\n";
  body += "\tvar pwd = document.getElementById('pwd').value;\n";
  body += "\t$.ajax({\n\t\ttype : 'post',\n\t\turl : '/ajaxm.php',\n";
  body += "\t\tdata : 'action=downprocess&sign=" + sign + "&p='+pwd,\n";
  body +=
      "\t\tdataType : 'json',\n\t\tsuccess:function(msg){ if(msg.zt == '1'){ "
      "location.href = msg.dom + '/file/' + msg.url; } else { alert(msg.inf); } }\n";
  body += "\t});\n}\n</script>";
  // The title is the plain word for a file, so the page does not give away the name before the
  // password. ScriptAnswer sends the name once the password matches.
  return HtmlResponse(200, HtmlPage("文件" + std::string(kBrandSuffix), body));
}

// The download frame of a file without password: the script request's fields.
HttpResponse FramePage(Service& service, std::string_view sign) {
  // The password is not looked at here. The script below sends no "p", and the check is left to
  // ScriptAnswer.
  File* file = FileOfSign(service, sign);
  if (file == nullptr) return CancelledPage("文件");
  std::string body = "<div class=\"load\" id=\"tourl\">正在获取下载地址...</div>\n";
  body += "<script type=\"text/javascript\">\nvar ajaxdata = '" + service.Sign("ajax:" + file->id) +
          "';\n";
  body += "$.ajax({\n\ttype : 'post',\n\turl : '/ajaxm.php',\n";
  body +=
      "\tdata : { 'action':'downprocess','sign':'" + SignOfFile(service, *file) + "','ves':1 },\n";
  body +=
      "\tdataType : 'json',\n\tsuccess:function(msg){ if(msg.zt == '1'){ "
      "document.getElementById('tourl').innerHTML = '<a href=\"' + msg.dom + '/file/' + "
      "msg.url + '\">普通下载</a>'; } }\n});\n</script>";
  return HtmlResponse(200, HtmlPage("", body));
}

// The script request: the download server and the probe token, or the reason of a refusal.
HttpResponse ScriptAnswer(Service& service, const RecordedRequest& request) {
  FormFields form = RequestForm(request);
  Json answer;
  // Another action is handled like a bad sign or a deleted file: all three leave `file` null and
  // get the same refusal.
  File* file = FormValue(form, "action") == "downprocess"
                   ? FileOfSign(service, FormValue(form, "sign"))
                   : nullptr;
  if (file == nullptr) {
    answer["zt"] = 0;
    answer["inf"] = "文件取消分享了";
  } else if (file->passwordOn && FormValue(form, "p") != file->password) {
    answer["zt"] = 0;
    answer["inf"] = "密码不正确";
  } else {
    // This is a number, while the scripts in the pages compare it with the text '1'; JavaScript's
    // == converts, so both agree.
    answer["zt"] = 1;
    answer["dom"] = service.DownloadBase();
    answer["url"] = "?" + file->id + "_" + service.Sign("probe:" + file->id);
    answer["inf"] = file->name;
  }
  return JsonResponse(answer);
}

// A script variable name of a folder page, stable per folder and run.
std::string VariableName(const Service& service, std::string_view prefix, const Folder& folder) {
  std::string name(prefix);
  // Digits become letters, '0' to 'a' up to '9' to 'j', and hex letters stay: "3f0a9" with prefix
  // "i" gives "idfaaj". Different digits can map to the same letter ('0' and 'a'), so the two
  // names of a page are kept apart by their prefixes.
  for (char c : service.Sign(std::string(prefix) + folder.id).substr(0, 5))
    name += (c >= '0' && c <= '9') ? static_cast<char>('a' + (c - '0')) : c;
  return name;
}

HttpResponse FolderSharePage(Service& service, const Folder& folder) {
  const Account* owner = service.state.FindAccount(folder.owner);
  std::string t = std::to_string(static_cast<long long>(time(nullptr)));
  // Signs the folder and the time together, so that FolderListing can check the posted pair
  // without the state remembering which pages were served.
  std::string k = service.Sign("list:" + folder.id + ":" + t);
  std::string tName = VariableName(service, "i", folder),
              kName = VariableName(service, "_h", folder);
  std::string name = HtmlText(folder.name);

  std::string body = "<div class=\"user-title\">" + name + "</div>\n";
  body += "<div class=\"user-radio-0\">" + HtmlEscape(folder.description) + "</div>\n";
  // The input exists only for a folder with a password. The script therefore tests for the element
  // and sends an empty pwd when it is missing.
  if (folder.passwordOn) {
    body +=
        "<div id=\"pwdload\"><input type=\"text\" id=\"pwd\" placeholder=\"请输入密码\">"
        "<input type=\"button\" id=\"sub\" value=\"提交\"></div>\n";
  }
  body += "<div id=\"infos\"></div>\n<script type=\"text/javascript\">\n";
  body += "var pgs;\nvar " + tName + " = '" + t + "';\nvar " + kName + " = '" + k + "';\n";
  body +=
      "pgs = 1;\nfunction more(){\n\tvar pwd = document.getElementById('pwd') ? "
      "document.getElementById('pwd').value : '';\n";
  body += "\t$.ajax({\n\t\ttype : 'post',\n\t\turl : '/filemoreajax.php',\n";
  // 't' and 'k' refer to the variables written above, whose names differ between folders, so a
  // client has to follow each name to its value. An owner that is not found gives an empty uid
  // here, and FolderListing refuses such a folder.
  body += "\t\tdata : { 'lx':2,'fid':" + folder.id + ",'uid':'" +
          (owner != nullptr ? owner->uid : "") + "','pg':pgs,'rep':'0','t':" + tName +
          ",'k':" + kName + ",'up':1,'ls':1,'pwd':pwd },\n";
  body += "\t\tdataType : 'json',\n\t\tsuccess:function(msg){ pgs++; }\n\t});\n}\n</script>";
  return HtmlResponse(200, HtmlPage(name + std::string(kBrandSuffix), body));
}

HttpResponse FolderListing(Service& service, const RecordedRequest& request) {
  FormFields form = RequestForm(request);
  Json answer;
  // Every refusal has the same three fields with a null text, and zt tells the cases apart: 0 for
  // a cancelled folder or stale page, 2 for no more files, 3 for a wrong password.
  auto refuse = [&](int zt, const char* info) {
    answer["zt"] = zt;
    answer["info"] = info;
    answer["text"] = nullptr;
    return JsonResponse(answer);
  };
  std::string fid = Trim(FormValue(form, "fid")), t = Trim(FormValue(form, "t"));
  Folder* folder = LiveFolder(service, fid);
  const Account* owner = folder != nullptr ? service.state.FindAccount(folder->owner) : nullptr;
  // The order matters: owner->uid may be read only after both null tests. A wrong uid gets the
  // same answer as a missing folder.
  if (folder == nullptr || owner == nullptr || Trim(FormValue(form, "uid")) != owner->uid)
    return refuse(0, "文件夹取消分享了");
  // Uses the posted t, so a changed t or a k from another folder fails. This comes before the
  // password, so a stale page is told to reload even when its password is right.
  if (Trim(FormValue(form, "k")) != service.Sign("list:" + fid + ":" + t))
    return refuse(0, "请刷新页面后重试");
  if (folder->passwordOn && FormValue(form, "pwd") != folder->password)
    return refuse(3, "密码不正确");

  std::string pgText = Trim(FormValue(form, "pg"));
  // Anything but 1 to 8 digits falls back to page 1, and "0" is raised to 1. The length limit
  // keeps std::stol in range also where long has 32 bits.
  long page = 1;
  if (!pgText.empty() && pgText.size() < 9 &&
      pgText.find_first_not_of("0123456789") == std::string::npos)
    page = std::max(1L, std::stol(pgText));
  // A reference into the kept listing, valid here because HandleShareHost holds the mutex until
  // the answer is built.
  const std::vector<const File*>& files =
      FilesInListingOrder(service.state, folder->id, folder->owner);
  // At least 1: with a size of 0 each page would start at 0 and hold nothing, and the end would
  // not be reached.
  size_t pageSize = static_cast<size_t>(std::max(1, service.options.sharePageSize));
  size_t first = static_cast<size_t>(page - 1) * pageSize;
  // With 50 files a page, page 3 starts at 100, so a folder of exactly 100 files ends here after
  // two full pages. An empty folder ends here on page 1.
  if (first >= files.size()) return refuse(2, "没有了");

  Json text = Json::array();
  for (size_t i = first; i < files.size() && i < first + pageSize; ++i) {
    const File& file = *files[i];
    Json entry;
    entry["icon"] = Extension(file.name);
    entry["t"] = 0;
    entry["id"] = file.shareCode;
    entry["name_all"] = file.name;
    entry["size"] = SizeText(file.content ? file.content->size() : file.size);
    entry["time"] = file.time;
    // The share code without its first character; the code must not be empty, or substr throws.
    entry["duan"] = file.shareCode.substr(1);
    entry["p_ico"] = 0;
    text.push_back(entry);
  }
  answer["zt"] = 1;
  answer["info"] = "sucess";
  answer["text"] = text;
  return JsonResponse(answer);
}

}  // namespace

HttpResponse HandleShareHost(Service& service, const RecordedRequest& request) {
  const std::string& path = request.path;
  // Held for the whole request, since the helpers above read the state without locking. The mutex
  // is not recursive, so none of them may lock it again.
  std::lock_guard<std::mutex> lock(service.state.mutex);
  if (path == "/ajaxm.php") {
    if (request.method != "POST") return ErrorPage(405);
    return ScriptAnswer(service, request);
  }
  if (path == "/filemoreajax.php") {
    if (request.method != "POST") return ErrorPage(405);
    return FolderListing(service, request);
  }
  if (path == "/fn") return FramePage(service, request.query);
  // A share code is a single path segment of at least two characters, so "/i" and "/iabc/x" go on
  // to the 404 below.
  if (path.size() > 2 && path[0] == '/' && path.find('/', 1) == std::string::npos) {
    std::string code = path.substr(1);
    // The first letter selects files ("i") or folders ("b"). An unknown code with one of these
    // letters gets the cancelled page with status 200, other letters the 404.
    if (code[0] == 'i') {
      File* file = service.state.FindFileByShareCode(code);
      if (file == nullptr || file->deleted) return CancelledPage("文件");
      return FileSharePage(service, *file);
    }
    if (code[0] == 'b') {
      Folder* folder = service.state.FindFolderByShareCode(code);
      if (folder == nullptr || folder->deleted) return CancelledPage("文件夹");
      return FolderSharePage(service, *folder);
    }
  }
  if (path == "/") {
    return HtmlResponse(200, HtmlPage("栖桐云", "<div class=\"home\">栖桐云 分享</div>"));
  }
  return ErrorPage(404);
}

}  // namespace qitong::devserver
