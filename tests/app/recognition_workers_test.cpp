#include "app/tracking/recognition_workers.h"

#include <gtest/gtest.h>

#include <vector>

namespace zix {
namespace {

struct Frame {
    double uptime;
    int recognised;
    int workers;  // the count after the frame
};

void expectCounts(RecognitionWorkers& workers, const std::vector<Frame>& frames) {
    for (const Frame& frame : frames) {
        SCOPED_TRACE(testing::Message()
                     << "frame at " << frame.uptime << " s recognising " << frame.recognised);
        EXPECT_EQ(workers.afterFrame(frame.recognised, frame.uptime), frame.workers);
        EXPECT_EQ(workers.count(), frame.workers);
    }
}

TEST(RecognitionWorkers, GrowAtOnceAndShrinkOnlyAfterThirtySecondsToTheMostNeeded) {
    RecognitionWorkers workers;
    EXPECT_EQ(workers.count(), 2);
    expectCounts(workers, {
                                  {0.0, 0, 2},    // nothing to read: never below two
                                  {1.2, 1, 2},    //
                                  {2.4, 4, 4},    // four decks playing: four at once
                                  {3.6, 0, 4},    // paused: the engines stay a while
                                  {15.6, 3, 4},   //
                                  {32.3, 0, 4},   // 29.9 s since four were needed
                                  {32.4, 0, 3},   // 30 s: down to the three needed since
                                  {33.6, 4, 4},   // needed again: at once
                                  {63.5, 2, 4},   //
                                  {63.6, 1, 2},   // the minimum when no more was needed
                                  {94.8, 0, 2},   //
                                  {96.0, 3, 3},   //
                                  {126.0, 3, 3},  // a count in use never shrinks
                                  {156.0, 3, 3},  //
                          });
}

TEST(RecognitionWorkers, MaximumCapsTheCountButNeverBelowTwo) {
    RecognitionWorkers workers;
    expectCounts(workers, {{0.0, 4, 4}});
    workers.setMaximum(3);
    EXPECT_EQ(workers.count(), 3);
    expectCounts(workers, {{1.2, 4, 3}, {2.4, 6, 3}});
    workers.setMaximum(1);
    EXPECT_EQ(workers.count(), 2);
    expectCounts(workers, {{3.6, 4, 2}});
}

}  // namespace
}  // namespace zix
