#pragma once
// Pieces shared by the pipe client, server and connection on this machine.
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/common/pipe_name.h"
#include "platform/linux/pipe_paths.h"
#include "platform/pipe.h"
#include "platform/sys_error.h"

namespace mykestrix::platform {

// The one byte a server answers a new connection with, before anything else.
namespace pipe_handshake {
inline constexpr char accepted = 'A';     // an instance took the client
inline constexpr char busy = 'B';         // every instance is serving a client
inline constexpr char no_instance = 'N';  // the server has no instance at the moment
inline constexpr char denied = 'D';       // the peer failed the server's credential check
}  // namespace pipe_handshake

// Who is on the other end of a socket, as the system reports it.
struct SocketPeer {
  PipePeer process;
  std::uint32_t uid = 0;
};

// A thread that waits for the peer's end of a socket (or for the watch to stop) and then
// calls back once (see PipeConnection::watch_for_hang_up). Destroying it stops and joins it.
struct HangUpWatch {
  HangUpWatch() = default;
  HangUpWatch(const HangUpWatch&) = delete;
  HangUpWatch& operator=(const HangUpWatch&) = delete;
  ~HangUpWatch();
  int stop_fd = -1;
  std::thread thread;
};

struct PipeConnection::Impl {
  Impl(int socket, SocketPeer who) : fd(socket), peer(who) {}
  int fd;
  SocketPeer peer;
  // Server side only: the server whose instance this connection occupies, and its number there.
  std::shared_ptr<PipeServerState> server;
  std::uint64_t served_id = 0;
  std::optional<std::chrono::milliseconds> read_timeout;
  std::string pending;   // read ahead by read_line, answered first by later reads
  bool saw_end = false;  // a read found the other side closed
  std::unique_ptr<HangUpWatch> watch;
  // Client side, opened without awaiting the server's answer: the answer byte still comes
  // first, and how long to wait for it.
  bool answer_pending = false;
  std::chrono::milliseconds answer_timeout{0};
  std::optional<SysError> refused;  // the server's refusal, once read: every later call gets it
  bool wrote = false;               // something was written (and so can be seen read)
  // Server side: a client that wrote before its answer gets the answer byte with the first
  // write (or at the close) instead of on its own, which would wake it once more.
  bool answer_deferred = false;
};

struct PipeAccess {
  static PipeConnection make(int fd, SocketPeer peer) {
    return PipeConnection(std::make_unique<PipeConnection::Impl>(fd, peer));
  }
  // A server-side connection that frees its instance when it closes.
  static PipeConnection make_served(int fd, SocketPeer peer, std::shared_ptr<PipeServerState> server,
                                    std::uint64_t id) {
    auto impl = std::make_unique<PipeConnection::Impl>(fd, peer);
    impl->server = std::move(server);
    impl->served_id = id;
    return PipeConnection(std::move(impl));
  }
  static const PipeConnection::Impl* impl(const PipeConnection& connection) { return connection.impl_.get(); }
  static PipeConnection::Impl& mutable_impl(PipeConnection& connection) { return *connection.impl_; }
};

// Sends the answer byte a server connection still owes its client (see answer_deferred).
void send_deferred_answer(PipeConnection::Impl& connection);

// Ends a connection the server handed out: its instance takes the next client at once, and
// the socket `fd` is closed once the client has hung up (see pipe_server.cpp).
void close_served(PipeServerState& state, std::uint64_t id, int fd);

// The Windows code of a refusal answer byte, or nullopt for `accepted`.
std::optional<SysError> pipe_answer_error(char answer);

// Maps an errno value of a socket call to the Windows code a pipe call would give.
SysError pipe_errno_error(int err);

// The peer of a connected AF_UNIX socket.
SocketPeer socket_peer(int fd);

// Creates the runtime folder when missing and makes sure it is a folder of this user that
// nobody else can enter (0700).
std::expected<std::filesystem::path, SysError> ensure_pipe_runtime_dir();

// Fills a sockaddr_un for `path`; false when the path does not fit.
bool unix_address(const std::filesystem::path& path, sockaddr_un& address);

}  // namespace mykestrix::platform
