// Loading a folder of 50 subfolders and 1,000 files from the emulator over HTTPS: requests made
// and wall time of the library call and of `qitong ls`, against curl replaying the same requests
// over one connection.
//
//   bench_listing [--benchmark_...] --work=DIR [--qitong=PATH] [--curl=PATH] [--slow-link-ms=N]
//                 [--folders=N] [--files=N]
//
// With --slow-link-ms the listing is also read through a slow link of that round trip
// (tests/support/slow_link.h): the time until the first rows are given, until the whole folder is
// read, in round trips, and the connections the link carried.
//
// The emulator runs in this process on loopback; DIR receives the client configuration (with a
// saved session for `qitong --config DIR/config ls`) and the curl replay file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "api/load_folder.h"
#include "api/login_settings.h"
#include "core/config.h"
#include "core/run_dir.h"
#include "core/text.h"
#include "devserver/emulator.h"
#include "net/url_parts.h"
#include "tests/support/slow_link.h"

extern char** environ;

namespace {

using qitong::devserver::Emulator;
using qitong::devserver::RecordedRequest;

// The folder's size: --folders=N and --files=N (50 and 1,000 unless given).
int kFolders = 50;
int kFiles = 1000;

struct Setup {
  Emulator emulator;
  std::string work;
  std::string config;
  std::string cookie;
  std::string qitong;
  std::string curl;
  std::string replayFile;
  int readFolderRequests = 0;
  int lsRequests = 0;
  int replayRequests = 0;
  int slowLinkMs = 0;
};

Setup* setup = nullptr;

std::string Fixture() {
  std::string folders = "[";
  for (int i = 0; i < kFolders; ++i) {
    if (i > 0) folders += ",";
    folders += R"({"id":")" + std::to_string(8000001 + i) + R"(","name":"子文件夹)" +
               std::to_string(i) + R"(","description":"说明 )" + std::to_string(i) + R"("})";
  }
  folders += "]";
  std::string files = "[";
  for (int i = 0; i < kFiles; ++i) {
    if (i > 0) files += ",";
    char name[64];
    std::snprintf(name, sizeof name, "资料%04d.zip", i + 1);
    files += R"({"id":")" + std::to_string(90000000001LL + i) + R"(","name":")" + name +
             R"(","size":)" + std::to_string(100000 + i * 977) + "}";
  }
  files += "]";
  return R"({"accounts":[{"account":"demo","password":"demo1234","uid":"10001",)"
         R"("user_code":"demo","folders":)" +
         folders + R"(,"files":)" + files + "}]}";
}

