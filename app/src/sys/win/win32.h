#pragma once
// The one way the client's Windows files include the system headers: Winsock before
// <windows.h> (the other order declares the old socket interface), without the min/max macros
// that would break std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
