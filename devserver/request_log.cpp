// The optional file log of received requests.
#include "devserver/request_log.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace qitong::devserver {
namespace {

// The name of this process's log file: its gtest filter (one test per process under CTest), or
// its program name (a QtTest program runs all its cases in one process).
std::string LogFileName() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string program;
  std::string filter;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    std::string arg = all.substr(start, end - start);
    if (program.empty()) program = arg.substr(arg.rfind('/') + 1);
    if (arg.rfind("--gtest_filter=", 0) == 0) filter = arg.substr(15);
    start = end + 1;
  }
  std::string name = filter.empty() ? program : filter;
  for (char& c : name) {
    if (c == '/' || c == '*' || c == ':' || c == '?') c = '_';
  }
  return name + ".log";
}

const char* HostKind(Host host) {
  switch (host) {
    case Host::kAccount: return "account";
    case Host::kShare: return "share";
    case Host::kDownload: return "download";
    case Host::kAny: break;
  }
  return "any";
}

}  // namespace

void AppendToRequestLog(const RecordedRequest& request) {
  static const char* dir = std::getenv("QITONG_REQUEST_LOG_DIR");
  if (dir == nullptr || *dir == '\0') return;
  static std::mutex mutex;
  static const std::string path = std::string(dir) + "/" + LogFileName();
  std::lock_guard<std::mutex> lock(mutex);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << "==== " << HostKind(request.host) << (request.tls ? " tls" : " plain") << "\n"
      << request.rawHead << "---- body " << request.body.size() << "\n"
      << request.body << "\n";
}

}  // namespace qitong::devserver
