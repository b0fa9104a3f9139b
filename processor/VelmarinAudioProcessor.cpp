#include "processor/VelmarinAudioProcessor.h"

#include "chain/UserAlert.h"
#include "processor/AutomationSettings.h"
#include "editor/VelmarinAudioProcessorEditor.h"
#include "processor/ProcessorIds.h"

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

namespace velmarin
{

namespace
{
    // Room for the output of a very busy MIDI plug-in (several thousand events in one block)
    // before the audio thread would ever have to grow the buffer.
    constexpr int blockMidiReservedBytes = 64 * 1024;
    constexpr int stageMidiReservedBytes = 64 * 1024;

    constexpr int sustainPedal = 64;

    // What makes a stage fall silent: the sustain pedal up, then every note ended, on every channel.
    void addSilence (juce::MidiBuffer& midi) noexcept
    {
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, sustainPedal, 0), 0);

        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    }

    // Keeps the sounding notes and the sustain pedals of a stream up to date with a block's
    // events, read from their bytes so that a long system-exclusive message costs no copy.
    template <typename NoteSet, typename PedalSet>
    inline void followNotes (NoteSet& notes, PedalSet& pedals, const juce::MidiBuffer& midi) noexcept
    {
        for (const auto metadata : midi)
        {
            if (metadata.numBytes < 3)
                continue;

            const auto status = metadata.data[0] & 0xf0;
            const auto channelIndex = (size_t) (metadata.data[0] & 0x0f);
            auto& channel = notes[channelIndex];
            const auto number = (size_t) (metadata.data[1] & 0x7f);

            if (status == 0x90 && metadata.data[2] != 0)
                channel.set (number);
            else if (status == 0x80 || status == 0x90)
                channel.reset (number);
            else if (status == 0xb0 && (number == 120 || number == 123))
                channel.reset();
            else if (status == 0xb0 && number == sustainPedal)
                pedals.set (channelIndex, metadata.data[2] >= 64);
            else if (status == 0xb0 && number == 121)
                pedals.reset (channelIndex);
        }
    }

    // Flush-to-zero and denormals-are-zero for the chain's block. On SSE the control register is
    // read and written in place, where the framework's guard makes three calls on every block.
    class ScopedFlushDenormals
    {
    public:
       #if defined (__SSE__)
        ScopedFlushDenormals() noexcept : saved (_mm_getcsr())    { _mm_setcsr (saved | 0x8040); }
        ~ScopedFlushDenormals() noexcept                          { _mm_setcsr (saved); }

    private:
        const unsigned int saved;
       #else
    private:
        const juce::ScopedNoDenormals guard;
       #endif

        JUCE_DECLARE_NON_COPYABLE (ScopedFlushDenormals)
    };

    // Every event, wherever it lies.
    void appendAll (juce::MidiBuffer& destination, const juce::MidiBuffer& source) noexcept
    {
        for (const auto metadata : source)
            destination.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    }

    // Runs part of the host's block: in place when the host's buffer has the channels the
    // instance needs, otherwise through the slot's own buffer, so that it never reads or writes
    // past the host's channels. Resizing the slot's buffer within what it was prepared with only
    // lays its channels out again, and a buffer referring to a few of the host's channels keeps
    // their pointers in its own storage, so neither allocates.
    void runStagePart (HostedSlot& slot, juce::AudioBuffer<float>& buffer, int start, int length,
                       juce::MidiBuffer& midi) noexcept
    {
        if (buffer.getNumChannels() >= slot.numChannelsNeeded)
        {
            if (start == 0 && length == buffer.getNumSamples())
            {
                slot.instance->processBlock (buffer, midi);
                return;
            }

            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
            slot.instance->processBlock (part, midi);
            return;
        }

        auto& stage = slot.stageBuffer;
        stage.setSize (slot.numChannelsNeeded, length, false, false, true);

        for (int channel = 0; channel < slot.numChannelsNeeded; ++channel)
        {
            if (channel < buffer.getNumChannels())
                stage.copyFrom (channel, 0, buffer, channel, start, length);
            else
                stage.clear (channel, 0, length);
        }

        slot.instance->processBlock (stage, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, start, stage, channel, 0, length);
    }

    // The size of the parts a block goes through an instance in: what it was prepared for.
    int partSizeOf (const HostedSlot& slot) noexcept
    {
        return juce::jmax (1, slot.preparedBlockSize);
    }

    // A block longer than the instance was prepared for goes through in parts of the prepared size,
    // each with the events for its time, timed from the part's start, and with the play head moved
    // on to it. What the instance emits at or after a part's end is kept at its time in the block,
    // so the next stage gets it in the part that follows.
    void runStageInParts (HostedSlot& slot, PartPlayHead& playHead, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        const auto partSize = partSizeOf (slot);

        if (numSamples <= partSize)
        {
            runStagePart (slot, buffer, 0, numSamples, midi);
            return;
        }

        slot.stageMidiOut.clear();

        for (int start = 0; start < numSamples; start += partSize)
        {
            const auto length = juce::jmin (partSize, numSamples - start);
            const auto isLastPart = start + length >= numSamples;

            slot.stageMidi.clear();
            slot.stageMidi.addEvents (midi, start, isLastPart ? -1 : length, -start);
            playHead.setPartStart (start);
            runStagePart (slot, buffer, start, length, slot.stageMidi);
            slot.stageMidiOut.addEvents (slot.stageMidi, 0, -1, start);
        }

        playHead.setPartStart (0);
        midi.clear();
        midi.addEvents (slot.stageMidiOut, 0, -1, 0);
    }

    // Runs one stage: on every block of a host that keeps to the block size and channels it set
    // up, a plain call. A plug-in with a mono output writes only the first channel; it is heard on
    // every channel, as hosts play a mono track, rather than beside what the host's input left in
    // the others.
    inline void runStage (HostedSlot& slot, PartPlayHead& playHead, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
    {
        if (buffer.getNumSamples() <= partSizeOf (slot) && buffer.getNumChannels() >= slot.numChannelsNeeded)
            slot.instance->processBlock (buffer, midi);
        else
            runStageInParts (slot, playHead, buffer, midi);

        if (slot.numOutputChannels == 1)
            for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
                buffer.copyFrom (channel, 0, buffer, 0, 0, buffer.getNumSamples());
    }
}

