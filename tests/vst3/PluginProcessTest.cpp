#include "EventList.h"
#include "Vst3Module.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmarin::test
{
namespace
{
    using namespace velmarin::host;
    using namespace Steinberg;

    constexpr int32 blockSize = 128;
}

// With both slots empty the chain is transparent: audio and MIDI come back as they went in.
TEST (PluginProcess, EmptyChainReturnsInputAndMidiUnchanged)
{
    std::string error;
    std::shared_ptr<Vst3Module> module = Vst3Module::load (VELMARIN_BUNDLE, error);
    ASSERT_NE (module, nullptr) << error;
    auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->prepare (48000.0, blockSize, error)) << error;

    std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);

    for (int32 i = 0; i < blockSize; ++i)
    {
        left[(size_t) i] = std::sin ((float) i * 0.05f);
        right[(size_t) i] = -0.5f * left[(size_t) i];
    }

    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };

    EventList events (16);
    events.addNoteOn (5, 0, 60, 0.75f);
    events.addNoteOff (100, 0, 60, 0.0f);

    for (int block = 0; block < 3; ++block)
    {
        ASSERT_EQ (plugin->process (inputs, 2, outputs, 2, blockSize, &events), kResultOk);

        EXPECT_EQ (outLeft, left);
        EXPECT_EQ (outRight, right);

        auto& out = plugin->getOutputEvents();
        ASSERT_EQ (out.getEventCount(), 2);

        Vst::Event first {}, second {};
        ASSERT_EQ (out.getEvent (0, first), kResultOk);
        ASSERT_EQ (out.getEvent (1, second), kResultOk);

        EXPECT_EQ (first.type, Vst::Event::kNoteOnEvent);
        EXPECT_EQ (first.sampleOffset, 5);
        EXPECT_EQ (first.noteOn.pitch, 60);
        EXPECT_NEAR (first.noteOn.velocity, 0.75f, 1.0f / 127.0f);
        EXPECT_EQ (second.type, Vst::Event::kNoteOffEvent);
        EXPECT_EQ (second.sampleOffset, 100);
        EXPECT_EQ (second.noteOff.pitch, 60);
    }
}

} // namespace velmarin::test
