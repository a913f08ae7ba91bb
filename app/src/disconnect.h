#pragma once
// The disconnection timer: loads the "disconnected" icon on its own thread ("vistrel-dis"),
// hands it over, and fires once the deadline passes unless interrupted first.

#include "util/thread.h"
#include "util/tick.h"

struct SDL_Surface;

namespace kxmirror {

struct vl_disconnect;

struct vl_disconnect_callbacks {
  // The callback owns the icon.
  void (*on_icon_loaded)(vl_disconnect* d, SDL_Surface* icon, void* userdata);
  void (*on_timeout)(vl_disconnect* d, void* userdata);
};

struct vl_disconnect {
  vl_thread thread;
  vl_mutex mutex;
  vl_cond cond;
  bool interrupted = false;
  vl_tick deadline = 0;
  const vl_disconnect_callbacks* cbs = nullptr;
  void* cbs_userdata = nullptr;
};

bool vl_disconnect_start(vl_disconnect* d, vl_tick deadline, const vl_disconnect_callbacks* cbs, void* cbs_userdata);
void vl_disconnect_interrupt(vl_disconnect* d);
void vl_disconnect_join(vl_disconnect* d);
void vl_disconnect_destroy(vl_disconnect* d);

}  // namespace kxmirror
