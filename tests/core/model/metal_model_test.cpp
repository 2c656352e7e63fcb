#include <gtest/gtest.h>

#include <string>

#include "model/MetalModel.h"

namespace {

TEST(MetalModel, EveryKnownTextReadsBackToItself) {
  for (int i = 0; i < static_cast<int>(TMetalModel::Other); ++i) {
    const auto model = static_cast<TMetalModel>(i);
    const std::string_view text = MetalModelText(model);
    ASSERT_FALSE(text.empty()) << i;
    EXPECT_EQ(MetalModelOf(text), model) << text;
  }
}

TEST(MetalModel, TextsAreComparedExactly) {
  for (const char* text : {"", "thickmetalmodel", "Normal ", "ThickMetal", "Volumes"})
    EXPECT_EQ(MetalModelOf(text), TMetalModel::Other) << text;
  EXPECT_TRUE(MetalModelText(TMetalModel::Other).empty());
}

}  // namespace
