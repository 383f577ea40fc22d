// A loopback HTTPS host that answers with scripted pages, for the client's tests of answers the
// emulator's service never gives on its own (a folder entry without an id, a page of 10 MB, a
// page that repeats forever, ...).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devserver/emulator.h"

namespace qitong::devserver {

// One scripted answer. The body is sent as it is (UTF-8 for texts).
struct ScriptedAnswer {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::string> extraHeaderLines;  // "Name: value", added as given
  Fault fault;                                // applied by the writer (close early, stall, ...)
};

// Threads: every member is thread-safe; answers are served on the server's own threads.
class ScriptedHost {
 public:
  ScriptedHost();
  ~ScriptedHost();  // Stop()s
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  // Serves HTTPS on 127.0.0.1 (ephemeral port) with the server certificate and key of these
  // PEM files (an Emulator's ServerCertPath / ServerKeyPath, so that the same CA covers both).
  // False with `error` on failure.
  bool Start(const std::string& certPemPath, const std::string& keyPemPath, std::string& error);
  void Stop();
  // "127.0.0.1:PORT"; empty before Start.
  std::string Host() const;

  // Requests whose path (the target up to "?") starts with `pathPrefix` get `answers` in turn;
  // the last one repeats. The most recently scripted matching prefix wins. Unscripted paths get
  // 404 with an empty body.
  void Script(const std::string& pathPrefix, std::vector<ScriptedAnswer> answers);
  // A script whose answer is computed per request (the first page, the second page, ...): the
  // 1-based number of the request to this prefix is passed in.
  void ScriptFunction(const std::string& pathPrefix,
                      std::function<ScriptedAnswer(const RecordedRequest&, int number)> answer);

  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsTo(const std::string& pathPrefix) const;
  void ClearRequests();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qitong::devserver
