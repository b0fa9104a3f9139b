#pragma once

#include "MidiPhrase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmarin::host
{

/** Reads the notes of a standard MIDI file (format 0 or 1) into a phrase.

    Tracks are merged by time, tempo changes are followed (120 BPM until the first one), running
    status is understood, and everything but note-on and note-off is skipped. A note-on with
    velocity 0 is a note-off.
*/
class StandardMidiFile final
{
public:
    /** False, with a one-line reason in errorMessage, when the file cannot be read or is not a
        standard MIDI file with at least one note.
    */
    static bool read (const std::string& path, MidiPhrase& result, std::string& errorMessage);

    /** The same for the bytes of a file. */
    static bool parse (const std::vector<std::uint8_t>& bytes, MidiPhrase& result, std::string& errorMessage);
};

} // namespace velmarin::host
