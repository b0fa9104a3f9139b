/*
 * Wraps one audio-module class of a loaded module as a plug-in instance that a host tool can
 * prepare, process and query. create validates the class and instantiate builds the component, its
 * processor and an edit controller, which is either the component itself or a separate instance.
 * prepare configures processing and allocates per-bus channel buffers. process copies caller
 * channels into those buffers, runs the processor and copies the results back out. unprepare and
 * the destructor undo these steps in reverse. The remaining methods translate parameters, bus
 * descriptions and component or controller state between SDK types, UTF-8 strings and byte
 * vectors.
 */
#include "Vst3Plugin.h"

#include "HostApplication.h"
#include "StringConversion.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace velmarin::host
{

using namespace Steinberg;

namespace
{
// The output event list's capacity, passed to its constructor in Vst3Plugin's constructor.
constexpr int32 outputEventCapacity = 2048;
// Output queues are sized for every parameter, with a floor for processors that report
// parameters their controller does not list.
constexpr int32 minimumOutputParameterQueues = 64;
// Example: a controller with 10 parameters gets max(10, 64) = 64 output queues of 16 points each.
constexpr int32 outputPointsPerParameter = 16;

// Names the common tresult codes for error messages; any other value prints as "result" followed
// by its number.
std::string describeResult (tresult result)
{
    switch (result)
    {
        case kResultOk:         return "kResultOk";
        case kResultFalse:      return "kResultFalse";
        case kInvalidArgument:  return "kInvalidArgument";
        case kNotImplemented:   return "kNotImplemented";
        case kInternalError:    return "kInternalError";
        case kNotInitialized:   return "kNotInitialized";
        case kOutOfMemory:      return "kOutOfMemory";
        case kNoInterface:      return "kNoInterface";
        default:                return "result " + std::to_string (result);
    }
}

bool makeStream (const std::vector<std::uint8_t>& data, IPtr<MemoryStream>& stream, std::string& errorMessage)
{
    // IBStream sizes are int32, so larger buffers are refused before anything is copied.
    if (data.size() > static_cast<std::size_t> (std::numeric_limits<int32>::max()))
    {
        errorMessage = "State of " + std::to_string (data.size()) + " bytes is too large for an IBStream";
        return false;
    }

    stream = owned (new MemoryStream());

    // Empty data leaves a fresh stream at position 0 with nothing written, so a reader sees zero
    // bytes.
    if (! data.empty())
    {
        int32 written = 0;
        // IBStream::write takes a non-const pointer but only reads from it.
        stream->write (const_cast<std::uint8_t*> (data.data()), static_cast<int32> (data.size()), &written);

        // A short write is reported rather than handing the plug-in truncated state.
        if (written != static_cast<int32> (data.size()))
        {
            errorMessage = "Could not buffer " + std::to_string (data.size()) + " bytes of state";
            return false;
        }

        // Rewinds because writing leaves the position at the end, where a reader would find
        // nothing.
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
    }

    return true;
}

void copyStream (const MemoryStream& stream, std::vector<std::uint8_t>& destData)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (stream.getData());
    // A stream with no data buffer yields an empty range, so destData becomes empty.
    destData.assign (bytes, bytes + (bytes != nullptr ? stream.getSize() : 0));
}
} // namespace

