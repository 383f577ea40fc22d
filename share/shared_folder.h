// The listing of a shared folder: its share page's script fields and the one listing request.
#pragma once

#include <string>
#include <string_view>

#include "api/disk_request.h"

namespace qitong::share {

// The values of the listing request as a folder's share page carries them in its script. The
// three variable values (pg, t, k) are read through the variable names the script gives.
struct SharedFolderForm {
  std::string lx, fid, uid, pg, rep, t, k, up, ls;
  std::string scriptPath;  // path of the listing request on the share host
  std::string folderName;  // the folder's name as the page's title block shows it
};

// The fields cut out of a folder share page (code-936 text). Missing markers give empty fields.
// Pure.
SharedFolderForm ReadSharedFolderForm(std::string_view page);

// The form body of the listing request: "lx=" + lx + "&fid=" + fid + "&uid=" + uid + "&pg=" + pg
// + "&rep=" + rep + "&t=" + t + "&k=" + k + "&up=" + up + "&ls=" + ls + "&pwd=" + password, each
// value percent-encoded as every form value of the client. Pure.
std::string SharedFolderFormBody(const SharedFolderForm& form, std::string_view password);

// The listing answer of a folder share, converted to code-936 text: the folder page `folderUrl`
// is fetched, its fields read, and one listing request posted to the share host with
// `password`; the answer lists the one page of files that the folder page names. Empty text (no
// "text" member, hence no files) when the page has no script path or a request fails. No cookie
// is sent. Two blocking requests; any thread; watches the calling thread's abort token.
// `folderName` (optional) receives the folder's name from its page (empty when the page gives
// none). `noAnswer` (optional) tells whether the folder page or the listing request got no
// answer at all (an empty body), the sign of a service that cannot be reached; `last`
// (optional) how the last request went (Status 0 with the reason when it got no answer at all,
// see UnreachableText in share/direct_link.h).
std::string ListSharedFolder(const std::string& folderUrl, const std::string& password,
                             std::string* folderName = nullptr, bool* noAnswer = nullptr,
                             api::Reply* last = nullptr);

}  // namespace qitong::share
