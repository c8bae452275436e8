#include "download/piece_planner.h"

#include <gtest/gtest.h>

namespace tarnis {
namespace {

using Clock = PiecePlanner::Clock;
using namespace std::chrono_literals;

const Clock::time_point kStart{};

PiecePlanner planner() {
    PieceLimits limits;
    limits.minimumPart = 100;
    limits.worthCutting = 250ms;
    return PiecePlanner(limits);
}

// The pieces' [start, end) in order of start (empty ones aside) must tile [0, total).
void expectTiles(const PiecePlanner& plan, std::int64_t total) {
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (int i = 0; i < plan.pieceCount(); ++i) {
        if (plan.piece(i).end > plan.piece(i).start)
            spans.emplace_back(plan.piece(i).start, plan.piece(i).end);
    }
    std::sort(spans.begin(), spans.end());
    std::int64_t reached = 0;
    for (const auto& [start, end] : spans) {
        EXPECT_EQ(start, reached);
        reached = end;
    }
    EXPECT_EQ(reached, total);
}

TEST(PiecePlannerTest, APlanCoversTheFileAndPoolsAllButTheFirstPart) {
    PiecePlanner plan = planner();
    plan.plan(1001, 4, 1);
    ASSERT_EQ(plan.pieceCount(), 4);
    expectTiles(plan, 1001);
    EXPECT_EQ(plan.piece(0).owner, 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(plan.piece(i).owner, PiecePlanner::kNobody);
    // Workers take the pool's parts lowest first.
    EXPECT_EQ(plan.take(2, kStart), 1);
    EXPECT_EQ(plan.take(3, kStart), 2);
    EXPECT_EQ(plan.take(4, kStart), 3);
    EXPECT_FALSE(plan.anyPooled());
}

TEST(PiecePlannerTest, ARetiringWorkerLeavesItsRestToTheOthers) {
    PiecePlanner plan = planner();
    plan.plan(1000, 2, 1);
    ASSERT_EQ(plan.take(2, kStart), 1);
    plan.piece(1).position = 700; // 200 received, 150 of them on disk
    plan.piece(1).durable = 650;
    plan.release(1);
    EXPECT_TRUE(plan.anyPooled());
    EXPECT_EQ(plan.piece(1).owner, PiecePlanner::kNobody);
    EXPECT_EQ(plan.piece(1).position, 650) << "bytes not on disk are fetched again";

    plan.piece(0).position = plan.piece(0).durable = 500; // worker 1 is through its own part
    EXPECT_EQ(plan.take(1, kStart), 1);
    EXPECT_EQ(plan.piece(1).owner, 1);
    plan.piece(1).position = plan.piece(1).durable = 1000;
    EXPECT_TRUE(plan.allDone());
    EXPECT_EQ(plan.contiguousDurable(), 1000);
}

TEST(PiecePlannerTest, SplitsLeaveRequestsInFlightWhole) {
    const struct {
        const char* what;
        std::int64_t requestEnd;    // of the victim's request in flight; -1 open
        std::int64_t receivedSoFar; // by the victim since its request started 1 s ago
        std::optional<std::int64_t> splitAt;
    } cases[] = {
        // The victim's request ends early enough: split there or in the middle, cut nothing.
        {"request ends in the first half", 300, 100, 600},
        {"request ends past the middle", 800, 100, 800},
        // Splitting would cut the request: only when it would take long to finish.
        {"slow request, half a second per 100 bytes", 1000, 100, 600},
        {"fast request, through in a moment", 1000, 100000, std::nullopt},
        {"open request, slow", -1, 100, 600},
        {"request that has brought nothing yet", 1000, 0, std::nullopt},
        {"request ends too near the end for a part", 950, 100000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PiecePlanner plan = planner();
        plan.plan(1000, 1, 1);
        plan.noteRequest(0, c.requestEnd, kStart);
        plan.piece(0).position = plan.piece(0).durable = 200;
        plan.piece(0).requestStartPosition = 200 - c.receivedSoFar;
        const std::optional<int> taken = plan.take(2, kStart + 1s);
        ASSERT_EQ(taken.has_value(), c.splitAt.has_value());
        if (!taken)
            continue;
        EXPECT_EQ(plan.piece(*taken).start, *c.splitAt);
        EXPECT_EQ(plan.piece(*taken).owner, 2);
        EXPECT_EQ(plan.piece(0).end, *c.splitAt);
        expectTiles(plan, 1000);
    }
}

TEST(PiecePlannerTest, NothingIsSplitBelowTwiceTheMinimum) {
    PiecePlanner plan = planner();
    plan.plan(1000, 1, 1);
    plan.noteRequest(0, 1000, kStart);
    plan.piece(0).position = 801; // 199 left
    plan.piece(0).requestStartPosition = 0;
    EXPECT_FALSE(plan.take(2, kStart + 10s));
}

TEST(PiecePlannerTest, AStreamingRequestGrowsIntoAFreePartBehindIt) {
    PiecePlanner plan = planner();
    plan.plan(900, 3, 1);
    ASSERT_EQ(plan.take(2, kStart), 1);
    plan.release(1); // its worker gave up before receiving anything
    plan.piece(0).position = 300;
    ASSERT_TRUE(plan.extend(0));
    EXPECT_EQ(plan.piece(0).end, 600);
    EXPECT_EQ(plan.pieceCount(), 3) << "indices workers hold stay valid";
    ASSERT_TRUE(plan.extend(0));
    EXPECT_EQ(plan.piece(0).end, 900);
    EXPECT_FALSE(plan.extend(0));
    expectTiles(plan, 900);

    // A part somebody holds, or one already begun, is never swallowed.
    PiecePlanner held = planner();
    held.plan(900, 3, 1);
    ASSERT_EQ(held.take(2, kStart), 1);
    EXPECT_FALSE(held.extend(0));
}

TEST(PiecePlannerTest, AnUnsizedFileEndsWhereItsAnswerEnded) {
    PiecePlanner plan = planner();
    plan.planUnsized(1);
    EXPECT_FALSE(plan.allDone());
    EXPECT_FALSE(plan.take(2, kStart + 10s)) << "an unsized part is never split";
    plan.piece(0).position = plan.piece(0).durable = 12345;
    plan.closeUnsized(0);
    EXPECT_TRUE(plan.allDone());
    EXPECT_EQ(plan.contiguousDurable(), 12345);
}

TEST(PiecePlannerTest, OnlyBytesOnDiskCountForTheKeptPrefix) {
    PiecePlanner plan = planner();
    plan.plan(300, 3, 1);
    EXPECT_EQ(plan.contiguousDurable(), 0);
    plan.piece(0).position = 100;
    plan.piece(0).durable = 60; // 40 bytes still in a write buffer
    plan.piece(2).position = plan.piece(2).durable = 300;
    EXPECT_EQ(plan.contiguousDurable(), 60);
    plan.piece(0).durable = 100;
    plan.piece(1).position = plan.piece(1).durable = 150;
    EXPECT_EQ(plan.contiguousDurable(), 150);
    plan.piece(1).position = plan.piece(1).durable = 200;
    EXPECT_EQ(plan.contiguousDurable(), 300);
    EXPECT_TRUE(plan.allDone());
}

} // namespace
} // namespace tarnis