//==============================================================================
std::unique_ptr<Vst3Plugin> Vst3Plugin::create (std::shared_ptr<Vst3Module> module,
                                                int classIndex,
                                                std::string& errorMessage,
                                                IPtr<FUnknown> hostContext,
                                                ControllerConnection connection)
{
    errorMessage.clear();

    if (module == nullptr || module->getFactory() == nullptr)
    {
        errorMessage = "No plug-in module given";
        return nullptr;
    }

    // The firstAudioModuleClass value is replaced by the index of the module's first class whose
    // category is kVstAudioEffectClass.
    if (classIndex == firstAudioModuleClass)
    {
        classIndex = module->findFirstClassIndex (kVstAudioEffectClass);

        if (classIndex < 0)
        {
            errorMessage = module->getPath() + " has no class of category \"" kVstAudioEffectClass "\"";
            return nullptr;
        }
    }

    const auto& classInfos = module->getClassInfos();

    // Covers negative indexes and indexes past the end, for both caller-given and looked-up
    // values.
    if (classIndex < 0 || static_cast<std::size_t> (classIndex) >= classInfos.size())
    {
        errorMessage = "Class index " + std::to_string (classIndex) + " is out of range: " + module->getPath()
                         + " has " + std::to_string (classInfos.size()) + " classes";
        return nullptr;
    }

    const auto& classInfo = classInfos[static_cast<std::size_t> (classIndex)];

    // Only audio module classes are instantiated here. For example, the index of a controller
    // class is rejected.
    if (classInfo.category != kVstAudioEffectClass)
    {
        errorMessage = "Class " + std::to_string (classIndex) + " (\"" + classInfo.name + "\") is a \""
                         + classInfo.category + "\", not an \"" kVstAudioEffectClass "\"";
        return nullptr;
    }

    try
    {
        // With no caller context, a fresh HostApplication becomes the context that initialize
        // receives for both the component and the controller.
        if (hostContext == nullptr)
        {
            const auto application = HostApplication::create();
            hostContext = IPtr<FUnknown> (static_cast<Vst::IHostApplication*> (application.get()));
        }

        std::unique_ptr<Vst3Plugin> plugin (new Vst3Plugin (std::move (module), classIndex, std::move (hostContext)));

        // On failure the partly built plug-in is destroyed, and its destructor terminates whatever
        // was initialised.
        if (! plugin->instantiate (connection, errorMessage))
            return nullptr;

        return plugin;
    }
    catch (const std::exception& e)
    {
        errorMessage = std::string ("Creating the plug-in failed: ") + e.what();
        return nullptr;
    }
}

// emptyInputEvents and emptyInputParameterChanges are passed to process whenever the caller
// supplies none, so the processor never receives null lists.
Vst3Plugin::Vst3Plugin (std::shared_ptr<Vst3Module> ownerModule, int index, IPtr<FUnknown> context)
    : module (std::move (ownerModule)),
      classIndex (index),
      hostContext (std::move (context)),
      componentHandler (ComponentHandler::create()),
      outputEvents (outputEventCapacity),
      emptyInputEvents (1),
      emptyInputParameterChanges (1, 1)
{
    // Marks tempo, time signature, continuous time and musical positions as valid, with a 120 bpm
    // 4/4 default. sampleRate and positions are set in prepare and process.
    processContext.state = Vst::ProcessContext::kTempoValid
                         | Vst::ProcessContext::kTimeSigValid
                         | Vst::ProcessContext::kContTimeValid
                         | Vst::ProcessContext::kProjectTimeMusicValid
                         | Vst::ProcessContext::kBarPositionValid;
    processContext.tempo = 120.0;
    processContext.timeSigNumerator = 4;
    processContext.timeSigDenominator = 4;
}

Vst3Plugin::~Vst3Plugin()
{
    // Stops processing and deactivates first, so the component is inactive before its connection
    // and controller are torn down.
    unprepare();

    if (connected)
    {
        // Disconnects both directions, mirroring the two connect calls in connectComponents.
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;

    // When the component is its own controller, controllerInitialised stays false, so terminate
    // runs once, through the component.
    if (controllerInitialised)
        controller->terminate();

    controller = nullptr;
    processor = nullptr;

    // Set only after initialize succeeded; a component that failed to initialise is only released.
    if (componentInitialised)
        component->terminate();

    component = nullptr;
}

bool Vst3Plugin::instantiate (ControllerConnection connection, std::string& errorMessage)
{
    const auto& classInfo = getClassInfo();
    const auto description = "\"" + classInfo.name + "\" in " + module->getLibraryPath();

    Vst::IComponent* newComponent = nullptr;
    // createInstance returns a reference the caller owns, which is why owned() below takes it
    // without adding another.
    const auto createResult = module->getFactory()->createInstance (classInfo.classId.toTUID(),
                                                                    Vst::IComponent::iid.toTUID(),
                                                                    reinterpret_cast<void**> (&newComponent));

    if (createResult != kResultOk || newComponent == nullptr)
    {
        errorMessage = "The factory could not create the component of " + description + " (" + describeResult (createResult) + ")";
        return false;
    }

    component = owned (newComponent);

    const auto initialiseResult = component->initialize (hostContext);

    if (initialiseResult != kResultOk)
    {
        errorMessage = "IComponent::initialize failed for " + description + " (" + describeResult (initialiseResult) + ")";
        return false;
    }

    componentInitialised = true;
    // The processor is the same object as the component, reached through another interface;
    // without it the plug-in cannot process.
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);

    if (processor == nullptr)
    {
        errorMessage = "The component of " + description + " does not implement IAudioProcessor";
        return false;
    }

    if (! createController (errorMessage))
        return false;

    // Connecting at creation also hands the controller the component's current state. Other
    // connection modes leave everything unconnected here.
    if (controller != nullptr && connection == ControllerConnection::atCreation)
    {
        connectController();
        syncControllerWithComponent();
    }

    // Sized only after the controller exists, because getParameterCount returns 0 without one.
    outputParameterChanges = std::make_unique<ParameterChanges> (std::max (getParameterCount(), minimumOutputParameterQueues),
                                                                 outputPointsPerParameter);
    return true;
}

