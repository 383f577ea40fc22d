// The local HTTPS emulator of the cloud-disk service: start/stop, record, faults, lookups.
#include "devserver/emulator.h"

#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "devserver/client_config.h"
#include "devserver/request_log.h"
#include "devserver/service.h"
#include "devserver/tls_identity.h"

namespace qitong::devserver {

// Joins the header lines in the order received, with CRLF between them and none at the end: "A: 1"
// and "B: 2" give "A: 1\r\nB: 2", and no lines give an empty string.
std::string RecordedRequest::HeaderText() const {
  std::string text;
  for (size_t i = 0; i < headerLines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += headerLines[i];
  }
  return text;
}

// The first line with that name wins when a header is repeated. A header that is present but empty
// gives an empty string, so nullopt means that it was not sent. Lines without a colon are skipped.
std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const std::string& line : headerLines) {
    size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsIgnoreCase(Trim(line.substr(0, colon)), name))
      return Trim(line.substr(colon + 1));
  }
  return std::nullopt;
}

// The state behind Emulator. Connection threads enter through Handle and Record while the caller's
// threads use the lookups, so the record, the rules and the handled paths share mutex_. The disk
// state and the uploads have mutexes of their own in the service, and no method here holds two of
// these at once.
class Emulator::Impl {
 public:
  HttpResponse Handle(const RecordedRequest& request, ServerControl& control);
  void Record(const RecordedRequest& request);
  // The fault for `request`; `handledBefore` is the count of handled requests when its rule
  // was set (for Fault::awaitHandled).
  Fault MatchFault(const RecordedRequest& request, size_t& handledBefore);
  // Waits as Fault::awaitHandled says; false when the server began stopping.
  bool AwaitHandled(const std::string& pathPrefix, size_t handledBefore,
                     ServerControl& control);

  // Mutable so that const lookups such as Requests can lock it.
  mutable std::mutex mutex_;  // requests_, faults_
  // Notified by Record; WaitForRequests sleeps on it.
  mutable std::condition_variable recorded_;
  std::vector<RecordedRequest> requests_;
  // A rule is identified by prefix and host together: SetFault replaces the rule that has the same
  // pair.
  struct FaultRule {
    std::string prefix;
    Host host;
    Fault fault;
    // The length of handledPaths_ when the rule was set. AwaitHandled starts its scan there, so
    // earlier requests do not satisfy the wait.
    size_t handledBefore = 0;
  };
  // Oldest first. MatchFault walks it from the back, so a newer rule is tried before an older one.
  std::vector<FaultRule> faults_;
  // The path of every request handled (its answer made), in order (mutex_).
  std::vector<std::string> handledPaths_;
  // Kept apart from recorded_ because a request is recorded before its answer is made, and this
  // one is notified after.
  std::condition_variable handled_;

  // Teardown leaves it in place, so files, uploads and host names can still be looked up after a
  // stop. The next Start that gets as far as the server replaces it.
  std::unique_ptr<Service> service_;
  // Its threads use this Impl, service_ and tlsContext_, so it must be stopped before any of them
  // goes away.
  std::unique_ptr<HttpServer> server_;
  // Owned here and freed by Teardown.
  SSL_CTX* tlsContext_ = nullptr;
  std::string certDir_;
  // True only for a directory that Start created itself; a directory named in the options is never
  // deleted.
  bool ownCertDir_ = false;
  bool running_ = false;
  std::string lastError_;

  void Teardown();
};

