#include "disconnect.h"

#include "icon.h"
#include "util/log.h"

namespace kxmirror {

namespace {

int run_disconnect(void* data) {
  auto* d = static_cast<vl_disconnect*>(data);

  SDL_Surface* icon = vl_icon_load("disconnected.png");
  if (icon) {
    d->cbs->on_icon_loaded(d, icon, d->cbs_userdata);
  } else {
    LOGE("Could not load disconnected icon");
  }

  vl_mutex_lock(&d->mutex);
  bool timed_out = false;
  while (!d->interrupted && !timed_out) {
    timed_out = !vl_cond_timedwait(&d->cond, &d->mutex, d->deadline);
  }
  bool fire = !d->interrupted;
  vl_mutex_unlock(&d->mutex);

  if (fire) {
    d->cbs->on_timeout(d, d->cbs_userdata);
  }
  return 0;
}

}  // namespace

bool vl_disconnect_start(vl_disconnect* d, vl_tick deadline, const vl_disconnect_callbacks* cbs, void* cbs_userdata) {
  d->deadline = deadline;
  d->cbs = cbs;
  d->cbs_userdata = cbs_userdata;
  d->interrupted = false;
  if (!vl_mutex_init(&d->mutex)) {
    return false;
  }
  if (!vl_cond_init(&d->cond)) {
    vl_mutex_destroy(&d->mutex);
    return false;
  }
  if (!vl_thread_create(&d->thread, run_disconnect, "vistrel-dis", d)) {
    vl_cond_destroy(&d->cond);
    vl_mutex_destroy(&d->mutex);
    return false;
  }
  return true;
}

void vl_disconnect_interrupt(vl_disconnect* d) {
  vl_mutex_lock(&d->mutex);
  d->interrupted = true;
  vl_cond_signal(&d->cond);
  vl_mutex_unlock(&d->mutex);
}

void vl_disconnect_join(vl_disconnect* d) { vl_thread_join(&d->thread); }

void vl_disconnect_destroy(vl_disconnect* d) {
  vl_cond_destroy(&d->cond);
  vl_mutex_destroy(&d->mutex);
}

}  // namespace kxmirror
