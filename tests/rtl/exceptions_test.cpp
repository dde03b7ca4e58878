/*
 * Checks that a stream error caught through its base class keeps its message.
 */
#include <gtest/gtest.h>

#include "rtl/exceptions.h"

TEST(Exception, KeepsItsMessageAndIsCaughtByItsBase)
{
  try {
    throw EReadError("Stream read error");
  } catch (const EStreamError& E) {
    EXPECT_EQ(E.Message(), "Stream read error");
    EXPECT_STREQ(E.what(), "Stream read error");
  }
}
