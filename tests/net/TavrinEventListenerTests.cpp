// Listeners whose handlers wait: a listener disposed, destroyed or left by its owner mid-event.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "base/Task.h"
#include "net/TavrinEvent.h"
#include "net/TavrinService.h"
#include "support/HeadlessLoop.h"

namespace {

// The object a handler works on, as a scene would be.
struct Screen {
    base::Lifetime life;
    std::vector<std::string> log;
    std::weak_ptr<char> Liveness() const { return life.Liveness(); }
};

TavrinEvent Invite() {
    TavrinEvent event;
    event.Channel = "Game";
    event.Name = "Invite";
    return event;
}

struct ListenerFixture : ::testing::Test {
    HeadlessLoop loop;
    TavrinService service;
    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
    std::vector<std::string> others;

    // A handler that writes to the screen before and after waiting two frames.
    auto SlowHandler() {
        Screen* target = screen.get();
        return [target](const TavrinEvent& event) -> base::Task<> {
            target->log.push_back("begin " + event.Name);
            co_await base::NextFrame();
            target->log.push_back("middle");
            co_await base::NextFrame();
            target->log.push_back("end");
        };
    }
    // A second listener that records every event it gets.
    auto Recorder() {
        return [this](const TavrinEvent& event) {
            others.push_back(event.Name);
            return base::CompletedTask();
        };
    }
};

}  // namespace

TEST_F(ListenerFixture, ASlowHandlerRunsToItsEndWhileEverythingLives) {
    TavrinEventListener slow(service, *screen, SlowHandler());
    TavrinEventListener recorder(service, Recorder());
    auto delivery = service.DeliverEvent(Invite());
    loop.RunFrames(3);
    ASSERT_TRUE(delivery.IsCompleted());
    EXPECT_FALSE(delivery.IsFaulted());
    EXPECT_EQ(screen->log, (std::vector<std::string>{"begin Invite", "middle", "end"}));
    EXPECT_EQ(others, (std::vector<std::string>{"Invite"}));
}

// The handler waits when its listener is disposed or freed, or its owner goes: the handler stops
// there, the other listener still gets the event and the delivery ends without failure.
TEST_F(ListenerFixture, AListenerEndedMidEventStopsItsHandlerAndTheOthersStillHearIt) {
    enum class End { Disposed, Destroyed, OwnerGone };
    for (const End end : {End::Disposed, End::Destroyed, End::OwnerGone}) {
        SCOPED_TRACE(static_cast<int>(end));
        screen = std::make_unique<Screen>();
        others.clear();
        auto slow = std::make_unique<TavrinEventListener>(service, *screen, SlowHandler());
        TavrinEventListener recorder(service, Recorder());
        auto delivery = service.DeliverEvent(Invite());
        loop.RunFrames(1);
        ASSERT_EQ(screen->log, (std::vector<std::string>{"begin Invite", "middle"}));

        std::vector<std::string> seen = screen->log;
        if (end == End::Disposed) slow->Dispose();
        if (end == End::Destroyed) slow.reset();
        if (end == End::OwnerGone) screen.reset();  // ASan catches a handler writing to it
        loop.RunFrames(3);

        ASSERT_TRUE(delivery.IsCompleted());
        EXPECT_FALSE(delivery.IsFaulted());
        if (screen) {
            EXPECT_EQ(screen->log, seen);
        }
        EXPECT_EQ(others, (std::vector<std::string>{"Invite"}));
        EXPECT_EQ(service.EventListenerCount(), end == End::OwnerGone ? 2u : 1u);
    }
}

TEST_F(ListenerFixture, NoEventReachesAHandlerWhoseOwnerHasGone) {
    int calls = 0;
    TavrinEventListener listener(service, *screen, [&calls](const TavrinEvent&) {
        ++calls;
        return base::CompletedTask();
    });
    auto first = service.DeliverEvent(Invite());
    EXPECT_EQ(calls, 1);
    screen.reset();
    auto second = service.DeliverEvent(Invite());
    loop.RunFrames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(second.IsCompleted());
    EXPECT_FALSE(second.IsFaulted());
}
