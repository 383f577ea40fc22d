// Share-link texts of files and folders.
#include "api/share_link_text.h"

#include "api/disk_answer.h"
#include "api/listing_text.h"
#include "core/json_object.h"
#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

ShareLinkText FileShareLinkText(std::string_view fileInfoAnswer) {
  ShareLinkText result;
  const core::JsonObject doc = ParseAnswer(fileInfoAnswer);
  if (AnswerStatus(doc) != "1") {
    result.Message = AnswerMessage(doc);
    return result;
  }
  const std::string onof = MemberText(doc, "info.onof");
  const std::string code = MemberText(doc, "info['f_id']");
  if (onof.empty() || code.empty()) {
    result.Message = "文件不存在!"_gbk;
    return result;
  }
  result.Ok = true;
  result.Text = MemberText(doc, "info['is_newd']") + "/" + code;
  if (onof == "1") result.Text += "\r\n密码:"_gbk + MemberText(doc, "info.pwd");
  return result;
}

ShareLinkText FolderShareLinkText(std::string_view folderInfoAnswer) {
  ShareLinkText result;
  const core::JsonObject doc = ParseAnswer(folderInfoAnswer);
  if (AnswerStatus(doc) != "1") {
    result.Message = AnswerMessage(doc);
    return result;
  }
  if (MemberText(doc, "info.name").empty()) {
    result.Message = "文件夹不存在!"_gbk;
    return result;
  }
  result.Ok = true;
  const std::string link = MemberText(doc, "info['new_url']");
  result.Text = MemberText(doc, "info.onof") == "1"
                    ? LinkWithPassword(link, MemberText(doc, "info.pwd"))
                    : link;
  return result;
}

std::string LinkWithPassword(std::string_view link, std::string_view password) {
  return "外链:"_gbk + std::string(link) + "\r\n密码:"_gbk + std::string(password);
}

}  // namespace qitong::api
