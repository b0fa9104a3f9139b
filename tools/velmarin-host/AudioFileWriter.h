#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sf_private_tag;

namespace velmarin::host
{

/** Writes a rendered file of known length, block by block, through libsndfile: WAV (32-bit float
    or 16-bit PCM), or FLAC when the file name ends in .flac (16-bit, or 24-bit for float input).

    16-bit samples are clipped and rounded here, without dither, so the same input always gives
    the same file.
*/
class AudioFileWriter final
{
public:
    enum class SampleFormat
    {
        float32,
        pcm16
    };

    AudioFileWriter (SampleFormat format, int numChannels);
    ~AudioFileWriter();

    /** Creates the file for numFrames frames. */
    bool open (const std::string& path, std::uint32_t sampleRate, std::uint64_t numFrames, std::string& errorMessage);

    /** Appends numFrames frames, one pointer per channel. */
    bool write (const float* const* channels, int numFrames, std::string& errorMessage);

    /** Checks that exactly the announced frames were written and finishes the file. */
    bool close (std::string& errorMessage);

    /** The largest file size a WAV header can describe, in bytes of sample data. */
    static constexpr std::uint64_t maximumDataSize = 0xffffffffu - 64;

    static int getBytesPerSample (SampleFormat format) noexcept    { return format == SampleFormat::float32 ? 4 : 2; }

    /** True for a path that gets FLAC rather than WAV. */
    static bool isFlac (const std::string& path);

    /** "32-bit float" or "16-bit PCM" for WAV, "24-bit FLAC" or "16-bit FLAC" for FLAC. */
    static std::string describe (SampleFormat format, const std::string& path);

private:
    SampleFormat format;
    int numChannels;
    std::string path;
    sf_private_tag* file = nullptr;
    std::uint64_t framesAnnounced = 0, framesWritten = 0;
    std::vector<float> interleavedFloats;
    std::vector<short> interleavedShorts;
};

} // namespace velmarin::host
