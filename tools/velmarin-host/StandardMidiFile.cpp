/*
 * Reads a standard MIDI file into a MidiPhrase of timed note events. read loads the bytes with a
 * size cap and hands them to parse, which checks the header, walks the chunks and sends each track
 * through readTrack into TimedEvents with absolute ticks. Tracks are merged by tick as they
 * arrive, so one list holds notes and tempo changes together. convertToSeconds then walks that
 * list once, turning ticks into seconds under the tempo in force. Damage inside a track is thrown
 * as std::runtime_error and caught in parse, which turns it into the error message.
 */
#include "StandardMidiFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmarin::host
{

namespace
{
    // 500000 microseconds per quarter is 120 beats per minute, used until the first tempo event.
    constexpr std::uint32_t defaultMicrosecondsPerQuarter = 500000;

    // Larger than any song; a bigger file is almost certainly something else.
    constexpr std::size_t maximumFileSize = 64 * 1024 * 1024;

    // One entry of the merged list: either a tempo change carrying microsecondsPerQuarter or a
    // note in note; the note's seconds is set only during conversion.
    struct TimedEvent
    {
        std::uint64_t tick = 0;
        bool isTempo = false;
        std::uint32_t microsecondsPerQuarter = 0;
        MidiPhrase::Event note;
    };

    // A bounds-checked cursor over one chunk: running off its end is a damaged file.
    class Reader
    {
    public:
        Reader (const std::uint8_t* start, std::size_t length) : data (start), size (length) {}

        bool atEnd() const noexcept     { return position >= size; }

        std::uint8_t byte()
        {
            if (atEnd())
                throw std::runtime_error ("a track ends in the middle of an event");

            return data[position++];
        }

        std::uint8_t peek()
        {
            if (atEnd())
                throw std::runtime_error ("a track ends in the middle of an event");

            return data[position];
        }

        // Data bytes are 0 to 127; a byte with the top bit set here means the event was cut short.
        std::uint8_t dataByte()
        {
            const auto value = byte();

            if (value >= 0x80)
                throw std::runtime_error ("a note or controller carries a status byte where data belongs");

            return value;
        }

        std::uint32_t variableLength()
        {
            // Seven bits per byte, most significant first, while the top bit says more follow:
            // 0x81 0x00 gives 128 and 0x7f gives 127. Four bytes cap the value at 28 bits.
            std::uint32_t value = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto b = byte();
                value = (value << 7) | (b & 0x7fu);

                if ((b & 0x80u) == 0)
                    return value;
            }

            throw std::runtime_error ("a length or delta time is longer than four bytes");
        }

        void skip (std::uint32_t count)
        {
            // Written as count > size - position so no sum can overflow; position never passes
            // size.
            if (count > size - position)
                throw std::runtime_error ("a track ends in the middle of an event");

            position += count;
        }

    private:
        const std::uint8_t* data;
        std::size_t size;
        std::size_t position = 0;
    };

    std::uint32_t bigEndian (const std::uint8_t* p, int numBytes)
    {
        std::uint32_t value = 0;

        // Bytes 0x00 0x00 0x01 0xe0 give 480.
        for (int i = 0; i < numBytes; ++i)
            value = (value << 8) | p[i];

        return value;
    }

    // Taken by value, so each track reads from its own cursor.
    void readTrack (Reader track, std::vector<TimedEvent>& events)
    {
        std::uint64_t tick = 0;
        // Zero means no channel status seen yet; running status does not carry from one track to
        // the next.
        std::uint8_t runningStatus = 0;

        while (! track.atEnd())
        {
            // Delta times add up to an absolute tick; 64 bits keep the sum from wrapping.
            tick += track.variableLength();
            // Peeked, not read: a byte below 0x80 is already the first data byte of an event that
            // repeats the running status.
            auto status = track.peek();

            if (status >= 0x80)
                track.byte();
            else if (runningStatus != 0)
                status = runningStatus;
            else
                throw std::runtime_error ("a track starts with data but no status byte");

            if (status == 0xff)
            {
                const auto type = track.byte();
                const auto length = track.variableLength();

                // Type 0x2f ends reading the track; any bytes left in the chunk are ignored.
                if (type == 0x2f)
                    return;

                // A tempo is taken only with exactly three bytes; any other length is skipped like
                // other meta events, and a tempo of zero is dropped so it cannot set the time per
                // tick to zero.
                if (type == 0x51 && length == 3)
                {
                    TimedEvent tempo;
                    tempo.tick = tick;
                    tempo.isTempo = true;
                    tempo.microsecondsPerQuarter = (std::uint32_t) track.byte() << 16;
                    tempo.microsecondsPerQuarter |= (std::uint32_t) track.byte() << 8;
                    tempo.microsecondsPerQuarter |= track.byte();

                    if (tempo.microsecondsPerQuarter > 0)
                        events.push_back (tempo);
                }
                else
                {
                    track.skip (length);
                }

                continue;
            }

            // System-exclusive events carry a length and are skipped whole.
            if (status == 0xf0 || status == 0xf7)
            {
                track.skip (track.variableLength());
                continue;
            }

            if (status >= 0xf0)
                throw std::runtime_error ("a track holds a system message that files cannot contain");

            // Meta and system-exclusive events leave the running status alone: files that rely on
            // it surviving them exist, and no reading of a status-less data byte is more likely.
            runningStatus = status;
            const auto kind = status & 0xf0;
            const auto channel = status & 0x0f;

            // These two kinds carry one data byte; every other channel kind carries two, and only
            // note-on and note-off are kept.
            if (kind == 0xc0 || kind == 0xd0)
            {
                track.dataByte();
                continue;
            }

            const auto first = track.dataByte();
            const auto second = track.dataByte();

            if (kind == 0x80 || kind == 0x90)
            {
                TimedEvent note;
                note.tick = tick;
                // A note-on with velocity 0 becomes a note-off; velocity 127 becomes 1.0 and 100
                // about 0.787.
                note.note.isNoteOn = kind == 0x90 && second > 0;
                note.note.channel = channel;
                note.note.pitch = first;
                note.note.velocity = note.note.isNoteOn ? (float) second / 127.0f : 0.0f;
                events.push_back (note);
            }
        }
    }

    // Ticks become seconds by walking the merged tempo map.
    void convertToSeconds (std::vector<TimedEvent>& events, std::int16_t division, MidiPhrase& result)
    {
        // A negative division is timecode timing: the high byte is the negated frames per second,
        // the low byte the ticks per frame. For division -25 * 256 + 40 that is 25 frames of 40
        // ticks, 1000 ticks per second; 29 is read as 29.97.
        const auto isTimecode = division < 0;
        double ticksPerSecond = 0.0;

        if (isTimecode)
        {
            const auto framesPerSecond = -(division >> 8);
            const auto ticksPerFrame = division & 0xff;
            ticksPerSecond = (framesPerSecond == 29 ? 29.97 : (double) framesPerSecond) * ticksPerFrame;
        }

        const auto ticksPerQuarter = (double) division;
        // With 480 ticks per quarter the default is 0.5 / 480 seconds per tick, so tick 960 lands
        // at 1.0 s.
        auto secondsPerTick = isTimecode ? 1.0 / ticksPerSecond : defaultMicrosecondsPerQuarter / 1.0e6 / ticksPerQuarter;
        std::uint64_t lastTick = 0;
        double seconds = 0.0;

        for (const auto& event : events)
        {
            // Time up to each event is added at the rate before it, so a tempo change affects only
            // later ticks, and its place among events of the same tick does not matter.
            seconds += (double) (event.tick - lastTick) * secondsPerTick;
            lastTick = event.tick;

            if (! event.isTempo)
            {
                auto note = event.note;
                note.seconds = seconds;
                result.add (note);
            }
            else if (! isTimecode)
            {
                // Under timecode timing ticks have a fixed length, so tempo events there change
                // nothing.
                secondsPerTick = event.microsecondsPerQuarter / 1.0e6 / ticksPerQuarter;
            }
        }
    }
}