VelmarinAudioProcessor::VelmarinAudioProcessor()
    : AudioProcessor (BusesProperties().withInput (VELMARIN_TEXT ("Input"), juce::AudioChannelSet::stereo(), true)
                                       .withOutput (VELMARIN_TEXT ("Output"), juce::AudioChannelSet::stereo(), true)),
      uiState (ids::uiStateType())
{
    uiState.setProperty (ids::noticeText(),
                         VELMARIN_TEXT ("Both plug-ins are in place. Save and reopen the project to automate their parameters.").toString(),
                         nullptr);
    uiState.setProperty (ids::columnMode(), 0, nullptr);
    showLoadFailure = UserAlert::showWarning;
    showNotice = UserAlert::showNotice;
    weakThis = this;

    // Hosts that read the parameter list once, when they create a plug-in, get a complete one.
    // A number the user chose is known now; an automatic choice waits for the host's name.
    chosenSlotCount = AutomationSettings::readSlotCount();

    if (chosenSlotCount != AutomationSettings::automatic)
        createAutomationSlots (chosenSlotCount);
}

VelmarinAudioProcessor::~VelmarinAudioProcessor()
{
    // The published list points into the hosted instances, which own those parameters.
    if (hostParametersCreated)
        removeHostedParameters();

    for (auto* slot : automationSlots)
        slot->unbind();

    // The chain is torn down in its own order: the MIDI plug-in first, then the synth.
    for (auto* slot : { &midiSlot, &synthSlot })
        slot->instance.reset();
}

VelmarinAudioProcessor::ScopedSlotLock::ScopedSlotLock (VelmarinAudioProcessor& processorIn)
    : processor (processorIn)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const auto onOtherThread = messageManager != nullptr && ! messageManager->isThisTheMessageThread();

    for (;;)
    {
        const auto needsMessageManager = onOtherThread && processor.hostedCallsLockMessageManager.load (std::memory_order_acquire);

        if (needsMessageManager && ! messageManagerLock.has_value())
            messageManagerLock.emplace();

        processor.slotLock.enter();

        // A plug-in of that kind may have arrived while this thread waited without the message
        // manager's lock; then it starts again in the right order.
        if (messageManagerLock.has_value() || ! onOtherThread
            || ! processor.hostedCallsLockMessageManager.load (std::memory_order_acquire))
            return;

        processor.slotLock.exit();
    }
}

VelmarinAudioProcessor::ScopedSlotLock::~ScopedSlotLock()
{
    processor.slotLock.exit();
}

//==============================================================================
const juce::String VelmarinAudioProcessor::getName() const
{
    return VELMARIN_TEXT ("Velmarin");
}

//==============================================================================
void VelmarinAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const ScopedSlotLock sl (*this);

    blockMidi.ensureSize (blockMidiReservedBytes);
    releaseMidi.ensureSize (blockMidiReservedBytes);
    synthMidiIn.ensureSize (blockMidiReservedBytes);

    for (auto* slot : { &midiSlot, &synthSlot })
    {
        if (slot->instance == nullptr)
            continue;

        // A host may still be running blocks; a slot it could be inside leaves the chain first.
        const auto wasReady = slot->isReady();

        if (wasReady)
            slot->takeOutOfChain();

        prepareInstance (*slot, sampleRate, maximumExpectedSamplesPerBlock);

        if (wasReady)
            slot->markReady();
    }
}


