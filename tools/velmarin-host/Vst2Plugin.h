#pragma once

#include <memory>
#include <string>

struct AEffect;

namespace velmarin::host
{

/** One instance of a VST 2 plug-in (a .so), opened the way Velmarin's VST 2 hosting opens it:
    the library, its entry point (VSTPluginMain, else main), the sample rate, the block size and
    effOpen. Closing the instance and the library happens when this object goes.
*/
class Vst2Plugin final
{
public:
    /** Returns nullptr and a one-line errorMessage when the file holds no VST 2 plug-in. */
    static std::unique_ptr<Vst2Plugin> open (const std::string& path, std::string& errorMessage);

    ~Vst2Plugin();

    Vst2Plugin (const Vst2Plugin&) = delete;
    Vst2Plugin& operator= (const Vst2Plugin&) = delete;

    /** What makes a VST 2 plug-in an instrument for a host: the synth flag. */
    bool isSynth() const noexcept;

    /** Whether the plug-in answers yes to "sendVstMidiEvent", the question hosts ask before
        they take MIDI from it.
    */
    bool sendsMidi() const noexcept;

private:
    Vst2Plugin (void* library, AEffect* effect);

    void* library = nullptr;
    AEffect* effect = nullptr;
};

} // namespace velmarin::host
