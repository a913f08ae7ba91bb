#pragma once
// Pieces shared by the pipe client, server and connection on this machine.
#include <sys/un.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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

struct PipeAccess {
  static PipeConnection make(int fd, PipePeer peer) { return PipeConnection(fd, peer); }
  // A server-side connection that frees its instance when it closes.
  static PipeConnection make_served(int fd, PipePeer peer, std::shared_ptr<PipeServerState> server, std::uint64_t id) {
    PipeConnection connection(fd, peer);
    connection.server_ = std::move(server);
    connection.served_id_ = id;
    return connection;
  }
};

// Ends a connection the server handed out: its instance takes the next client at once, and
// the socket `fd` is closed once the client has hung up (see pipe_server.cpp).
void close_served(PipeServerState& state, std::uint64_t id, int fd);

// The pipe name without its `\\.\pipe\` prefix (the prefix matched in any case).
std::string_view bare_pipe_name(std::string_view name);

// Maps an errno value of a socket call to the Windows code a pipe call would give.
SysError pipe_errno_error(int err);

// The peer's pid and uid of a connected AF_UNIX socket.
PipePeer socket_peer(int fd);

// Creates the runtime folder when missing and makes sure it is a folder of this user that
// nobody else can enter (0700).
std::expected<std::filesystem::path, SysError> ensure_pipe_runtime_dir();

// Fills a sockaddr_un for `path`; false when the path does not fit.
bool unix_address(const std::filesystem::path& path, sockaddr_un& address);

}  // namespace mykestrix::platform