void Vst3Plugin::connectController()
{
    // handlerInstalled makes repeat calls do nothing, and without a controller there is nothing to
    // connect.
    if (controller == nullptr || handlerInstalled)
        return;

    connectComponents();

    controller->setComponentHandler (componentHandler);
    handlerInstalled = true;
}

bool Vst3Plugin::createController (std::string& errorMessage)
{
    // A component that also implements IEditController serves as its own controller, so no
    // separate instance is created or initialised.
    const FUnknownPtr<Vst::IEditController> componentAsController (component);

    if (componentAsController != nullptr)
    {
        controller = componentAsController;
        singleComponent = true;
        return true;
    }

    TUID controllerClassId {};

    // Having no controller is legal; such a plug-in simply exposes no parameters.
    if (component->getControllerClassId (controllerClassId) != kResultOk || ! FUID::fromTUID (controllerClassId).isValid())
        return true;

    // The message names the controller by its class ID text together with the audio class's name.
    const auto description = Vst3Module::toString (FUID::fromTUID (controllerClassId)) + " for \"" + getClassInfo().name + "\"";

    Vst::IEditController* newController = nullptr;
    const auto createResult = module->getFactory()->createInstance (controllerClassId,
                                                                    Vst::IEditController::iid.toTUID(),
                                                                    reinterpret_cast<void**> (&newController));

    if (createResult != kResultOk || newController == nullptr)
    {
        errorMessage = "The factory could not create edit controller " + description + " (" + describeResult (createResult) + ")";
        return false;
    }

    // Owned without an extra reference, for the same reason as the component.
    controller = owned (newController);

    const auto initialiseResult = controller->initialize (hostContext);

    if (initialiseResult != kResultOk)
    {
        // Released without terminate, because only a successful initialize sets
        // controllerInitialised.
        controller = nullptr;
        errorMessage = "IEditController::initialize failed for " + description + " (" + describeResult (initialiseResult) + ")";
        return false;
    }

    controllerInitialised = true;
    return true;
}

void Vst3Plugin::connectComponents()
{
    // Both sides must implement IConnectionPoint. Otherwise both pointers are cleared and
    // connected stays false, so the destructor skips disconnecting.
    componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
    controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

    if (componentConnection == nullptr || controllerConnection == nullptr)
    {
        componentConnection = nullptr;
        controllerConnection = nullptr;
        return;
    }

    // Connected in both directions so that each side can send messages to the other.
    componentConnection->connect (controllerConnection);
    controllerConnection->connect (componentConnection);
    connected = true;
}

void Vst3Plugin::syncControllerWithComponent()
{
    // The controller starts with defaults; like a DAW, hand it the component's actual state.
    auto stream = owned (new MemoryStream());

    // If getState fails, the controller keeps its own defaults. On success the stream is rewound
    // from its end before the controller reads it.
    if (component->getState (stream) == kResultOk)
    {
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (stream);
    }
}

