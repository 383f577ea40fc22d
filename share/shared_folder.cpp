// The listing of a shared folder: its share page's script fields and the one listing request.
#include "share/shared_folder.h"

#include "api/service_settings.h"
#include "core/text.h"
#include "net/web_request.h"
#include "share/direct_link.h"

namespace qitong::share {

namespace {

constexpr int kMethodGet = 0;
constexpr int kMethodPost = 1;

std::string FormValue(std::string_view text) { return core::UrlEncode(text, true, true); }

}  // namespace

SharedFolderForm ReadSharedFolderForm(std::string_view page) {
  SharedFolderForm form;
  form.lx = core::TextBetween(page, "'lx':", ",");
  form.fid = core::TextBetween(page, "'fid':", ",");
  form.uid = core::TextBetween(page, "'uid':'", "'");
  const std::string pgName = core::TextBetween(page, "'pg':", ",");
  form.rep = core::TextBetween(page, "'rep':'", "'");
  const std::string tName = core::TextBetween(page, "'t':", ",");
  const std::string kName = core::TextBetween(page, "'k':", ",");
  form.up = core::TextBetween(page, "'up':", ",");
  form.ls = core::TextBetween(page, "'ls':", ",");
  // A variable name that the page does not give must not turn its empty marker into one that
  // matches anywhere (" =" alone would).
  if (!pgName.empty()) form.pg = core::TextBetween(page, pgName + " =", ";");
  if (!tName.empty()) form.t = core::TextBetween(page, tName + " = '", "'");
  if (!kName.empty()) form.k = core::TextBetween(page, kName + " = '", "'");
  form.scriptPath = core::TextBetween(page, "url : '", "'");
  form.folderName = core::TextBetween(page, "<div class=\"user-title\">", "</div>");
  return form;
}

std::string SharedFolderFormBody(const SharedFolderForm& form, std::string_view password) {
  return "lx=" + FormValue(form.lx) + "&fid=" + FormValue(form.fid) +
         "&uid=" + FormValue(form.uid) + "&pg=" + FormValue(form.pg) +
         "&rep=" + FormValue(form.rep) + "&t=" + FormValue(form.t) + "&k=" + FormValue(form.k) +
         "&up=" + FormValue(form.up) + "&ls=" + FormValue(form.ls) + "&pwd=" + FormValue(password);
}

std::string ListSharedFolder(const std::string& folderUrl, const std::string& password,
                             std::string* folderName, bool* noAnswer, api::Reply* last) {
  // One header variable for both requests: the listing request repeats the folder page's
  // "Referer" and default lines.
  std::string headers = kShareUserAgentLine;
  int status = 0;
  net::TransferError failure = net::TransferError::kNone;
  const std::string page = core::Utf8ToGbk(
      net::WebRequest(folderUrl, kMethodGet, {}, nullptr, nullptr, &headers, nullptr, &status,
                      false, {}, {}, 0, {}, {}, 1, nullptr, true, &failure));
  if (noAnswer != nullptr) *noAnswer = page.empty();
  if (last != nullptr) *last = api::ReplyOf(folderUrl, status, failure);
  const SharedFolderForm form = ReadSharedFolderForm(page);
  if (folderName != nullptr) *folderName = form.folderName;
  // Only a path starting with "/" keeps the request on the share host.
  if (form.scriptPath.empty() || form.scriptPath.front() != '/') return {};
  const std::string listingUrl = api::ShareBase() + form.scriptPath;
  std::string listing = core::Utf8ToGbk(net::WebRequest(
      listingUrl, kMethodPost, SharedFolderFormBody(form, password), nullptr, nullptr, &headers,
      nullptr, &status, false, {}, {}, 0, {}, {}, 1, nullptr, true, &failure));
  if (noAnswer != nullptr) *noAnswer = listing.empty();
  if (last != nullptr) *last = api::ReplyOf(listingUrl, status, failure);
  return listing;
}

}  // namespace qitong::share
