// Client: the session, and every exchange of the account host read into its result.
#include "api/client.h"

#include "api/answer_reading.h"
#include "api/disk_request.h"
#include "api/file_operations.h"
#include "api/folder_operations.h"
#include "api/login_settings.h"
#include "api/service_settings.h"
#include "core/text.h"
#include "net/web_request.h"
#include "platform/process_secrets.h"

namespace qitong::api {

using core::literals::operator""_gbk;

namespace {

// Logout calls net::WebRequest directly, which takes the verb as a number; this is the value of
// AccountMethod::kGet.
constexpr int kGetMethod = 0;

// The same spelling the service uses for PasswordSwitch in the details it returns.
const char* SwitchText(bool on) { return on ? "1" : "0"; }

}  // namespace

// Returns a copy made under the lock, so a caller keeps a stable text while another thread
// replaces the cookie.
std::string Client::Cookie() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cookie_;
}

// The caller's text is copied into the parameter before the lock is taken; under the lock there is
// only a move.
void Client::SetCookie(std::string cookie) {
  std::lock_guard<std::mutex> lock(mutex_);
  cookie_ = std::move(cookie);
}

std::string Client::User() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_;
}

void Client::SetUser(std::string user) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_ = std::move(user);
}

// The mutex is held only inside the getters and setters, never across the request, so other
// threads can use the session while this one waits for the network.
Result<Session> Client::CheckSession() {
  std::string cookie = Cookie();
  // Read before the exchange because a failed check quotes the previous user in its message.
  const std::string priorUser = User();
  Reply reply;
  // The cookie is in-out: it comes back merged with what the answer sets.
  const std::string page =
      ExchangeWithAccountHost("/mydisk.php", AccountMethod::kGet, {}, &cookie, nullptr, &reply);
  // Stored before the page is judged, so a refused check keeps the merged cookie as well. The same
  // text goes to ReadSessionCheck, which makes Session::Cookie equal to the stored one.
  SetCookie(cookie);
  Result<Session> result =
      WithReason(ReadSessionCheck(page, reply.Status, cookie, priorUser), reply);
  // A failed check leaves the previous user in place.
  if (result) SetUser(result->User);
  return result;
}

Result<Session> Client::Login(std::string_view account, std::string_view password) {
  std::string body = "action=login&task=login&ref=%2Fmydisk.php&formhash=" + FormValue(FormHash()) +
                     "&username=" + FormValue(account) + "&password=" + FormValue(password);
  // The form holds the password.
  const platform::WipeAtScopeEnd wipeBody(body);
  std::string cookieOut;
  Reply reply;
  // No cookie goes with the login, so cookieOut holds exactly what the answer sets.
  const std::string page = ExchangeWithAccountHost("/account.php", AccountMethod::kPost, body,
                                                   nullptr, &cookieOut, &reply);
  SetCookie(cookieOut);
  if (!reply.AnsweredBy.empty()) {
    // The answer is another host's page: whatever it says, the service made no session here
    // (no cookie of another host is ever taken), so the login did not take.
    return ServiceError{
        ServiceErrorKind::kRefused,
        "登录未生效：登录的应答来自另一主机 "_gbk + reply.AnsweredBy + "，没有得到会话。"_gbk,
        {},
        reply.Status};
  }
  Result<Session> result = WithReason(ReadLogin(page, reply.Status, account, cookieOut), reply);
  if (result) SetUser(result->User);
  return result;
}

void Client::Logout() {
  // The session cookie goes along so that the service can end this very session; without it
  // the cookie would stay valid after logging out.
  std::string cookie = Cookie();
  // The cookies of the answer are merged into the local copy and dropped with it, since no
  // SetCookie follows.
  net::WebRequest(AccountUrl("/account.php?action=logout&" + User()), kGetMethod, {}, &cookie);
  // Runs whatever became of the request, so the saved session is forgotten even when the service
  // could not be reached.
  ForgetSavedSession();
}

FolderContent Client::ReadFolder(
    std::string_view folderId,
    const std::function<void(const std::vector<DiskRow>&)>& onFolderRows) {
  // The api:: prefix is needed here and in the calls below that share a member's name: without it
  // the name would resolve to the member function itself.
  return api::ReadFolder(folderId, Cookie(), onFolderRows);
}

FolderContent Client::ReadFolderProgressive(std::string_view folderId, const RowsCallback& onRows,
                                            const ListingOptions& options) {
  return api::ReadFolderProgressive(folderId, Cookie(), onRows, options);
}

