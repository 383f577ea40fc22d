// The account host: disk page, login and logout, folder page, browser pages.
#include "devserver/service.h"

namespace qitong::devserver {
namespace {

// Answers the requests of the account host, mostly with HTML pages. HandleAccountHost chooses by
// path; apart from the two upload paths, which it passes on first, it holds the state lock while
// the answer is built, so the page, login and logout functions use service.state without locking
// it themselves. Login opens a session and sends its token in a cookie, the disk page asks the
// service for the account of that session, and Logout erases it. Cookie dates are written in GMT,
// the zone that HTTP cookies use.
std::string CookieExpiry(int days) {
  time_t when = time(nullptr) + static_cast<time_t>(days) * 86400;
  struct tm tmv;
  gmtime_r(&when, &tmv);
  char buffer[64];
  strftime(buffer, sizeof buffer, "%a, %d-%b-%Y %H:%M:%S GMT", &tmv);
  return buffer;
}

// The top bar of every page of a logged-in user: the logout entry and its link, whose query
// after "account.php?action=logout&" is the account name.
std::string TopBar(const Account& account) {
  // This form of the name is for the link's query; the visible name below uses HtmlText's default
  // form.
  std::string name = HtmlText(account.name, true);
  return "<div class=\"top\">欢迎您，<b>" + HtmlText(account.name) +
         "</b> | <a href=\"mydisk.php\">我的网盘</a> | <a "
         "href=\"mydisk.php?item=profile&action=mypower\">个人中心</a> | <a "
         "href=\"account.php?action=logout&" +
         name + "\" title=\"安全退出\">退出</a></div>\n";
}

// The status is 200, so a client has to recognise a missing login by the page text, not by the
// status code.
HttpResponse LoginRequiredPage() {
  return HtmlResponse(200, HtmlPage("登录" + std::string(kBrandSuffix),
                                    "<div class=\"tip\">您还没有登录或登录已超时，请先<a "
                                    "href=\"account.php?action=login\">登录</a>。</div>"));
}

// The way from the root to `folder` as links, root first.
std::string PathLinks(Service& service, const Folder* folder) {
  // Climbs from the folder through parentId and inserts each one in front, so C inside B inside A
  // comes out as A, B, C. The limit of 64 ends the walk even if the parent ids form a loop. A null
  // folder leaves the chain empty and only the link to all files is shown.
  std::vector<const Folder*> chain;
  for (const Folder* at = folder; at != nullptr && chain.size() < 64;
       at = service.state.FindFolder(at->parentId)) {
    chain.insert(chain.begin(), at);
  }
  std::string links = "<a href=\"mydisk.php?item=files&action=index&folder_id=-1\">全部文件</a>";
  for (const Folder* at : chain) {
    links += " &gt; <a href=\"mydisk.php?item=files&action=index&folder_id=" + at->id + "\">" +
             HtmlEscape(at->name) + "</a>";
  }
  return links;
}

// The folder page: the user code, then one entry per subfolder after the list head "文件名/夹".
// Files are not on the page; the page's script loads them through "/doupload.php" task 5.
HttpResponse FolderPage(Service& service, const Account& account, const std::string& folderId) {
  std::string body = TopBar(account);
  body += "<div class=\"share-home\">分享主页：<a href=\"" + service.ShareBase() + "/u/" +
          HtmlText(account.userCode, true) + "\" target=\"_blank\" id=\"f_wringurl\">u/" +
          HtmlText(account.userCode) + "</a></div>\n";
  // The id comes from the query. Only one that passes this test is looked up and, further down,
  // written into links and the page's script; others get an error page, also with status 200.
  if (!service.state.IsFolderOf(folderId, account.name)) {
    body += "<div class=\"error\">文件夹不存在或已被删除。</div>";
    return HtmlResponse(200, HtmlPage("我的网盘" + std::string(kBrandSuffix), body));
  }
  // The root is handled apart, with a null folder, which PathLinks turns into the bare root link.
  const Folder* folder = folderId == kRootId ? nullptr : service.state.FindFolder(folderId);
  body += "<div class=\"path\">位置：" + PathLinks(service, folder) + "</div>\n";
  body +=
      "<div class=\"list-head\"><span class=\"c1\">文件名/夹</span><span "
      "class=\"c2\">大小</span><span class=\"c3\">时间</span></div>\n";
  for (const Folder& child : service.state.folders) {
    // Only direct children are listed. Deleted folders stay in the state with a flag, so they must
    // be skipped here; RecyclePage shows them.
    if (child.parentId != folderId || child.deleted || child.owner != account.name) continue;
    body += "<div class=\"folder-row\"><a href=\"mydisk.php?item=files&action=index&folder_id=" +
            child.id + "\" onclick=\"folkey(" + child.id +
            ")\"><img src=\"images/folder.gif\" alt=\"\">&nbsp;" + HtmlText(child.name) +
            "</a></div>\n";
  }
  body += "<div id=\"filelist\"></div>\n<script type=\"text/javascript\">var folder_id = '" +
          folderId + "';</script>";
  return HtmlResponse(200, HtmlPage("我的网盘" + std::string(kBrandSuffix), body));
}

// The member level is fixed text; the name and the user number come from the account.
HttpResponse ProfilePage(const Account& account) {
  std::string body = TopBar(account);
  body += "<div class=\"profile\">账号：" + HtmlEscape(account.name) + "<br>用户编号：" +
          account.uid + "<br>会员等级：普通会员</div>";
  return HtmlResponse(200, HtmlPage("个人中心" + std::string(kBrandSuffix), body));
}

// Lists what carries the deleted flag, folders first, as one flat list. A file inside a deleted
// folder shows up only when its own flag is set.
HttpResponse RecyclePage(Service& service, const Account& account) {
  std::string body = TopBar(account) + "<div class=\"recycle\"><h3>回收站</h3>\n<ul>\n";
  for (const Folder& folder : service.state.folders) {
    if (folder.deleted && folder.owner == account.name)
      body += "<li>[文件夹] " + HtmlEscape(folder.name) + "</li>\n";
  }
  for (const File& file : service.state.files) {
    if (file.deleted && file.owner == account.name)
      body += "<li>" + HtmlEscape(file.name) + "</li>\n";
  }
  body += "</ul></div>";
  return HtmlResponse(200, HtmlPage("回收站" + std::string(kBrandSuffix), body));
}

HttpResponse LoginFormPage() {
  std::string body =
      "<form method=\"post\" action=\"account.php\">\n"
      "<input type=\"hidden\" name=\"action\" value=\"login\">\n"
      "<input type=\"hidden\" name=\"task\" value=\"login\">\n"
      "<input type=\"hidden\" name=\"ref\" value=\"/mydisk.php\">\n"
      "账号：<input type=\"text\" name=\"username\"><br>\n"
      "密码：<input type=\"password\" name=\"password\"><br>\n"
      "<input type=\"submit\" value=\"登录\">\n</form>";
  return HtmlResponse(200, HtmlPage("登录" + std::string(kBrandSuffix), body));
}

// The checks run in order and the first failure returns its message with status 200. No session or
// cookie is made before all of them have passed.
HttpResponse Login(Service& service, const RecordedRequest& request) {
  FormFields form = RequestForm(request);
  auto page = [](const std::string& message) {
    return HtmlResponse(200, HtmlPage("登录" + std::string(kBrandSuffix),
                                      "<div class=\"tip\">" + message + "</div>"));
  };
  if (FormValue(form, "formhash") != service.options.formHash)
    return page("表单验证失败，请刷新页面后重试。");
  std::string name = FormValue(form, "username");
  if (name.empty()) return page("请输入用户名。");
  const Account* account = service.state.FindAccount(name);
  if (account == nullptr) return page("该用户名未注册。");
  if (FormValue(form, "password") != account->password)
    return page("用户密码不正确，长度请在6-20位之间。");

  std::string token = service.NewSession(account->name);
  std::string ref = FormValue(form, "ref", "/mydisk.php");
  // Only a path on this host is accepted as the target: a browser reads a leading "//" as the
  // start of another host's name. "/mydisk.php?item=recycle" is kept, anything without a leading
  // slash falls back to the disk page.
  if (ref.empty() || ref[0] != '/' || StartsWith(ref, "//")) ref = "/mydisk.php";
  HttpResponse response =
      HtmlResponse(200, HtmlPage("登录" + std::string(kBrandSuffix),
                                 "<meta http-equiv=\"refresh\" content=\"2;url=" + HtmlEscape(ref) +
                                     "\">\n<div class=\"tip\">登录成功，欢迎您回来。</div>"));
  // Without an expiry date this cookie lasts for the browser session. HttpOnly hides it from page
  // scripts, and "secure" limits it to encrypted connections.
  response.Add("Set-Cookie",
               std::string(kSessionCookie) + "=" + token + "; path=/; secure; HttpOnly");
  // The two lifetimes must agree: 30 days * 86400 seconds = 2592000. Change them together.
  response.Add("Set-Cookie", std::string(kUidCookie) + "=" + account->uid +
                                 "; expires=" + CookieExpiry(30) + "; Max-Age=2592000; path=/");
  return response;
}

// Ends the session of the cookie sent, if any; the link's query text is not trusted to say whose
// session to end.
HttpResponse Logout(Service& service, const RecordedRequest& request) {
  std::string token = CookieValue(request, kSessionCookie);
  // Erasing an unknown token does nothing, so a repeated logout gives the same page.
  if (!token.empty()) service.state.sessions.erase(token);
  HttpResponse response = HtmlResponse(
      200, HtmlPage("退出" + std::string(kBrandSuffix),
                    "<div class=\"tip\">您已安全退出。<a href=\"account.php?action=login\">"
                    "重新登录</a></div>"));
  // A past date and Max-Age=0 make the browser drop the cookie. The path must equal the one used
  // in Login, or the browser would keep the old cookie.
  const std::string gone = "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/";
  response.Add("Set-Cookie", std::string(kSessionCookie) + gone);
  response.Add("Set-Cookie", std::string(kUidCookie) + gone);
  return response;
}

// Reads nothing from the request: a posted form lands here too, since HandleAccountHost matches
// the action in the query whatever the method.
HttpResponse RegisterPage() {
  std::string body =
      "<form method=\"post\" action=\"account.php?action=register\">\n"
      "账号：<input type=\"text\" name=\"username\"><br>\n"
      "密码：<input type=\"password\" name=\"password\"><br>\n"
      "<input type=\"submit\" value=\"注册\">\n</form>\n"
      "<div class=\"tip\">本地模拟服务不开放注册，请使用演示账号。</div>";
  return HtmlResponse(200, HtmlPage("注册" + std::string(kBrandSuffix), body));
}

}  // namespace

HttpResponse HandleAccountHost(Service& service, const RecordedRequest& request, int growFolders) {
  const std::string& path = request.path;
  if (path == "/doupload.php") return HandleDoUpload(service, request);
  if (path == "/fileup.php") return HandleFileUpload(service, request);

  std::lock_guard<std::mutex> lock(service.state.mutex);
  FormFields query = ParseForm(request.query);
  if (path == "/mydisk.php") {
    std::string accountName = service.SessionAccount(request);
    const Account* account = service.state.FindAccount(accountName);
    if (account == nullptr) return LoginRequiredPage();
    std::string item = FormValue(query, "item");
    if (item == "profile") return ProfilePage(*account);
    if (item == "recycle") return RecyclePage(service, *account);
    std::string folderId = FormValue(query, "folder_id");
    if (folderId.empty() || folderId == "0") folderId = std::string(kRootId);
    if (service.state.IsFolderOf(folderId, account->name)) {
      for (int i = 0; i < growFolders; ++i) {
        Folder grown;
        grown.id = service.state.NewFolderId();
        grown.owner = account->name;
        grown.parentId = folderId;
        grown.name = "新" + grown.id;
        grown.shareCode = service.state.NewShareCode('b', "folder" + grown.id);
        service.state.folders.push_back(std::move(grown));
      }
    }
    return FolderPage(service, *account, folderId);
  }
  if (path == "/account.php") {
    std::string action = FormValue(query, "action");
    if (request.method == "POST" && action.empty()) {
      FormFields form = RequestForm(request);
      if (FormValue(form, "action") == "login") return Login(service, request);
    }
    if (action == "logout") return Logout(service, request);
    if (action == "register") return RegisterPage();
    return LoginFormPage();
  }
  if (path == "/release.html") {
    return HtmlResponse(200, HtmlPage("栖桐云盘 发布页",
                                      "<div class=\"release\">栖桐云盘 v2.4 已是最新版本。</div>"));
  }
  if (path == "/" || path == "/index.php") return RedirectResponse(302, "/mydisk.php");
  return ErrorPage(404);
}

}  // namespace qitong::devserver
