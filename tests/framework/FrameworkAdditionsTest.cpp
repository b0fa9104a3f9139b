#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 client derives the identifiers of parameters through this class, which lives in one of
// the module's source files.
#include <juce_audio_processors/format_types/juce_LegacyAudioParameter.cpp>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace velmarin::test
{
namespace
{
    /** A parameter without a string identifier, like those of hosted plug-ins. */
    struct PlainParameter final : public juce::AudioProcessorParameter
    {
        float getValue() const override                             { return value; }
        void setValue (float newValue) override                     { value = newValue; }
        float getDefaultValue() const override                      { return 0.0f; }
        juce::String getName (int) const override                   { return "plain"; }
        juce::String getLabel() const override                      { return {}; }
        float getValueForText (const juce::String&) const override  { return 0.0f; }

        std::atomic<float> value { 0.0f };
    };

    class PlainProcessor final : public juce::AudioProcessor
    {
    public:
        explicit PlainProcessor (int numParameters = 0)
        {
            for (int i = 0; i < numParameters; ++i)
                addParameter (new PlainParameter());
        }

        juce::AudioProcessorParameter* parameter (int index) const  { return getParameters()[index]; }

        const juce::String getName() const override                  { return "plain"; }
        void prepareToPlay (double, int) override                    {}
        void releaseResources() override                             {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                 { return 0.0; }
        bool acceptsMidi() const override                            { return false; }
        bool producesMidi() const override                           { return false; }
        juce::AudioProcessorEditor* createEditor() override          { return nullptr; }
        bool hasEditor() const override                              { return false; }
        int getNumPrograms() override                                { return 1; }
        int getCurrentProgram() override                             { return 0; }
        void setCurrentProgram (int) override                        {}
        const juce::String getProgramName (int) override             { return {}; }
        void changeProgramName (int, const juce::String&) override   {}
        void getStateInformation (juce::MemoryBlock&) override       {}
        void setStateInformation (const void*, int) override         {}
    };

    enum class Event { value, gestureStart, gestureEnd };

    struct Report
    {
        Event event;
        int index;
        float value;

        bool operator== (const Report& other) const
        {
            return event == other.event && index == other.index && value == other.value;
        }

        friend void PrintTo (const Report& report, std::ostream* stream)
        {
            constexpr const char* names[] { "value", "gesture start", "gesture end" };
            *stream << names[(int) report.event] << " at " << report.index << " (" << report.value << ")";
        }
    };

    /** Records what a processor's listeners hear; reports come from one thread at a time. */
    struct ProcessorRecorder final : public juce::AudioProcessorListener
    {
        explicit ProcessorRecorder (juce::AudioProcessor& processorIn) : processor (processorIn)  { processor.addListener (this); }
        ~ProcessorRecorder() override                                                              { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor* source, int index, float value) override
        {
            record (source, { Event::value, index, value });
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* source, int index) override
        {
            record (source, { Event::gestureStart, index, 0.0f });
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* source, int index) override
        {
            record (source, { Event::gestureEnd, index, 0.0f });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void record (juce::AudioProcessor* source, Report report)
        {
            EXPECT_EQ (source, &processor);
            reports.push_back (report);
        }

        juce::AudioProcessor& processor;
        std::vector<Report> reports;
    };

    /** Records what a parameter's own listeners hear. */
    struct ParameterRecorder final : public juce::AudioProcessorParameter::Listener
    {
        explicit ParameterRecorder (juce::AudioProcessorParameter& parameterIn) : parameter (parameterIn)  { parameter.addListener (this); }
        ~ParameterRecorder() override                                                                        { parameter.removeListener (this); }

        void parameterValueChanged (int index, float value) override
        {
            reports.push_back ({ Event::value, index, value });
        }

        void parameterGestureChanged (int index, bool gestureIsStarting) override
        {
            reports.push_back ({ gestureIsStarting ? Event::gestureStart : Event::gestureEnd, index, 0.0f });
        }

        juce::AudioProcessorParameter& parameter;
        std::vector<Report> reports;
    };

    /** Moves a parameter the way a host or a plug-in's own editor does; returns what it should report at index. */
    std::vector<Report> touch (juce::AudioProcessorParameter& parameter, int index, float value)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();

        return { { Event::gestureStart, index, 0.0f }, { Event::value, index, value }, { Event::gestureEnd, index, 0.0f } };
    }

    /** Two hosted plug-ins published the way Velmarin does it: each block has its own parameters
        around the adopted ones, and neither block adopts all of its plug-in's parameters.
    */
    struct PublishedChain
    {
        PlainProcessor midi { 3 }, synth { 2 }, published;

        struct Place
        {
            juce::AudioProcessorParameter* parameter;
            int ownIndex;
            bool adopted;
        };

        std::vector<Place> layout;

        PublishedChain()
        {
            const auto addOwn = [this]
            {
                auto* parameter = new PlainParameter();
                published.addParameter (parameter);
                layout.push_back ({ parameter, (int) layout.size(), false });
            };

            const auto adopt = [this] (PlainProcessor& plugin, int index)
            {
                published.adoptHostedParameter (plugin.parameter (index), index);
                layout.push_back ({ plugin.parameter (index), index, true });
            };

            addOwn();
            addOwn();
            adopt (midi, 0);
            adopt (midi, 1);
            addOwn();
            addOwn();
            adopt (synth, 0);
            adopt (synth, 1);
            addOwn();
        }

        ~PublishedChain()
        {
            published.removeHostedParameters();
        }
    };
}

TEST (FrameworkAdditions, AdoptedParametersSitAtTheirPositionAndKeepTheirOwnIndex)
{
    PublishedChain chain;
    const auto& parameters = chain.published.getParameters();

    ASSERT_EQ (parameters.size(), 9);

    for (int position = 0; position < parameters.size(); ++position)
    {
        SCOPED_TRACE (position);
        const auto& place = chain.layout[(size_t) position];

        EXPECT_EQ (parameters[position], place.parameter);
        EXPECT_EQ (place.parameter->getParameterIndex(), place.ownIndex);
        EXPECT_EQ (place.parameter->getIndexOffset(), position - place.ownIndex);
    }

    // The plug-ins keep their lists, and what was not adopted is untouched.
    EXPECT_EQ (chain.midi.getParameters().size(), 3);
    EXPECT_EQ (chain.midi.parameter (2)->getIndexOffset(), 0);
    EXPECT_EQ (chain.midi.parameter (2)->getParameterIndex(), 2);
}

TEST (FrameworkAdditions, AnOffsetCanBeNegative)
{
    PlainProcessor plugin { 5 }, published;

    published.adoptHostedParameter (plugin.parameter (4), 4);

    EXPECT_EQ (published.getParameters()[0], plugin.parameter (4));
    EXPECT_EQ (plugin.parameter (4)->getParameterIndex(), 4);
    EXPECT_EQ (plugin.parameter (4)->getIndexOffset(), -4);

    published.removeHostedParameters();
}

TEST (FrameworkAdditions, AdoptedParametersStayOutOfTheTreeAndWithTheirPlugin)
{
    PublishedChain chain;
    const auto& tree = chain.published.getParameterTree();

    EXPECT_EQ (tree.getParameters (true).size(), 5);

    for (const auto& place : chain.layout)
    {
        EXPECT_EQ (tree.getParameters (true).contains (place.parameter), ! place.adopted);
        EXPECT_TRUE (tree.getGroupsForParameter (place.parameter).isEmpty());
    }

    EXPECT_TRUE (chain.midi.getParameterTree().getParameters (true).contains (chain.midi.parameter (0)));
}

TEST (FrameworkAdditions, ChangesAndGesturesReportThePublishedPosition)
{
    PublishedChain chain;
    ProcessorRecorder publishedListener (chain.published), midiListener (chain.midi), synthListener (chain.synth);

    for (int position = 0; position < (int) chain.layout.size(); ++position)
    {
        SCOPED_TRACE (position);
        auto& parameter = *chain.layout[(size_t) position].parameter;
        ParameterRecorder parameterListener (parameter);
        publishedListener.reports.clear();

        const auto expected = touch (parameter, position, (float) position / 10.0f);

        EXPECT_EQ (parameterListener.reports, expected);
        EXPECT_EQ (publishedListener.reports, expected);
    }

    EXPECT_TRUE (midiListener.reports.empty());
    EXPECT_TRUE (synthListener.reports.empty());

    // A parameter that was not adopted still reports to its plug-in, at its own index.
    ParameterRecorder parameterListener (*chain.midi.parameter (2));
    publishedListener.reports.clear();

    const auto expected = touch (*chain.midi.parameter (2), 2, 0.25f);

    EXPECT_EQ (parameterListener.reports, expected);
    EXPECT_EQ (midiListener.reports, expected);
    EXPECT_TRUE (publishedListener.reports.empty());
}

// A parameter tells its own listeners while it has them, and its processor's listeners whether or
// not it has any of its own; a listener that left hears nothing more.
TEST (FrameworkAdditions, ChangesReachTheProcessorWithOrWithoutParameterListeners)
{
    PublishedChain chain;
    ProcessorRecorder publishedListener (chain.published);
    auto& adopted = *chain.layout[2].parameter;

    adopted.setValueNotifyingHost (0.5f);

    ParameterRecorder parameterListener (adopted);
    adopted.setValueNotifyingHost (0.75f);
    adopted.removeListener (&parameterListener);
    adopted.setValueNotifyingHost (0.25f);

    EXPECT_EQ (parameterListener.reports, (std::vector<Report> { { Event::value, 2, 0.75f } }));
    EXPECT_EQ (publishedListener.reports, (std::vector<Report> { { Event::value, 2, 0.5f }, { Event::value, 2, 0.75f }, { Event::value, 2, 0.25f } }));
}

TEST (FrameworkAdditions, ParametersWithoutStringIdentifiersAreIdentifiedByTheirPosition)
{
    PublishedChain chain;
    juce::StringArray identifiers;

    for (auto* parameter : chain.published.getParameters())
        identifiers.add (juce::LegacyAudioParameter::getParamID (parameter, false));

    EXPECT_EQ (identifiers, juce::StringArray ({ "0", "1", "2", "3", "4", "5", "6", "7", "8" }));

    // Parameters with string identifiers keep them.
    auto* withID = new juce::AudioParameterBool (juce::ParameterID ("header"), "Header", true);
    chain.published.addParameter (withID);
    EXPECT_EQ (juce::LegacyAudioParameter::getParamID (withID, false), "header");
}

TEST (FrameworkAdditions, RestorePluginChainDoesNothingByDefault)
{
    PlainProcessor processor { 2 };
    juce::AudioProcessor& base = processor;
    const char block[] = "VC2!";

    EXPECT_FALSE (base.restorePluginChain (block, (int) sizeof (block)));
    EXPECT_FALSE (base.restorePluginChain (nullptr, 0));
    EXPECT_EQ (processor.getParameters().size(), 2);
}

TEST (FrameworkAdditions, RemovingHostedParametersHandsThemBack)
{
    PublishedChain chain;
    ProcessorRecorder publishedListener (chain.published), midiListener (chain.midi);

    chain.published.removeHostedParameters();

    ASSERT_EQ (chain.published.getParameters().size(), 5);

    for (int position = 0; position < 5; ++position)
        EXPECT_EQ (chain.published.getParameters()[position]->getIndexOffset(), 0);

    EXPECT_EQ (chain.published.getParameters(), chain.published.getParameterTree().getParameters (true));

    for (int index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (index);
        auto& parameter = *chain.midi.parameter (index);
        EXPECT_EQ (parameter.getIndexOffset(), 0);
        EXPECT_EQ (parameter.getParameterIndex(), index);

        midiListener.reports.clear();
        EXPECT_EQ (touch (parameter, index, 0.5f), midiListener.reports);
    }

    EXPECT_TRUE (publishedListener.reports.empty());
}

TEST (FrameworkAdditions, DeletingThePublishingProcessorLeavesThePluginsTheirParameters)
{
    auto midi = std::make_unique<PlainProcessor> (2);

    {
        PlainProcessor published;
        published.adoptHostedParameter (midi->parameter (0), 0);
        published.adoptHostedParameter (midi->parameter (1), 1);
        published.removeHostedParameters();
    }

    ProcessorRecorder midiListener (*midi);
    EXPECT_EQ (touch (*midi->parameter (1), 1, 0.75f), midiListener.reports);
}

// Hosted plug-ins may report changes from their own audio threads while the message thread adopts
// their parameters. Run under ThreadSanitizer, this also shows the adoption to be free of races.
TEST (FrameworkAdditions, AdoptionWhileAnotherThreadReportsChanges)
{
    constexpr int numParameters = 48;
    PlainProcessor plugin { numParameters }, published;
    ProcessorRecorder publishedListener (published), pluginListener (plugin);

    std::atomic<bool> done { false };
    std::atomic<int> passes { 0 };

    std::thread reporter ([&]
    {
        while (! done)
        {
            for (int index = 0; index < numParameters; ++index)
            {
                auto* parameter = plugin.parameter (index);
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost ((float) index / (float) numParameters);
                parameter->endChangeGesture();
            }

            ++passes;
        }
    });

    // Each of the processor's own parameters is followed by an adopted one, so the plug-in's
    // parameter i ends up at position 2i + 1.
    for (int index = 0; index < numParameters; ++index)
    {
        published.addParameter (new PlainParameter());
        published.adoptHostedParameter (plugin.parameter (index), index);

        for (const auto seen = passes.load(); passes.load() < seen + 2;)
            std::this_thread::yield();
    }

    done = true;
    reporter.join();

    ASSERT_FALSE (publishedListener.reports.empty());

    for (const auto& report : publishedListener.reports)
    {
        EXPECT_TRUE (report.index % 2 == 1 && report.index < 2 * numParameters) << report.index;

        if (report.event == Event::value)
            EXPECT_EQ (report.index, 2 * juce::roundToInt (report.value * numParameters) + 1);
    }

    // Only a report that reaches the publishing processor is bound to carry the new position.
    for (const auto& report : pluginListener.reports)
    {
        const auto index = juce::roundToInt (report.value * numParameters);

        if (report.event == Event::value)
            EXPECT_TRUE (report.index == index || report.index == 2 * index + 1) << report.index;
    }

    published.removeHostedParameters();
}

//==============================================================================
namespace
{
    /** Shuts both ways every stream socket of this process whose peer is an unnamed local socket,
        as the ends of a socket pair are: the message queue's among them. */
    void shutDownSocketPairs()
    {
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
        {
            const auto fd = std::atoi (entry.path().filename().c_str());
            sockaddr_un peer {};
            socklen_t peerLength = sizeof (peer);
            int type = 0;
            socklen_t typeLength = sizeof (type);

            if (::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerLength) == 0
                 && peer.sun_family == AF_UNIX && peerLength == sizeof (sa_family_t)
                 && ::getsockopt (fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM)
                ::shutdown (fd, SHUT_RDWR);
        }
    }
}

// The message queue is a socket pair. A post that races the queue's teardown (a hosted plug-in
// unloading, the host quitting) writes to a socket whose other end is gone; it must fail quietly,
// since SIGPIPE's default action ends the host, and not every host ignores it.
TEST (FrameworkAdditions, PostingToAClosedMessageQueueRaisesNoSigpipe)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            std::signal (SIGPIPE, SIG_DFL);
            shutDownSocketPairs();
            juce::MessageManager::callAsync ([] {});
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
}

// Other threads may still post while the message manager is deleted (a host's thread while the
// plug-in module shuts down). Each round deletes it while threads post, then takes two new
// descriptors, which get the lowest free numbers: those the queue has just closed. A late post
// must neither touch the queue it found (the process dies or the sanitizers report it) nor write
// into the descriptors that now belong to someone else.
TEST (FrameworkAdditions, PostsRacingTheMessageQueuesTeardownReachNothingElse)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            auto bytesWrittenToReusedDescriptors = 0;

            for (auto round = 0; round < 100; ++round)
            {
                std::atomic<bool> go { false };
                std::atomic<int> posted { 0 };
                std::vector<std::thread> posters;

                for (auto i = 0; i < 3; ++i)
                    posters.emplace_back ([&go, &posted]
                                          {
                                              while (! go.load())
                                                  std::this_thread::yield();

                                              for (auto post = 0; post < 300; ++post, ++posted)
                                                  juce::MessageManager::callAsync ([] {});
                                          });

                // Nothing is delivered, so only the queue's first posts write to its socket: the
                // teardown comes while those are under way.
                go = true;

                while (posted.load() < 60)
                    std::this_thread::yield();

                juce::MessageManager::deleteInstance();

                int reused[2];

                if (::socketpair (AF_LOCAL, SOCK_STREAM, 0, reused) != 0)
                    std::_Exit (2);

                for (auto& poster : posters)
                    poster.join();

                for (const auto fd : reused)
                {
                    int pending = 0;
                    ::ioctl (fd, FIONREAD, &pending);
                    bytesWrittenToReusedDescriptors += pending;
                    ::close (fd);
                }

                juce::MessageManager::getInstance();
            }

            std::_Exit (bytesWrittenToReusedDescriptors == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

} // namespace velmarin::test
