#pragma once
// Named pipes as Windows programs use them: a server that makes up to N instances of one
// pipe name, each instance waiting for one client at a time, and clients that open the
// name, write, read and wait until the other side has read what they wrote.
//
// Names are the part after `\\.\pipe\` (the full `\\.\pipe\NAME` form is accepted too).
// Failures carry the Windows codes callers test for:
//   2   ERROR_FILE_NOT_FOUND      no server has an instance of that name
//   5   ERROR_ACCESS_DENIED       the server refused this peer (see same_user_only), or the
//                                 name is owned by another live server process
//   231 ERROR_PIPE_BUSY           every instance is busy with a client
//   109 ERROR_BROKEN_PIPE         a read found the other side closed (end of stream)
//   232 ERROR_NO_DATA             a write found the other side closed
//   233 ERROR_PIPE_NOT_CONNECTED  the connection was already closed on this side
//   121 ERROR_SEM_TIMEOUT         a read passed its deadline (an open that passes its
//                                 deadline counts as busy, 231)
//   995 ERROR_OPERATION_ABORTED   a wait for a client ended because the server shut down
//
// How a machine carries pipes is its implementation's business (on Linux:
// platform/linux/pipe_paths.h); this header declares only what every implementation offers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys_error.h"

namespace mykestrix::platform {

struct PipeServerState;

// The Windows limit value for "as many instances as the system allows".
inline constexpr unsigned PIPE_UNLIMITED_INSTANCES = 255;

// Whether a server currently holds the pipe name (made it and has not shut down), whether or
// not an instance is free. For waiting until a freshly started server is up.
bool pipe_exists(std::string_view name);

// Who is on the other end of a connection, as the system reports it.
struct PipePeer {
  std::uint32_t pid = 0;
};

// One open connection, client side or server side. Move-only; closing (or destroying) it
// ends the connection for the other side. Calls on one connection are not meant to be made
// from several threads at once; different connections are independent.
class PipeConnection {
 public:
  PipeConnection();  // not connected: every call fails with ERROR_PIPE_NOT_CONNECTED
  PipeConnection(PipeConnection&& other) noexcept;
  PipeConnection& operator=(PipeConnection&& other) noexcept;
  PipeConnection(const PipeConnection&) = delete;
  PipeConnection& operator=(const PipeConnection&) = delete;
  ~PipeConnection();

  // One read of what is available, at most `max` bytes, blocking until at least one byte
  // arrives (as ReadFile on a byte-mode pipe). Answers the count read (> 0); the end of the
  // stream is ERROR_BROKEN_PIPE, a passed read deadline ERROR_SEM_TIMEOUT.
  std::expected<std::size_t, SysError> read(char* buffer, std::size_t max);

  // Reads up to and including the first '\n', or to the end of the stream (an empty text
  // when the other side closed without writing). More than `max_bytes` without a line feed
  // fails with ERROR_MORE_DATA. Bytes after the line feed are kept for the next read.
  std::expected<std::string, SysError> read_line(std::size_t max_bytes);

  // Writes every byte (retrying short writes). A closed peer is ERROR_NO_DATA, also once a
  // read has found the end of the stream.
  std::expected<void, SysError> write_all(std::string_view bytes);

  // Makes sure the other side can read everything written so far, also after this side
  // closes (FlushFileBuffers on a pipe).
  std::expected<void, SysError> flush();

  // Bounds every later read (and read_line) by `timeout`; nullopt waits as long as needed.
  void set_read_timeout(std::optional<std::chrono::milliseconds> timeout);

  // For a connection that from here on is only written to (a stream of replies): watches for
  // the other side hanging up and then calls `on_hang_up`, once, on a thread of the pipe layer
  // (on Windows a pending read that ends in ERROR_BROKEN_PIPE; bytes the other side sends
  // meanwhile are dropped). No read may be made on the connection while it is watched. The
  // watch ends with the connection: close() waits for a call of `on_hang_up` in progress, so
  // `on_hang_up` must not close the connection itself.
  std::expected<void, SysError> watch_for_hang_up(std::function<void()> on_hang_up);

  // The process on the other end, as seen when the connection was made.
  PipePeer peer() const;

  // Ends the connection. On the server side the instance is free for its next client from
  // here on (DisconnectNamedPipe).
  void close();

  struct Impl;  // each implementation's own

