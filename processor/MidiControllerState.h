#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>

namespace velmarin
{

/** What a MIDI stream has set on each channel since the last reset: controller values, pitch
    bend, channel pressure, program, and whether all controllers were reset. Fixed storage, so
    that the audio thread can follow a stream that does not reach the chain and replay its
    result before the chain hears the stream again.

    Data entry and increment/decrement are left out: their meaning depends on the parameter
    selected when they came, which a replay in controller order would not keep. Channel mode
    messages other than the reset are left out too; the replay follows notes ending anyway.
*/
class MidiControllerState final
{
public:
    /** Forgets everything followed so far. */
    void reset() noexcept;

    /** Takes in every controller, pitch bend, channel pressure and program change of a block. */
    void follow (const juce::MidiBuffer& midi) noexcept;

    /** Takes in one controller value (channel 1 to 16) as if the stream had sent it. */
    void setController (int channel, int controller, int value) noexcept;

    /** Adds, at the position given, per channel: a reset of all controllers if one came, the
        bank select and the program, the other controllers, the pitch bend and the pressure.
    */
    void addTo (juce::MidiBuffer& midi, int samplePosition) const noexcept;

private:
    void takeIn (const juce::uint8* data, int numBytes) noexcept;

    struct Channel
    {
        std::array<juce::uint8, 128> controllerValues {};
        std::bitset<128> controllersSet;
        int pitchBend = -1, pressure = -1, program = -1;
        bool controllersReset = false;
    };

    std::array<Channel, 16> channels;
};

} // namespace velmarin
