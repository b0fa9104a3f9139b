/*
 * Writes a WAV file whose length is fixed before any sample arrives. open() computes the data size
 * from the announced frame count and writes the whole RIFF header at once. write() appends
 * interleaved little-endian frames. close() requires exactly the announced frames, since the
 * header is never rewritten, so the calls must come in that order. Float output gets format tag 3
 * and a fact chunk, and 16-bit output gets plain PCM.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace velmarin::host
{

namespace
{
    constexpr std::uint16_t formatTagPcm = 1;
    constexpr std::uint16_t formatTagFloat = 3;

    // Emits value little-endian, lowest byte first: put (out, 0x1234, 2) appends 0x34, then 0x12.
    void put (std::vector<std::uint8_t>& out, std::uint32_t value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.push_back ((std::uint8_t) (value >> (8 * i)));
    }

    void putTag (std::vector<std::uint8_t>& out, const char* tag)
    {
        out.insert (out.end(), tag, tag + 4);
    }
}

WavWriter::WavWriter (SampleFormat sampleFormat, int channels)
    : format (sampleFormat), numChannels (std::max (1, channels))
{
}

bool WavWriter::open (const std::string& filePath, std::uint32_t sampleRate, std::uint64_t numFrames, std::string& errorMessage)
{
    // For example, 48000 frames of stereo float need 48000 * 2 * 4 = 384000 bytes. The product is
    // taken in 64 bits so it can be checked against the limit before it is narrowed to the
    // header's 32-bit field.
    const auto dataSize = numFrames * (std::uint64_t) numChannels * (std::uint64_t) getBytesPerSample (format);

    if (dataSize > maximumDataSize)
    {
        errorMessage = "the render is too long for a WAV file (at most 4 GB of samples)";
        return false;
    }

    path = filePath;
    file.open (path, std::ios::binary | std::ios::trunc);

    if (! file)
    {
        errorMessage = "cannot create " + path + ": " + std::strerror (errno);
        return false;
    }

    // framesAnnounced must be set before writeHeader, which copies it into the fact chunk of float
    // files.
    framesAnnounced = numFrames;
    framesWritten = 0;
    writeHeader (sampleRate, (std::uint32_t) dataSize);

    if (! file)
    {
        errorMessage = "cannot write " + path;
        return false;
    }

    return true;
}

void WavWriter::writeHeader (std::uint32_t sampleRate, std::uint32_t dataSize)
{
    const auto isFloat = format == SampleFormat::float32;
    const auto bytesPerSample = (std::uint32_t) getBytesPerSample (format);
    const auto blockAlign = bytesPerSample * (std::uint32_t) numChannels;

    // Float data is not PCM, so its format chunk carries the (empty) extension size and a fact
    // chunk with the frame count follows.
    const std::uint32_t formatChunkSize = isFloat ? 18 : 16;
    const std::uint32_t factChunkSize = isFloat ? 12 : 0;
    const auto padding = dataSize % 2;

    std::vector<std::uint8_t> header;
    putTag (header, "RIFF");
    // The RIFF size counts every byte after itself. For 100 stereo float frames it is 4 + 26 + 12
    // + 8 + 800 + 0 = 850.
    put (header, 4 + (8 + formatChunkSize) + factChunkSize + 8 + dataSize + padding, 4);
    putTag (header, "WAVE");

    putTag (header, "fmt ");
    put (header, formatChunkSize, 4);
    put (header, isFloat ? formatTagFloat : formatTagPcm, 2);
    put (header, (std::uint32_t) numChannels, 2);
    put (header, sampleRate, 4);
    put (header, sampleRate * blockAlign, 4);
    put (header, blockAlign, 2);
    put (header, bytesPerSample * 8, 2);

    if (isFloat)
    {
        put (header, 0, 2);
        putTag (header, "fact");
        put (header, 4, 4);
        put (header, (std::uint32_t) framesAnnounced, 4);
    }

    putTag (header, "data");
    put (header, dataSize, 4);
    file.write (reinterpret_cast<const char*> (header.data()), (std::streamsize) header.size());
}

bool WavWriter::write (const float* const* channels, int numFrames, std::string& errorMessage)
{
    // Refusing before anything is written keeps the file within the size its header declares; the
    // sum is taken in 64 bits.
    if (numFrames < 0 || framesWritten + (std::uint64_t) numFrames > framesAnnounced)
    {
        errorMessage = "more audio than announced in the header of " + path;
        return false;
    }

    buffer.clear();

    for (int frame = 0; frame < numFrames; ++frame)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto sample = channels[channel][frame];

            if (format == SampleFormat::float32)
            {
                // Float samples go out as their raw IEEE bits, with NaN and values beyond ±1 kept
                // as they are.
                std::uint32_t bits;
                std::memcpy (&bits, &sample, sizeof (bits));
                put (buffer, bits, 4);
            }
            else
            {
                // NaN becomes silence, and other samples are clipped to ±1, scaled and rounded to
                // nearest. For example, 0.25 gives 8191.75, written as 8192, and -1 gives -32767.
                // The cast through int32 keeps the two's-complement low bytes, so -1 as an integer
                // is written 0xFF 0xFF.
                const auto clipped = std::isnan (sample) ? 0.0f : std::clamp (sample, -1.0f, 1.0f);
                put (buffer, (std::uint32_t) (std::int32_t) std::lrint (clipped * 32767.0f), 2);
            }
        }
    }

    file.write (reinterpret_cast<const char*> (buffer.data()), (std::streamsize) buffer.size());
    framesWritten += (std::uint64_t) numFrames;

    if (! file)
    {
        errorMessage = "cannot write " + path + " (is the disk full?)";
        return false;
    }

    return true;
}

bool WavWriter::close (std::string& errorMessage)
{
    if (framesWritten != framesAnnounced)
    {
        errorMessage = path + " was left incomplete";
        return false;
    }

    // RIFF chunks end on an even byte, and this pad byte matches the padding already counted in
    // the header's RIFF size.
    if ((framesWritten * (std::uint64_t) numChannels * (std::uint64_t) getBytesPerSample (format)) % 2 != 0)
        file.put (0);

    file.close();

    // Closing flushes buffered data, so a failed write can show up only here.
    if (file.fail())
    {
        errorMessage = "cannot finish writing " + path;
        return false;
    }

    return true;
}

} // namespace velmarin::host
