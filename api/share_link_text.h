// The share-link texts of a file or a folder, as the share and password windows show and copy
// them, built from the information answers (tasks 22 and 18).
#pragma once

#include <string>
#include <string_view>

namespace qitong::api {

// A link text, or the message that stands in its place.
struct ShareLinkText {
  bool Ok = false;
  std::string Text;  // the link text when Ok (code page 936; lines joined by CR LF)
  std::string Message;  // when not Ok: the answer's "info", "文件不存在!" or "文件夹不存在!"
};

// From a GetFileInfo answer (parsed as it is): "zt" not "1" gives the answer's "info";
// an empty "info.onof" or "info['f_id']" gives "文件不存在!"; otherwise the link
// info['is_newd'] + "/" + info['f_id'], followed by "\r\n密码:" + info.pwd when "onof" is "1".
ShareLinkText FileShareLinkText(std::string_view fileInfoAnswer);

// From a GetFolderInfo answer (parsed as it is): "zt" not "1" gives the answer's "info"; an
// empty "info.name" gives "文件夹不存在!"; otherwise "外链:" + info['new_url'] + "\r\n密码:" +
// info.pwd when "info.onof" is "1", else the bare info['new_url'].
ShareLinkText FolderShareLinkText(std::string_view folderInfoAnswer);

// The two-line form the password windows show: "外链:" + link + "\r\n密码:" + password.
std::string LinkWithPassword(std::string_view link, std::string_view password);

}  // namespace qitong::api