 private:
  friend struct PipeAccess;
  explicit PipeConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct PipeClientOptions {
  // How long the open waits for the server to accept or refuse. A server that does not
  // answer in time counts as busy (ERROR_PIPE_BUSY), which callers retry.
  std::chrono::milliseconds open_timeout{2000};
  // Bound on every read of the opened connection; nullopt waits as long as needed.
  std::optional<std::chrono::milliseconds> read_timeout;
  // Whether the open waits for the server's answer (taken by an instance, or refused), so that
  // a refusal (busy, denied, absent) shows here, as on Windows. Without the wait the open
  // returns once the connection is made and the request can be written at once, saving the
  // answer's round trip; a refusal then shows at the first read (or a write), with the same
  // codes, and open_timeout bounds that read's wait for the answer. Meant for a caller that
  // writes first and retries whole exchanges. An implementation whose open answers at once
  // needs no wait either way.
  bool await_answer = true;
};

// Opens the pipe for reading and writing (CreateFileW on `\\.\pipe\NAME`).
std::expected<PipeConnection, SysError> pipe_open(std::string_view name, const PipeClientOptions& options = {});

struct PipeServerOptions {
  // The Windows security descriptor of the instances, e.g.
  // "D:P(A;;GA;;;AU)(A;;GA;;;BA)(A;;GA;;;SY)". An implementation without descriptors stands
  // in for it with private files and same_user_only.
  std::string security_descriptor;
  unsigned max_instances = PIPE_UNLIMITED_INSTANCES;
  // The instances' buffer sizes; an implementation whose buffers are at least this large by
  // default need not set them.
  std::size_t in_buffer_size = 131072;
  std::size_t out_buffer_size = 131072;
  // Refuse clients of another user than the server's (an administrator is let in). A refused
  // client's open fails with ERROR_ACCESS_DENIED.
  bool same_user_only = false;
};

class PipeServer;

// One instance of a server's pipe. A loop makes one, waits for a client on it, serves the
// connection and closes it, then waits again or drops the instance. While every instance
// holds a client, clients see ERROR_PIPE_BUSY; when no instance exists at all,
// ERROR_FILE_NOT_FOUND. A client that arrives while an instance is about to free (its
// client has hung up, the server has not closed yet) waits for it, as a client waiting for
// the pipe does on Windows, within its open timeout.
class PipeInstance {
 public:
  PipeInstance(PipeInstance&& other) noexcept;
  PipeInstance& operator=(PipeInstance&& other) noexcept;
  PipeInstance(const PipeInstance&) = delete;
  PipeInstance& operator=(const PipeInstance&) = delete;
  ~PipeInstance();

  // Waits for a client (ConnectNamedPipe). ERROR_OPERATION_ABORTED once the server is shut
  // down. As on Windows, a client may connect to an instance as soon as it exists, before
  // this is called; the instance counts as busy from the moment a client is handed over
  // until that connection is closed or the next call, whichever comes first.
  std::expected<PipeConnection, SysError> wait_for_client();

 private:
  friend class PipeServer;
  explicit PipeInstance(std::shared_ptr<PipeServerState> state);
  std::shared_ptr<PipeServerState> state_;
  std::uint64_t served_id_ = 0;  // the connection last handed over (0: none)
};

// The server side of one pipe name in this process. Thread-safe: several loops may make
// instances and wait on them at once. Destroying it shuts it down and frees the name.
class PipeServer {
 public:
  static std::expected<PipeServer, SysError> create(std::string_view name, const PipeServerOptions& options = {});

  PipeServer(PipeServer&& other) noexcept;
  PipeServer& operator=(PipeServer&& other) noexcept;
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;
  ~PipeServer();

  // Makes an instance (CreateNamedPipeW); ERROR_PIPE_BUSY when max_instances exist already,
  // ERROR_OPERATION_ABORTED after shutdown.
  std::expected<PipeInstance, SysError> create_instance();

  // Stops accepting clients, wakes every wait_for_client with ERROR_OPERATION_ABORTED and
  // returns once the name is free again (clients then see ERROR_FILE_NOT_FOUND). Connections
  // already handed out stay open. Safe to call from any thread, more than once.
  void shutdown();

 private:
  explicit PipeServer(std::shared_ptr<PipeServerState> state);
  std::shared_ptr<PipeServerState> state_;
};

}  // namespace mykestrix::platform
