/*
 * Runs the MTS client against a path with no library, a library that lacks the calls and a fake
 * master, expecting equal temperament unless a master is online. The library path is global to the
 * process, so a test sets it before registering a client and puts kLibraryPath back at the end.
 */
#include "platform/mts/mts_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>

namespace {

TEST(MtsClient, WithoutTheLibraryAnswersAsEqualTemperament)
{
    mts::setLibraryPathForTesting("/nonexistent/libMTS.so");
    MTSClient* client = MTS_RegisterClient();
    ASSERT_NE(client, nullptr) << "a handle even without a master";
    EXPECT_FALSE(MTS_HasMaster(client));
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 69, -1), 440.0);
    // Twelve semitones below note 69, so half of 440.
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 57, -1), 220.0);
    EXPECT_FALSE(MTS_ShouldFilterNote(client, 60, -1));
    MTS_DeregisterClient(client);
    MTS_DeregisterClient(nullptr);
    mts::setLibraryPathForTesting(mts::kLibraryPath);
}

// A library that exports none of the calls counts as no master at all.
TEST(MtsClient, ALibraryWithoutTheCallsIsNoMaster)
{
    // The C maths library loads without trouble, so here it is the lookup of the calls that fails
    // and not the loading.
    mts::setLibraryPathForTesting("libm.so.6");
    MTSClient* client = MTS_RegisterClient();
    EXPECT_FALSE(MTS_HasMaster(client));
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 81, -1), 880.0);
    EXPECT_FALSE(MTS_ShouldFilterNote(client, 81, -1));
    MTS_DeregisterClient(client);
    mts::setLibraryPathForTesting(mts::kLibraryPath);
}

TEST(MtsClient, ReadsTheMastersTableWhileItIsOnline)
{
    mts::setLibraryPathForTesting(FAKE_MTS_MASTER_PATH);
    // Opening a file that is already loaded yields the same copy, so the setters found here change
    // the very state the client reads.
    void* fake = dlopen(FAKE_MTS_MASTER_PATH, RTLD_NOW);
    ASSERT_NE(fake, nullptr);
    auto setMaster = reinterpret_cast<void (*)(bool)>(dlsym(fake, "fake_mts_set_master"));
    auto setFrequency = reinterpret_cast<void (*)(int, double)>(dlsym(fake, "fake_mts_set_frequency"));
    auto filter = reinterpret_cast<void (*)(int)>(dlsym(fake, "fake_mts_filter_note"));

    MTSClient* client = MTS_RegisterClient();
    // Retuned and filtered while the master is still offline, so that a client which ignored the
    // online state would return 250 instead of 261.63.
    setFrequency(60, 250.0);
    filter(60);
    setMaster(false);
    EXPECT_FALSE(MTS_HasMaster(client));
    EXPECT_NEAR(MTS_NoteToFrequency(client, 60, -1), 261.6255653, 1e-6) << "offline: equal temperament";
    EXPECT_FALSE(MTS_ShouldFilterNote(client, 60, -1)) << "offline: nothing filtered";

    setMaster(true);
    EXPECT_TRUE(MTS_HasMaster(client));
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 60, -1), 250.0);
    EXPECT_TRUE(MTS_ShouldFilterNote(client, 60, -1));
    EXPECT_FALSE(MTS_ShouldFilterNote(client, 61, -1));
    setFrequency(60, 255.0);
    EXPECT_DOUBLE_EQ(MTS_NoteToFrequency(client, 60, -1), 255.0) << "the master retunes live";

    MTS_DeregisterClient(client);
    // This state lives in the library, which may stay loaded after dlclose, so it is reset by
    // hand.
    setMaster(false);
    filter(-1);
    dlclose(fake);
    mts::setLibraryPathForTesting(mts::kLibraryPath);
}

} // namespace
