/*
 * Follows the controllers, pitch bend, channel pressure and program changes of a stream so that
 * their combined result can be sent again later. follow and setController both hand raw bytes to
 * takeIn, which writes into one fixed Channel record per MIDI channel and never allocates. addTo
 * turns those records back into messages at a single sample position, sending bank select before
 * program, and reset clears every channel.
 */
#include "processor/MidiControllerState.h"

namespace velmarin
{

namespace
{
    // Controllers from 120 up are channel mode messages; of these only the reset (121) is handled.
    constexpr int bankSelect = 0, bankSelectFine = 32, resetAllControllers = 121, firstModeMessage = 120;

    // True for controllers 0 to 119 other than the data entry group; for example 7 gives true and
    // 123 gives false.
    bool isReplayed (int controller) noexcept
    {
        switch (controller)
        {
            case 6: case 38: case 96: case 97:   // data entry, increment, decrement
                return false;

            default:
                return controller < firstModeMessage;
        }
    }
}

void MidiControllerState::reset() noexcept
{
    channels.fill ({});
}

void MidiControllerState::follow (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
        takeIn (metadata.data, metadata.numBytes);
}

void MidiControllerState::setController (int channel, int controller, int value) noexcept
{
    // Channel 1 to 16 becomes the status nibble, so channel 1, controller 7, value 100 gives 0xB0
    // 0x07 0x64.
    const juce::uint8 bytes[] { (juce::uint8) (0xb0 | ((channel - 1) & 0x0f)), (juce::uint8) (controller & 0x7f), (juce::uint8) (value & 0x7f) };
    takeIn (bytes, 3);
}

void MidiControllerState::takeIn (const juce::uint8* data, int numBytes) noexcept
{
    // Program change and pressure need two bytes, the others three.
    if (numBytes < 2)
        return;

    const auto status = data[0] & 0xf0;
    // The low nibble always indexes 0 to 15.
    auto& channel = channels[(size_t) (data[0] & 0x0f)];

    switch (status)
    {
        case 0xb0:
        {
            if (numBytes < 3)
                return;

            const auto controller = data[1] & 0x7f;

            if (controller == resetAllControllers)
            {
                // Everything it resets is heard as reset; what comes after it is kept again.
                channel.controllersSet.reset();
                // A value of -1 means nothing to replay; the program is left as it was.
                channel.pitchBend = channel.pressure = -1;
                channel.controllersReset = true;
            }
            else if (isReplayed (controller))
            {
                // A later value overwrites an earlier one, so only the last value of each
                // controller is replayed.
                channel.controllerValues[(size_t) controller] = (juce::uint8) (data[2] & 0x7f);
                channel.controllersSet.set ((size_t) controller);
            }

            break;
        }

        case 0xe0:
            if (numBytes >= 3)
                channel.pitchBend = (data[1] & 0x7f) | ((data[2] & 0x7f) << 7);
            break;

        case 0xd0:  channel.pressure = data[1] & 0x7f; break;
        case 0xc0:  channel.program = data[1] & 0x7f; break;
        default:    break;
    }
}

void MidiControllerState::addTo (juce::MidiBuffer& midi, int samplePosition) const noexcept
{
    for (int index = 0; index < 16; ++index)
    {
        const auto& channel = channels[(size_t) index];
        const auto number = index + 1;

        const auto addController = [&] (int controller)
        {
            if (channel.controllersSet[(size_t) controller])
                midi.addEvent (juce::MidiMessage::controllerEvent (number, controller, channel.controllerValues[(size_t) controller]), samplePosition);
        };

        // The reset comes first, so the values replayed after it are the ones left in force.
        if (channel.controllersReset)
            midi.addEvent (juce::MidiMessage::controllerEvent (number, resetAllControllers, 0), samplePosition);

        // A program is chosen from the bank selected before it.
        addController (bankSelect);
        addController (bankSelectFine);

        if (channel.program >= 0)
            midi.addEvent (juce::MidiMessage::programChange (number, channel.program), samplePosition);

        // Controllers 1 to 119 except 32, since both bank select controllers were already added.
        for (int controller = bankSelect + 1; controller < firstModeMessage; ++controller)
            if (controller != bankSelectFine)
                addController (controller);

        if (channel.pitchBend >= 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (number, channel.pitchBend), samplePosition);

        if (channel.pressure >= 0)
            midi.addEvent (juce::MidiMessage::channelPressureChange (number, channel.pressure), samplePosition);
    }
}

} // namespace velmarin
