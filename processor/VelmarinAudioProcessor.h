#pragma once

#include "chain/ParameterLayout.h"
#include "processor/AutomationSlotParameter.h"
#include "processor/HostedSlot.h"
#include "processor/MidiControllerState.h"
#include "processor/PartPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <optional>

#ifndef VELMARIN_FRAMEWORK_ADDITIONS
 #error "Velmarin must be compiled against the patched JUCE modules in the build tree."
#endif

namespace velmarin
{

class VelmarinAudioProcessorEditor;

/** The instrument the host sees: two hosted plug-ins run as a fixed chain, the MIDI plug-in
    first, the synth second.
*/
class VelmarinAudioProcessor final : public juce::AudioProcessor
{
public:
    VelmarinAudioProcessor();
    ~VelmarinAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the chain falls silent (sustain off, then every note ended) and its
        MIDI output ends the notes it left sounding; while bypassed the input and the host's MIDI
        pass through, and the chain follows the host's controllers, pitch bend, pressure and
        program, so that it hears where they are before it plays again.
    */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override        { return 0.0; }
    bool acceptsMidi() const override                   { return true; }
    bool producesMidi() const override                  { return true; }
    bool isMidiEffect() const override                  { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                     { return true; }

    int getNumPrograms() override                       { return 1; }
    int getCurrentProgram() override                    { return 0; }
    void setCurrentProgram (int) override               {}
    const juce::String getProgramName (int) override    { return getName(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The first restore phase: loads the plug-ins a saved chain names and, the first time both
        slots hold one, publishes their parameters to the host. True when it published them.
    */
    bool restorePluginChain (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** With automation slots, the list is complete before any state arrives. */
    bool publishesParametersAtCreation() const override     { return ! automationSlots.empty(); }

    /** Decides, for an automatic choice of automation slots, whether this host gets them. */
    void hostIdentified (const juce::String& hostName) override;

    /** True once after a restore bound automation slots: the host is to read their titles and
        values again, now that the hosted plug-ins hold their restored state.
    */
    bool takeRestoredParameterInfoChange() override;

    //==============================================================================
    /** How a load ended. A plug-in that could not be had may come back (a file that is absent or
        unreadable now, a format that could not create it); a refused one is unfit for its slot
        whatever happens (the reserved name, not an instrument, no MIDI output for the MIDI slot).
    */
    enum class LoadResult { loaded, nothingToDo, unavailable, refused };

    /** Finds, checks and creates a plug-in of the file and installs it in an empty slot; the slot
        stays not ready. The plug-in is the one named, or without a name the file's first that fits
        the slot. Failures are shown through showLoadFailure and leave the slot empty. A restore's
        load leaves the project's plug-in and state for saves until the instance has been given
        that state; any other load replaces what the slot kept of a missing plug-in.
    */
    LoadResult loadPluginIntoSlot (HostedSlot& slot, const juce::String& path, const juce::String& pluginName = {},
                                   bool forRestore = false);

    /** Prepares a loaded slot with the processor's rate and block size and makes it ready. */
    void prepareSlot (HostedSlot& slot);

    /** The editor's way in: load, prepare, and give an open editor the plug-in's own editor. */
    void installPlugin (HostedSlot& slot, const juce::String& path, const juce::String& pluginName = {});

    /** Show the user a message in an asynchronous alert: a warning when a plug-in could not be
        loaded or a setting could not be saved, and a notice of what a change of the automation
        setting does. Tests replace them.
    */
    std::function<void (const juce::String& title, const juce::String& message)> showLoadFailure, showNotice;

    //==============================================================================
    /** Shows the given page in the editor: 3 is the About page, anything else the main view. */
    void setPage (int page);
    juce::Value getPageValue();

    /** 0 shows the MIDI plug-in's editor, 1 the synth's, 2 both. Message thread only. */
    void setViewMode (int mode);
    juce::Value getViewModeValue();

    /** The view mode a save writes: the latest one a click or a restore asked for, even when the
        message thread has not shown a restored one yet. Safe on any thread.
    */
    int getSavedViewMode() const noexcept;

    //==============================================================================
    /** State shared with the editor and its panels; never saved. */
    juce::ValueTree uiState;

    /** True once the hosted plug-ins' parameters are published to the host; never reset. A
        restore on the host's thread sets it while the editor reads it.
    */
    std::atomic<bool> hostParametersCreated { false };

    /** Host-parameter places reserved for each hosted plug-in; 0 until the first save fixes them.
        A save on the host's worker thread and a load from the editor may fix them at once.
    */
    std::atomic<int> midiPluginMaxParams { 0 };
    std::atomic<int> synthPluginMaxParams { 0 };

    /** What the hosted plug-ins see of the host's play head; it outlives their instances. */
    PartPlayHead partPlayHead { *this };

    HostedSlot midiSlot;
    HostedSlot synthSlot;

    /** The open editor, or null; the editor clears it when it closes. */
    VelmarinAudioProcessorEditor* mainEditor = nullptr;

    //==============================================================================
    /** The automation slots this instance publishes instead of the hosted plug-ins' parameters,
        from the user's setting, or for an automatic one from the host that created it; 0 when it
        publishes those.
    */
    int getNumAutomationSlots() const noexcept      { return (int) automationSlots.size(); }
    AutomationSlotParameter* getAutomationSlot (int index) const noexcept;

    /** Once both slots hold a plug-in: the hosted parameters the published list would hold, and
        how many of them have a slot; both 0 before.
    */
    int getNumSlotCandidates() const noexcept       { return slotCandidates.load (std::memory_order_acquire); }
    int getNumBoundSlots() const noexcept           { return boundSlots.load (std::memory_order_acquire); }

    /** Whether the host that created this instance reads the parameter list again when asked;
        assumed until the host says who it is.
    */
    bool hostReadsParameterListAgain() const noexcept { return hostReadsListAgain.load (std::memory_order_acquire); }

private:
    void prepareInstance (HostedSlot& slot, double sampleRate, int blockSize);
    bool isFilled (HostedSlot& slot);
    void loadFromDocument (HostedSlot& slot, const juce::XmlElement& document, const juce::Identifier& pluginAttribute,
                           const juce::Identifier& fileAttribute, const juce::Identifier& dataAttribute);
    void writeSlot (juce::XmlElement& document, HostedSlot& slot, std::atomic<int>& capacity, const juce::Identifier& dataAttribute,
                    const juce::Identifier& fileAttribute, const juce::Identifier& capacityAttribute,
                    const juce::Identifier& pluginAttribute);
    void publishBlock (HostedSlot& slot, const ParameterLayout& layout, ParameterLayout::Block block);
    void applyRestoredViewMode (int mode);
    static int fixCapacity (HostedSlot& slot, std::atomic<int>& capacity);
    void createAutomationSlots (int numSlots);
    bool fixSlotLayout();
    void bindAutomationSlots (bool duringRestore);
    void showSlotNotice();
    void setNoticeText (const juce::String& text);
    juce::uint64 requestViewMode (int mode) noexcept;
    bool isLatestViewModeRequest (juce::uint64 generation) const noexcept;

    /** The latest view mode asked for, in its lowest byte, and above it the number of the request,
        so that an older restore applied late never overrides a newer restore or a click.
    */
    std::atomic<juce::uint64> viewModeRequest { 0 };

    /** Installing an instance in a slot, preparing it, and handing its state to and from it happen
        on the message thread, the host's state threads and the thread that calls prepareToPlay;
        this makes them take turns, so that a save sees each slot whole. The audio thread never
        takes it.
    */
    juce::CriticalSection slotLock;

    /** Set once a hosted plug-in whose calls lock the message manager (VST3 hosting does, for
        its prepare and state calls) may be in a slot.
    */
    std::atomic<bool> hostedCallsLockMessageManager { false };

    /** Takes slotLock. While a hosted plug-in locks the message manager in its calls, a thread
        other than the message thread locks the message manager first: holding slotLock while it
        waits for the message thread, it would hang against a message thread waiting for slotLock.
    */
    class ScopedSlotLock final
    {
    public:
        explicit ScopedSlotLock (VelmarinAudioProcessor&);
        ~ScopedSlotLock();

    private:
        VelmarinAudioProcessor& processor;
        std::optional<juce::MessageManagerLock> messageManagerLock;

        JUCE_DECLARE_NON_COPYABLE (ScopedSlotLock)
    };

    /** Owned by the parameter tree; fixed before the host can read the list. */
    std::vector<AutomationSlotParameter*> automationSlots;
    std::atomic<int> slotCandidates { 0 }, boundSlots { 0 };

    /** The user's choice when this instance was created, and what the host said of itself. */
    int chosenSlotCount = 0;
    bool hostKnown = false;
    std::atomic<bool> hostReadsListAgain { true };

    /** The places the slots are bound at, and the blocks bound so far; under slotLock. */
    std::optional<ParameterLayout> slotLayout;
    std::array<bool, 2> blockBound {};

    /** Set once the block sizes may no longer change: published or bound. */
    std::atomic<bool> blockSizesFixed { false };
    std::atomic<bool> parameterInfoChangePending { false };

    /** The MIDI plug-in's output limited to the block; reserved in prepareToPlay so that the audio
        thread never allocates for it.
    */
    juce::MidiBuffer blockMidi;

    //==============================================================================
    // Audio thread only: what bypassing needs to leave no note sounding.
    using NoteSet = std::array<std::bitset<128>, 16>;
    using PedalSet = std::bitset<16>;

    void runChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool endNotesFirst) noexcept;
    void releaseChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                       const NoteSet& keysAtStart, const PedalSet& pedalsAtStart) noexcept;
    void resumeChain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept;

    /** Adds the sustain pedal's release and the end of every note sounding at the MIDI output,
        and forgets them.
    */
    void endMidiOutput (juce::MidiBuffer& midi) noexcept;

    /** The keys and sustain pedals the host holds down, and the notes started and pedals held
        at the MIDI output (by the chain, or by the host's MIDI while bypassed) and not ended yet.
    */
    NoteSet hostKeys, notesOut;
    PedalSet hostPedals, pedalsOut;
    bool chainBypassed = false;

    /** Where the host has put its controllers since the chain stopped hearing it. */
    MidiControllerState bypassedControllers;

    /** What the stages hear when the chain lets go of its notes; reserved in prepareToPlay. */
    juce::MidiBuffer releaseMidi;

    /** What the synth hears when the MIDI plug-in's output stays for the host or the notes end
        first; reserved in prepareToPlay.
    */
    juce::MidiBuffer synthMidiIn;

    /** Made once at construction: restores on two threads at once must not both create the
        shared weak pointer.
    */
    juce::WeakReference<VelmarinAudioProcessor> weakThis;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VelmarinAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarinAudioProcessor)
};

} // namespace velmarin
