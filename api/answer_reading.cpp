// The readers of the service's answers: one rule per exchange.
#include "api/answer_reading.h"

#include <optional>

#include "api/disk_answer.h"
#include "api/listing_text.h"
#include "core/json_object.h"
#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

namespace {

// An answer parsed in the form its exchange reads it.
struct ReadAnswer {
  core::JsonObject Doc;
  std::string Text;  // what a toast quotes
  // False for an answer that failed to parse and also for one whose root is an array, a text or a
  // number; the readers ask for members only after this has been checked.
  bool IsObject = false;
};

ReadAnswer AsItCame(std::string_view answer) {
  ReadAnswer read;
  read.Text = std::string(answer);
  // The && asks for the root's type (the empty path) only after a successful parse. An answer such
  // as "[1]" parses, yet ends with IsObject false and is reported as kNotUnderstood.
  read.IsObject = read.Doc.Parse(answer) && read.Doc.TypeOf({}) == core::kJsonTypeObject;
  return read;
}

ReadAnswer Unescaped(std::string_view answer) {
  DiskAnswer parsed = ParseUnescapedAnswer(answer);
  ReadAnswer read;
  // Parsed is also true for an array, so the root type is tested again here. This line has to stay
  // above the next one, which moves the document out of `parsed`.
  read.IsObject = parsed.Parsed && parsed.Doc.TypeOf({}) == core::kJsonTypeObject;
  read.Doc = std::move(parsed.Doc);
  read.Text = std::move(parsed.Text);
  return read;
}

// The failure of an answer that is not an object of the service; nullopt when it is one.
std::optional<ServiceError> NotAnAnswer(std::string_view answer, const ReadAnswer& read,
                                        int status) {
  // Tested before IsObject because an empty answer does not parse either: in the other order, a
  // service that sent nothing would be reported as one that was not understood.
  if (answer.empty()) return ServiceError{ServiceErrorKind::kNoAnswer, {}, {}, status};
  if (!read.IsObject) return ServiceError{ServiceErrorKind::kNotUnderstood, {}, read.Text, status};
  return std::nullopt;
}

// The message is empty when "info" is missing, an object or an array; the error's Answer still
// holds the full text, so a caller has something to show.
ServiceError Refusal(const ReadAnswer& read, int status) {
  return ServiceError{ServiceErrorKind::kRefused, AnswerMessage(read.Doc), read.Text, status};
}

// Status is copied from "zt" without a check, because ReadEditAnswer also accepts answers that
// carry none; callers that need "1" go through NotAccepted first.
Done Accepted(const ReadAnswer& read, std::string newId = {}) {
  return Done{AnswerMessage(read.Doc), read.Text, std::move(newId), AnswerStatus(read.Doc)};
}

// The failure of an answer that is not the service's, or whose "zt" is not "1"; nullopt for an
// accepted one.
std::optional<ServiceError> NotAccepted(std::string_view answer, const ReadAnswer& read,
                                        int status) {
  if (std::optional<ServiceError> failure = NotAnAnswer(answer, read, status)) return failure;
  // A missing "zt" reads as empty text, which is not "1", so silence counts as a refusal here.
  // ReadEditAnswer takes the opposite default.
  if (AnswerStatus(read.Doc) != "1") return Refusal(read, status);
  return std::nullopt;
}

// An answer whose "zt" decides: accepted when it is "1".
Result<Done> ByStatus(std::string_view answer, int status, const ReadAnswer& read) {
  // An error converts straight into Result<Done>, so the first failure found ends the reading and
  // no member of a refused answer reaches the caller.
  if (std::optional<ServiceError> failure = NotAccepted(answer, read, status)) return *failure;
  return Accepted(read, MemberText(read.Doc, "text"));
}

}  // namespace

Result<FolderDetails> ReadFolderDetails(std::string_view answer, int status) {
  const ReadAnswer read = AsItCame(answer);
  // Acceptance says only that "zt" was "1". A caller still has to ask FolderDetails::Exists(),
  // which goes by the name filled in below.
  if (std::optional<ServiceError> failure = NotAccepted(answer, read, status)) return *failure;
  FolderDetails details;
  details.Name = MemberText(read.Doc, "info.name");
  details.Description = MemberText(read.Doc, "info.des");
  details.Password = MemberText(read.Doc, "info.pwd");
  details.PasswordSwitch = MemberText(read.Doc, "info.onof");
  details.ShareUrl = MemberText(read.Doc, "info['new_url']");
  return details;
}

Result<FileDetails> ReadFileDetails(std::string_view answer, int status) {
  const ReadAnswer read = AsItCame(answer);
  if (std::optional<ServiceError> failure = NotAccepted(answer, read, status)) return *failure;
  FileDetails details;
  details.PasswordSwitch = MemberText(read.Doc, "info.onof");
  details.Password = MemberText(read.Doc, "info.pwd");
  details.ShareBase = MemberText(read.Doc, "info['is_newd']");
  details.ShareCode = MemberText(read.Doc, "info['f_id']");
  return details;
}

