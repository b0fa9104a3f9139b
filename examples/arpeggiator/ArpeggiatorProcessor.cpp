/*
 * Turns held MIDI notes into single notes on a step grid, timed in absolute samples since playback
 * was prepared. processBlock splits each block at its incoming events: renderSteps first emits
 * every step and note-off due before the event, then handleInput updates the held notes, so timing
 * stays sample-exact. pressed follows the keys and playing holds the notes being cycled; each step
 * rebuilds the pattern from playing and the current parameters. One generated note sounds at a
 * time, and its note-off is emitted before the next note-on.
 */
#include "examples/arpeggiator/ArpeggiatorProcessor.h"

#include "examples/common/ParameterPanelEditor.h"

namespace
{
const juce::StringArray rateNames{"1/4", "1/8", "1/8 T", "1/16", "1/16 T", "1/32"};
// Step length in beats, indexed like rateNames: a triplet eighth is a third of a beat, a
// thirty-second an eighth of one.
constexpr std::array<double, 6> beatsPerStep{1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
constexpr int defaultRate = 3;

const juce::StringArray orderNames{"Up", "Down", "Up-Down", "Down-Up"};

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;

    const auto percent = AudioParameterFloatAttributes().withStringFromValueFunction (percentText);

    AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID{"rate", 1}, "Rate", rateNames, defaultRate),
                std::make_unique<AudioParameterFloat> (ParameterID{"gate", 1}, "Gate", NormalisableRange<float> (0.05f, 1.0f), 0.5f, percent),
                std::make_unique<AudioParameterInt> (ParameterID{"octaves", 1}, "Octaves", 1, 4, 1),
                std::make_unique<AudioParameterChoice> (ParameterID{"order", 1}, "Pattern", orderNames, 0),
                std::make_unique<AudioParameterInt> (ParameterID{"velocity", 1}, "Velocity", 1, 127, 100),
                std::make_unique<AudioParameterInt> (ParameterID{"accent", 1}, "Accent", 0, 40, 0),
                std::make_unique<AudioParameterFloat> (ParameterID{"swing", 1}, "Swing", NormalisableRange<float> (0.0f, 0.5f), 0.0f, percent),
                std::make_unique<AudioParameterInt> (ParameterID{"transpose", 1}, "Transpose", -24, 24, 0),
                std::make_unique<AudioParameterBool> (ParameterID{"latch", 1}, "Latch", false),
                std::make_unique<AudioParameterInt> (ParameterID{"channel", 1}, "Channel", 1, 16, 1));
    return layout;
}

// The identifier must name a parameter of exactly this type in createParameterLayout; only debug
// builds check the cast.
template <typename ParameterType>
ParameterType& findParameter (juce::AudioProcessorValueTreeState& state, const char* identifier)
{
    auto* parameter = dynamic_cast<ParameterType*> (state.getParameter (identifier));
    jassert (parameter != nullptr);
    return *parameter;
}

bool anyNoteIn (const std::array<bool, 128>& notes)
{
    return std::find (notes.begin(), notes.end(), true) != notes.end();
}
} // namespace

//==============================================================================
ArpeggiatorProcessor::ArpeggiatorProcessor() :
    juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, "ExampleArpeggiator", createParameterLayout()),
    rate (findParameter<juce::AudioParameterChoice> (parameters, "rate")),
    gate (findParameter<juce::AudioParameterFloat> (parameters, "gate")),
    octaves (findParameter<juce::AudioParameterInt> (parameters, "octaves")),
    order (findParameter<juce::AudioParameterChoice> (parameters, "order")),
    velocity (findParameter<juce::AudioParameterInt> (parameters, "velocity")),
    accent (findParameter<juce::AudioParameterInt> (parameters, "accent")),
    swing (findParameter<juce::AudioParameterFloat> (parameters, "swing")),
    transpose (findParameter<juce::AudioParameterInt> (parameters, "transpose")),
    latch (findParameter<juce::AudioParameterBool> (parameters, "latch")),
    channel (findParameter<juce::AudioParameterInt> (parameters, "channel"))
{
}

ArpeggiatorProcessor::~ArpeggiatorProcessor() = default;

const juce::String ArpeggiatorProcessor::getName() const
{
    return JucePlugin_Name;
}

