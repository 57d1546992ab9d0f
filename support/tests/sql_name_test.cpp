#include <gtest/gtest.h>

#include <string>

#include "support/SqlName.h"

// A quoted name always stays one identifier, whatever quotes and words it holds.
TEST(QuoteSqlName, DoublesQuotesInside)
{
    const struct {
        std::string name, quoted;
    } cases[] = {
        {"STANDS", "\"STANDS\""},
        {"", "\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"x\"; DROP TABLE ora_users; --", "\"x\"\"; DROP TABLE ora_users; --\""},
        {"\"", "\"\"\"\""},
        {"Põld", "\"Põld\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteSqlName(c.name), c.quoted) << c.name;
}