namespace {

// The address must match the loopback address that HttpServer::Bind listens on.
std::string HostName(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// The caller holds the state mutex, since upload threads can add to the file list while this
// reads.
FileView ViewOf(const File& file) {
  FileView view;
  view.id = file.id;
  view.folderId = file.folderId;
  view.name = file.name;
  // Uploaded files carry their bytes, and the length of those counts. A file without content has
  // just its declared size, from which its bytes are generated on demand.
  view.size = file.content ? file.content->size() : file.size;
  view.password = file.password;
  view.passwordOn = file.passwordOn;
  view.shareCode = file.shareCode;
  view.description = file.description;
  view.deleted = file.deleted;
  return view;
}

// As for files, the caller holds the state mutex.
FolderView ViewOf(const Folder& folder) {
  FolderView view;
  view.id = folder.id;
  view.parentId = folder.parentId;
  view.name = folder.name;
  view.description = folder.description;
  view.password = folder.password;
  view.passwordOn = folder.passwordOn;
  view.shareCode = folder.shareCode;
  view.deleted = folder.deleted;
  return view;
}

// Copies the fields of `rule` that differ from a default Fault over `into`.
void Overlay(Fault& into, const Fault& rule) {
  const Fault def;
  into.delayMs += rule.delayMs;
  if (rule.status != def.status) into.status = rule.status;
  if (rule.htmlErrorPage) into.htmlErrorPage = true;
  if (rule.ignoreRange) into.ignoreRange = true;
  if (rule.rangeStartShift != 0) into.rangeStartShift = rule.rangeStartShift;
  if (rule.closeAfterBodyBytes != def.closeAfterBodyBytes)
    into.closeAfterBodyBytes = rule.closeAfterBodyBytes;
  if (rule.stallAfterBodyBytes != def.stallAfterBodyBytes) {
    into.stallAfterBodyBytes = rule.stallAfterBodyBytes;
    into.stallLimitMs = rule.stallLimitMs;
  }
  if (rule.contentLengthDelta != 0) into.contentLengthDelta = rule.contentLengthDelta;
  if (rule.dripBytesPerSecond != 0) into.dripBytesPerSecond = rule.dripBytesPerSecond;
  if (rule.closeKeptAlive) into.closeKeptAlive = true;
  into.extraHeaderLines.insert(into.extraHeaderLines.end(), rule.extraHeaderLines.begin(),
                               rule.extraHeaderLines.end());
  into.droppedHeaders.insert(into.droppedHeaders.end(), rule.droppedHeaders.begin(),
                             rule.droppedHeaders.end());
  if (rule.rangeTotalDelta != 0) into.rangeTotalDelta = rule.rangeTotalDelta;
}

}  // namespace

// Tries the rules from newest to oldest, and the first one that fits host, path prefix and body
// prefix and still has uses left decides. Without a match the result is a default Fault and
// handledBefore stays as the caller set it.
Fault Emulator::Impl::MatchFault(const RecordedRequest& request, size_t& handledBefore) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = faults_.rbegin(); it != faults_.rend(); ++it) {
    if ((it->host == Host::kAny || it->host == request.host) &&
        StartsWith(request.path, it->prefix) && StartsWith(request.body, it->fault.bodyPrefix) &&
        it->fault.remaining != 0) {
      // A skipped request uses up one skip and falls through to older rules: with skip at 2, the
      // first two matching requests pass this rule and the third is hit.
      if (it->fault.skip > 0) {
        --it->fault.skip;
        continue;
      }
      // A positive count runs down to 0, after which the rule stays in the list but no longer
      // matches. A negative count never changes, so such a rule has no limit.
      if (it->fault.remaining > 0) --it->fault.remaining;
      handledBefore = it->handledBefore;
      return it->fault;
    }
  }
  return Fault();
}

// Called by Handle and by the server's drop recorder, so a request whose connection is closed
// without an answer is still found in the record.
void Emulator::Impl::Record(const RecordedRequest& request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    // The stored copy gets the time, as the request itself is const. By then the whole body has
    // been read.
    requests_.back().received = std::chrono::steady_clock::now();
  }
  // Done after the lock is released, so the time it takes does not hold up threads that need
  // mutex_.
  AppendToRequestLog(request);
  recorded_.notify_all();
}

// Holds one request back until another connection has had a matching request handled. When the 10
// seconds run out without a match the result is still true, and the request is then answered in
// the normal way.
bool Emulator::Impl::AwaitHandled(const std::string& pathPrefix, size_t handledBefore,
                                   ServerControl& control) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::unique_lock<std::mutex> lock(mutex_);
  // Runs with mutex_ held. It scans the stored paths instead of relying on the notification, so a
  // match handled before this thread began to wait is found too.
  auto seen = [&] {
    for (size_t i = handledBefore; i < handledPaths_.size(); ++i) {
      if (StartsWith(handledPaths_[i], pathPrefix)) return true;
    }
    return false;
  };
  while (!seen() && std::chrono::steady_clock::now() < limit) {
    if (control.Stopping()) return false;
    // A stop does not notify handled_, so the wait is cut into 50 ms pieces and the stop flag is
    // read between them.
    handled_.wait_for(lock, std::chrono::milliseconds(50));
  }
  return !control.Stopping();
}

