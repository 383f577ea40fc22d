// The scripted loopback HTTPS host of the client's tests.
#include "devserver/scripted_host.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "devserver/http_server.h"
#include "devserver/request_log.h"
#include "devserver/tls_identity.h"

namespace qitong::devserver {

namespace {

// Runs an HTTPS server on loopback that answers from a list of scripts and keeps a record of what
// came in. A test passes Start a certificate and key file, which this helper reads whole, then
// adds scripts and points its client at Host(). Each request the server hands over goes to
// Impl::Answer, which records it, picks the newest script with a matching prefix and turns the
// ScriptedAnswer into an HttpResponse. The test and the server's threads share the scripts and the
// record, so both are reached under one mutex.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// One registered prefix. `served` counts the requests this entry has answered, and the count after
// the increment is the 1-based number given to `answer`.
struct ScriptEntry {
  std::string prefix;
  std::function<ScriptedAnswer(const RecordedRequest&, int)> answer;
  int served = 0;
};

}  // namespace

class ScriptedHost::Impl {
 public:
  // The server's callbacks hold `this` and use mutex_, scripts_ and requests_. Those are declared
  // after server_ and would be destroyed before it, so the server has to be stopped first.
  ~Impl() { Stop(); }

  bool Start(const std::string& certPemPath, const std::string& keyPemPath, std::string& error) {
    TlsIdentity identity;
    if (!ReadWholeFile(certPemPath, identity.serverCertPem) ||
        !ReadWholeFile(keyPemPath, identity.serverKeyPem)) {
      error = "cannot read the certificate or key file";
      return false;
    }
    context_ = NewServerContext(identity, error);
    if (context_ == nullptr) return false;
    server_ = std::make_unique<HttpServer>(
        context_,
        [this](const RecordedRequest& request, ServerControl&) { return Answer(request); }, 1);
    // These requests are recorded and logged but advance no script's count. The lock is taken here
    // because Record expects its caller to hold it.
    server_->SetDropRecorder([this](const RecordedRequest& request) {
      std::lock_guard<std::mutex> lock(mutex_);
      Record(request);
    });
    // Port 0 lets the system pick a free port, so the address can only be composed after Bind has
    // succeeded.
    if (!server_->Bind(devserver::Host::kAccount, 0, error)) {
      Stop();
      return false;
    }
    host_ = "127.0.0.1:" + std::to_string(server_->Port(devserver::Host::kAccount));
    server_->Start();
    return true;
  }

  // The context goes after the server, which was built with the same pointer. Both are cleared, so
  // a second call, such as the destructor's, does nothing.
  void Stop() {
    if (server_) server_->Stop();
    server_.reset();
    if (context_ != nullptr) SSL_CTX_free(context_);
    context_ = nullptr;
  }

  HttpResponse Answer(const RecordedRequest& request) {
    ScriptedAnswer scripted;
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Record(request);
      // Walks from the newest entry back, so a later script hides an earlier one. With "/a" added
      // first and "/a/b" second, "/a/b/c" goes to the second and "/a/x" to the first. Only the
      // chosen entry's count moves.
      for (auto it = scripts_.rbegin(); it != scripts_.rend(); ++it) {
        if (request.path.rfind(it->prefix, 0) == 0) {
          ++it->served;
          // Computed outside the lock would let two requests see one number; tests are serial.
          scripted = it->answer(request, it->served);
          found = true;
          break;
        }
      }
    }
    HttpResponse response;
    if (!found) {
      response.status = 404;
      return response;
    }
    response.status = scripted.status;
    response.Add("Content-Type", scripted.contentType);
    for (const std::string& line : scripted.extraHeaderLines) {
      const auto colon = line.find(':');
      // "X-A: 1" becomes the name "X-A" and the value "1": one space after the colon is dropped,
      // further ones stay. A line without a colon is skipped.
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      response.Add(line.substr(0, colon), value);
    }
    response.body = std::move(scripted.body);
    response.fault = scripted.fault;
    return response;
  }

  void AddScript(const std::string& prefix,
                 std::function<ScriptedAnswer(const RecordedRequest&, int)> answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts_.push_back({prefix, std::move(answer), 0});
  }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // Empties the record only. The scripts keep their counts, so a sequence of answers goes on where
  // it was.
  void ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
  }

  std::string host_;

 private:
  // Under mutex_: the record of the host and the request log of the run.
  void Record(const RecordedRequest& request) {
    requests_.push_back(request);
    AppendToRequestLog(request);
  }

  SSL_CTX* context_ = nullptr;
  std::unique_ptr<HttpServer> server_;
  mutable std::mutex mutex_;
  std::vector<ScriptEntry> scripts_;
  std::vector<RecordedRequest> requests_;
};

ScriptedHost::ScriptedHost() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr can only delete Impl where the type is complete.
ScriptedHost::~ScriptedHost() = default;

bool ScriptedHost::Start(const std::string& certPemPath, const std::string& keyPemPath,
                         std::string& error) {
  return impl_->Start(certPemPath, keyPemPath, error);
}

void ScriptedHost::Stop() { impl_->Stop(); }

std::string ScriptedHost::Host() const { return impl_->host_; }

void ScriptedHost::Script(const std::string& pathPrefix, std::vector<ScriptedAnswer> answers) {
  // An empty list becomes one default answer, status 200 with an empty body, so that the index
  // below has an element to reach.
  if (answers.empty()) answers.emplace_back();
  impl_->AddScript(pathPrefix, [answers = std::move(answers)](const RecordedRequest&, int number) {
    // With three answers, requests 1, 2, 3 and 4 take indexes 0, 1, 2 and 2.
    const std::size_t index =
        std::min<std::size_t>(static_cast<std::size_t>(number) - 1, answers.size() - 1);
    return answers[index];
  });
}

// `answer` runs while the host's mutex is held, so it must not call Script, Requests or
// ClearRequests of the same host: that would lock the mutex twice.
void ScriptedHost::ScriptFunction(
    const std::string& pathPrefix,
    std::function<ScriptedAnswer(const RecordedRequest&, int number)> answer) {
  impl_->AddScript(pathPrefix, std::move(answer));
}

std::vector<RecordedRequest> ScriptedHost::Requests() const { return impl_->Requests(); }

std::vector<RecordedRequest> ScriptedHost::RequestsTo(const std::string& pathPrefix) const {
  std::vector<RecordedRequest> matching;
  // Requests() returns a copy, so moving elements out of it leaves the host's own record whole.
  for (RecordedRequest& request : impl_->Requests()) {
    if (request.path.rfind(pathPrefix, 0) == 0) matching.push_back(std::move(request));
  }
  return matching;
}

void ScriptedHost::ClearRequests() { impl_->ClearRequests(); }

}  // namespace qitong::devserver
