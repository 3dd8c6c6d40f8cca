/*
 * Plays, replaces, mutes and stops clips through a TavrinAudioManager and checks the outcome on a
 * null device that reports which voices play and how loud. A request goes in through PlayEffect or
 * PlayMusic and comes back as a task, so the tests watch the task, the channel it was sent to and
 * the device together. Time moves when a test runs frames, which lets the end of a clip be pinned
 * to one exact frame. The last two tests turn to TavrinAudioCollection itself: how it is read from
 * a scene asset, and whether the sound files in the resource folder load.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "engine/DisplayObject.h"
#include "engine/Resources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinAudioCollection.h"
#include "frame/TavrinAudioManager.h"
#include "platform/AudioDevice.h"
#include "platform/NullAudioDevice.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"

namespace {

using ClipType = TavrinAudioManager::ClipType;

// An application object that is never configured: the audio manager only keeps it.
struct BareApplication : TavrinApplication {
    using TavrinApplication::TavrinApplication;
    std::unique_ptr<TavrinManager> CreateService() override { return nullptr; }
    std::unique_ptr<TavrinManager> CreateLoginManager() override { return nullptr; }
    std::unique_ptr<TavrinManager> CreateChatManager() override { return nullptr; }
};

// A stage with one collection of clips, a null sound device and a manager over both. A frame moves
// the device's time on, runs the scheduler (the clean-up pass) and steps the stage.
class AudioManager : public ::testing::Test, protected HeadlessLoop {
protected:
    // The collection has to hang in the tree, with its clips, before the manager is built: the
    // manager picks up the collections it finds at creation, and the tests ask for clips without
    // running a frame first. The loop gets the stage and the device last.
    AudioManager() {
        auto& holder = stage.Root().AddChild("Sounds");
        collection = &holder.AddComponent<TavrinAudioCollection>();
        // Lengths a hair under whole frames, so the frame a clip ends in does not depend on rounding.
        collection->AudioClips = {device.MakeClip("Click", 0.5 - 1e-9), device.MakeClip("Chime", 1.0 - 1e-9),
                                  device.MakeClip("TrackOne", 2.0 - 1e-9), device.MakeClip("TrackTwo", 3.0 - 1e-9)};
        audio = std::make_unique<TavrinAudioManager>(application, stage.Root(), device);
        Attach(&stage, nullptr, &device);
    }
    // The manager goes while the stage, the device and the application still exist. A test that
    // has already reset it leaves a null pointer here, on which reset does nothing.
    ~AudioManager() override { audio.reset(); }

    void Frames(int count = 1) { RunFrames(count); }
    // Copies the names out, so that one comparison covers both which clips play and how many there
    // are.
    std::vector<std::string> Playing() const {
        std::vector<std::string> names;
        for (const auto& clip : audio->PlayingClips()) names.push_back(clip.ClipName);
        return names;
    }

    // The order of these members matters: the application is built from the preferences, and the
    // manager from the application, the stage and the device, so it comes last and would be
    // destroyed first. The collection pointer owns nothing, since the component belongs to the
    // object it was added to.
    platform::MemoryPreferences preferences;
    BareApplication application{preferences};
    engine::Stage stage;
    platform::NullAudioDevice device;
    TavrinAudioCollection* collection = nullptr;
    std::unique_ptr<TavrinAudioManager> audio;
};

TEST_F(AudioManager, StartsWithFullVolumesAndNoMute) {
    EXPECT_FLOAT_EQ(audio->EffectVolume(), 1.0f);
    EXPECT_FLOAT_EQ(audio->MusicVolume(), 1.0f);
    EXPECT_FALSE(audio->Mute());
    // The collection already in the tree is registered at creation.
    ASSERT_EQ(audio->RegisteredCollections().size(), 1u);
    // The object that holds the playing clips is made with the first clip, not with the manager.
    EXPECT_EQ(audio->PlayingClipsObject(), nullptr);
    EXPECT_EQ(TavrinAudioManager::Current(), audio.get());
}

TEST_F(AudioManager, PlaysAClipOnItsOwnObjectUnderPlayingClips) {
    // The clip is stored as "Click" and asked for as "click". Lookup ignores case, and the object
    // made for the clip carries the spelling of the request, which the pattern below relies on.
    auto task = audio->PlayEffect("click", 3, 0);
    EXPECT_FALSE(task.IsCompleted());
    auto* holder = audio->PlayingClipsObject();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Name(), "PlayingClips");
    EXPECT_EQ(holder->Parent(), &stage.Root());
    ASSERT_EQ(holder->ChildCount(), 1u);
    // Four digits stand between the fixed prefix and the requested name, so the test accepts
    // whichever number the manager picked.
    EXPECT_TRUE(std::regex_match(holder->Child(0).Name(), std::regex(R"(AudioClip[0-9]{4}\(click\))")))
        << holder->Child(0).Name();
    auto* source = holder->Child(0).GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FALSE(source->Loop);
    EXPECT_EQ(device.PlayingCount(), 1u);
    EXPECT_FALSE(audio->ChannelHasAvailable(3));
    EXPECT_TRUE(audio->ChannelHasAvailable(0));

    // The clock makes 60 frames a second, so 0.5 s is 30 frames. With the length cut by a
    // billionth of a second, the clip is surely over by the 30th frame.
    Frames(30);  // the clip is a hair under 30 frames long
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_TRUE(task.Result());
    EXPECT_TRUE(audio->ChannelHasAvailable(3));
    EXPECT_EQ(holder->ChildCount(), 0u);  // its object went at the end of that frame
}

// A request takes an occupied channel when its priority is at least that of the playing clip: 0
// against 0 and 5 against 0 replace, 0 against 5 does not. INT_MIN is the exception, as it is
// refused even by a clip that itself plays at INT_MIN.
TEST_F(AudioManager, PriorityDecidesWhetherANewClipReplacesThePlayingOne) {
    struct Case {
        const char* Name;
        int Playing;
        int Requested;
        bool Replaces;
    };
    const std::vector<Case> cases{
        {"equal priority replaces", 0, 0, true},
        {"higher priority replaces", 0, 5, true},
        {"lower priority is refused", 5, 0, false},
        {"largest int replaces a higher one", INT_MAX, INT_MAX, true},
        {"largest int replaces anything", 100, INT_MAX, true},
        {"smallest int never replaces", INT_MIN, INT_MIN, false},
        {"smallest int never replaces a lower-priority clip", -5, INT_MIN, false},
        {"anything below the largest int is refused by it", INT_MAX, INT_MAX - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto first = audio->PlayEffect("Chime", 0, c.Playing);
        auto second = audio->PlayEffect("Click", 0, c.Requested);
        // Exactly one of the two tasks is finished at this point, the loser's. A replaced clip and
        // a refused request both give true, so the result alone does not tell a caller whether the
        // sound was heard to its end.
        EXPECT_EQ(first.IsCompleted(), c.Replaces);
        EXPECT_EQ(second.IsCompleted(), !c.Replaces);
        EXPECT_EQ(Playing(), std::vector<std::string>{c.Replaces ? "Click" : "Chime"});
        EXPECT_EQ(device.PlayingCount(), 1u);
        if (first.IsCompleted()) {
            EXPECT_TRUE(first.Result());
        }
        if (second.IsCompleted()) {
            EXPECT_TRUE(second.Result());
        }
        // A silent request at the largest priority clears the channel whatever played there.
        EXPECT_TRUE(audio->PlayEffect("Nothing", 0, INT_MAX).IsCompleted());
        EXPECT_TRUE(audio->ChannelHasAvailable(0));
        // Objects of stopped clips go at the end of a frame, so one frame is run before the next
        // case begins.
        Frames(1);
    }
}

// INT_MIN loses against a playing clip only. Channel 2 is empty here, so there is nothing to lose
// against and the clip starts.
TEST_F(AudioManager, SmallestPriorityPlaysOnAFreeChannel) {
    auto task = audio->PlayEffect("Click", 2, INT_MIN);
    EXPECT_FALSE(task.IsCompleted());
    EXPECT_EQ(Playing(), std::vector<std::string>{"Click"});
}

// Stopping works like a request of priority 0 that plays nothing. It ends the looping track on
// channel 0, which was started at 0, and loses against the track on channel 1, which was started
// at 5.
TEST_F(AudioManager, StopMusicStopsMusicStartedAtPriorityZeroOnly) {
    auto music = audio->PlayMusic("TrackOne", 0, 0, true);
    auto other = audio->PlayMusic("TrackTwo", 1, 5, false);
    auto stop = audio->StopMusic(0);
    EXPECT_TRUE(stop.IsCompleted());
    ASSERT_TRUE(music.IsCompleted());
    EXPECT_TRUE(music.Result());
    EXPECT_TRUE(audio->ChannelHasAvailable(0));

    // A stop request has priority 0: it does not stop a clip started above it.
    auto refused = audio->StopMusic(1);
    // The stop task finishes at once even when the request was refused, so its completion is no
    // proof of silence. The other task and the device show that the track goes on.
    EXPECT_TRUE(refused.IsCompleted());
    EXPECT_FALSE(other.IsCompleted());
    EXPECT_EQ(Playing(), std::vector<std::string>{"TrackTwo"});
    EXPECT_EQ(device.PlayingCount(), 1u);
}

TEST_F(AudioManager, LoopingMusicNeverEndsByItself) {
    auto music = audio->PlayMusic("Click", 0, 0, true);
    // One pass of the clip takes 30 frames, so 100 frames cover three full passes. A clip played
    // once would have left the list long before.
    Frames(100);
    EXPECT_FALSE(music.IsCompleted());
    EXPECT_EQ(Playing(), std::vector<std::string>{"Click"});
    ASSERT_NE(audio->PlayingClips()[0].AudioSource, nullptr);
    EXPECT_TRUE(audio->PlayingClips()[0].AudioSource->Loop);
}

TEST_F(AudioManager, MuteSilencesMusicAtOnceAndEveryLaterClip) {
    // Two different volumes are set before anything plays, so each voice shows by its number which
    // of the two it took. The device numbers its voices from 1 in the order they start, and the
    // checks below depend on that order.
    audio->SetMusicVolume(0.6f);
    audio->SetEffectVolume(0.4f);
    auto music = audio->PlayMusic("TrackTwo", 0, 0, true);   // voice 1
    auto effect = audio->PlayEffect("Chime", 1, 0);          // voice 2
    ASSERT_EQ(device.VolumeOf(1), 0.6f);
    ASSERT_EQ(device.VolumeOf(2), 0.4f);

    // Muting reaches the music that is already playing but not the effect that is already
    // sounding. Clips of either type that start while muted begin at volume 0.
    audio->SetMute(true);
    EXPECT_TRUE(audio->Mute());
    EXPECT_EQ(device.VolumeOf(1), 0.0f);  // the music is silent at once
    EXPECT_EQ(device.VolumeOf(2), 0.4f);  // the effect sounding now keeps sounding
    auto later = audio->PlayEffect("Click", 2, 0);            // voice 3
    auto laterMusic = audio->PlayMusic("TrackOne", 3, 0);     // voice 4
    EXPECT_EQ(device.VolumeOf(3), 0.0f);
    EXPECT_EQ(device.VolumeOf(4), 0.0f);
    EXPECT_TRUE(device.IsPlaying(3));  // silent, but running its length

    audio->SetMute(false);
    // Music follows the mute state all its life: voice 4 was started silent and still rises to 0.6
    // now. An effect takes its volume from the mute state at its start, so voice 3 stays at 0
    // until it ends.
    EXPECT_EQ(device.VolumeOf(1), 0.6f);
    EXPECT_EQ(device.VolumeOf(4), 0.6f);
    EXPECT_EQ(device.VolumeOf(3), 0.0f);  // an effect keeps the state it started with
    auto after = audio->PlayEffect("Click", 5, 0);  // voice 5
    EXPECT_EQ(device.VolumeOf(5), 0.4f);
}

TEST_F(AudioManager, VolumesApplyToPlayingClipsOfTheirTypeOnly) {
    auto music = audio->PlayMusic("TrackTwo", 0, 0, true);  // voice 1
    auto effect = audio->PlayEffect("Chime", 1, 0);         // voice 2
    // A volume change, unlike muting, does reach an effect that is already sounding. Each setter
    // touches the voices of its own type, so the music stays at 1 here and the effect stays at
    // 0.25 when the music volume moves to 0.5.
    audio->SetEffectVolume(0.25f);
    EXPECT_EQ(device.VolumeOf(1), 1.0f);
    EXPECT_EQ(device.VolumeOf(2), 0.25f);
    audio->SetMusicVolume(0.5f);
    EXPECT_EQ(device.VolumeOf(1), 0.5f);
    EXPECT_EQ(device.VolumeOf(2), 0.25f);
    EXPECT_FLOAT_EQ(audio->EffectVolume(), 0.25f);
    EXPECT_FLOAT_EQ(audio->MusicVolume(), 0.5f);
}

TEST_F(AudioManager, AnUnknownNameIsSilentAndStillFreesTheChannel) {
    auto playing = audio->PlayEffect("Click", 0, 0);
    // An unknown name is no error for the caller: the task is finished at once and gives true, as
    // if a sound of no length had been played.
    auto unknown = audio->PlayEffect("NoSuchSound", 0, 0);
    EXPECT_TRUE(unknown.IsCompleted());
    EXPECT_TRUE(unknown.Result());
    // The request still replaced what played there before it found nothing to play.
    EXPECT_TRUE(playing.IsCompleted());
    EXPECT_TRUE(audio->ChannelHasAvailable(0));
    EXPECT_EQ(device.PlayingCount(), 0u);
    // The same holds for music and for a channel that was free from the start.
    auto alone = audio->PlayMusic("NoSuchSound", 4, 0);
    EXPECT_TRUE(alone.IsCompleted());
    Frames(1);  // the replaced clip's object goes at the end of the frame; no other was made
    ASSERT_NE(audio->PlayingClipsObject(), nullptr);
    EXPECT_EQ(audio->PlayingClipsObject()->ChildCount(), 0u);
}

TEST_F(AudioManager, AnEndedTrackCompletesWithinAFrameAndTheChainedPlayStartsInTheSameFrame) {
    std::int64_t completedFrame = -1;
    std::optional<base::Task<bool>> next;
    const std::int64_t startFrame = clock.FrameCount();
    // The body runs at once up to its first wait, so the track starts in the frame counted as
    // startFrame. The next task is stored instead of awaited, otherwise the rotation itself could
    // not finish until the second track had ended.
    auto rotation = base::Start([&]() -> base::Task<> {
        const bool ended = co_await audio->PlayMusic("TrackOne", 0, 0, false);  // 120 frames
        EXPECT_TRUE(ended);
        completedFrame = clock.FrameCount();
        next = audio->PlayMusic("TrackTwo", 0, 0, false);
    });
    // The track is 2 s long, which is 120 frames. After 119 of them it must still hold the
    // channel, and the next single frame has to end it, resume the waiter and start the second
    // track.
    Frames(119);
    EXPECT_EQ(completedFrame, -1);
    EXPECT_EQ(Playing(), std::vector<std::string>{"TrackOne"});
    Frames(1);  // the device ends the track in this frame; the clean-up pass of this frame sees it
    EXPECT_EQ(completedFrame, startFrame + 120);
    EXPECT_TRUE(rotation.IsCompleted());
    EXPECT_EQ(Playing(), std::vector<std::string>{"TrackTwo"});
    EXPECT_EQ(device.PlayingCount(), 1u);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->IsCompleted());
}

TEST_F(AudioManager, AReplacedClipsWaiterRunsOnceTheNewClipHoldsTheChannel) {
    // The waiter of the replaced clip plays again on the same channel at the same priority: it
    // replaces the newcomer, and the channel never holds two clips.
    std::optional<base::Task<bool>> chained;
    auto first = base::Start([&]() -> base::Task<> {
        co_await audio->PlayEffect("Chime", 0, 0);
        chained = audio->PlayEffect("Click", 0, 0);
    });
    // This one call sets off a chain without any frame being run. TrackOne replaces Chime, Chime's
    // waiter resumes and asks for Click, and Click replaces TrackOne at the same priority, so the
    // task returned here is already finished.
    auto second = audio->PlayEffect("TrackOne", 0, 0);
    EXPECT_TRUE(first.IsCompleted());
    EXPECT_TRUE(second.IsCompleted());
    EXPECT_EQ(Playing(), std::vector<std::string>{"Click"});
    EXPECT_EQ(device.PlayingCount(), 1u);
}

TEST_F(AudioManager, NamesAreLookedUpWithoutCaseInTheFirstCollectionThatHasThem) {
    auto& other = stage.Root().AddChild("MoreSounds").AddComponent<TavrinAudioCollection>();
    // The same name in other case, with a length of 9 s against 0.5 s. The length found below
    // tells which of the two collections answered.
    auto shadowed = device.MakeClip("CLICK", 9.0);
    auto extra = device.MakeClip("Extra", 1.0);
    other.AudioClips = {shadowed, extra};
    Frames(1);  // the new collection registers itself when it starts
    ASSERT_EQ(audio->RegisteredCollections().size(), 2u);
    auto click = audio->GetAudioClip("cLiCk");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->LengthSeconds(), 0.5 - 1e-9);
    EXPECT_EQ(audio->GetAudioClip("EXTRA"), extra);
    EXPECT_EQ(audio->GetAudioClip("Missing"), nullptr);

    // Destroying the owner takes effect within the next frame. After it the collection has left
    // the list and its clips are no longer found.
    other.Owner().Destroy();
    Frames(1);
    EXPECT_EQ(audio->RegisteredCollections().size(), 1u);
    EXPECT_EQ(audio->GetAudioClip("Extra"), nullptr);
}

TEST_F(AudioManager, TwoClipsWithOneNameFailTheLookup) {
    auto& other = stage.Root().AddChild("Broken").AddComponent<TavrinAudioCollection>();
    other.AudioClips = {device.MakeClip("Beep", 1.0)};
    // A resource name counts by its last part, without case, so "Audio/beep" collides with the
    // clip "Beep" given directly above.
    other.Clips = {"Audio/beep"};
    // The fixture's collection is taken out so that the broken one is the only one searched.
    // Registering by hand saves the frame in which it would have registered itself.
    audio->UnregisterCollection(*collection);
    audio->RegisterCollection(other);
    try {
        (void)audio->PlayEffect("Beep", 0, 0);
        FAIL() << "a duplicate name was accepted";
    } catch (const base::InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("two clips named"), std::string::npos) << e.what();
    }
    // The lookup fails before the channel is taken, so a caller that catches the exception can go
    // on using it.
    EXPECT_TRUE(audio->ChannelHasAvailable(0));
}

TEST_F(AudioManager, DestroyingTheManagerStopsEverythingAndCancelsItsWaiters) {
    bool canceled = false;
    auto waiter = base::Start([&]() -> base::Task<> {
        try {
            co_await audio->PlayMusic("TrackTwo", 0, 0, true);
        } catch (const base::OperationCanceledException&) {
            canceled = true;
        }
    });
    // The waiter is canceled inside this call. No frame is needed, and the captured flag can be
    // read right after it.
    audio.reset();
    EXPECT_TRUE(canceled);
    EXPECT_EQ(device.PlayingCount(), 0u);
    EXPECT_EQ(TavrinAudioManager::Current(), nullptr);
    Frames(2);  // the clean-up loop ended without touching the freed manager
}

TEST_F(AudioManager, AManagerWithoutDeviceKeepsTimeWithTheFrameClock) {
    // The fixture's manager goes first, so that the one built below is the only one alive.
    audio.reset();
    TavrinAudioManager own(application);
    auto& local = stage.Root().AddChild("Local").AddComponent<TavrinAudioCollection>();
    // The clip comes from the manager's own device. The loop was given the fixture's device, so
    // nothing in this test moves the manager's device on except the manager.
    local.AudioClips = {own.Device().LoadClip(std::filesystem::path(engine::Resources::Root() / "Audio/Switch2.wav"))};
    own.RegisterCollection(local);
    auto click = own.PlayEffect("Switch2", 0, 0);
    EXPECT_FALSE(click.IsCompleted());
    ASSERT_NE(own.PlayingClipsObject(), nullptr);
    EXPECT_EQ(own.PlayingClipsObject()->Parent(), nullptr);  // hung on an object of its own
    // Ten frames are about 0.17 s, well past the end of the clip, and they also cover the removal
    // of its object.
    Frames(10);  // the clip is under 0.1 s long
    EXPECT_TRUE(click.IsCompleted());
    EXPECT_EQ(own.PlayingClipsObject()->ChildCount(), 0u);
}

// --- authored collections and the sound files --------------------------------------------------

TEST(TavrinAudioCollectionAsset, ReadsClipResourceNamesAndRefusesMistakes) {
    engine::SceneRegistry registry;
    TavrinAudioCollection::Register(registry);
    // Wraps one component in the smallest scene that can hold it, so each case below differs in
    // the component text alone.
    auto asset = [](const std::string& component) {
        return R"({"root": {"name": "Root", "children": [{"name": "Sounds", "components": [)" + component + "]}]}}";
    };
    auto scene = engine::SceneTemplate::Parse(
        "Sounds", asset(R"({"type": "TavrinAudioCollection", "clips": ["Audio/UpbeatFeeling", "Audio/Switch1"]})"),
        registry);
    auto tree = scene.Instantiate();
    auto* collection = tree->GetComponentInChildren<TavrinAudioCollection>(true);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->Clips, (std::vector<std::string>{"Audio/UpbeatFeeling", "Audio/Switch1"}));
    // A clip is known by the last part of its resource name, in any case. The folder in front of
    // it is not a name.
    EXPECT_TRUE(collection->Contains("upbeatfeeling"));
    EXPECT_FALSE(collection->Contains("Audio"));

    // In order: two names that are equal without folder and case, a text where a list belongs, a
    // number in the list, and a field the component does not have. All four are refused while the
    // asset is parsed, before any object is made.
    const std::vector<std::string> wrong{
        R"({"type": "TavrinAudioCollection", "clips": ["Audio/Switch1", "Other/switch1"]})",
        R"({"type": "TavrinAudioCollection", "clips": "Audio/Switch1"})",
        R"({"type": "TavrinAudioCollection", "clips": [3]})",
        R"({"type": "TavrinAudioCollection", "sounds": []})",
    };
    for (const auto& component : wrong) {
        SCOPED_TRACE(component);
        EXPECT_THROW(engine::SceneTemplate::Parse("Sounds", asset(component), registry), base::FormatException);
    }
}

TEST(TavrinAudioCollectionAsset, TheGamesSoundsLoadFromTheResourceFolder) {
    struct Case {
        const char* Name;
        // The bounds are in seconds and wide on purpose: they catch an empty or mixed-up file
        // without tying the test to an exact length.
        double MinSeconds, MaxSeconds;
    };
    const std::vector<Case> cases{
        {"Switch1", 0.05, 1.0},  {"Switch2", 0.02, 1.0},        {"Warning", 0.1, 1.5},
        {"Welldone", 0.3, 3.0},  {"Fail", 0.3, 3.0},            {"UpbeatFeeling", 20, 40},
        {"MomentOfHappiness", 20, 40},
    };
    HeadlessLoop loop;
    platform::MemoryPreferences preferences;
    BareApplication application(preferences);
    engine::Stage stage;
    platform::NullAudioDevice device;
    auto& collection = stage.Root().AddChild("Sounds").AddComponent<TavrinAudioCollection>();
    // The names are filled in before the manager is built, since it registers the collection at
    // creation and no frame is run in this test.
    for (const Case& c : cases) collection.Clips.push_back(std::string("Audio/") + c.Name);
    TavrinAudioManager audio(application, stage.Root(), device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto clip = audio.GetAudioClip(c.Name);
        ASSERT_NE(clip, nullptr);
        EXPECT_GE(clip->LengthSeconds(), c.MinSeconds);
        EXPECT_LE(clip->LengthSeconds(), c.MaxSeconds);
        const auto path = engine::Resources::Root() / (std::string("Audio/") + c.Name + ".wav");
        // The limit is 1 MiB per file. A track of at least 20 s therefore has to average below
        // about 52 KB a second.
        EXPECT_LT(std::filesystem::file_size(path), 1024u * 1024u);
    }
    // An authored source may name the resource itself.
    auto& source = stage.Root().AddChild("Direct").AddComponent<engine::AudioSource>();
    source.Clip = "Audio/Warning";
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    // A resource that cannot be found leaves the source silent instead of throwing, and the clip
    // that was playing before does not go on.
    source.Clip = "Audio/Missing";
    source.Play();
    EXPECT_FALSE(source.IsPlaying());
}

}  // namespace