Result<std::vector<FolderPage::Entry>> Client::Subfolders(std::string_view folderId) {
  Reply reply;
  const std::string page = GetAccountPage(FolderPagePath(folderId), Cookie(), &reply);
  if (page.empty()) {
    // The template argument is written out because T cannot be deduced from a plain ServiceError.
    return WithReason<std::vector<FolderPage::Entry>>(
        ServiceError{ServiceErrorKind::kNoAnswer, {}, {}, reply.Status}, reply);
  }
  FolderPage read = ReadFolderPage(page);
  // Tells a page without a folder list, which is an error, from a folder that has no subfolders,
  // which gives an empty vector.
  if (!read.MarkerFound) {
    return ServiceError{ServiceErrorKind::kNotUnderstood, {}, {}, reply.Status};
  }
  std::vector<FolderPage::Entry> folders;
  for (FolderPage::Entry& entry : read.Entries) {
    // The entries can be moved from because `read` is discarded on return; page order is kept.
    if (!entry.Id.empty()) folders.push_back(std::move(entry));
  }
  return folders;
}

Result<FolderDetails> Client::FolderInfo(std::string_view folderId) {
  Reply reply;
  // This exchange and those below follow one pattern: the request fills `reply`, the reader judges
  // the answer with its status, and WithReason adds why nothing came. The request must be a
  // statement of its own, so that reply.Status is set before it is read.
  const std::string answer = GetFolderInfo(folderId, Cookie(), &reply);
  return WithReason(ReadFolderDetails(answer, reply.Status), reply);
}

Result<Done> Client::CreateFolder(std::string_view parentId, std::string_view name,
                                  std::string_view description) {
  Reply reply;
  const std::string answer = api::CreateFolder(parentId, name, description, Cookie(), &reply);
  // On success Done::NewId holds the id of the new folder, taken from "text".
  return WithReason(ReadStatusAnswer(answer, reply.Status), reply);
}

Result<Done> Client::EditFolder(std::string_view folderId, std::string_view name,
                                std::string_view description) {
  Reply reply;
  const std::string answer = api::EditFolder(folderId, name, description, Cookie(), &reply);
  // Edits use the lenient reader, which accepts an answer without "zt"; ReadStatusAnswer would
  // refuse it.
  return WithReason(ReadEditAnswer(answer, reply.Status), reply);
}

Result<Done> Client::DeleteFolder(std::string_view folderId) {
  Reply reply;
  const std::string answer = api::DeleteFolder(folderId, Cookie(), &reply);
  return WithReason(ReadStatusAnswer(answer, reply.Status), reply);
}

Result<Done> Client::SetFolderPassword(std::string_view folderId, bool on,
                                       std::string_view password) {
  Reply reply;
  const std::string answer =
      api::SetFolderPassword(folderId, SwitchText(on), password, Cookie(), &reply);
  return WithReason(ReadStatusAnswer(answer, reply.Status), reply);
}

Result<FileDetails> Client::FileInfo(std::string_view fileId) {
  Reply reply;
  const std::string answer = GetFileInfo(fileId, Cookie(), &reply);
  // A success may describe a file that is gone; check FileDetails::Exists() before using the link.
  return WithReason(ReadFileDetails(answer, reply.Status), reply);
}

Result<Done> Client::DeleteFile(std::string_view fileId) {
  Reply reply;
  const std::string answer = api::DeleteFile(fileId, Cookie(), &reply);
  return WithReason(ReadStatusAnswer(answer, reply.Status), reply);
}

Result<std::string> Client::FileDescription(std::string_view fileId) {
  Reply reply;
  const std::string answer = GetFileDescription(fileId, Cookie(), &reply);
  // An error of kind kRefused here means that "text" was empty, whatever "zt" said.
  return WithReason(ReadFileDescription(answer, reply.Status), reply);
}

Result<Done> Client::SetFileDescription(std::string_view fileId, std::string_view description) {
  Reply reply;
  const std::string answer = api::SetFileDescription(fileId, description, Cookie(), &reply);
  return WithReason(ReadEditAnswer(answer, reply.Status), reply);
}

Result<Done> Client::SetFilePassword(std::string_view fileId, bool on, std::string_view password) {
  Reply reply;
  const std::string answer =
      api::SetFilePassword(fileId, SwitchText(on), password, Cookie(), &reply);
  return WithReason(ReadStatusAnswer(answer, reply.Status), reply);
}

Result<std::vector<MoveTarget>> Client::MoveTargets(std::string_view fileId) {
  Reply reply;
  const std::string answer = ListMoveTargets(fileId, Cookie(), &reply);
  return WithReason(ReadMoveTargets(answer, reply.Status), reply);
}

Result<Done> Client::MoveFile(std::string_view targetFolderId, std::string_view fileId) {
  Reply reply;
  // The target comes before the file. Both are string_view, so swapped arguments would compile
  // without a complaint.
  const std::string answer = api::MoveFile(targetFolderId, fileId, Cookie(), &reply);
  return WithReason(ReadMoveAnswer(answer, reply.Status), reply);
}

}  // namespace qitong::api