void VelmarinAudioProcessor::prepareInstance (HostedSlot& slot, double sampleRate, int blockSize)
{
    slot.instance->setPlayHead (&partPlayHead);
    slot.instance->prepareToPlay (sampleRate, blockSize);
    slot.preparedSampleRate = sampleRate;
    slot.preparedBlockSize = blockSize;
    slot.numChannelsNeeded = juce::jmax (slot.instance->getTotalNumInputChannels(), slot.instance->getTotalNumOutputChannels());
    slot.numOutputChannels = slot.instance->getTotalNumOutputChannels();
    slot.stageBuffer.setSize (juce::jmax (1, slot.numChannelsNeeded), juce::jmax (1, blockSize));
    slot.stageMidi.ensureSize (stageMidiReservedBytes);
    slot.stageMidiOut.ensureSize (stageMidiReservedBytes);
}

void VelmarinAudioProcessor::releaseResources()
{
    const ScopedSlotLock sl (*this);

    for (auto* slot : { &midiSlot, &synthSlot })
        if (slot->instance != nullptr)
            slot->instance->releaseResources();
}

void VelmarinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const ScopedFlushDenormals noDenormals;
    followNotes (hostKeys, hostPedals, midiMessages);

    if (chainBypassed)
        resumeChain (buffer, midiMessages);
    else
        runChain (buffer, midiMessages, false);

    followNotes (notesOut, pedalsOut, midiMessages);
}

void VelmarinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const ScopedFlushDenormals noDenormals;
    const auto keysAtStart = hostKeys;
    const auto pedalsAtStart = hostPedals;
    followNotes (hostKeys, hostPedals, midiMessages);

    if (! chainBypassed)
    {
        chainBypassed = true;
        releaseChain (buffer, midiMessages, keysAtStart, pedalsAtStart);
    }
    else
    {
        bypassedControllers.follow (midiMessages);

        for (auto channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());
    }

    followNotes (notesOut, pedalsOut, midiMessages);
}

void VelmarinAudioProcessor::releaseChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                                           const NoteSet& keysAtStart, const PedalSet& pedalsAtStart) noexcept
{
    // From here on the chain hears the host's controllers only when it plays again; the pedal
    // it lets go of now is put back then if the host still holds it.
    bypassedControllers.reset();

    for (int channel = 0; channel < 16; ++channel)
        if (pedalsAtStart[(size_t) channel])
            bypassedControllers.setController (channel + 1, sustainPedal, 127);

    bypassedControllers.follow (midiMessages);

    // The MIDI plug-in lets go of every key the host held in this block, and every stage falls
    // silent; the host's events of this block pass by the chain, as in the blocks that follow.
    releaseMidi.clear();
    addSilence (releaseMidi);

    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (keysAtStart[(size_t) channel][(size_t) note] || hostKeys[(size_t) channel][(size_t) note])
                releaseMidi.addEvent (juce::MidiMessage::noteOff (channel + 1, note), 0);

    runChain (buffer, releaseMidi, true);

    // What the chain sends now stays with it: the MIDI output ends what the chain left sounding
    // and then carries the host's MIDI.
    releaseMidi.clear();
    endMidiOutput (releaseMidi);
    appendAll (releaseMidi, midiMessages);
    midiMessages.clear();
    appendAll (midiMessages, releaseMidi);
}

void VelmarinAudioProcessor::resumeChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept
{
    // A plug-in may have kept something through the bypass (a synth's tail, a latched chord):
    // each stage falls silent, hears where the host's controllers are now, and then the host.
    chainBypassed = false;
    releaseMidi.clear();
    addSilence (releaseMidi);
    bypassedControllers.addTo (releaseMidi, 0);
    appendAll (releaseMidi, midiMessages);

    runChain (buffer, releaseMidi, true);

    // The MIDI output ends what the host's MIDI left sounding while it passed through.
    midiMessages.clear();
    endMidiOutput (midiMessages);
    appendAll (midiMessages, releaseMidi);
}

void VelmarinAudioProcessor::endMidiOutput (juce::MidiBuffer& midi) noexcept
{
    for (int channel = 0; channel < 16; ++channel)
        if (pedalsOut[(size_t) channel])
            midi.addEvent (juce::MidiMessage::controllerEvent (channel + 1, sustainPedal, 0), 0);

    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (notesOut[(size_t) channel][(size_t) note])
                midi.addEvent (juce::MidiMessage::noteOff (channel + 1, note), 0);

    for (auto& notes : notesOut)
        notes.reset();

    pedalsOut.reset();
}