HttpResponse Emulator::Impl::Handle(const RecordedRequest& request, ServerControl& control) {
  Record(request);

  size_t handledBefore = 0;
  Fault fault = MatchFault(request, handledBefore);
  if (!fault.awaitHandled.empty() && !AwaitHandled(fault.awaitHandled, handledBefore, control))
    return ErrorPage(503);
  fault.delayMs += service_->options.delayMs;
  if (fault.endSessions) {
    std::lock_guard<std::mutex> lock(service_->state.mutex);
    service_->state.sessions.clear();
  }
  HttpResponse response;
  if (fault.status != 0) {
    response = ErrorPage(fault.status);
  } else if (fault.htmlErrorPage) {
    response = HtmlResponse(
        200, HtmlPage("系统提示", "<div class=\"error\">服务器繁忙，请稍后再试。</div>"));
  } else if (HandleTestEndpoint(request, control, response)) {
  } else {
    switch (request.host) {
      case Host::kAccount:
        response = HandleAccountHost(*service_, request, fault.growFolders);
        break;
      case Host::kShare:
        response = HandleShareHost(*service_, request);
        break;
      default:
        response =
            HandleDownloadHost(*service_, request, fault.ignoreRange, fault.rangeStartShift);
        break;
    }
  }
  Overlay(response.fault, fault);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handledPaths_.push_back(request.path);
  }
  handled_.notify_all();
  return response;
}

// Serves both Stop and the failures inside Start, so each step copes with a part that was not
// built yet.
void Emulator::Impl::Teardown() {
  // Joins the connection threads, which use the TLS context; only then may the context be freed.
  if (server_) server_->Stop();
  server_.reset();
  if (tlsContext_ != nullptr) SSL_CTX_free(tlsContext_);
  tlsContext_ = nullptr;
  if (ownCertDir_ && !certDir_.empty()) {
    // With an error code the removal reports a failure there instead of throwing, and a directory
    // that cannot be removed does not stop the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(certDir_, ignored);
  }
  ownCertDir_ = false;
  running_ = false;
}

Emulator::Emulator() : impl_(std::make_unique<Impl>()) {}
// The server's callbacks hold a plain pointer to Impl, so its threads must end before impl_ is
// destroyed.
Emulator::~Emulator() { Stop(); }

