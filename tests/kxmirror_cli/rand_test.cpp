#include <gtest/gtest.h>

#include <cstdlib>

#include "util/rand.h"

namespace kxmirror {
namespace {

// The C library's jrand48 is the reference for the generator's output.
TEST(Rand, SameSequenceAsTheCLibraryJrand48) {
    for (unsigned short seed : {0, 1, 0x1234, 0xFFFF}) {
        vl_rand rand = {{seed, static_cast<std::uint16_t>(seed ^ 0x5A5A), 0x00C3}};
        unsigned short reference[3] = {rand.xsubi[0], rand.xsubi[1], rand.xsubi[2]};
        for (int i = 0; i < 1000; ++i) {
            auto expected = static_cast<std::uint32_t>(jrand48(reference));
            ASSERT_EQ(vl_rand_u32(&rand), expected) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(Rand, SeededFromTheClock) {
    vl_rand a, b;
    vl_rand_init(&a);
    b = a;
    EXPECT_EQ(vl_rand_u32(&a), vl_rand_u32(&b));
}

} // namespace
} // namespace kxmirror