//==============================================================================
bool Vst3Plugin::prepare (double sampleRate, int32 maxBlockSize, std::string& errorMessage)
{
    errorMessage.clear();

    // The negated comparison also rejects a NaN sample rate.
    if (! (sampleRate > 0.0) || maxBlockSize <= 0)
    {
        errorMessage = "Invalid processing setup: " + std::to_string (sampleRate) + " Hz, " + std::to_string (maxBlockSize) + " samples";
        return false;
    }

    // Re-preparing first deactivates, so bus activation and setupProcessing below run on an
    // inactive component.
    unprepare();

    // Only 32-bit float buffers are ever allocated, so kResultTrue is the only answer accepted.
    const auto sampleSizeResult = processor->canProcessSampleSize (Vst::kSample32);

    if (sampleSizeResult != kResultTrue)
    {
        errorMessage = "\"" + getClassInfo().name + "\" cannot process 32-bit float samples (" + describeResult (sampleSizeResult) + ")";
        return false;
    }

    // Bus activation results are ignored; a bus that refuses still gets buffers.
    activateAllBuses();

    processSetup.processMode = Vst::kRealtime;
    processSetup.symbolicSampleSize = Vst::kSample32;
    processSetup.maxSamplesPerBlock = maxBlockSize;
    processSetup.sampleRate = sampleRate;

    const auto setupResult = processor->setupProcessing (processSetup);

    if (setupResult != kResultOk)
    {
        errorMessage = "IAudioProcessor::setupProcessing failed (" + describeResult (setupResult) + ")";
        return false;
    }

    try
    {
        // Allocation failures become a false return. A failure here or at setActive leaves active
        // false, with nothing to undo.
        allocateBuffers (maxBlockSize);
    }
    catch (const std::exception& e)
    {
        errorMessage = std::string ("Could not allocate processing buffers: ") + e.what();
        return false;
    }

    const auto activeResult = component->setActive (true);

    if (activeResult != kResultOk)
    {
        errorMessage = "IComponent::setActive (true) failed (" + describeResult (activeResult) + ")";
        return false;
    }

    active = true;

    const auto processingResult = processor->setProcessing (true);

    // setProcessing is optional for plug-ins, so kNotImplemented still means "ready".
    if (processingResult != kResultOk && processingResult != kNotImplemented)
    {
        errorMessage = "IAudioProcessor::setProcessing (true) failed (" + describeResult (processingResult) + ")";
        // Deactivates the component that was made active just above.
        unprepare();
        return false;
    }

    processing = true;

    // Every successful prepare restarts the transport at sample 0.
    processContext.sampleRate = sampleRate;
    processContext.projectTimeSamples = 0;
    processContext.continousTimeSamples = 0;

    prepared = true;
    return true;
}

void Vst3Plugin::unprepare()
{
    // The flags let each undo step match only a successful step in prepare, so calling unprepare
    // again does nothing.
    if (processing)
        processor->setProcessing (false);

    if (active)
        component->setActive (false);

    processing = false;
    active = false;
    prepared = false;
}

void Vst3Plugin::activateAllBuses()
{
    // Activates every audio and event bus, in both directions.
    for (Vst::MediaType mediaType : { Vst::kAudio, Vst::kEvent })
    {
        for (Vst::BusDirection direction : { Vst::kInput, Vst::kOutput })
        {
            const auto numBuses = component->getBusCount (mediaType, direction);

            for (int32 bus = 0; bus < numBuses; ++bus)
                component->activateBus (mediaType, direction, bus, true);
        }
    }
}

void Vst3Plugin::allocateBuffers (int32 maxBlockSize)
{
    // Inputs and outputs each get their own owned buffers, SDK bus array and flat channel list.
    allocateBusBuffers (*component, Vst::kInput, maxBlockSize, inputBuffers, inputBusBuffers, flatInputChannels);
    allocateBusBuffers (*component, Vst::kOutput, maxBlockSize, outputBuffers, outputBusBuffers, flatOutputChannels);
}

void Vst3Plugin::allocateBusBuffers (Vst::IComponent& component, Vst::BusDirection direction, int32 maxBlockSize,
                                     std::vector<BusBuffers>& buffers, std::vector<Vst::AudioBusBuffers>& busBuffers,
                                     std::vector<float*>& flatChannels)
{
    // A negative bus count is treated as zero.
    const auto numBuses = static_cast<std::size_t> (std::max<int32> (component.getBusCount (Vst::kAudio, direction), 0));

    // Rebuilt from nothing, which frees the old channel vectors; pointers from a previous prepare
    // no longer point into live memory.
    buffers.clear();
    buffers.resize (numBuses);
    busBuffers.assign (numBuses, {});
    flatChannels.clear();

    for (std::size_t bus = 0; bus < numBuses; ++bus)
    {
        Vst::BusInfo info {};
        // A bus whose info cannot be read gets zero channels but keeps its slot, so bus indexes
        // still match the component's.
        const auto numChannels = component.getBusInfo (Vst::kAudio, direction, static_cast<int32> (bus), info) == kResultOk
                                   ? std::max<int32> (info.channelCount, 0)
                                   : 0;

        auto& busBuffer = buffers[bus];
        // Each channel owns maxBlockSize zeroed floats; their data pointers stay put until the
        // next allocation.
        busBuffer.channels.assign (static_cast<std::size_t> (numChannels), std::vector<float> (static_cast<std::size_t> (maxBlockSize), 0.0f));

        for (auto& channel : busBuffer.channels)
        {
            busBuffer.channelPointers.push_back (channel.data());
            // flatChannels lists the channels of every bus in bus order. For example, a stereo
            // main input and a stereo side-chain become caller channels 0 to 1 and 2 to 3.
            flatChannels.push_back (channel.data());
        }

        busBuffers[bus].numChannels = numChannels;
        // Taken after this bus's pointer list is complete, so no later push_back can move it.
        busBuffers[bus].channelBuffers32 = busBuffer.channelPointers.data();
    }
}