// Builds the service, the certificates, the TLS context and the bound server in that order, and
// starts the threads last. A failure sets lastError_ and returns false. Fault rules are not
// touched, so those set before Start apply from the first request.
bool Emulator::Start(const Options& options) {
  Impl& d = *impl_;
  if (d.running_) {
    d.lastError_ = "already running";
    return false;
  }
  // TLS writes go through write(2): a client that hangs up must not kill the process.
  struct sigaction current {};
  // Replaces the default action only; a handler the process installed itself stays.
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    signal(SIGPIPE, SIG_IGN);

  auto service = std::make_unique<Service>();
  service->options = options;
  std::string error;
  // Loaded into a local service, so a bad fixture leaves the previous service_ and its lookups as
  // they were. An empty fixtureJson selects the demo fixture.
  if (!service->state.Load(
          options.fixtureJson.empty() ? DemoFixtureJson() : std::string_view(options.fixtureJson),
          error)) {
    d.lastError_ = "fixture: " + error;
    return false;
  }
  unsigned char secret[16];
  RAND_bytes(secret, sizeof secret);
  service->secret = HexOf(std::string_view(reinterpret_cast<const char*>(secret), sizeof secret));

  // Certificates: the served identity, and (in the untrusted mode) a CA file that did not sign it.
  TlsIdentity served;
  if (!MintTlsIdentity(served, error)) {
    d.lastError_ = error;
    return false;
  }
  // Clients verify against ca.pem. Normally that is the CA behind the served certificate; in the
  // untrusted mode the CA of a second identity takes its place, and verification fails.
  std::string caPem = served.caCertPem;
  if (options.untrustedCertificate) {
    TlsIdentity other;
    if (!MintTlsIdentity(other, error)) {
      d.lastError_ = error;
      return false;
    }
    caPem = other.caCertPem;
  }
  d.certDir_ = options.certDir;
  d.ownCertDir_ = false;
  if (d.certDir_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qitong-devserver-XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      d.lastError_ = "cannot create a temporary directory";
      return false;
    }
    d.certDir_ = pattern;
    d.ownCertDir_ = true;
  } else {
    std::error_code ec;
    // The error is not looked at here, because a directory that could not be made shows up in the
    // writes that follow.
    std::filesystem::create_directories(d.certDir_, ec);
  }
  // The private key is readable by its owner only, unlike the two certificates.
  if (!WriteTextFile(d.certDir_ + "/ca.pem", caPem, 0644) ||
      !WriteTextFile(d.certDir_ + "/server.pem", served.serverCertPem, 0644) ||
      !WriteTextFile(d.certDir_ + "/server-key.pem", served.serverKeyPem, 0600)) {
    d.lastError_ = "cannot write the certificates into " + d.certDir_;
    d.Teardown();
    return false;
  }
  // From here on d owns the context, and every failure below goes through Teardown to free it.
  d.tlsContext_ = NewServerContext(served, error);
  if (d.tlsContext_ == nullptr) {
    d.lastError_ = error;
    d.Teardown();
    return false;
  }

  Impl* impl = &d;
  // Moved in before the server exists, since the handler uses service_ and the host names below
  // are stored in it.
  d.service_ = std::move(service);
  d.server_ = std::make_unique<HttpServer>(
      d.tlsContext_,
      [impl](const RecordedRequest& request, ServerControl& control) {
        return impl->Handle(request, control);
      },
      std::max(1, options.keepAliveSeconds));
  // Dropped requests do not reach Handle, which records the others, so the server needs this
  // second way in.
  d.server_->SetDropRecorder([impl](const RecordedRequest& request) { impl->Record(request); });
  if (!d.server_->Bind(Host::kAccount, options.accountPort, error) ||
      !d.server_->Bind(Host::kShare, options.sharePort, error) ||
      !d.server_->Bind(Host::kDownload, options.downloadPort, error)) {
    d.lastError_ = error;
    d.Teardown();
    return false;
  }
  // Port gives the port really bound, so an option of 0 ends up as the one the system chose. The
  // names must be set before the threads start, because handlers build addresses from them.
  d.service_->accountHost = HostName(d.server_->Port(Host::kAccount));
  d.service_->shareHost = HostName(d.server_->Port(Host::kShare));
  d.service_->downloadHost = HostName(d.server_->Port(Host::kDownload));
  {
    std::lock_guard<std::mutex> lock(d.mutex_);
    // WaitForRequests counts from here, so requests of an earlier run must not remain.
    d.requests_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(d.service_->uploadsMutex);
    d.service_->uploads.clear();
  }
  // Last, because requests can be handled from this point on. A client that connected after Bind
  // has been waiting in the listen queue.
  d.server_->Start();
  d.running_ = true;
  d.lastError_.clear();
  return true;
}

void Emulator::Stop() {
  // Does nothing when no server exists, so the destructor may follow an explicit Stop.
  if (impl_->running_ || impl_->server_) impl_->Teardown();
}

bool Emulator::Running() const { return impl_->running_; }
std::string Emulator::LastError() const { return impl_->lastError_; }

std::string Emulator::AccountHost() const { return HostOf(Host::kAccount); }
std::string Emulator::ShareHost() const { return HostOf(Host::kShare); }
std::string Emulator::DownloadHost() const { return HostOf(Host::kDownload); }

// Empty before the service exists. After a stop it still gives the addresses of the last run.
std::string Emulator::HostOf(Host host) const {
  if (!impl_->service_) return {};
  switch (host) {
    case Host::kAccount:
      return impl_->service_->accountHost;
    case Host::kShare:
      return impl_->service_->shareHost;
    case Host::kDownload:
      return impl_->service_->downloadHost;
    default:
      return {};
  }
}

