// Screen geometry as tables: content rectangle, window sizes and window-to-frame mapping.

#include <gtest/gtest.h>

#include "geometry.h"

namespace {

using namespace kxmirror;

struct rect_case {
  const char* name;
  vl_size window;
  vl_size content;
  bool video;
  vl_render_fit fit;
  vl_frect expected;
};

class ContentRect : public ::testing::TestWithParam<rect_case> {};

TEST_P(ContentRect, IsWhereTheContentGoes) {
  const rect_case& c = GetParam();
  vl_frect r = vl_geometry_content_rect(c.window, c.content, c.video, c.fit);
  EXPECT_FLOAT_EQ(r.x, c.expected.x);
  EXPECT_FLOAT_EQ(r.y, c.expected.y);
  EXPECT_FLOAT_EQ(r.w, c.expected.w);
  EXPECT_FLOAT_EQ(r.h, c.expected.h);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentRect,
    ::testing::Values(
        rect_case{"TallContentInASquareWindowGetsSideBands",
                  {500, 500},
                  {1080, 2400},
                  true,
                  VL_RENDER_FIT_LETTERBOX,
                  {137.5f, 0, 225, 500}},
        rect_case{"WideContentInATallWindowGetsBandsAboveAndBelow",
                  {500, 1000},
                  {1920, 1080},
                  true,
                  VL_RENDER_FIT_LETTERBOX,
                  {0, 359.375f, 500, 281.25f}},
        rect_case{"AspectEqualWithinTruncationFillsTheWindow",
                  {540, 1200},
                  {1080, 2400},
                  true,
                  VL_RENDER_FIT_LETTERBOX,
                  {0, 0, 540, 1200}},
        rect_case{"AutoFitIsLetterbox", {500, 500}, {1080, 2400}, true, VL_RENDER_FIT_AUTO, {137.5f, 0, 225, 500}},
        rect_case{"StretchedFillsTheWindow", {500, 500}, {1080, 2400}, true, VL_RENDER_FIT_STRETCHED, {0, 0, 500, 500}},
        rect_case{"UnscaledLargerContentIsClippedAtTheTopLeft",
                  {1280, 720},
                  {1920, 1080},
                  true,
                  VL_RENDER_FIT_UNSCALED,
                  {0, 0, 1920, 1080}},
        rect_case{"UnscaledSmallerContentIsCentred",
                  {1280, 720},
                  {640, 360},
                  true,
                  VL_RENDER_FIT_UNSCALED,
                  {320, 180, 640, 360}},
        rect_case{"IconFittingTheWindowIsCentredAtItsSize",
                  {500, 500},
                  {100, 50},
                  false,
                  VL_RENDER_FIT_STRETCHED,
                  {200, 225, 100, 50}},
        rect_case{"IconLargerThanTheWindowIsLetterboxed",
                  {100, 100},
                  {200, 100},
                  false,
                  VL_RENDER_FIT_UNSCALED,
                  {0, 25, 100, 50}}),
    [](const ::testing::TestParamInfo<rect_case>& p) { return std::string(p.param.name); });

struct size_case {
  const char* name;
  vl_size current;
  vl_size content;
  std::optional<vl_size> bounds;
  vl_size expected;
};

class OptimalSize : public ::testing::TestWithParam<size_case> {};

TEST_P(OptimalSize, FitsTheDisplayAndTheAspectRatio) {
  const size_case& c = GetParam();
  EXPECT_EQ(vl_geometry_optimal_size(c.current, c.content, c.bounds), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptimalSize,
    ::testing::Values(
        size_case{"PhoneOnALaptopDisplay", {1080, 2400}, {1080, 2400}, vl_size{1920, 1040}, {424, 944}},
        size_case{"WithoutDisplayBoundsOnlyTheAspectRatio", {1000, 1000}, {1080, 2400}, std::nullopt, {450, 1000}},
        size_case{"UsableAreaBelowTheMarginClampsToZero", {800, 600}, {800, 600}, vl_size{50, 2000}, {0, 0}},
        size_case{"ContentWithoutAreaKeepsTheCurrentSize", {640, 480}, {0, 2400}, vl_size{1920, 1040}, {640, 480}},
        size_case{"AspectEqualWithinTruncationIsKept", {540, 1201}, {1080, 2400}, std::nullopt, {540, 1201}}),
    [](const ::testing::TestParamInfo<size_case>& p) { return std::string(p.param.name); });

TEST(ResizeForContent, ScalesTheWindowByTheChangeThenFits) {
  // Portrait to landscape: 450x1000 scaled by (2400/1080, 1080/2400), then fitted.
  EXPECT_EQ(vl_geometry_resize_for_content({450, 1000}, {1080, 2400}, {2400, 1080}, false, vl_size{3000, 3000}),
            (vl_size{1000, 450}));
  // The flex display takes the new content size, within the display.
  EXPECT_EQ(vl_geometry_resize_for_content({450, 1000}, {1080, 2400}, {800, 600}, true, vl_size{1920, 1040}),
            (vl_size{800, 600}));
  EXPECT_EQ(vl_geometry_resize_for_content({450, 1000}, {1080, 2400}, {1600, 1200}, true, vl_size{1920, 1040}),
            (vl_size{1258, 944}));
}

struct point_case {
  const char* name;
  vl_orientation orientation;
  std::int32_t x, y;
  vl_point expected;
};

class WindowToFrame : public ::testing::TestWithParam<point_case> {};

// A 200x100 content drawn at (10, 20) twice its size; the window point (110, 70) is the
// content's (50, 25).
TEST_P(WindowToFrame, FollowsTheOrientation) {
  const point_case& c = GetParam();
  vl_frect rect{10, 20, 400, 200};
  EXPECT_EQ(vl_geometry_window_to_frame(rect, {200, 100}, c.orientation, c.x, c.y), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowToFrame,
                         ::testing::Values(point_case{"Rotation0", VL_ORIENTATION_0, 110, 70, {50, 25}},
                                           point_case{"Rotation90", VL_ORIENTATION_90, 110, 70, {25, 150}},
                                           point_case{"Rotation180", VL_ORIENTATION_180, 110, 70, {150, 75}},
                                           point_case{"Rotation270", VL_ORIENTATION_270, 110, 70, {75, 50}},
                                           point_case{"Flip0", VL_ORIENTATION_FLIP_0, 110, 70, {150, 25}},
                                           point_case{"Flip90", VL_ORIENTATION_FLIP_90, 110, 70, {75, 150}},
                                           point_case{"Flip180", VL_ORIENTATION_FLIP_180, 110, 70, {50, 75}},
                                           point_case{"Flip270", VL_ORIENTATION_FLIP_270, 110, 70, {25, 50}},
                                           point_case{
                                               "OutsideTheRectangleIsNotClamped", VL_ORIENTATION_0, 0, 0, {-5, -10}}),
                         [](const ::testing::TestParamInfo<point_case>& p) { return std::string(p.param.name); });

TEST(WindowToFrame, TopLeftOfARotatedPhoneIsTheFrameBottomLeft) {
  vl_size content = vl_content_size({1080, 2400}, VL_ORIENTATION_90);
  ASSERT_EQ(content, (vl_size{2400, 1080}));
  vl_frect rect = vl_geometry_content_rect({1000, 450}, content, true, VL_RENDER_FIT_LETTERBOX);
  EXPECT_EQ(vl_geometry_window_to_frame(rect, content, VL_ORIENTATION_90, static_cast<std::int32_t>(rect.x),
                                        static_cast<std::int32_t>(rect.y)),
            (vl_point{0, 2400}));
}

}  // namespace
