#pragma once
// How pipes are carried on this machine: a pipe is an AF_UNIX stream socket, pipe N is the
// socket file N in the runtime folder, so a test can reach a program's pipe from outside.
// The folder is private to the user (0700) and every socket is 0600.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/pipe.h"

namespace mykestrix::platform {

// The folder that holds the pipe sockets: `$MYKESTRIX_PIPE_DIR` when set, else
// `$XDG_RUNTIME_DIR/mykestrix-pipes`, else `/tmp/mykestrix-pipes-<uid>`. Not created here.
std::filesystem::path pipe_runtime_dir();

// The socket file of a pipe name in the runtime folder; the name may be given with or
// without its `\\.\pipe\` prefix.
std::filesystem::path pipe_socket_path(std::string_view name);

// The user id of the process on the other end, as seen when the connection was made.
std::uint32_t pipe_peer_uid(const PipeConnection& connection);

}  // namespace mykestrix::platform