std::string Emulator::ShareDomain() const {
  std::string host = ShareHost();
  size_t dot = host.find('.');
  return dot == std::string::npos ? host : host.substr(dot + 1);
}

std::string Emulator::BaseUrl(Host host) const {
  std::string name = HostOf(host);
  return name.empty() ? "" : "https://" + name;
}

std::string Emulator::CaCertPath() const {
  return impl_->certDir_.empty() ? "" : impl_->certDir_ + "/ca.pem";
}
std::string Emulator::ServerCertPath() const {
  return impl_->certDir_.empty() ? "" : impl_->certDir_ + "/server.pem";
}
std::string Emulator::ServerKeyPath() const {
  return impl_->certDir_.empty() ? "" : impl_->certDir_ + "/server-key.pem";
}

// Needs no running server: it mints a new identity and writes only its CA, which did not sign the
// certificate being served.
bool Emulator::WriteUnrelatedCaCertificate(const std::string& path) {
  TlsIdentity identity;
  std::string error;
  return MintTlsIdentity(identity, error) && WriteTextFile(path, identity.caCertPem, 0644);
}

// Start must have run first, as the settings hold the ports that were bound.
bool Emulator::WriteClientConfig(const std::string& path) const {
  if (!impl_->service_) return false;
  ClientSettings settings;
  settings.accountHost = AccountHost();
  settings.shareHost = ShareHost();
  settings.shareDomain = ShareDomain();
  settings.registerHost = AccountHost();
  settings.releasePage = BaseUrl(Host::kAccount) + "/release.html";
  settings.caFile = CaCertPath();
  return WriteClientSettings(path, settings);
}

// Returns a copy made under the lock, since connection threads keep appending.
std::vector<RecordedRequest> Emulator::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  return impl_->requests_;
}

std::vector<RecordedRequest> Emulator::RequestsTo(std::string_view pathPrefix, Host host) const {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  std::vector<RecordedRequest> out;
  for (const auto& request : impl_->requests_) {
    if ((host == Host::kAny || request.host == host) && StartsWith(request.path, pathPrefix))
      out.push_back(request);
  }
  return out;
}

// Also restarts the count that WaitForRequests compares with.
void Emulator::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->requests_.clear();
}

// The count is the total in the record, not the number that arrives during the call: with three
// recorded, waiting for three returns at once. False means that the time ran out.
bool Emulator::WaitForRequests(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  return impl_->recorded_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->requests_.size() >= count; });
}

std::vector<ReceivedUpload> Emulator::Uploads() const {
  if (!impl_->service_) return {};
  std::lock_guard<std::mutex> lock(impl_->service_->uploadsMutex);
  return impl_->service_->uploads;
}

// Setting a rule again with the same prefix and host removes the old one and adds the new one at
// the back, which also makes it the first to be tried.
void Emulator::SetFault(std::string pathPrefix, Fault fault, Host host) {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  auto& rules = impl_->faults_;
  for (auto it = rules.begin(); it != rules.end(); ++it) {
    if (it->prefix == pathPrefix && it->host == host) {
      rules.erase(it);
      break;
    }
  }
  // With seven paths handled so far the rule stores 7, and AwaitHandled looks from index 7 on.
  rules.push_back({std::move(pathPrefix), host, std::move(fault), impl_->handledPaths_.size()});
}

// handledPaths_ is kept, because a request still waiting in AwaitHandled holds an index into it.
void Emulator::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mutex_);
  impl_->faults_.clear();
}

// Opens a session without a login request and returns both cookies in the form of a Cookie header
// value. Empty when there is no service or no such account.
std::string Emulator::SessionCookieFor(std::string_view account) {
  if (!impl_->service_) return {};
  Service& service = *impl_->service_;
  std::lock_guard<std::mutex> lock(service.state.mutex);
  Account* found = service.state.FindAccount(account);
  if (found == nullptr) return {};
  std::string token = service.NewSession(found->name);
  return std::string(kSessionCookie) + "=" + token + "; " + std::string(kUidCookie) + "=" +
         found->uid;
}

