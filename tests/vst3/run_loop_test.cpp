// The host's run loop and what a host shows: wherever the host offers its
// run loop, the instance calls its idle work every 20 ms on the host's UI
// thread until it is terminated; a host that shows only the declared
// defaults is told once, when it listens, that all values changed, and
// again after a program change made on the audio thread.
#include "host/plugin_host.h"
#include "support/bundle_fixture.h"
#include "support/scratch_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vst3;
using host::PluginHost;
using RunLoopAt = PluginHost::RunLoopAt;

constexpr ParamID kProgramId = 65537;
constexpr int kBlock = 512;

struct Offer {
    const char* name;
    RunLoopAt at;
};
const Offer kOffersWithLoop[] = {
    {"in the factory's context", RunLoopAt::factoryContext},
    {"in initialize's context", RunLoopAt::initializeContext},
    {"through the component handler", RunLoopAt::componentHandler},
};
const Offer kEveryOffer[] = {
    kOffersWithLoop[0],
    kOffersWithLoop[1],
    kOffersWithLoop[2],
    {"only through an editor's frame", RunLoopAt::editorFrameOnly},
};

class RunLoopTest : public BundleTest {
protected:
    static std::unique_ptr<PluginHost> open(RunLoopAt at)
    {
        auto h = std::make_unique<PluginHost>(*module, "Morvax Host", at);
        EXPECT_TRUE(h->valid());
        return h;
    }

    // How many of the instrument's parameters the host shows wrongly.
    static int wronglyShown(PluginHost& h)
    {
        const std::vector<ParamValue> now = h.currentValues();
        int wrong = 0;
        for (size_t i = 0; i < 51; ++i)
            wrong += h.shownValues()[i] != now[i];
        return wrong;
    }

    ScratchHome home;
};

TEST_F(RunLoopTest, WhereverTheHostOffersItsRunLoopTheInstanceIdlesEvery20msUntilTerminated)
{
    for (const Offer& o : kEveryOffer) {
        SCOPED_TRACE(o.name);
        auto h = open(o.at);
        const bool offered = o.at != RunLoopAt::editorFrameOnly;
        ASSERT_EQ(h->runLoop.timerCount(), offered ? 1u : 0u);
        if (offered) {
            EXPECT_EQ(h->runLoop.timerIntervals(), std::vector<uint64>{20});
        }
        ASSERT_TRUE(h->start(48000, kBlock));
        h->process(kBlock);
        h->runLoop.advance(200);
        EXPECT_EQ(h->runLoop.timerCalls(), offered ? 10 : 0) << "editor open or not";
        h->stop();
        h->controller->terminate();
        h->component->terminate();
        EXPECT_EQ(h->runLoop.timerCount(), 0u);
        h->runLoop.advance(200);
        EXPECT_EQ(h->runLoop.timerCalls(), offered ? 10 : 0);
    }
}

// The host observed answers for its run loop through the component handler
// only once a first editor was made: the instance finds it at its next call.
TEST_F(RunLoopTest, AComponentHandlerThatAnswersLaterStartsTheTimerAtTheHostsNextCall)
{
    auto h = open(RunLoopAt::editorFrameOnly);
    ASSERT_TRUE(h->start(48000, kBlock));
    EXPECT_EQ(h->runLoop.timerCount(), 0u);
    h->handler.runLoop = &h->runLoop;
    h->controller->getParamNormalized(0);
    EXPECT_EQ(h->runLoop.timerIntervals(), std::vector<uint64>{20});
    h->controller->getParamNormalized(0);
    EXPECT_EQ(h->runLoop.timerCount(), 1u) << "registered once";
}

// A fresh instance plays its startup program, not the declared defaults.
// The host is told so once, never inside setComponentHandler and never as
// a reload, at its first call that honours it: the set-up of processing, or
// the first idle tick.
TEST_F(RunLoopTest, AHostShowingDeclaredDefaultsIsToldOnceThatAllValuesChanged)
{
    struct Case {
        Offer offer;
        bool startsProcessing;
    };
    std::vector<Case> cases;
    for (const Offer& o : kEveryOffer)
        cases.push_back({o, true});
    for (const Offer& o : kOffersWithLoop)
        cases.push_back({o, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offer.name << (c.startsProcessing ? ", processing" : ", idle tick"));
        auto h = open(c.offer.at);
        EXPECT_TRUE(h->handler.restarts.empty()) << "nothing inside setComponentHandler";
        EXPECT_GT(wronglyShown(*h), 0) << "the startup program differs from the defaults";
        if (c.startsProcessing) {
            ASSERT_TRUE(h->start(48000, kBlock));
        } else {
            h->runLoop.advance(20);
        }
        EXPECT_EQ(h->handler.restarts, std::vector<int32>{kParamValuesChanged});
        EXPECT_EQ(wronglyShown(*h), 0);
        if (!c.startsProcessing) {
            ASSERT_TRUE(h->start(48000, kBlock));
        }
        h->process(kBlock);
        h->runLoop.advance(100);
        h->stop();
        EXPECT_EQ(h->handler.restarts, std::vector<int32>{kParamValuesChanged}) << "once";
    }
}

// A program the host's preset menu selects reaches the instance in a block.
// The host hears of it at the next idle call, not in the block and not
// inside the host's own call that set the program parameter; without a run
// loop, at the host's next call that honours it.
TEST_F(RunLoopTest, AProgramChangedOnTheAudioThreadIsShownAfterTheNextIdleCall)
{
    for (const Offer& o : kEveryOffer) {
        SCOPED_TRACE(o.name);
        auto h = open(o.at);
        ASSERT_TRUE(h->start(48000, kBlock));
        h->process(kBlock);
        h->handler.restarts.clear();
        h->process(kBlock, {}, {{kProgramId, 100, 5 / 63.0}});
        h->controller->setParamNormalized(kProgramId, 5 / 63.0);
        EXPECT_TRUE(h->handler.restarts.empty());
        EXPECT_GT(wronglyShown(*h), 0) << "programs 0 and 5 differ";
        if (o.at == RunLoopAt::editorFrameOnly) {
            h->stop();
        } else {
            h->runLoop.advance(19);
            EXPECT_TRUE(h->handler.restarts.empty());
            h->runLoop.advance(1);
        }
        EXPECT_EQ(h->handler.restarts, std::vector<int32>{kParamValuesChanged});
        EXPECT_EQ(wronglyShown(*h), 0);
        h->runLoop.advance(100);
        EXPECT_EQ(h->handler.restarts.size(), 1u) << "once for one change";
    }
}

} // namespace
