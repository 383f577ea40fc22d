// Shared pieces of the transfer integration tests: a real nginx serving a directory over HTTPS on
// loopback, a recording TransferUi, file hashing and waiting helpers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/item_cells.h"
#include "transfer/download_queue.h"
#include "transfer/partial_file.h"
#include "transfer/saved_lists.h"
#include "transfer/transfer_events.h"

extern char** environ;

namespace qitong::testutil {

// Lower-case hexadecimal SHA-256 of the file's bytes; empty text when it cannot be read.
inline std::string Sha256OfFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 20);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    EVP_DigestUpdate(context, buffer.data(), got);
  }
  std::fclose(file);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

inline std::string Sha256OfBytes(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Bytes that differ at every position from a slow pattern, for files whose content must be
// checked exactly.
inline std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Polls `condition` every 10 ms until it holds or `timeoutMs` passed; its last value.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A loopback port that was free a moment ago (nginx cannot report an ephemeral port).
inline int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

inline bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// nginx from the Debian package, in the foreground, serving `root` over HTTPS on 127.0.0.1 with
// the given certificate. Everything it writes stays under `workDir`.
class NginxServer {
 public:
  ~NginxServer() { Stop(); }

  bool Start(const std::string& workDir, const std::string& root, const std::string& certPath,
             const std::string& keyPath, std::string& error) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreeLoopbackPort();
      const std::string conf = workDir + "/nginx.conf";
      std::ofstream out(conf, std::ios::trunc);
      out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
          << "pid " << workDir << "/nginx.pid;\nerror_log " << workDir << "/error.log warn;\n"
          << "events { worker_connections 64; }\n"
          << "http {\n  access_log off;\n  default_type application/octet-stream;\n"
          << "  client_body_temp_path " << workDir << "/body;\n"
          << "  proxy_temp_path " << workDir << "/proxy;\n"
          << "  fastcgi_temp_path " << workDir << "/fastcgi;\n"
          << "  uwsgi_temp_path " << workDir << "/uwsgi;\n"
          << "  scgi_temp_path " << workDir << "/scgi;\n"
          << "  server {\n    listen 127.0.0.1:" << port_ << " ssl;\n"
          << "    ssl_certificate " << certPath << ";\n    ssl_certificate_key " << keyPath
          << ";\n    root " << root << ";\n  }\n}\n";
      out.close();
      const std::string errorLog = workDir + "/error.log";
      std::vector<std::string> args = {"/usr/sbin/nginx", "-p", workDir, "-c", conf, "-e",
                                       errorLog};
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        error = "nginx could not be started";
        pid_ = 0;
        return false;
      }
      bool up = WaitFor(
          [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
              pid_ = 0;
              return true;  // ended: the port was taken meanwhile, or the config is wrong
            }
            return CanConnect(port_);
          },
          10000);
      if (up && pid_ != 0) return true;
      Stop();
      error = "nginx did not come up: " + ReadLog(errorLog);
    }
    return false;
  }

  void Stop() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  static std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  pid_t pid_ = 0;
  int port_ = 0;
};

