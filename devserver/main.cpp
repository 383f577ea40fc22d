// qitong-devserver: runs the emulator of the cloud-disk service in the foreground.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "devserver/emulator.h"
#include "platform/console.h"

namespace {

// Turns the command line into an Options value, starts one Emulator with it, prints where it
// listens and then blocks until SIGINT or SIGTERM asks it to stop. Options are handled strictly
// left to right, and a later one overrides an earlier one of the same name. The stop signals have
// to be blocked before the emulator starts, while the download fault and the client configuration
// are applied once it runs. The exit status is 2 for a bad command line or an unreadable fixture,
// 1 when starting or writing the configuration fails, and 0 otherwise.
constexpr const char* kHelp = R"(Usage: qitong-devserver [options]

Runs a local emulator of the cloud-disk service on 127.0.0.1 over HTTPS (account host, share
host, download server) until SIGINT or SIGTERM.

Options:
  --account-port N     port of the account host (default: a free ephemeral port)
  --share-port N       port of the share host (default: ephemeral)
  --download-port N    port of the download server (default: ephemeral)
  --fixture FILE       JSON fixture with accounts, folders and files
                       (default: the built-in demo, the same as tests/fixtures/devserver/demo.json)
  --write-config PATH  write a client configuration file (section 服务) that points at this
                       emulator and trusts its certificate; other sections of the file are kept
  --cert-dir DIR       keep ca.pem, server.pem and server-key.pem in DIR (default: a temporary
                       directory removed on exit)
  --delay-ms N         wait N milliseconds before every answer (a slow service)
  --download-rate N    send the files of the download server at N bytes per second (a slow
                       link, so that a download can be watched while it runs)
  --untrusted-cert     serve a certificate that the written ca.pem does not sign
  --share-address H:P  the share host the service names in its links and pages (default: its
                       own listener; a slow link in front of it, for instance)
  --download-address H:P  the same for the download server
  --print-demo-fixture print the built-in demo fixture and exit
  --help               show this text

Demo login: account "demo", password "demo1234".
)";

bool ParsePort(const char* text, uint16_t& port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // Rejects text without digits (end never moved) and trailing characters: "80x" stops at 'x'.
  // Numbers too big for long are clamped by strtol and so fail the range test. 0 passes and asks
  // for an ephemeral port; `port` is written only on success.
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using qitong::devserver::Emulator;
  qitong::devserver::Options options;
  std::string configPath;
  int downloadRate = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qitong-devserver: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--print-demo-fixture") {
      std::fwrite(qitong::devserver::DemoFixtureJson().data(), 1,
                  qitong::devserver::DemoFixtureJson().size(), stdout);
      return 0;
    } else if (arg == "--account-port" || arg == "--share-port" || arg == "--download-port") {
      uint16_t& port = arg == "--account-port" ? options.accountPort
                       : arg == "--share-port" ? options.sharePort
                                               : options.downloadPort;
      if (!ParsePort(value(), port)) {
        std::fprintf(stderr, "qitong-devserver: %s needs a port number\n", arg.c_str());
        return 2;
      }
    } else if (arg == "--fixture") {
      std::ifstream in(value(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (!in) {
        std::fprintf(stderr, "qitong-devserver: cannot read the fixture %s\n", argv[i]);
        return 2;
      }
      options.fixtureJson = text.str();
    } else if (arg == "--write-config") {
      configPath = value();
    } else if (arg == "--cert-dir") {
      options.certDir = value();
    } else if (arg == "--delay-ms") {
      options.delayMs = std::atoi(value());
    } else if (arg == "--download-rate") {
      downloadRate = std::atoi(value());
    } else if (arg == "--share-address") {
      options.announcedShareHost = value();
    } else if (arg == "--download-address") {
      options.announcedDownloadHost = value();
    } else if (arg == "--untrusted-cert") {
      options.untrustedCertificate = true;
    } else {
      std::fprintf(stderr, "qitong-devserver: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    }
  }

  // Before any thread starts: the listener threads inherit the blocked signals, so only the
  // wait below sees them.
  qitong::platform::HoldStopRequests();

  Emulator emulator;
  if (!emulator.Start(options)) {
    std::fprintf(stderr, "qitong-devserver: %s\n", emulator.LastError().c_str());
    return 1;
  }
  if (downloadRate > 0) {
    qitong::devserver::Fault slowLink;
    slowLink.dripBytesPerSecond = downloadRate;
    emulator.SetFault("/", slowLink, qitong::devserver::Host::kDownload);
  }
  if (!configPath.empty() && !emulator.WriteClientConfig(configPath)) {
    std::fprintf(stderr, "qitong-devserver: cannot write the configuration %s\n",
                 configPath.c_str());
    return 1;
  }
  std::printf("account host    %s\n", emulator.AccountHost().c_str());
  std::printf("share host      %s\n", emulator.ShareHost().c_str());
  std::printf("download server %s\n", emulator.DownloadHost().c_str());
  std::printf("CA certificate  %s\n", emulator.CaCertPath().c_str());
  if (!configPath.empty()) std::printf("configuration   %s\n", configPath.c_str());
  if (options.fixtureJson.empty()) std::printf("demo login      demo / demo1234\n");
  std::printf("ready\n");
  std::fflush(stdout);

  qitong::platform::WaitForStopRequest();
  emulator.Stop();
  std::printf("stopped\n");
  return 0;
}
