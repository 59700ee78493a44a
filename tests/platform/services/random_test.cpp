// The shared generator: reproducible from a seed, float draws inside both ends,
// integer draws below the upper end.
#include <gtest/gtest.h>

#include "platform/services/random.h"

namespace shimmer {
namespace {

TEST(RandomStream, SeededStreamsRepeatAndDrawsStayInRange) {
    RandomStream random(99);
    std::vector<float> first;
    for (int i = 0; i < 8; ++i) first.push_back(random.Range(-1.0f, 1.0f));
    random.Seed(99);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(random.Range(-1.0f, 1.0f), first[static_cast<size_t>(i)]);

    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 20000; ++i) {
        const int n = random.Range(3, 7);
        ASSERT_GE(n, 3);
        ASSERT_LT(n, 7) << "the upper end is never drawn";
        sawLow |= n == 3;
        sawHigh |= n == 6;
        const float f = random.Range(2.0f, 2.5f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 2.5f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(random.Range(5, 5), 5);
    EXPECT_EQ(random.Range(5, 2), 5) << "an empty integer range gives its lower end";
    EXPECT_EQ(random.Range(1.5f, 1.5f), 1.5f);
}

}  // namespace
}  // namespace shimmer