// Records what the transfer services tell, and answers questions as scripted. Thread-safe.
class RecordingUi : public transfer::DownloadEvents,
                    public transfer::UploadEvents,
                    public transfer::QueueQuestions {
 public:
  void RunStateChanged(transfer::RunState state) override {
    std::lock_guard<std::mutex> lock(mutex_);
    runStates.push_back(state);
  }
  void ItemStarted(const transfer::DownloadItem& item) override {
    std::lock_guard<std::mutex> lock(mutex_);
    started.push_back(item.FileName);
  }
  void Progress(const transfer::ProgressSnapshot& snapshot) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress.push_back(snapshot);
  }
  void ItemFinished(const transfer::DownloadItem& item) override {
    std::lock_guard<std::mutex> lock(mutex_);
    finished.push_back(item.FileName);
  }
  void ItemFailed(const transfer::DownloadItem& item) override {
    std::lock_guard<std::mutex> lock(mutex_);
    failures.push_back(item.FileName + "|" + item.FailureText);
  }
  void LinkDead(const transfer::DownloadItem& item, const std::string& reason) override {
    std::lock_guard<std::mutex> lock(mutex_);
    deadLinks.push_back(item.ShareLink + "|" + item.Password + "|" + reason);
  }
  void ItemStarted(int index, const transfer::UploadItem&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    shownUploadRows.push_back(index);
  }
  void ItemProgress(const transfer::UploadProgress& sent) override {
    std::lock_guard<std::mutex> lock(mutex_);
    uploadProgress.push_back(sent);
  }
  void ItemAnswered(const transfer::UploadItem& item,
                    const api::Result<api::Done>& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers.emplace_back(transfer::LocalFileOf(item), result);
  }
  std::optional<std::string> ChooseSaveDirectory() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++chooserCalls;
    return chosenDirectory;
  }
  std::string FixedDownloadDir() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return fixedDir;
  }
  void SetFixedDownloadDir(const std::string& dir) override {
    std::lock_guard<std::mutex> lock(mutex_);
    fixedDir = dir;
  }
  void Refused(transfer::QueueRefusal why, const std::string& directory) override {
    std::lock_guard<std::mutex> lock(mutex_);
    refusals.emplace_back(why, directory);
  }
  void FileFailed(const std::string& fileName,
                  const std::optional<api::ServiceError>& error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The service's refusal with its message, a failure without answer, or a file gone.
    fileFailures.push_back(fileName + "|" +
                           (error ? (error->Refused() ? error->Message : std::string("no answer"))
                                  : std::string("gone")));
  }
  void FilesFailed(const std::vector<transfer::FailedFile>& files) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      filesFailedCalls.push_back(files.size());
    }
    QueueQuestions::FilesFailed(files);  // each one recorded as FileFailed
  }
  bool TreeProgress(const transfer::TreeProgress& done) override {
    std::lock_guard<std::mutex> lock(mutex_);
    treeProgress.push_back(done);
    return static_cast<int>(treeProgress.size()) != cancelAtTreeStep;
  }

  template <typename F>
  auto Locked(F&& read) {
    std::lock_guard<std::mutex> lock(mutex_);
    return read();
  }
  // The last run state told, kRunning when none was.
  transfer::RunState LastRunState() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runStates.empty() ? transfer::RunState::kRunning : runStates.back();
  }

  // Scripted answers.
  std::optional<std::string> chosenDirectory;
  std::string fixedDir;
  int cancelAtTreeStep = 0;  // TreeProgress answers false at this call (1 for the first)

  // What was told.
  std::vector<transfer::RunState> runStates;
  std::vector<transfer::TreeProgress> treeProgress;
  std::vector<std::string> started;
  std::vector<transfer::ProgressSnapshot> progress;
  std::vector<std::string> finished;
  std::vector<std::string> failures;
  std::vector<std::string> deadLinks;
  std::vector<std::size_t> filesFailedCalls;  // the size of each FilesFailed
  std::vector<int> shownUploadRows;
  std::vector<transfer::UploadProgress> uploadProgress;
  std::vector<std::pair<std::string, api::Result<api::Done>>> answers;
  int chooserCalls = 0;
  std::vector<std::pair<transfer::QueueRefusal, std::string>> refusals;
  std::vector<std::string> fileFailures;

 private:
  std::mutex mutex_;
};

// The partial file that a download of `name` (UTF-8) keeps in `dir` while it is incomplete.
inline std::string PartialOf(const std::string& dir, const std::string& name) {
  return dir + transfer::PartialNameOf(name);
}

// A partial file of a download's own, as a stopped run leaves it: `bytes` under the partial name
// of `name` in `dir` (ending with "/") and its record naming `source` (the row's share link, or
// its direct address).
inline bool PlantPartial(const std::string& dir, const std::string& name,
                         const std::string& source, const std::string& bytes,
                         const std::string& etag = std::string()) {
  transfer::PartialRecord record;
  record.Source = source;
  record.ETag = etag;
  struct stat info {};
  return WriteBytes(dir + transfer::PartialNameOf(name), bytes) &&
         ::stat((dir + transfer::PartialNameOf(name)).c_str(), &info) == 0 &&
         WriteBytes(dir + transfer::RecordNameOf(name),
                    transfer::SealPartialRecord(record, name, info.st_ino));
}

// The validator the emulator gives the file `id` of `size` bytes, as a stopped run of it records.
inline std::string EmulatorETag(const std::string& id, std::uint64_t size) {
  return "\"" + id + "-" + std::to_string(size) + "\"";
}

// A pair another program left (a share's files, another user's, an older program's): the same
// bytes and record, but without this program's seal.
inline bool PlantForeignPartial(const std::string& dir, const std::string& name,
                                const std::string& source, const std::string& bytes,
                                const std::string& etag = std::string()) {
  transfer::PartialRecord record;
  record.Source = source;
  record.ETag = etag;
  return WriteBytes(dir + transfer::PartialNameOf(name), bytes) &&
         WriteBytes(dir + transfer::RecordNameOf(name), transfer::EncodePartialRecord(record));
}

}  // namespace qitong::testutil
