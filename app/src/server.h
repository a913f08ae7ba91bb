#pragma once
// The server object brings the device side up and connects to it, on a thread of its own:
// adb server, device choice (optionally switching it to TCP/IP), push of the device server file,
// the adb tunnel, the device server started with app_process, and the video, audio and control
// sockets. It then waits until stopped. A listing request only runs the device server and waits
// for it to exit.
//
// Lifecycle: vl_server_init, vl_server_start, vl_server_stop (any number of times, any thread),
// vl_server_join, vl_server_destroy (after the threads using the sockets were joined).

#include <cstdint>
#include <string>

#include "adb/adb_tunnel.h"
#include "options.h"
#include "util/intr.h"
#include "util/log.h"
#include "util/net.h"
#include "util/process.h"
#include "util/thread.h"
#include "util/tick.h"

namespace kxmirror {

inline constexpr std::size_t VL_DEVICE_NAME_FIELD_LENGTH = 64;

struct vl_server_info {
  char device_name[VL_DEVICE_NAME_FIELD_LENGTH];
};

// What the device server start needs of the option record, plus the session identifier.
struct vl_server_params {
  std::uint32_t scid;
  const char* req_serial;
  vl_log_level log_level;
  vl_codec video_codec;
  vl_codec audio_codec;
  vl_video_source video_source;
  vl_audio_source audio_source;
  vl_camera_facing camera_facing;
  const char* crop;
  const char* video_codec_options;
  const char* audio_codec_options;
  const char* video_encoder;
  const char* audio_encoder;
  const char* camera_id;
  const char* camera_size;
  const char* camera_ar;
  std::uint16_t camera_fps;
  vl_port_range port_range;
  std::uint32_t tunnel_host;
  std::uint16_t tunnel_port;
  std::uint16_t max_size;
  std::uint32_t video_bit_rate;
  std::uint32_t audio_bit_rate;
  const char* max_fps;
  const char* angle;
  vl_tick screen_off_timeout;
  vl_orientation capture_orientation;
  vl_orientation_lock capture_orientation_lock;
  bool control;
  std::uint32_t display_id;
  const char* new_display;
  vl_display_ime_policy display_ime_policy;
  bool video;
  bool audio;
  bool audio_dup;
  bool show_touches;
  bool stay_awake;
  bool force_adb_forward;
  bool power_off_on_close;
  bool clipboard_autosync;
  bool downsize_on_error;
  bool tcpip;
  const char* tcpip_dst;
  bool select_usb;
  bool select_tcpip;
  bool cleanup;
  bool power_on;
  bool kill_adb_on_close;
  bool camera_high_speed;
  const char* camera_zoom;
  bool camera_torch;
  std::uint8_t min_size_alignment;
  bool flex_display;
  bool vd_destroy_content;
  bool vd_system_decorations;
  bool keep_active;
  std::uint8_t list;
};

// The server parameters of an option record.
vl_server_params vl_server_params_from_options(std::uint32_t scid, const vl_options& options);

struct vl_server;

struct vl_server_callbacks {
  // The server thread ends without a connection.
  void (*on_connection_failed)(vl_server* server, void* userdata);
  // The sockets are ready, or a listing run has ended.
  void (*on_connected)(vl_server* server, void* userdata);
  // The device server process ended.
  void (*on_disconnected)(vl_server* server, void* userdata);
};

struct vl_server {
  vl_server_params params;
  std::string serial;              // the chosen device (address:port after TCP/IP set-up)
  std::string device_socket_name;  // "kxmirror_%08x"

  vl_thread thread;
  vl_mutex mutex;
  vl_cond cond;
  bool stopped = false;
  vl_intr intr;

  vl_adb_tunnel tunnel;
  vl_socket video_socket = nullptr;
  vl_socket audio_socket = nullptr;
  vl_socket control_socket = nullptr;

  vl_server_info info{};

  const vl_server_callbacks* cbs = nullptr;
  void* cbs_userdata = nullptr;
};

bool vl_server_init(vl_server* server, const vl_server_params& params, const vl_server_callbacks* cbs,
                    void* cbs_userdata);
bool vl_server_start(vl_server* server);
void vl_server_stop(vl_server* server);
void vl_server_join(vl_server* server);
void vl_server_destroy(vl_server* server);

// Checks a value passed to the device's shell: it may hold no shell metacharacter, blank or
// control character. Logs "Invalid server param: [%s]" when refused.
bool vl_server_param_is_safe(const char* value);

}  // namespace kxmirror
