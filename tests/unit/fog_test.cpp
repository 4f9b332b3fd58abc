// The fog fraction: linear and exponential over the fog range, clamped to
// 0..1, 0 without fog, and 0 where a range of no depth gives 0/0.
#include <gtest/gtest.h>

#include <cmath>

#include "prepare/fog.h"

using namespace qv;

TEST(Foggy, KindsRangesAndClamping) {
    Fog fc;
    fc.fogden = 0.5f;
    fc.fogbackz = -40;
    fc.fogfrontz = 60;
    EXPECT_EQ(foggy(fc, 50), 0);  // fogtype -1: no fog
    fc.fogtype = 0;
    EXPECT_FLOAT_EQ(foggy(fc, 50), 0.25f);
    EXPECT_EQ(foggy(fc, 400), 1);
    EXPECT_EQ(foggy(fc, -10), 0);
    fc.fogtype = 1;
    EXPECT_FLOAT_EQ(foggy(fc, 100), 1 - std::exp(-0.5f));
    EXPECT_EQ(foggy(fc, -100), 0);
}

TEST(Foggy, RangeOfNoDepthGivesNoNaN) {
    Fog fc;
    fc.fogden = 0.5f;
    fc.fogbackz = fc.fogfrontz = 12;  // one object: zlo = zhi
    for (int type : {0, 1}) {
        fc.fogtype = type;
        EXPECT_EQ(foggy(fc, 0), 0) << type;
        EXPECT_EQ(foggy(fc, 5), 1) << type;
        EXPECT_EQ(foggy(fc, -5), 0) << type;
        EXPECT_EQ(foggy(fc, NAN), 0) << type;
    }
}
