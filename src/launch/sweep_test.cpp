#include "launch/sweep.h"

#include <gtest/gtest.h>

namespace {

// Only a directory nobody holds, old enough, whose process is gone or is
// another process by now, is a run that is over.
TEST(Sweep, ARunIsOverOnlyWhenNothingSaysItLives) {
  const struct {
    const char* what;
    LeftoverFacts facts;
    bool over;
  } cases[] = {
      {"killed", {true, false, 120, false, false}, true},
      {"its id taken by a later process", {true, false, 120, true, true}, true},
      {"alive", {true, false, 120, true, false}, false},
      {"held by its run", {true, true, 120, false, false}, false},
      {"not a minute old", {true, false, SWEEP_MIN_AGE_S - 1, false, false}, false},
      {"exactly a minute old", {true, false, SWEEP_MIN_AGE_S, false, false}, true},
      {"another user's or a link", {false, false, 120, false, false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(run_is_over(c.facts), c.over) << c.what;
}

}  // namespace
