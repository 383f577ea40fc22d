// Reading the service's answers into values or errors: every rule that decides what an answer
// means lives here, once. Pure functions of the answer text (code page 936, after Utf8ToGbk) and
// its HTTP status (0: nothing came back), so that they can be tested with literal answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/disk_types.h"
#include "api/service_result.h"

namespace qitong::api {

// Every "/doupload.php" reader below fails the same way before it looks at a member:
//   - an empty answer is kNoAnswer (with the status, which is 0 when nothing came back);
//   - an answer that is not a JSON object is kNotUnderstood, with Answer holding it;
//   - the service's refusal is kRefused with Message = "info" when that is a text or a number.
// Answer (of a value or an error) is the answer as a toast quotes it whole: for the readers that
// unescape, DiskAnswer::Text (api/disk_answer.h); for the others the answer as it came.

// Task 18, read as it came. Refused unless "zt" is "1"; the value may be a folder that no
// longer exists (FolderDetails::Exists).
Result<FolderDetails> ReadFolderDetails(std::string_view answer, int status);

// Task 22, read as it came. Refused unless "zt" is "1"; the value may be a file that no longer
// exists (FileDetails::Exists).
Result<FileDetails> ReadFileDetails(std::string_view answer, int status);

// Task 12, unescaped. The description ("info") when "text" is not empty; otherwise refused
// (Answer quotes the whole answer, which the edit window shows).
Result<std::string> ReadFileDescription(std::string_view answer, int status);

// Task 19, read as it came. The folders of "info" in order, when it is an array; refused
// otherwise.
Result<std::vector<MoveTarget>> ReadMoveTargets(std::string_view answer, int status);

// Tasks 2, 3, 6, 16 and 23, unescaped: accepted when "zt" is "1". NewId is "text" (the id of a
// new folder).
Result<Done> ReadStatusAnswer(std::string_view answer, int status);

// Tasks 4 and 11, unescaped: refused only when "zt" is the number 0 (an answer without "zt" is
// an acceptance).
Result<Done> ReadEditAnswer(std::string_view answer, int status);

// Task 20, read as it came: accepted when "zt" is "1".
Result<Done> ReadMoveAnswer(std::string_view answer, int status);

// "/fileup.php", read as it came: accepted when "zt" is "1". NewId is the id of the stored file
// ("text[0].id"), Message its "info".
Result<Done> ReadUploadAnswer(std::string_view answer, int status);

// The disk page of a session check. Accepted when the page shows "退出": User is the logout
// link's query ("account.php?action=logout&" up to the next double quote; empty when the link
// is missing) and Greeting "登录成功，欢迎回来：" + User. Otherwise an error whose Message is
// "登录失败，cookie过期。" + `priorUser`: kNoAnswer when the status is 0, kRefused otherwise.
// `cookie` becomes the session's cookie.
Result<Session> ReadSessionCheck(std::string_view page, int status, std::string_view cookie,
                                 std::string_view priorUser);

// The answer page of a login. The markers are searched in this order: "登录成功，欢迎您回来。"
// (accepted: User is `account`, Greeting "登录成功，欢迎您回来：" + account), then
// "该用户名未注册。" and "用户密码不正确，长度请在6-20位之间。" (refused with that text);
// anything else is refused with "用户名或密码错误。", as kNoAnswer when the status is 0.
Result<Session> ReadLogin(std::string_view page, int status, std::string_view account,
                          std::string_view cookie);

}  // namespace qitong::api
