#include <gtest/gtest.h>

#include "options.h"

namespace kxmirror {
namespace {

// Applies an orientation to a point of a w x h image: returns where the point lands.
struct point {
  int x, y;
  bool operator==(const point&) const = default;
};

point transform_point(vl_orientation o, point p, int w, int h) {
  if (vl_orientation_is_mirror(o)) {
    p.x = w - 1 - p.x;  // the flip comes before the rotation
  }
  for (unsigned i = 0; i < vl_orientation_get_rotation(o); ++i) {
    p = {h - 1 - p.y, p.x};  // a clockwise quarter turn
    std::swap(w, h);
  }
  return p;
}

TEST(Orientation, ApplyMatchesDoingOneTransformAfterTheOther) {
  // Composing must equal applying src, then transform, to actual points.
  const int w = 5, h = 3;
  for (unsigned s = 0; s < 8; ++s) {
    for (unsigned t = 0; t < 8; ++t) {
      auto src = static_cast<vl_orientation>(s);
      auto tr = static_cast<vl_orientation>(t);
      vl_orientation composed = vl_orientation_apply(src, tr);
      int sw = vl_orientation_is_swap(src) ? h : w;
      int sh = vl_orientation_is_swap(src) ? w : h;
      for (point p : {point{0, 0}, point{4, 0}, point{1, 2}, point{3, 1}}) {
        point step = transform_point(tr, transform_point(src, p, w, h), sw, sh);
        EXPECT_EQ(transform_point(composed, p, w, h), step)
            << vl_orientation_get_name(src) << " then " << vl_orientation_get_name(tr);
      }
    }
  }
}

TEST(Orientation, ExamplesAndNames) {
  EXPECT_EQ(vl_orientation_apply(VL_ORIENTATION_90, VL_ORIENTATION_FLIP_0), VL_ORIENTATION_FLIP_270);
  EXPECT_EQ(vl_orientation_apply(VL_ORIENTATION_FLIP_90, VL_ORIENTATION_90), VL_ORIENTATION_FLIP_180);
  EXPECT_STREQ(vl_orientation_get_name(VL_ORIENTATION_FLIP_180), "flip180");
  EXPECT_STREQ(vl_orientation_get_name(VL_ORIENTATION_270), "270");
}

}  // namespace
}  // namespace kxmirror