void VelmarinAudioProcessor::runChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool endNotesFirst) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Decided once per block: a slot that becomes ready halfway through must not see half the chain.
    const auto midiStageRuns = midiSlot.beginAudioCall();
    const auto synthStageRuns = synthSlot.beginAudioCall();

    const auto asksForPosition = [numSamples] (const HostedSlot& slot)
    {
        return ! slot.takesHostProcessContext || numSamples > partSizeOf (slot);
    };

    partPlayHead.beginBlock ((midiStageRuns && asksForPosition (midiSlot)) || (synthStageRuns && asksForPosition (synthSlot)));

    if (midiStageRuns)
    {
        runStage (midiSlot, partPlayHead, buffer, midi);
        midiSlot.endAudioCall();
    }

    // The synth plays from a buffer of its own when the MIDI plug-in's output must stay for the
    // host, and ends its notes before anything the MIDI plug-in sent, even when that plug-in does
    // not pass the all-notes-off on.
    auto* synthMidi = &midi;

    if (endNotesFirst || (midiStageRuns && synthStageRuns))
    {
        synthMidiIn.clear();

        if (endNotesFirst)
            addSilence (synthMidiIn);

        appendAll (synthMidiIn, midi);
        synthMidi = &synthMidiIn;
    }

    if (synthStageRuns)
    {
        runStage (synthSlot, partPlayHead, buffer, *synthMidi);
        synthSlot.endAudioCall();
    }

    if (midiStageRuns && ! midi.isEmpty() && (midi.getFirstEventTime() < 0 || midi.getLastEventTime() >= numSamples))
    {
        // The host gets only what lies within its block. Copied out and back rather than swapped:
        // the host's buffer already holds a superset of these events, so it never grows here, and
        // our reserved buffer keeps its own storage.
        blockMidi.clear();
        blockMidi.addEvents (midi, 0, numSamples, 0);
        midi.clear();
        midi.addEvents (blockMidi, 0, -1, 0);
    }
    else if (! midiStageRuns && endNotesFirst)
    {
        // Copied rather than swapped, so that the synth's buffer keeps the room reserved for it,
        // which it uses on every block once a MIDI plug-in runs too; every event goes back, as a
        // swap would give it.
        midi.clear();
        appendAll (midi, synthMidiIn);
    }
}

//==============================================================================
juce::AudioProcessorEditor* VelmarinAudioProcessor::createEditor()
{
    // A slot that a restore on another thread is still filling gets its editor once it is ready.
    for (auto* slot : { &midiSlot, &synthSlot })
        if (slot->isReady() && slot->editor == nullptr)
            slot->editor = slot->instance->createEditor();

    // The host's wrapper owns what createEditor returns.
    if (mainEditor == nullptr)
        mainEditor = std::make_unique<VelmarinAudioProcessorEditor> (*this).release();

    return mainEditor;
}

//==============================================================================
bool VelmarinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VelmarinAudioProcessor::setPage (int page)
{
    uiState.setProperty (ids::pageIndex(), page, nullptr);
}

juce::Value VelmarinAudioProcessor::getPageValue()
{
    return uiState.getPropertyAsValue (ids::pageIndex(), nullptr, true);
}

void VelmarinAudioProcessor::setViewMode (int mode)
{
    requestViewMode (mode);
    uiState.setProperty (ids::columnMode(), mode, nullptr);
}

int VelmarinAudioProcessor::getSavedViewMode() const noexcept
{
    return (int) (viewModeRequest.load (std::memory_order_acquire) & 0xff);
}

juce::uint64 VelmarinAudioProcessor::requestViewMode (int mode) noexcept
{
    // Each request numbers itself one above the one it replaces; of two at once, the one stored
    // last is the latest.
    auto current = viewModeRequest.load (std::memory_order_relaxed);
    juce::uint64 request = 0;

    do
    {
        request = (((current >> 8) + 1) << 8) | (juce::uint64) (mode & 0xff);
    }
    while (! viewModeRequest.compare_exchange_weak (current, request, std::memory_order_acq_rel, std::memory_order_relaxed));

    return request >> 8;
}

bool VelmarinAudioProcessor::isLatestViewModeRequest (juce::uint64 generation) const noexcept
{
    return (viewModeRequest.load (std::memory_order_acquire) >> 8) == generation;
}

juce::Value VelmarinAudioProcessor::getViewModeValue()
{
    return uiState.getPropertyAsValue (ids::columnMode(), nullptr, true);
}

} // namespace velmarin