// Runs `args` with stdout and stderr going to `output` (a file path); its exit status, or -1.
int Spawn(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a child used: CPU (user + system) and its peak resident size.
struct ChildUse {
  double cpuMs = 0;
  double peakRssMb = 0;
};

// Spawn through /usr/bin/time, which measures the child alone (the spawning process's own
// memory would count in a high-water mark taken here, since the child starts as its copy).
int SpawnMeasured(const std::vector<std::string>& args, const std::string& output,
                  const std::string& work, ChildUse& use) {
  const std::string figures = work + "/time.txt";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%U %S %M", "-o", figures};
  timed.insert(timed.end(), args.begin(), args.end());
  const int status = Spawn(timed, output);
  std::ifstream in(figures);
  double user = 0;
  double system = 0;
  double kib = 0;
  in >> user >> system >> kib;
  use.cpuMs = (user + system) * 1000.0;
  use.peakRssMb = kib / 1024.0;
  return status;
}

// A curl config value in double quotes (backslash and quote escaped).
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One curl run that sends the recorded requests again, in order, over one kept-alive
// connection: same targets, same bodies, same cookie and user-agent lines.
bool WriteReplay(const std::vector<RecordedRequest>& requests, const std::string& baseUrl,
                 const std::string& caFile, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  bool first = true;
  for (const RecordedRequest& request : requests) {
    if (!first) out << "next\n";
    first = false;
    out << "url = " << Quoted(baseUrl + request.target) << "\n";
    out << "cacert = " << Quoted(caFile) << "\n";
    out << "http1.1\nsilent\nshow-error\nfail\noutput = \"/dev/null\"\n";
    for (const char* name : {"Cookie", "User-Agent"}) {
      if (auto value = request.Header(name)) {
        out << "header = " << Quoted(std::string(name) + ": " + *value) << "\n";
      }
    }
    if (request.method == "POST") {
      out << "data-binary = " << Quoted(request.body) << "\n";
      if (auto type = request.Header("Content-Type")) {
        out << "header = " << Quoted("Content-Type: " + *type) << "\n";
      }
    }
  }
  return static_cast<bool>(out);
}

bool Prepare(Setup& s) {
  std::filesystem::create_directories(s.work);
  qitong::devserver::Options options;
  options.fixtureJson = Fixture();
  if (!s.emulator.Start(options)) {
    std::fprintf(stderr, "bench_listing: %s\n", s.emulator.LastError().c_str());
    return false;
  }
  qitong::core::SetConfigFileOverride({});
  qitong::core::SetRunDir(s.work);
  s.config = s.work + "/config";
  if (!s.emulator.WriteClientConfig(s.config)) return false;
  s.cookie = s.emulator.SessionCookieFor("demo");
  // The saved session that `qitong ls` starts from, as `qitong login --remember` leaves it.
  if (!qitong::api::StoreLogin("demo", "demo1234", s.cookie, true)) return false;

  s.emulator.ClearRequests();
  const qitong::api::FolderContent content = qitong::api::ReadFolder("-1", s.cookie);
  if (content.Rows().size() != static_cast<std::size_t>(kFolders + kFiles) || !content.Report.FilesComplete ||
      !content.Report.FoldersComplete()) {
    std::fprintf(stderr, "bench_listing: the folder read short (%zu rows)\n", content.Rows().size());
    return false;
  }
  const std::vector<RecordedRequest> requests = s.emulator.Requests();
  s.readFolderRequests = static_cast<int>(requests.size());
  std::map<std::string, int> byKind;
  for (const RecordedRequest& request : requests) {
    std::string kind = request.path;
    if (request.path == "/doupload.php") {
      kind += ' ';
      kind.append(request.body, 0, request.body.find('&'));
    }
    ++byKind[kind];
  }
  for (const auto& [kind, count] : byKind)
    std::fprintf(stderr, "requests %s: %d\n", kind.c_str(), count);

  if (!s.qitong.empty()) {
    s.emulator.ClearRequests();
    const std::string listing = s.work + "/ls.txt";
    if (Spawn({s.qitong, "--config", s.config, "ls", "-1"}, listing) != 0) {
      std::fprintf(stderr, "bench_listing: qitong ls failed (see %s)\n", listing.c_str());
      return false;
    }
    s.lsRequests = static_cast<int>(s.emulator.Requests().size());
  }
  if (!s.curl.empty()) {
    s.replayFile = s.work + "/replay.curl";
    if (!WriteReplay(requests, s.emulator.BaseUrl(qitong::devserver::Host::kAccount),
                     s.emulator.CaCertPath(), s.replayFile)) {
      return false;
    }
    s.emulator.ClearRequests();
    if (Spawn({s.curl, "-K", s.replayFile}, s.work + "/curl.txt") != 0) {
      std::fprintf(stderr, "bench_listing: the curl replay failed (see %s/curl.txt)\n",
                   s.work.c_str());
      return false;
    }
    s.replayRequests = static_cast<int>(s.emulator.Requests().size());
  }
  return true;
}

void BM_ReadFolder(benchmark::State& state) {
  for (auto _ : state) {
    setup->emulator.ClearRequests();
    const auto content = qitong::api::ReadFolder("-1", setup->cookie);
    if (content.Rows().size() != static_cast<std::size_t>(kFolders + kFiles)) state.SkipWithError("short listing");
  }
  state.counters["requests"] = setup->readFolderRequests;
}

void BM_QitongLs(benchmark::State& state) {
  double cpuMs = 0;
  double peakRssMb = 0;
  ChildUse use;
  for (auto _ : state) {
    setup->emulator.ClearRequests();
    if (SpawnMeasured({setup->qitong, "--config", setup->config, "ls", "-1"}, "/dev/null", setup->work, use) != 0) {
      state.SkipWithError("qitong ls failed");
    }
    cpuMs += use.cpuMs;
    peakRssMb = std::max(peakRssMb, use.peakRssMb);
  }
  state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
  state.counters["peak_rss_mb"] = peakRssMb;
  state.counters["requests"] = setup->lsRequests;
}

void BM_CurlReplay(benchmark::State& state) {
  double cpuMs = 0;
  double peakRssMb = 0;
  ChildUse use;
  for (auto _ : state) {
    setup->emulator.ClearRequests();
    if (SpawnMeasured({setup->curl, "-K", setup->replayFile}, "/dev/null", setup->work, use) != 0) {
      state.SkipWithError("curl failed");
    }
    cpuMs += use.cpuMs;
    peakRssMb = std::max(peakRssMb, use.peakRssMb);
  }
  state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
  state.counters["peak_rss_mb"] = peakRssMb;
  state.counters["requests"] = setup->replayRequests;
}

// The listing through a slow link: first rows and the whole folder, in round trips.
void BM_FirstRowsThroughSlowLink(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int rtt = setup->slowLinkMs;
  qitong::testutil::SlowLink link;
  qitong::testutil::SlowLinkOptions options;
  options.targetPort = static_cast<uint16_t>(
      qitong::net::PortOfUrl(setup->emulator.BaseUrl(qitong::devserver::Host::kAccount)));
  options.roundTripMs = rtt;
  std::string error;
  if (!link.Start(options, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string section = qitong::core::Utf8ToGbk("服务");
  const std::string key = qitong::core::Utf8ToGbk("账号主机");
  const std::string direct = qitong::core::ReadConfigValue(section, key, "");
  qitong::core::WriteConfigValue(section, key, link.HostAndPort());
  // The first time through the link opens its connections (one round trip each, then TLS); the
  // later ones find them kept alive, as the second folder a user opens does.
  double firstRows = 0;
  double whole = 0;
  double coldFirstRows = -1;
  double coldWhole = 0;
  int coldConnections = 0;
  for (auto _ : state) {
    link.ResetCounts();
    const Clock::time_point start = Clock::now();
    Clock::time_point first{};
    const auto content = qitong::api::ReadFolderProgressive(
        "-1", setup->cookie, [&](const std::vector<qitong::api::DiskRow>& rows) {
          if (first == Clock::time_point{} && !rows.empty()) first = Clock::now();
        });
    const Clock::time_point end = Clock::now();
    if (content.Rows().size() != static_cast<std::size_t>(kFolders + kFiles)) state.SkipWithError("short listing");
    firstRows = std::chrono::duration<double, std::milli>(first - start).count() / rtt;
    whole = std::chrono::duration<double, std::milli>(end - start).count() / rtt;
    if (coldFirstRows < 0) {
      coldFirstRows = firstRows;
      coldWhole = whole;
      coldConnections = link.ConnectionsCarried();
    }
  }
  state.counters["cold_first_rows_rtt"] = coldFirstRows;
  state.counters["cold_whole_rtt"] = coldWhole;
  state.counters["cold_connections"] = coldConnections;
  state.counters["first_rows_rtt"] = firstRows;
  state.counters["whole_rtt"] = whole;
  state.counters["connections"] = link.ConnectionsCarried();
  qitong::core::WriteConfigValue(section, key, direct);
}

// "--name=value": the value into `out`.
bool TakeValue(const std::string& arg, const char* name, std::string& out) {
  const std::string prefix = std::string(name) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  out = arg.substr(prefix.size());
  return true;
}

// "--NAME=N" with N of 0 or more.
bool TakeCount(const std::string& arg, const char* name, int& count) {
  std::string value;
  if (!TakeValue(arg, name, value) || value.empty() ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  count = std::atoi(value.c_str());
  return true;
}

// "--slow-link-ms=N".
bool TakeSlowLink(const std::string& arg, int& ms) {
  std::string value;
  if (!TakeValue(arg, "--slow-link-ms", value)) return false;
  ms = std::atoi(value.c_str());
  return ms > 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!TakeValue(arg, "--work", s.work) && !TakeValue(arg, "--qitong", s.qitong) &&
        !TakeValue(arg, "--curl", s.curl) && !TakeSlowLink(arg, s.slowLinkMs) &&
        !TakeCount(arg, "--folders", kFolders) && !TakeCount(arg, "--files", kFiles)) {
      std::fprintf(stderr, "bench_listing: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (s.work.empty()) {
    std::fprintf(stderr, "usage: bench_listing --work=DIR [--qitong=PATH] [--curl=PATH]\n");
    return 2;
  }
  setup = &s;
  if (!Prepare(s)) return 1;
  benchmark::RegisterBenchmark("BM_ReadFolder", BM_ReadFolder)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  if (s.slowLinkMs > 0) {
    benchmark::RegisterBenchmark("BM_FirstRowsThroughSlowLink", BM_FirstRowsThroughSlowLink)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  if (!s.qitong.empty()) {
    benchmark::RegisterBenchmark("BM_QitongLs", BM_QitongLs)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  if (!s.curl.empty()) {
    benchmark::RegisterBenchmark("BM_CurlReplay", BM_CurlReplay)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  s.emulator.Stop();
  return 0;
}
