#include "geometry.h"

#include <algorithm>

namespace kxmirror {

namespace {

vl_frect letterbox(vl_size window, vl_size content) {
  std::uint32_t ww = window.width, wh = window.height, cw = content.width, ch = content.height;
  if (cw == 0 || ch == 0) {
    return {0, 0, static_cast<float>(ww), static_cast<float>(wh)};
  }
  // Equal within integer truncation: the content fills the window.
  if (ww * ch / cw == wh || wh * cw / ch == ww) {
    return {0, 0, static_cast<float>(ww), static_cast<float>(wh)};
  }
  vl_frect r;
  if (ww * ch < wh * cw) {
    // The window is relatively taller: bands above and below.
    r.x = 0;
    r.w = static_cast<float>(ww);
    r.h = static_cast<float>(ww) * static_cast<float>(ch) / static_cast<float>(cw);
    r.y = (static_cast<float>(wh) - r.h) * 0.5f;
  } else {
    r.y = 0;
    r.h = static_cast<float>(wh);
    r.w = static_cast<float>(wh) * static_cast<float>(cw) / static_cast<float>(ch);
    r.x = (static_cast<float>(ww) - r.w) * 0.5f;
  }
  return r;
}

// Within the usable area less the margin, then one side shrunk to the content's aspect ratio.
vl_size fit(vl_size size, vl_size content, std::optional<vl_size> usable_bounds) {
  std::uint32_t w = size.width, h = size.height;
  if (usable_bounds) {
    std::uint32_t bw = std::max<std::uint32_t>(usable_bounds->width, VL_DISPLAY_MARGIN) - VL_DISPLAY_MARGIN;
    std::uint32_t bh = std::max<std::uint32_t>(usable_bounds->height, VL_DISPLAY_MARGIN) - VL_DISPLAY_MARGIN;
    w = std::min(w, bw);
    h = std::min(h, bh);
  }
  std::uint32_t cw = content.width, ch = content.height;
  if (h == w * ch / cw || w == h * cw / ch) {
    // already the content's aspect ratio, within truncation
  } else if (w * ch >= h * cw) {
    w = h * cw / ch;
  } else {
    h = w * ch / cw;
  }
  return {static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
}

}  // namespace

vl_size vl_content_size(vl_size frame_size, vl_orientation orientation) {
  return vl_orientation_is_swap(orientation) ? vl_size{frame_size.height, frame_size.width} : frame_size;
}

vl_frect vl_geometry_content_rect(vl_size window, vl_size content, bool video, vl_render_fit render_fit) {
  float ww = window.width, wh = window.height, cw = content.width, ch = content.height;
  if (!video) {
    if (window.width >= content.width && window.height >= content.height) {
      return {(ww - cw) * 0.5f, (wh - ch) * 0.5f, cw, ch};
    }
    return letterbox(window, content);
  }
  switch (render_fit) {
    case VL_RENDER_FIT_UNSCALED:
      return {std::max(0.0f, (ww - cw) * 0.5f), std::max(0.0f, (wh - ch) * 0.5f), cw, ch};
    case VL_RENDER_FIT_STRETCHED:
      return {0, 0, ww, wh};
    default:
      return letterbox(window, content);
  }
}

vl_size vl_geometry_optimal_size(vl_size current, vl_size content, std::optional<vl_size> usable_bounds) {
  if (content.width == 0 || content.height == 0) {
    return current;
  }
  return fit(current, content, usable_bounds);
}

vl_size vl_geometry_resize_for_content(vl_size window, vl_size old_content, vl_size new_content, bool flex_display,
                                       std::optional<vl_size> usable_bounds) {
  vl_size target = new_content;
  if (!flex_display) {
    std::uint32_t w = old_content.width ? std::uint32_t(window.width) * new_content.width / old_content.width : 0;
    std::uint32_t h = old_content.height ? std::uint32_t(window.height) * new_content.height / old_content.height : 0;
    target = {static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
  }
  if (new_content.width && new_content.height) {
    target = fit(target, new_content, usable_bounds);
  }
  return target;
}

vl_point vl_geometry_window_to_frame(vl_frect rect, vl_size content, vl_orientation orientation, std::int32_t x,
                                     std::int32_t y) {
  auto dx = static_cast<std::int64_t>(static_cast<float>(x) - rect.x);
  auto dy = static_cast<std::int64_t>(static_cast<float>(y) - rect.y);
  std::int32_t cw = content.width, ch = content.height;
  auto fx = static_cast<std::int32_t>(static_cast<float>(cw) * static_cast<float>(dx) / rect.w);
  auto fy = static_cast<std::int32_t>(static_cast<float>(ch) * static_cast<float>(dy) / rect.h);
  switch (orientation) {
    case VL_ORIENTATION_0:
      return {fx, fy};
    case VL_ORIENTATION_90:
      return {fy, cw - fx};
    case VL_ORIENTATION_180:
      return {cw - fx, ch - fy};
    case VL_ORIENTATION_270:
      return {ch - fy, fx};
    case VL_ORIENTATION_FLIP_0:
      return {cw - fx, fy};
    case VL_ORIENTATION_FLIP_90:
      return {ch - fy, cw - fx};
    case VL_ORIENTATION_FLIP_180:
      return {fx, ch - fy};
    case VL_ORIENTATION_FLIP_270:
      return {fy, fx};
  }
  return {fx, fy};
}

}  // namespace kxmirror