//==============================================================================
void ArpeggiatorProcessor::prepareToPlay (double, int)
{
    // Every step adds at most a note-off and a note-on; the rest is what comes in.
    output.ensureSize (2048);
    resetPlayback();
}

void ArpeggiatorProcessor::releaseResources()
{
    resetPlayback();
}

// Clears held and latched notes and restarts the clock and grid at zero; sounding = -1 marks that
// no generated note is playing.
void ArpeggiatorProcessor::resetPlayback()
{
    pressed.fill (false);
    playing.fill (false);
    blockStart = 0;
    nextGridTime = 0.0;
    noteOffTime = 0;
    stepIndex = 0;
    sounding = -1;
}

bool ArpeggiatorProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void ArpeggiatorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const auto numSamples = buffer.getNumSamples();
    buffer.clear();

    // Reset every block, so a host that stops reporting a tempo falls back to 120 BPM; a zero
    // tempo is skipped because the step length divides by it.
    tempo = defaultTempo;

    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 0.0)
                tempo = *bpm;

    output.clear();

    // Switching the latch off lets go of the notes that only the latch was holding.
    if (!latch.get())
    {
        playing = pressed;

        if (!anyNoteIn (playing))
            stopCurrentNote (blockStart);
    }

    auto position = 0;

    for (const auto metadata : midiMessages)
    {
        // Keeps each event inside the block and not before the previous one, so renderSteps always
        // gets a forward span: with 512 samples and position 10, an event stamped 600 is handled
        // at 511 and one stamped 4 at 10.
        const auto samplePosition = juce::jlimit (position, juce::jmax (position, numSamples - 1), metadata.samplePosition);
        renderSteps (position, samplePosition);
        handleInput (metadata.getMessage(), samplePosition);
        position = samplePosition;
    }

    renderSteps (position, numSamples);
    midiMessages.swapWith (output);
    blockStart += numSamples;
}

void ArpeggiatorProcessor::handleInput (const juce::MidiMessage& message, int samplePosition)
{
    const auto time = blockStart + samplePosition;

    // JUCE treats a note-on with velocity zero as a note-off by default, so such a message takes
    // the next branch.
    if (message.isNoteOn())
    {
        // The first key of a new chord replaces whatever the latch was holding.
        if (!anyNoteIn (pressed))
            playing.fill (false);

        // Only a note that starts an empty pattern restarts the grid, at the key press with step
        // 0, so the first step sounds at once; later keys join the running cycle at the next step.
        const auto startsPattern = !anyNoteIn (playing);
        pressed[(size_t) message.getNoteNumber()] = true;
        playing[(size_t) message.getNoteNumber()] = true;

        if (startsPattern)
        {
            nextGridTime = (double) time;
            stepIndex = 0;
        }
    }
    else if (message.isNoteOff())
    {
        pressed[(size_t) message.getNoteNumber()] = false;

        if (!latch.get())
            playing[(size_t) message.getNoteNumber()] = false;

        if (!anyNoteIn (playing))
            stopCurrentNote (time);
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        pressed.fill (false);
        playing.fill (false);
        stopCurrentNote (time);
        output.addEvent (message, samplePosition);
    }
    else
    {
        output.addEvent (message, samplePosition);
    }
}

void ArpeggiatorProcessor::renderSteps (int startSample, int endSample)
{
    constexpr auto never = std::numeric_limits<juce::int64>::max();
    const auto start = blockStart + startSample;
    const auto end = blockStart + endSample;

    for (;;)
    {
        // Each pass handles the earliest pending event, the sounding note's end or the next step,
        // until it falls at or past end; every pass either clears sounding or advances the grid,
        // so the loop ends.
        const auto stepTime = anyNoteIn (playing) ? getNextStepTime() : never;
        const auto offTime = sounding >= 0 ? noteOffTime : never;
        const auto nextTime = juce::jmin (stepTime, offTime);

        if (nextTime >= end)
            return;

        // On a tie the note-off goes first. A time before start is moved up to start so the event
        // offset within the block is never negative.
        if (offTime <= stepTime)
            stopCurrentNote (juce::jmax (start, offTime));
        else
            playStep (juce::jmax (start, stepTime));
    }
}

