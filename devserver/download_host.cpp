// The download server: the redirect probe, direct addresses and plain addresses of files.
#include "devserver/service.h"

namespace qitong::devserver {
namespace {

// The live file `id`, or nullptr. Caller holds the state mutex.
File* LiveFile(Service& service, std::string_view id) {
  File* file = service.state.FindFile(id);
  return file != nullptr && !file->deleted ? file : nullptr;
}

HttpResponse Gone() {
  return HtmlResponse(404,
                      HtmlPage("文件不存在", "<div class=\"error\">文件不存在或已被删除。</div>"));
}

}  // namespace

HttpResponse HandleDownloadHost(Service& service, const RecordedRequest& request, bool ignoreRange,
                                int64_t rangeStartShift) {
  const std::string& path = request.path;
  if (request.method != "GET" && request.method != "HEAD") return ErrorPage(405);
  std::lock_guard<std::mutex> lock(service.state.mutex);

  // The probe: "/file/?<file id>_<signature>" answers with the direct address, never a body.
  if (path == "/file/" || path == "/file") {
    std::string token = request.query;
    size_t underscore = token.find('_');
    if (underscore == std::string::npos) return Gone();
    std::string id = token.substr(0, underscore);
    const File* file = LiveFile(service, id);
    if (file == nullptr || token.substr(underscore + 1) != service.Sign("probe:" + id))
      return Gone();
    return RedirectResponse(302, service.DirectUrl(*file));
  }

  std::vector<std::string> parts = Split(path, "/");  // "", kind, id, ...
  if (parts.size() < 3) return ErrorPage(404);
  const std::string& kind = parts[1];
  File* file = LiveFile(service, parts[2]);

  // Direct address: "/d/<file id>/<signature>", with the file name as Content-Disposition.
  if (kind == "d" && parts.size() == 4) {
    if (file == nullptr) return Gone();
    if (parts[3] != service.Sign("direct:" + file->id)) return ErrorPage(403);
    file->downloads++;
    return FileResponse(request, *file, ignoreRange, true, rangeStartShift);
  }
  // Plain addresses of "another site": "/f/<file id>/<any name>" names nothing in its headers,
  // "/attach/<file id>" names the file in Content-Disposition.
  if (kind == "f" && parts.size() >= 4) {
    if (file == nullptr) return Gone();
    return FileResponse(request, *file, ignoreRange, false, rangeStartShift);
  }
  if (kind == "attach" && parts.size() == 3) {
    if (file == nullptr) return Gone();
    return FileResponse(request, *file, ignoreRange, true, rangeStartShift);
  }
  return ErrorPage(404);
}

}  // namespace qitong::devserver
