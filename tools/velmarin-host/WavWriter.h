#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace velmarin::host
{

/** Writes a WAV file of known length, block by block: 32-bit float or 16-bit PCM, interleaved.

    16-bit samples are clipped and rounded without dither, so the same input always gives the
    same file.
*/
class WavWriter final
{
public:
    enum class SampleFormat
    {
        float32,
        pcm16
    };

    WavWriter (SampleFormat format, int numChannels);

    /** Creates the file and writes the header for numFrames frames. */
    bool open (const std::string& path, std::uint32_t sampleRate, std::uint64_t numFrames, std::string& errorMessage);

    /** Appends numFrames frames, one pointer per channel. */
    bool write (const float* const* channels, int numFrames, std::string& errorMessage);

    /** Checks that exactly the announced frames were written and flushes the file. */
    bool close (std::string& errorMessage);

    /** The largest file size a WAV header can describe, in bytes of sample data. */
    static constexpr std::uint64_t maximumDataSize = 0xffffffffu - 64;

    static int getBytesPerSample (SampleFormat format) noexcept    { return format == SampleFormat::float32 ? 4 : 2; }

private:
    void writeHeader (std::uint32_t sampleRate, std::uint32_t dataSize);

    SampleFormat format;
    int numChannels;
    std::string path;
    std::ofstream file;
    std::uint64_t framesAnnounced = 0, framesWritten = 0;
    std::vector<std::uint8_t> buffer;
};

} // namespace velmarin::host