void Emulator::EndAllSessions() {
  if (!impl_->service_) return;
  std::lock_guard<std::mutex> lock(impl_->service_->state.mutex);
  impl_->service_->state.sessions.clear();
}

// The first match in stored order, which may be a deleted file; the view's deleted flag tells.
std::optional<FileView> Emulator::FindFileByName(std::string_view name) const {
  if (!impl_->service_) return std::nullopt;
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const File& file : state.files) {
    if (file.name == name) return ViewOf(file);
  }
  return std::nullopt;
}

// Deleted files are found too, so a caller can check that a deletion took place.
std::optional<FileView> Emulator::FindFile(std::string_view id) const {
  if (!impl_->service_) return std::nullopt;
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  const File* file = state.FindFile(id);
  if (file == nullptr) return std::nullopt;
  return ViewOf(*file);
}

// Like the lookup of files by name, this takes the first match and includes deleted folders.
std::optional<FolderView> Emulator::FindFolderByName(std::string_view name) const {
  if (!impl_->service_) return std::nullopt;
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const Folder& folder : state.folders) {
    if (folder.name == name) return ViewOf(folder);
  }
  return std::nullopt;
}

std::optional<FolderView> Emulator::FindFolder(std::string_view id) const {
  if (!impl_->service_) return std::nullopt;
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  const Folder* folder = state.FindFolder(id);
  if (folder == nullptr) return std::nullopt;
  return ViewOf(*folder);
}

// Direct children only and, unlike the lookups by name or id, without deleted files.
std::vector<FileView> Emulator::FilesIn(std::string_view folderId) const {
  std::vector<FileView> out;
  if (!impl_->service_) return out;
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const File& file : state.files) {
    if (file.folderId == folderId && !file.deleted) out.push_back(ViewOf(file));
  }
  return out;
}

// Does not descend: folders inside the listed ones need a call of their own.
std::vector<FolderView> Emulator::FoldersIn(std::string_view parentId) const {
  std::vector<FolderView> out;
  if (!impl_->service_) return out;
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const Folder& folder : state.folders) {
    if (folder.parentId == parentId && !folder.deleted) out.push_back(ViewOf(folder));
  }
  return out;
}

// Gives the whole expected content, so a download can be compared with it. Uploaded bytes are
// returned as stored; other files are generated from id and size.
std::string Emulator::FileContent(std::string_view id) const {
  if (!impl_->service_) return {};
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  const File* file = state.FindFile(id);
  if (file == nullptr) return {};
  if (file->content) return *file->content;
  return GeneratedContent(file->id, 0, file->size);
}

// FindFile locks the state mutex itself, so this must not be called with that mutex held.
std::string Emulator::ShareUrlOfFile(std::string_view fileId) const {
  auto file = FindFile(fileId);
  return file ? BaseUrl(Host::kShare) + "/" + file->shareCode : "";
}

std::string Emulator::ShareUrlOfFolder(std::string_view folderId) const {
  auto folder = FindFolder(folderId);
  return folder ? BaseUrl(Host::kShare) + "/" + folder->shareCode : "";
}

// The same signed address to which the probe in HandleDownloadHost redirects.
std::string Emulator::DirectUrlOfFile(std::string_view fileId) const {
  if (!impl_->service_) return {};
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  const File* file = state.FindFile(fileId);
  return file == nullptr ? "" : impl_->service_->DirectUrl(*file);
}

// The two forms differ in where the client finds the file name: "/attach/" sends it in
// Content-Disposition, while "/f/" has it only in the path, percent-encoded.
std::string Emulator::PlainUrlOfFile(std::string_view fileId, bool withContentDisposition) const {
  if (!impl_->service_) return {};
  DiskState& state = impl_->service_->state;
  std::lock_guard<std::mutex> lock(state.mutex);
  const File* file = state.FindFile(fileId);
  if (file == nullptr) return {};
  std::string base = impl_->service_->DownloadBase();
  if (withContentDisposition) return base + "/attach/" + file->id;
  return base + "/f/" + file->id + "/" + PercentEncode(file->name);
}

}  // namespace qitong::devserver