void ArpeggiatorProcessor::playStep (juce::int64 time)
{
    stopCurrentNote (time);

    const auto stepLength = getStepLengthInSamples();

    // Rebuilt for each step, so changed notes, octaves, order or transpose apply at the next step;
    // an empty pattern, such as every note transposed out of range, plays nothing but the grid
    // still advances.
    if (const auto length = buildPattern(); length > 0)
    {
        const auto note = pattern[(size_t) (stepIndex % length)];
        // Steps 0, 4, 8 and so on are accented; velocity 100 plus accent 40 is clamped to 127.
        const auto isAccented = stepIndex % 4 == 0;
        const auto noteVelocity = juce::jlimit (1, 127, velocity.get() + (isAccented ? accent.get() : 0));

        // Kept with the note so its note-off goes to the same channel even if the parameter
        // changes meanwhile.
        soundingChannel = channel.get();
        sounding = note;
        // At least one sample long, so the note-off never shares the note-on's sample: gate 0.5
        // with 5512.5 samples per step ends the note 2756 samples later.
        noteOffTime = time + juce::jmax ((juce::int64) 1, (juce::int64) std::llround (gate.get() * stepLength));
        output.addEvent (juce::MidiMessage::noteOn (soundingChannel, note, (juce::uint8) noteVelocity),
                         (int) (time - blockStart));
    }

    // Advances the unswung grid in fractional samples, so swing delays never accumulate and
    // rounding does not drift.
    nextGridTime += stepLength;
    ++stepIndex;
}

void ArpeggiatorProcessor::stopCurrentNote (juce::int64 time)
{
    if (sounding < 0)
        return;

    output.addEvent (juce::MidiMessage::noteOff (soundingChannel, sounding), (int) (time - blockStart));
    sounding = -1;
}

int ArpeggiatorProcessor::buildPattern()
{
    auto count = 0;

    // Collects the playing notes in ascending order, octave by octave, after transpose, skipping
    // results outside 0 to 127: holding 60 and 64 over two octaves gives 60, 64, 72, 76.
    for (auto octave = 0; octave < octaves.get(); ++octave)
    {
        for (auto note = 0; note < 128; ++note)
        {
            const auto played = note + transpose.get() + 12 * octave;

            if (playing[(size_t) note] && juce::isPositiveAndBelow (played, 128))
                pattern[(size_t) count++] = played;
        }
    }

    const auto kind = static_cast<Order> (order.getIndex());

    if (kind == Order::down || kind == Order::downUp)
        std::reverse (pattern.begin(), pattern.begin() + count);

    if ((kind == Order::upDown || kind == Order::downUp) && count > 2)
    {
        // Bounce back without repeating the two turning notes.
        for (auto i = count - 2; i > 0; --i)
            pattern[(size_t) (2 * count - 2 - i)] = pattern[(size_t) i];

        // The way back is appended after the top note: 60, 64, 72, 76 becomes 60, 64, 72, 76, 72,
        // 64, which then wraps to 60; at most 1022 entries, within pattern's 1024.
        return 2 * count - 2;
    }

    return count;
}

double ArpeggiatorProcessor::getStepLengthInSamples() const
{
    const auto sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // At 44100 Hz, 120 BPM and 1/16: 44100 × 60 / 120 × 0.25 = 5512.5 samples.
    return sampleRate * 60.0 / tempo * beatsPerStep[(size_t) rate.getIndex()];
}

juce::int64 ArpeggiatorProcessor::getNextStepTime() const
{
    const auto isOffBeat = stepIndex % 2 == 1;
    const auto delay = isOffBeat ? swing.get() * getStepLengthInSamples() : 0.0;
    // Odd steps are pushed late by swing times the step length and rounded up: grid 5512.5 with
    // swing 0.2 gives 5512.5 + 1102.5 = 6615.
    return (juce::int64) std::ceil (nextGridTime + delay);
}

//==============================================================================
juce::AudioProcessorEditor* ArpeggiatorProcessor::createEditor()
{
    return std::make_unique<ParameterPanelEditor> (*this, juce::Colour (0xff3aa6b9), 400, 300, 5).release();
}

void ArpeggiatorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ArpeggiatorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that is not readable XML, or whose root tag is not this tree's type, is ignored and the
    // current settings stay.
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return std::make_unique<ArpeggiatorProcessor>().release();
}
