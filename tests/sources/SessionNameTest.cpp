// Name syntax: the category separator and category tokens (the external-process prefixes: FuzzReplay.SessionName).
#include <gtest/gtest.h>

#include <string>

#include "sources/SessionName.h"

using namespace sm;

namespace {
// FindCategorySeparator's position and length as "position/length"; a missing separator fails the calling test.
std::string SeparatorOf(const std::string& text) {
    std::size_t position = 99, length = 99;
    EXPECT_TRUE(FindCategorySeparator(text, &position, &length)) << "text " << text;
    return std::to_string(position) + "/" + std::to_string(length);
}
}  // namespace

// The full rules are the name fuzz rule's (FuzzReplay.SessionName); one name of each form here.
TEST(CategorySeparator, EveryFormHasItsLength) {
    const struct { const char *text, *found; } cases[] = {
        {"VISA:GPIB0", "4/1"}, {"VISA::GPIB0", "4/2"}, {"VISA://GPIB0", "4/3"}, {"VISA/GPIB0", "4/1"},
        {"VISA\\\\GPIB0", "4/2"}, {"A:::B", "1/2"}, {"A/:B", "1/1"}, {"GPIB0::3/x", "5/2"}, {"::DMM1", "0/2"}};
    for (const auto& c : cases) EXPECT_EQ(SeparatorOf(c.text), c.found) << c.text;
}

TEST(CategoryCompare, AnyAndCaseInsensitiveTokens) {
    for (auto [text, any] : {std::pair{"", true}, {"?", true}, {"??", false}, {" ", false}}) EXPECT_EQ(IsAnyCategory(text), any) << text;
    EXPECT_TRUE(SameCategory("visa", CategoryVISA) && SameCategory("VxiPnp", CategoryVXIPNP));
    EXPECT_FALSE(SameCategory("VISA ", CategoryVISA) || SameCategory("VIS", CategoryVISA));
}