int32 Vst3Plugin::getNumPreparedChannels (Vst::BusDirection direction) const noexcept
{
    // The total across all buses, which is the range of channels that process maps caller channels
    // onto.
    const auto& channels = direction == Vst::kInput ? flatInputChannels : flatOutputChannels;
    return static_cast<int32> (channels.size());
}

void Vst3Plugin::updateMusicalPosition() noexcept
{
    auto& context = processContext;

    // Leaves the musical fields unchanged until a positive sample rate and tempo are available.
    if (context.sampleRate <= 0.0 || context.tempo <= 0.0)
        return;

    // Measured in quarter notes. For example, 48000 samples at 48 kHz and 120 bpm give 1 s × 2 =
    // 2.0.
    context.projectTimeMusic = static_cast<double> (context.projectTimeSamples) / context.sampleRate * context.tempo / 60.0;

    if (context.timeSigNumerator > 0 && context.timeSigDenominator > 0)
    {
        // A 4/4 bar is 4 quarter notes and a 6/8 bar is 3. At 9 quarter notes in 4/4,
        // barPositionMusic is floor(9/4) × 4 = 8.
        const auto quarterNotesPerBar = context.timeSigNumerator * 4.0 / context.timeSigDenominator;
        context.barPositionMusic = std::floor (context.projectTimeMusic / quarterNotesPerBar) * quarterNotesPerBar;
    }
}

tresult Vst3Plugin::process (const float* const* inputs, int32 numInputChannels,
                             float* const* outputs, int32 numOutputChannels,
                             int32 numSamples,
                             Vst::IEventList* inputEvents,
                             Vst::IParameterChanges* inputParameterChanges)
{
    if (! prepared)
        return kNotInitialized;

    // The buffers hold only maxSamplesPerBlock samples. A zero-length block is allowed.
    if (numSamples < 0 || numSamples > processSetup.maxSamplesPerBlock)
        return kInvalidArgument;

    const auto blockLength = static_cast<std::size_t> (numSamples);

    for (std::size_t channel = 0; channel < flatInputChannels.size(); ++channel)
    {
        auto* dest = flatInputChannels[channel];
        // A missing caller channel, or a null one, is fed silence. Caller channels beyond the
        // prepared count are ignored.
        const bool provided = inputs != nullptr
                           && channel < static_cast<std::size_t> (std::max<int32> (numInputChannels, 0))
                           && inputs[channel] != nullptr;

        if (provided)
            std::copy_n (inputs[channel], blockLength, dest);
        else
            std::fill_n (dest, blockLength, 0.0f);
    }

    // Cleared so that a plug-in which leaves a channel untouched yields silence, not the last block.
    for (auto* channel : flatOutputChannels)
        std::fill_n (channel, blockLength, 0.0f);

    // Reset on each block, because the processor may have set silence flags on the previous one.
    for (auto& bus : inputBusBuffers)
        bus.silenceFlags = 0;

    for (auto& bus : outputBusBuffers)
        bus.silenceFlags = 0;

    // Events and parameter changes from the previous call are discarded here, so they can be read
    // only until the next process.
    outputEvents.clear();
    outputParameterChanges->clear();
    updateMusicalPosition();

    Vst::ProcessData data;
    data.processMode = processSetup.processMode;
    data.symbolicSampleSize = processSetup.symbolicSampleSize;
    data.numSamples = numSamples;
    data.numInputs = static_cast<int32> (inputBusBuffers.size());
    data.numOutputs = static_cast<int32> (outputBusBuffers.size());
    data.inputs = inputBusBuffers.data();
    data.outputs = outputBusBuffers.data();
    // The host-owned output lists and the single processContext are shared by every call.
    data.inputParameterChanges = inputParameterChanges != nullptr ? inputParameterChanges : &emptyInputParameterChanges;
    data.outputParameterChanges = outputParameterChanges.get();
    data.inputEvents = inputEvents != nullptr ? inputEvents : &emptyInputEvents;
    data.outputEvents = &outputEvents;
    data.processContext = &processContext;

    // The result is passed back unchanged, and outputs are copied and time advances even when it
    // reports a failure.
    const auto result = processor->process (data);

    if (outputs != nullptr)
    {
        for (int32 channel = 0; channel < numOutputChannels; ++channel)
        {
            auto* dest = outputs[channel];

            if (dest == nullptr)
                continue;

            // Caller output n reads flat channel n across all buses; caller channels beyond the
            // prepared count get silence.
            if (static_cast<std::size_t> (channel) < flatOutputChannels.size())
                std::copy_n (flatOutputChannels[static_cast<std::size_t> (channel)], blockLength, dest);
            else
                std::fill_n (dest, blockLength, 0.0f);
        }
    }

    // Advances after the block, so two 512-sample calls leave both positions at 1024 for the
    // third.
    processContext.projectTimeSamples += numSamples;
    processContext.continousTimeSamples += numSamples;
    return result;
}

