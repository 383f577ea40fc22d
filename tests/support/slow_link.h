// SlowLink: a TCP proxy on loopback that makes a link slow, for tests and benchmarks. The client
// connects to the link's port instead of the server's; every byte is passed on unchanged (TLS
// goes through as it is), late by half a round trip in each direction, and a new connection
// moves its first byte only one round trip after it was opened (its handshake on a real link).
// The bench program qitong-slowlink (bench/slow_link_main.cpp) runs one from the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qitong::testutil {

struct SlowLinkOptions {
  // Where every connection goes: an IPv4 address and a port.
  std::string targetHost = "127.0.0.1";
  uint16_t targetPort = 0;
  // The port the link listens on, on 127.0.0.1; 0 picks a free one.
  uint16_t listenPort = 0;
  // The round trip time: each chunk read from one side is written to the other side rtt/2 after
  // it was read (chunks keep their order and do not wait for each other's delay), and a new
  // connection carries nothing for one round trip.
  int roundTripMs = 50;
  // Bytes per second of each connection, in each direction; 0: no limit.
  int64_t bytesPerSecond = 0;
};

// Thread rules: one thread of the link's own carries every connection. All members may be called
// from any thread; Stop() ends every connection at once.
class SlowLink {
 public:
  SlowLink();
  ~SlowLink();  // Stop()s
  SlowLink(const SlowLink&) = delete;
  SlowLink& operator=(const SlowLink&) = delete;

  // Listens and starts carrying connections. False, with the reason in `error`, when the port
  // cannot be bound or the link already runs.
  bool Start(const SlowLinkOptions& options, std::string& error);
  void Stop();

  // The port the link listens on (0 before Start); "127.0.0.1:PORT".
  uint16_t Port() const;
  std::string HostAndPort() const;

  // Connections accepted since Start or the last ResetCounts, open or closed.
  int ConnectionsCarried() const;
  // Bytes passed on since Start or the last ResetCounts: client to server, server to client.
  int64_t BytesUp() const;
  int64_t BytesDown() const;
  void ResetCounts();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qitong::testutil
