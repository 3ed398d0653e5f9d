/*
 * Checks that a fresh CBootHeader has empty fields, no located header and nothing to write.
 */
#include <gtest/gtest.h>

#include "BootHeader.h"

TEST(BootHeaderRecord, NewRecordGettersAreEmpty) {
    CBootHeader header;
    for (const auto& info : kHeaderFields) EXPECT_EQ(header.GetField(info.field), "") << info.key;
    EXPECT_FALSE(header.IsLocated());
    EXPECT_EQ(header.WriteBack(), WriteOutcome::NothingToWrite);
}