const float* Vst3Plugin::getOutputChannel (int32 busIndex, int32 channel) const noexcept
{
    // A per-bus view of the last block. The pointer stays valid until the next prepare, and an
    // out-of-range bus or channel gives nullptr.
    if (busIndex < 0 || static_cast<std::size_t> (busIndex) >= outputBuffers.size())
        return nullptr;

    const auto& channels = outputBuffers[static_cast<std::size_t> (busIndex)].channels;

    if (channel < 0 || static_cast<std::size_t> (channel) >= channels.size())
        return nullptr;

    return channels[static_cast<std::size_t> (channel)].data();
}

//==============================================================================
std::vector<Vst3Plugin::BusInfo> Vst3Plugin::getBusInfos() const
{
    std::vector<BusInfo> result;

    for (Vst::MediaType mediaType : { Vst::kAudio, Vst::kEvent })
    {
        for (Vst::BusDirection direction : { Vst::kInput, Vst::kOutput })
        {
            const auto numBuses = component->getBusCount (mediaType, direction);

            for (int32 bus = 0; bus < numBuses; ++bus)
            {
                Vst::BusInfo info {};

                // Buses whose info fails are skipped, so the list can hold fewer entries than the
                // bus counts.
                if (component->getBusInfo (mediaType, direction, bus, info) != kResultOk)
                    continue;

                BusInfo busInfo;
                // 128 units, the size of the SDK's String128 bus name.
                busInfo.name = toUtf8 (info.name, 128);
                busInfo.mediaType = info.mediaType;
                busInfo.direction = info.direction;
                busInfo.busType = info.busType;
                // The index counts within its media type and direction, not across the whole list.
                busInfo.index = bus;
                busInfo.channelCount = info.channelCount;
                busInfo.flags = info.flags;
                result.push_back (std::move (busInfo));
            }
        }
    }

    return result;
}

uint32 Vst3Plugin::getLatencySamples() const
{
    return processor->getLatencySamples();
}

uint32 Vst3Plugin::getTailSamples() const
{
    return processor->getTailSamples();
}

//==============================================================================
int32 Vst3Plugin::getParameterCount() const
{
    // Also decides how many output parameter queues instantiate allocates.
    return controller != nullptr ? controller->getParameterCount() : 0;
}

bool Vst3Plugin::getParameterInfo (int32 index, ParameterInfo& result) const
{
    if (controller == nullptr)
        return false;

    Vst::ParameterInfo info {};

    // index is a position from 0 to getParameterCount() - 1, not a parameter ID.
    if (controller->getParameterInfo (index, info) != kResultOk)
        return false;

    result.id = info.id;
    result.title = toUtf8 (info.title, 128);
    result.shortTitle = toUtf8 (info.shortTitle, 128);
    result.units = toUtf8 (info.units, 128);
    result.stepCount = info.stepCount;
    result.defaultNormalizedValue = info.defaultNormalizedValue;
    result.unitId = info.unitId;
    result.flags = info.flags;
    return true;
}

Vst::ParamValue Vst3Plugin::getParamNormalized (Vst::ParamID paramId) const
{
    return controller != nullptr ? controller->getParamNormalized (paramId) : 0.0;
}

