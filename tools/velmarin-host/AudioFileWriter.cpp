/*
 * Turns blocks of per-channel float samples into one interleaved WAV or FLAC file through
 * libsndfile. The caller announces the length up front. open creates the file for a fixed frame
 * count, write appends blocks and refuses any frames past that count, and close finishes the file
 * only once exactly that many were written. The two interleave buffers are kept between write
 * calls, so their memory is reused from block to block.
 */
#include "AudioFileWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace velmarin::host
{

// A channel count below 1 becomes 1, so the byte size in open and the interleave loops never work
// with zero channels.
AudioFileWriter::AudioFileWriter (SampleFormat sampleFormat, int channels)
    : format (sampleFormat), numChannels (std::max (1, channels))
{
}

AudioFileWriter::~AudioFileWriter()
{
    if (file != nullptr)
        sf_close (file);
}

bool AudioFileWriter::isFlac (const std::string& filePath)
{
    const std::string extension = ".flac";

    // Compares from the end and lowers only the path's characters, so "Take.FLAC" counts as FLAC,
    // while a bare ".flac" is no longer than the extension and does not.
    return filePath.size() > extension.size()
        && std::equal (extension.rbegin(), extension.rend(), filePath.rbegin(),
                       [] (char a, char b) { return a == std::tolower ((unsigned char) b); });
}

std::string AudioFileWriter::describe (SampleFormat sampleFormat, const std::string& filePath)
{
    if (isFlac (filePath))
        return sampleFormat == SampleFormat::float32 ? "24-bit FLAC" : "16-bit FLAC";

    return sampleFormat == SampleFormat::float32 ? "32-bit float" : "16-bit PCM";
}

bool AudioFileWriter::open (const std::string& filePath, std::uint32_t sampleRate, std::uint64_t numFrames, std::string& errorMessage)
{
    const auto flac = isFlac (filePath);
    // Computed in 64 bits before the check: for stereo float, at 8 bytes a frame, the WAV limit is
    // reached at about 536.9 million frames, a little over three hours at 48000 Hz.
    const auto dataSize = numFrames * (std::uint64_t) numChannels * (std::uint64_t) getBytesPerSample (format);

    // Only WAV is held to the header's size limit; a FLAC path skips this check.
    if (! flac && dataSize > maximumDataSize)
    {
        errorMessage = "the render is too long for a WAV file (at most 4 GB of samples)";
        return false;
    }

    SF_INFO info {};
    info.samplerate = (int) sampleRate;
    info.channels = numChannels;
    info.format = flac ? (SF_FORMAT_FLAC | (format == SampleFormat::float32 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16))
                       : (SF_FORMAT_WAV | (format == SampleFormat::float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16));

    path = filePath;
    file = sf_open (path.c_str(), SFM_WRITE, &info);

    if (file == nullptr)
    {
        // With a null handle, sf_strerror reports the error of the last failed sf_open.
        errorMessage = "cannot create " + path + ": " + sf_strerror (nullptr);
        return false;
    }

    // A float WAV holds the samples and nothing else: no peak chunk, as players need none.
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Float samples that go into FLAC's integers are clipped rather than wrapped around.
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    framesAnnounced = numFrames;
    framesWritten = 0;
    return true;
}

bool AudioFileWriter::write (const float* const* channels, int numFrames, std::string& errorMessage)
{
    // A write before a successful open, or one that would go past the announced length, is refused
    // before anything is written.
    if (file == nullptr || numFrames < 0 || framesWritten + (std::uint64_t) numFrames > framesAnnounced)
    {
        errorMessage = "more audio than announced for " + path;
        return false;
    }

    const auto numSamples = (std::size_t) numFrames * (std::size_t) numChannels;
    sf_count_t written = 0;

    if (format == SampleFormat::float32)
    {
        interleavedFloats.resize (numSamples);

        for (int frame = 0; frame < numFrames; ++frame)
            for (int channel = 0; channel < numChannels; ++channel)
                interleavedFloats[(std::size_t) (frame * numChannels + channel)] = channels[channel][frame];

        written = sf_writef_float (file, interleavedFloats.data(), numFrames);
    }
    else
    {
        interleavedShorts.resize (numSamples);

        for (int frame = 0; frame < numFrames; ++frame)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto sample = channels[channel][frame];
                // NaN becomes silence and other values are held to -1..1. So 0.5 gives
                // lrint(16383.5) = 16384 under the default round-to-nearest-even, and -1.0 gives
                // -32767, never -32768.
                const auto clipped = std::isnan (sample) ? 0.0f : std::clamp (sample, -1.0f, 1.0f);
                interleavedShorts[(std::size_t) (frame * numChannels + channel)] = (short) std::lrint (clipped * 32767.0f);
            }
        }

        written = sf_writef_short (file, interleavedShorts.data(), numFrames);
    }

    framesWritten += (std::uint64_t) numFrames;

    if (written != numFrames)
    {
        errorMessage = "cannot write " + path + " (is the disk full?)";
        return false;
    }

    return true;
}

bool AudioFileWriter::close (std::string& errorMessage)
{
    // On a mismatch the handle is left open, and the destructor closes it.
    if (framesWritten != framesAnnounced)
    {
        errorMessage = path + " was left incomplete";
        return false;
    }

    // The handle is cleared whatever sf_close returns, so the destructor does not close it a
    // second time.
    const auto result = sf_close (file);
    file = nullptr;

    if (result != 0)
    {
        errorMessage = "cannot finish writing " + path + ": " + sf_error_number (result);
        return false;
    }

    return true;
}

} // namespace velmarin::host
