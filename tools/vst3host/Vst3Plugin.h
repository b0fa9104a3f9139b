#pragma once

#include "ComponentHandler.h"
#include "EventList.h"
#include "ParameterChanges.h"
#include "Vst3Module.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmarin::host
{

/** One instance of a plug-in class, driven through the same sequence a DAW uses.

    create() instantiates and initialises the component, finds or creates the edit controller,
    connects the two, installs a ComponentHandler and syncs the controller with the component
    state. prepare() activates every bus, sets up processing and switches processing on;
    unprepare() and the destructor undo it in reverse order.

    Audio goes through buffers allocated in prepare(): process() copies the caller's channels
    into them and back, so the caller's pointers never reach the plug-in. Channels are
    numbered across buses in bus order (bus 0's channels first, then bus 1's, ...).

    Not thread safe: call everything from one thread, or guard it externally.
*/
class Vst3Plugin final
{
public:
    /** Pass as classIndex to pick the first class of category "Audio Module Class". */
    static constexpr int firstAudioModuleClass = -1;

    struct BusInfo
    {
        std::string name;
        Steinberg::Vst::MediaType mediaType = Steinberg::Vst::kAudio;
        Steinberg::Vst::BusDirection direction = Steinberg::Vst::kInput;
        Steinberg::Vst::BusType busType = Steinberg::Vst::kMain;
        Steinberg::int32 index = 0;
        Steinberg::int32 channelCount = 0;
        Steinberg::uint32 flags = 0;
    };

    struct ParameterInfo
    {
        Steinberg::Vst::ParamID id = Steinberg::Vst::kNoParamId;
        std::string title;
        std::string shortTitle;
        std::string units;
        Steinberg::int32 stepCount = 0;
        Steinberg::Vst::ParamValue defaultNormalizedValue = 0.0;
        Steinberg::Vst::UnitID unitId = 0;
        Steinberg::int32 flags = 0;
    };

    /** When create() connects the edit controller to the component. */
    enum class ControllerConnection
    {
        /** Connected, given the handler and synced with the component state before create() returns. */
        atCreation,
        /** Created and initialised only; the caller connects it with connectController(), for
            example after it has restored the component's state, as the SDK allows.
        */
        byCaller
    };

    /** Instantiates class classIndex of module (or the first audio module class).
        hostContext defaults to a new HostApplication. Returns nullptr and sets errorMessage on failure.
    */
    static std::unique_ptr<Vst3Plugin> create (std::shared_ptr<Vst3Module> module,
                                               int classIndex,
                                               std::string& errorMessage,
                                               Steinberg::IPtr<Steinberg::FUnknown> hostContext = {},
                                               ControllerConnection connection = ControllerConnection::atCreation);

    /** Connects the edit controller to the component through their connection points and installs
        the component handler; nothing to do when that already happened.
    */
    void connectController();

    ~Vst3Plugin();

    Vst3Plugin (const Vst3Plugin&) = delete;
    Vst3Plugin& operator= (const Vst3Plugin&) = delete;

    //==============================================================================
    /** Activates all buses, calls setupProcessing (realtime, 32-bit), setActive and setProcessing.
        Calling it again re-prepares with the new settings.
    */
    bool prepare (double sampleRate, Steinberg::int32 maxBlockSize, std::string& errorMessage);

    /** setProcessing (false), setActive (false); does nothing when not prepared. */
    void unprepare();

    bool isPrepared() const noexcept                          { return prepared; }
    double getSampleRate() const noexcept                     { return processSetup.sampleRate; }
    Steinberg::int32 getMaxBlockSize() const noexcept         { return processSetup.maxSamplesPerBlock; }

    /** Total channels over all audio buses of a direction, as laid out when prepare() ran. */
    Steinberg::int32 getNumPreparedChannels (Steinberg::Vst::BusDirection direction) const noexcept;

    /** Runs one block. Missing input channels are fed silence; output channels beyond the
        plug-in's are cleared. Null events / parameter changes are replaced by empty lists.
        Returns the plug-in's result, kNotInitialized before prepare(), or kInvalidArgument
        for a block longer than maxBlockSize.
    */
    Steinberg::tresult process (const float* const* inputs, Steinberg::int32 numInputChannels,
                                float* const* outputs, Steinberg::int32 numOutputChannels,
                                Steinberg::int32 numSamples,
                                Steinberg::Vst::IEventList* inputEvents = nullptr,
                                Steinberg::Vst::IParameterChanges* inputParameterChanges = nullptr);

    /** What the plug-in emitted during the last process() call. */
    EventList& getOutputEvents() noexcept                         { return outputEvents; }
    ParameterChanges& getOutputParameterChanges() noexcept        { return *outputParameterChanges; }

    /** A channel of an output bus as written by the last process() call, or nullptr. */
    const float* getOutputChannel (Steinberg::int32 busIndex, Steinberg::int32 channel) const noexcept;

    /** Sent with every block. projectTimeSamples and continousTimeSamples advance by each
        block's length; the musical positions are derived from them, tempo (120) and time
        signature (4/4). The transport reads as stopped until the caller sets kPlaying in state.
    */
    Steinberg::Vst::ProcessContext& getProcessContext() noexcept  { return processContext; }

    //==============================================================================
    /** All buses of the component (audio and event, both directions), queried now. */
    std::vector<BusInfo> getBusInfos() const;

    Steinberg::uint32 getLatencySamples() const;
    Steinberg::uint32 getTailSamples() const;

    //==============================================================================
    /** False when the plug-in has no edit controller; the parameter calls then report nothing. */
    bool hasController() const noexcept                           { return controller != nullptr; }
    Steinberg::int32 getParameterCount() const;
    bool getParameterInfo (Steinberg::int32 index, ParameterInfo& result) const;
    Steinberg::Vst::ParamValue getParamNormalized (Steinberg::Vst::ParamID paramId) const;

    /** Sets the controller's value only: a DAW also sends the change to the processor, which
        here means passing it to process() in a ParameterChanges.
    */
    bool setParamNormalized (Steinberg::Vst::ParamID paramId, Steinberg::Vst::ParamValue value);
    std::string getParamValueText (Steinberg::Vst::ParamID paramId, Steinberg::Vst::ParamValue valueNormalized) const;

    //==============================================================================
    /** IComponent::getState. */
    bool getState (std::vector<std::uint8_t>& destData, std::string& errorMessage) const;

    /** IComponent::setState, then IEditController::setComponentState with the same bytes. */
    bool setState (const std::vector<std::uint8_t>& data, std::string& errorMessage);

    /** The two halves of setState() on their own, for hosts that call them apart or in another order. */
    bool setComponentState (const std::vector<std::uint8_t>& data, std::string& errorMessage);
    bool setControllerComponentState (const std::vector<std::uint8_t>& data, std::string& errorMessage);

    /** IEditController::getState / setState: the controller's own, editor-side state. */
    bool getControllerState (std::vector<std::uint8_t>& destData, std::string& errorMessage) const;
    bool setControllerState (const std::vector<std::uint8_t>& data, std::string& errorMessage);

    //==============================================================================
    const Vst3Module& getModule() const noexcept                          { return *module; }
    const Vst3Module::ClassInfo& getClassInfo() const noexcept           { return module->getClassInfos()[static_cast<std::size_t> (classIndex)]; }
    /** True when one object implements both IComponent and IEditController. */
    bool isSingleComponent() const noexcept                               { return singleComponent; }
    ComponentHandler& getComponentHandler() const noexcept               { return *componentHandler; }
    Steinberg::Vst::IComponent* getComponent() const noexcept            { return component.get(); }
    Steinberg::Vst::IAudioProcessor* getAudioProcessor() const noexcept  { return processor.get(); }
    Steinberg::Vst::IEditController* getController() const noexcept     { return controller.get(); }

private:
    struct BusBuffers
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> channelPointers;
    };

    Vst3Plugin (std::shared_ptr<Vst3Module> ownerModule, int index, Steinberg::IPtr<Steinberg::FUnknown> context);

    bool instantiate (ControllerConnection connection, std::string& errorMessage);
    bool createController (std::string& errorMessage);
    void connectComponents();
    void syncControllerWithComponent();
    void activateAllBuses();
    void allocateBuffers (Steinberg::int32 maxBlockSize);
    void updateMusicalPosition() noexcept;

    static void allocateBusBuffers (Steinberg::Vst::IComponent& component, Steinberg::Vst::BusDirection direction,
                                    Steinberg::int32 maxBlockSize, std::vector<BusBuffers>& buffers,
                                    std::vector<Steinberg::Vst::AudioBusBuffers>& busBuffers,
                                    std::vector<float*>& flatChannels);

    // Declared first so that it is destroyed last: the library must outlive every object it created.
    std::shared_ptr<Vst3Module> module;
    int classIndex;
    Steinberg::IPtr<Steinberg::FUnknown> hostContext;
    Steinberg::IPtr<ComponentHandler> componentHandler;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection;

    bool componentInitialised = false;
    bool controllerInitialised = false;
    bool singleComponent = false;
    bool connected = false;
    bool handlerInstalled = false;
    bool active = false;
    bool processing = false;
    bool prepared = false;

    Steinberg::Vst::ProcessSetup processSetup {};
    Steinberg::Vst::ProcessContext processContext {};
    std::vector<BusBuffers> inputBuffers, outputBuffers;
    std::vector<Steinberg::Vst::AudioBusBuffers> inputBusBuffers, outputBusBuffers;
    std::vector<float*> flatInputChannels, flatOutputChannels;

    EventList outputEvents;
    EventList emptyInputEvents;
    std::unique_ptr<ParameterChanges> outputParameterChanges;
    ParameterChanges emptyInputParameterChanges;
};

} // namespace velmarin::host