bool Vst3Plugin::setParamNormalized (Vst::ParamID paramId, Vst::ParamValue value)
{
    // False both without a controller and when the controller rejects the ID or value.
    return controller != nullptr && controller->setParamNormalized (paramId, value) == kResultOk;
}

std::string Vst3Plugin::getParamValueText (Vst::ParamID paramId, Vst::ParamValue valueNormalized) const
{
    Vst::String128 text {};

    // An empty string covers both a missing controller and a failed conversion.
    if (controller == nullptr || controller->getParamStringByValue (paramId, valueNormalized, text) != kResultOk)
        return {};

    return toUtf8 (text, 128);
}

//==============================================================================
bool Vst3Plugin::getState (std::vector<std::uint8_t>& destData, std::string& errorMessage) const
{
    errorMessage.clear();

    auto stream = owned (new MemoryStream());
    // A fresh stream each call; on failure destData is left untouched.
    const auto result = component->getState (stream);

    if (result != kResultOk)
    {
        errorMessage = "IComponent::getState failed (" + describeResult (result) + ")";
        return false;
    }

    copyStream (*stream, destData);
    return true;
}

bool Vst3Plugin::setState (const std::vector<std::uint8_t>& data, std::string& errorMessage)
{
    // The component is restored first, then the controller receives its view of the same bytes.
    if (! setComponentState (data, errorMessage))
        return false;

    if (controller != nullptr && ! setControllerComponentState (data, errorMessage))
    {
        // The component state has already been replaced at this point, and the prefix says so.
        errorMessage = "IComponent::setState succeeded but " + errorMessage;
        return false;
    }

    return true;
}

bool Vst3Plugin::setComponentState (const std::vector<std::uint8_t>& data, std::string& errorMessage)
{
    errorMessage.clear();

    IPtr<MemoryStream> componentStream;

    if (! makeStream (data, componentStream, errorMessage))
        return false;

    const auto componentResult = component->setState (componentStream);

    if (componentResult != kResultOk)
    {
        errorMessage = "IComponent::setState failed (" + describeResult (componentResult) + ")";
        return false;
    }

    return true;
}

bool Vst3Plugin::setControllerComponentState (const std::vector<std::uint8_t>& data, std::string& errorMessage)
{
    errorMessage.clear();

    // A plug-in without a controller has nothing to synchronise, which counts as success.
    if (controller == nullptr)
        return true;

    // A fresh stream, positioned at the start, exactly as the component saw it.
    IPtr<MemoryStream> controllerStream;

    // A separate stream, because the component's read left the first stream positioned past the
    // data.
    if (! makeStream (data, controllerStream, errorMessage))
        return false;

    const auto controllerResult = controller->setComponentState (controllerStream);

    // kNotImplemented is accepted, since a controller may ignore the component state.
    if (controllerResult != kResultOk && controllerResult != kNotImplemented)
    {
        errorMessage = "IEditController::setComponentState failed (" + describeResult (controllerResult) + ")";
        return false;
    }

    return true;
}

bool Vst3Plugin::getControllerState (std::vector<std::uint8_t>& destData, std::string& errorMessage) const
{
    errorMessage.clear();

    // Unlike the component-state path, a missing controller is an error here, because the
    // controller's own state is what was requested.
    if (controller == nullptr)
    {
        errorMessage = "The plug-in has no edit controller";
        return false;
    }

    auto stream = owned (new MemoryStream());
    const auto result = controller->getState (stream);

    if (result != kResultOk)
    {
        errorMessage = "IEditController::getState failed (" + describeResult (result) + ")";
        return false;
    }

    copyStream (*stream, destData);
    return true;
}

bool Vst3Plugin::setControllerState (const std::vector<std::uint8_t>& data, std::string& errorMessage)
{
    errorMessage.clear();

    if (controller == nullptr)
    {
        errorMessage = "The plug-in has no edit controller";
        return false;
    }

    IPtr<MemoryStream> stream;

    if (! makeStream (data, stream, errorMessage))
        return false;

    // Restores the controller's own state, which is separate from the component state passed
    // through setComponentState.
    const auto result = controller->setState (stream);

    if (result != kResultOk)
    {
        errorMessage = "IEditController::setState failed (" + describeResult (result) + ")";
        return false;
    }

    return true;
}

} // namespace velmarin::host
