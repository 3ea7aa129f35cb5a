// The channel feeding the analysis thread and the one-shot reply slots.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "lsp/runtime.h"

namespace vesk::lsp {
namespace {

// Replacing the sender with a default-constructed one drops the last live sender. All 100 queued
// values must still arrive in send order, and only the 101st recv returns an empty optional.
TEST(ChannelTest, DeliversInSendOrderThenEndsWhenSendersAreGone) {
    auto [sender, receiver] = make_channel<int>();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(sender.send(i));
    sender = ChannelSender<int>();  // the last sender goes; queued values still arrive
    for (int i = 0; i < 100; ++i) {
        const auto value = receiver.recv();
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, i);
    }
    // Once the queue is drained and no sender is left, recv returns empty instead of blocking.
    EXPECT_FALSE(receiver.recv().has_value());
}

TEST(ChannelTest, KeepsEachProducersOrderAcrossThreads) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 2000;
    auto [sender, receiver] = make_channel<std::pair<int, int>>();
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, copy = sender] {
            for (int i = 0; i < kPerProducer; ++i) copy.send({p, i});
        });
    }
    // This drops the test's own handle; without it recv would never return empty and the loop
    // below would block forever.
    sender = {};
    std::vector<int> next(kProducers, 0);
    int received = 0;
    // recv ends only once every producer's copy of the sender is gone.
    while (auto value = receiver.recv()) {
        // Only the order within each producer is checked. next[p] holds the index expected next
        // from producer p, so producers may interleave, but receiving {2, 5} while next[2] is 4
        // fails.
        EXPECT_EQ(value->second, next[value->first]) << "producer " << value->first;
        next[value->first] = value->second + 1;
        ++received;
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(received, kProducers * kPerProducer);
}

// Destroying the receiver while a ReplySender is still queued must also close that reply, so its
// wait returns empty.
TEST(ChannelTest, SendFailsOnceTheReceiverIsGoneAndClosesCarriedReplies) {
    auto [sender, receiver] = make_channel<ReplySender<int>>();
    auto [queued_reply, queued_wait] = make_reply<int>();
    ASSERT_TRUE(sender.send(std::move(queued_reply)));
    receiver = ChannelReceiver<ReplySender<int>>();  // the analysis thread ends with a message queued
    EXPECT_FALSE(queued_wait.wait().has_value());

    auto [late_reply, late_wait] = make_reply<int>();
    // With the receiver gone, send reports false and keeps nothing, so the reply it was given is
    // closed too.
    EXPECT_FALSE(sender.send(std::move(late_reply)));
    EXPECT_FALSE(late_wait.wait().has_value());
}

TEST(ChannelTest, BlockedReceiverWakesForALateValue) {
    auto [sender, receiver] = make_channel<int>();
    std::thread consumer([&receiver] {
        const auto value = receiver.recv();
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, 42);
    });
    // The send may happen before or after the consumer blocks in recv; either way 42 must be
    // delivered.
    sender.send(42);
    consumer.join();
}

TEST(ReplyTest, CarriesOneValueAcrossThreads) {
    // unique_ptr shows the reply carries a move-only value.
    auto [reply, wait] = make_reply<std::unique_ptr<int>>();
    std::thread answerer([reply = std::move(reply)]() mutable { reply.send(std::make_unique<int>(7)); });
    const auto value = wait.wait();
    answerer.join();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(**value, 7);
}

TEST(ReplyTest, DroppedSenderIsClosedWithoutValue) {
    auto [reply, wait] = make_reply<int>();
    { auto gone = std::move(reply); }
    EXPECT_FALSE(wait.wait().has_value());
}

}  // namespace
}  // namespace vesk::lsp