Result<std::string> ReadFileDescription(std::string_view answer, int status) {
  const ReadAnswer read = Unescaped(answer);
  // NotAnAnswer rather than NotAccepted: "zt" plays no part in this exchange, the test of "text"
  // below takes its place.
  if (std::optional<ServiceError> failure = NotAnAnswer(answer, read, status)) return *failure;
  // The service marks a file it found with a non-empty "text".
  if (read.Doc.GetText("text").empty()) return Refusal(read, status);
  return MemberText(read.Doc, "info");
}

Result<std::vector<MoveTarget>> ReadMoveTargets(std::string_view answer, int status) {
  const ReadAnswer read = AsItCame(answer);
  if (std::optional<ServiceError> failure = NotAnAnswer(answer, read, status)) return *failure;
  // The type of "info" tells the outcomes apart. With {"info":"busy"} it is a text, so the result
  // is a refusal whose message is "busy"; an empty array is a success without targets.
  if (read.Doc.TypeOf("info") != core::kJsonTypeArray) return Refusal(read, status);
  std::vector<MoveTarget> targets;
  const int count = read.Doc.Count("info");
  for (int i = 0; i < count; ++i) {
    // Builds the path of one element, counting from 0: the first folder's name is read at
    // "info[0]['folder_name']".
    const std::string at = "info[" + std::to_string(i) + "]";
    targets.push_back(
        {MemberText(read.Doc, at + "['folder_name']"), MemberText(read.Doc, at + "['folder_id']")});
  }
  return targets;
}

Result<Done> ReadStatusAnswer(std::string_view answer, int status) {
  return ByStatus(answer, status, Unescaped(answer));
}

Result<Done> ReadEditAnswer(std::string_view answer, int status) {
  const ReadAnswer read = Unescaped(answer);
  if (std::optional<ServiceError> failure = NotAnAnswer(answer, read, status)) return *failure;
  // Only an explicit 0 refuses. {"info":"ok"} passes and gives a Done with Message "ok" and an
  // empty Status, so callers must not test Status for "1" after an edit.
  if (read.Doc.GetText("zt", true) == "0") return Refusal(read, status);
  return Accepted(read);
}

Result<Done> ReadMoveAnswer(std::string_view answer, int status) {
  return ByStatus(answer, status, AsItCame(answer));
}

Result<Done> ReadUploadAnswer(std::string_view answer, int status) {
  const ReadAnswer read = AsItCame(answer);
  if (std::optional<ServiceError> failure = NotAccepted(answer, read, status)) return *failure;
  // "text" is an array in this answer and the id sits in its first element, which is why ByStatus,
  // reading "text" itself as the id, does not fit here.
  return Accepted(read, MemberText(read.Doc, "text[0].id"));
}

Result<Session> ReadSessionCheck(std::string_view page, int status, std::string_view cookie,
                                 std::string_view priorUser) {
  // The page is HTML, so a marker text decides instead of "zt". The literal is converted to code
  // page 936 because the page has been converted to it too.
  if (core::FindText(page, "退出"_gbk) > 0) {
    Session session;
    session.Cookie = std::string(cookie);
    // Cuts out what follows the logout address: a link ending in logout&abc" gives "abc".
    // Client::Logout appends this text to the same address.
    session.User = core::TextBetween(page, "account.php?action=logout&", "\"");
    session.Greeting = "登录成功，欢迎回来："_gbk + session.User;
    return session;
  }
  // Status 0 separates a service that was not reached from a page without the marker, for example
  // one that came with status 200. WithReason relies on that kind to add its reason.
  return ServiceError{status == 0 ? ServiceErrorKind::kNoAnswer : ServiceErrorKind::kRefused,
                      "登录失败，cookie过期。"_gbk + std::string(priorUser),
                      {},
                      status};
}

Result<Session> ReadLogin(std::string_view page, int status, std::string_view account,
                          std::string_view cookie) {
  // The order of the searches decides: a page holding the success marker and a failure marker
  // is a success.
  if (core::FindText(page, "登录成功，欢迎您回来。"_gbk) > 0) {
    Session session;
    session.Cookie = std::string(cookie);
    // The user is the account as typed, not a text taken from the page as in ReadSessionCheck.
    session.User = std::string(account);
    session.Greeting = "登录成功，欢迎您回来："_gbk + session.User;
    return session;
  }
  // Each marker is both the text searched for and the message of the error, so the user reads the
  // service's own words.
  for (const std::string& marker :
       {"该用户名未注册。"_gbk, "用户密码不正确，长度请在6-20位之间。"_gbk}) {
    if (core::FindText(page, marker) > 0) {
      return ServiceError{ServiceErrorKind::kRefused, marker, {}, status};
    }
  }
  return ServiceError{status == 0 ? ServiceErrorKind::kNoAnswer : ServiceErrorKind::kRefused,
                      "用户名或密码错误。"_gbk,
                      {},
                      status};
}

}  // namespace qitong::api
