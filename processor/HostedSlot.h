#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace velmarin
{

/** One stage of the chain. A slot is filled at most once and its instance lives as long as the
    processor; `ready` is the only hand-over between the threads that load plug-ins and the audio
    thread, so it is written with release ordering after the instance is prepared and read with
    acquire ordering before the audio thread touches the instance.
*/
struct HostedSlot
{
    std::unique_ptr<juce::AudioPluginInstance> instance;

    /** The hosted plug-in's editor; the main editor owns it while it lives. */
    juce::AudioProcessorEditor* editor = nullptr;

    std::atomic<bool> ready { false };

    /** The path the instance was loaded from, exactly as the caller gave it. */
    juce::String pluginPath;

    bool isReady() const noexcept       { return ready.load (std::memory_order_acquire); }
    void markReady() noexcept           { ready.store (true, std::memory_order_release); }
};

} // namespace velmarin