bool StandardMidiFile::read (const std::string& path, MidiPhrase& result, std::string& errorMessage)
{
    std::ifstream file (path, std::ios::binary);

    if (! file)
    {
        errorMessage = "cannot open the MIDI file " + path;
        return false;
    }

    std::vector<std::uint8_t> bytes;
    char buffer[65536];

    // Goes on while a full buffer is read or the last partial read returned bytes; the size cap is
    // checked after each piece, so at most one buffer beyond it is held.
    while (file.read (buffer, sizeof (buffer)) || file.gcount() > 0)
    {
        bytes.insert (bytes.end(), buffer, buffer + file.gcount());

        if (bytes.size() > maximumFileSize)
        {
            errorMessage = path + " is too large to be a MIDI file";
            return false;
        }
    }

    // EOF and failbit are the normal end of the loop; only badbit means the read itself failed.
    if (file.bad())
    {
        errorMessage = "cannot read the MIDI file " + path;
        return false;
    }

    if (! parse (bytes, result, errorMessage))
    {
        // parse's reason is kept and prefixed with the path.
        errorMessage = path + " is not a usable standard MIDI file: " + errorMessage;
        return false;
    }

    return true;
}

bool StandardMidiFile::parse (const std::vector<std::uint8_t>& bytes, MidiPhrase& result, std::string& errorMessage)
{
    // 14 bytes is the smallest file holding the 8-byte chunk head and the 6 header bytes read
    // below.
    if (bytes.size() < 14 || ! std::equal (bytes.begin(), bytes.begin() + 4, "MThd"))
    {
        errorMessage = "it does not start with an MThd header";
        return false;
    }

    const auto headerLength = bigEndian (bytes.data() + 4, 4);
    const auto format = bigEndian (bytes.data() + 8, 2);
    const auto division = (std::int16_t) bigEndian (bytes.data() + 12, 2);

    // A header longer than 6 bytes is allowed and its extra skipped; the size is already at least
    // 14, so bytes.size() - 8 cannot wrap.
    if (headerLength < 6 || headerLength > bytes.size() - 8)
    {
        errorMessage = "its header has an impossible length";
        return false;
    }

    if (format > 1)
    {
        errorMessage = "format " + std::to_string (format) + " is not supported (only 0 and 1 are)";
        return false;
    }

    // Either case would leave ticks per quarter or ticks per frame at zero and divide by zero in
    // convertToSeconds.
    if (division == 0 || (division < 0 && (division & 0xff) == 0))
    {
        errorMessage = "its time division is zero";
        return false;
    }

    std::vector<TimedEvent> events;
    // position stays within the file: each chunk length is checked against what remains before it
    // is added.
    std::size_t position = 8 + headerLength;
    int numTracks = 0;

    try
    {
        // Chunks of other types are skipped, as the file format asks of readers.
        while (bytes.size() - position >= 8)
        {
            const auto* chunk = bytes.data() + position;
            const auto length = bigEndian (chunk + 4, 4);

            // Written against the bytes remaining, so a 32-bit length near its maximum cannot
            // overflow a sum.
            if (length > bytes.size() - position - 8)
                throw std::runtime_error ("a chunk is longer than the file");

            if (std::equal (chunk, chunk + 4, "MTrk"))
            {
                std::vector<TimedEvent> trackEvents;
                readTrack (Reader (chunk + 8, length), trackEvents);

                // Stable, so that within one tick earlier tracks come first and a track keeps its order.
                const auto middle = events.size();
                events.insert (events.end(), trackEvents.begin(), trackEvents.end());
                std::inplace_merge (events.begin(), events.begin() + (std::ptrdiff_t) middle, events.end(),
                                    [] (const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
                ++numTracks;
            }

            position += 8 + (std::size_t) length;
        }
    }
    catch (const std::runtime_error& e)
    {
        errorMessage = e.what();
        return false;
    }

    // A file whose chunks are all of other types fails here.
    if (numTracks == 0)
    {
        errorMessage = "it has no tracks";
        return false;
    }

    // Built into a fresh phrase and moved into result only on success, so a failed parse leaves
    // result as it was.
    MidiPhrase phrase;
    convertToSeconds (events, division, phrase);

    if (! phrase.hasNotes())
    {
        errorMessage = "it contains no notes";
        return false;
    }

    result = std::move (phrase);
    return true;
}

} // namespace velmarin::host
