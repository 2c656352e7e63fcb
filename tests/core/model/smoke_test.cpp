#include <gtest/gtest.h>
#include "model/matl.h"
TEST(Smoke, Empty) { Tmatl m; EXPECT_EQ(m.DielectricCount(), 0); }
