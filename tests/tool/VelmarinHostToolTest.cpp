/*
 * Runs the velmarin-host tool as a child process and checks what it writes: rendered WAV and FLAC
 * audio, plug-in and parameter listings, saved chain states, and one-line errors with their exit
 * statuses. runTool starts the tool with standard output and error sent to files in the test's
 * temporary folder, which ToolTest's SetUp creates and TearDown removes. Helpers then read those
 * files back: linesOf for text, readWav for audio and ChainStateBlock for saved states. findOnsets
 * turns a rendered stereo signal into note start positions, so that the arpeggiator's timing can
 * be checked in samples. The chunk, header, track and smf builders assemble Standard MIDI Files
 * byte by byte, both for the tool's --midi-file option and for direct tests of
 * StandardMidiFile::parse.
 */
#include "ChainStateBlock.h"
#include "StandardMidiFile.h"
#include "tests/support/BadPluginFiles.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

// runTool walks this list to copy the test process's environment into the child, so variables set
// here with setenv or ScopedEnvironmentVariable reach the tool.
extern char** environ;

namespace velmarin::test
{

namespace
{
    namespace fs = std::filesystem;
    using Bytes = std::vector<std::uint8_t>;

    // Paths of the test plug-ins under the build's plug-in folder: vst3 gives a bundle folder and
    // vst2 a shared library, so vst3 ("Collection") ends in "/vst3/Collection.vst3".
    std::string vst3 (const std::string& name)   { return std::string (VELMARIN_PLUGINS_DIR) + "/vst3/" + name + ".vst3"; }
    std::string vst2 (const std::string& name)   { return std::string (VELMARIN_PLUGINS_DIR) + "/vst/" + name + ".so"; }

    // A VST 2 synth a Debian user has (dpf-plugins-vst), not built by us.
    const std::string debianVst2Synth = "/usr/lib/vst/Kars-vst.so";

    // Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, not
    // an error, so later checks catch it; readWav, for example, refuses anything under 12 bytes.
    Bytes readBytes (const fs::path& path)
    {
        std::ifstream file (path, std::ios::binary);
        return Bytes (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
    }

    // Creates or truncates the file, then writes the bytes unchanged. The tests use it for MIDI
    // files, state files and deliberately broken inputs.
    void writeBytes (const fs::path& path, const Bytes& bytes)
    {
        std::ofstream file (path, std::ios::binary);
        file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    }

    // Converts byte for byte, so the tool's output is compared exactly, including its trailing
    // newline.
    std::string readText (const fs::path& path)
    {
        const auto bytes = readBytes (path);
        return std::string (bytes.begin(), bytes.end());
    }

    // Splits on '\n' with getline. A trailing newline adds no empty line and the last line needs
    // none, so "a\nb\n" and "a\nb" both give two lines, and empty text gives none. Tests count
    // these lines, for example to demand exactly one error line.
    std::vector<std::string> linesOf (const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream stream (text);

        for (std::string line; std::getline (stream, line);)
            lines.push_back (line);

        return lines;
    }

    //==============================================================================
    struct ToolRun
    {
        // Stays -1 when the tool could not be started. Otherwise it holds the exit status, or 128
        // plus the signal number when a signal ended the tool, as shells report it: a segmentation
        // fault gives 139.
        int exitCode = -1;
        // The child's complete standard output and error, read back from the redirect files after
        // the child ended.
        std::string out, err;
    };

    // The tool runs as a child process, the way users and scripts run it.
    ToolRun runTool (const fs::path& folder, const std::vector<std::string>& arguments, const std::string& home = {})
    {
        // Output goes to files rather than pipes, so the parent need not drain pipes while it
        // waits. Each run in a folder overwrites these two files, which is why ToolRun keeps
        // copies of their text.
        const auto outPath = folder / "stdout.txt";
        const auto errPath = folder / "stderr.txt";

        // argv[0] is the tool's own path, and posix_spawn (not posix_spawnp) also runs that exact
        // path, with no PATH search.
        std::vector<std::string> texts { VELMARIN_HOST_TOOL };
        texts.insert (texts.end(), arguments.begin(), arguments.end());
        // Pointers into the strings of texts, which must stay alive and unchanged until
        // posix_spawn has returned.
        std::vector<char*> argv;

        for (auto& text : texts)
            argv.push_back (text.data());

        argv.push_back (nullptr);

        std::vector<std::string> environment;

        // When a home is given, every inherited HOME entry is dropped, so the child sees only the
        // one appended below. Without a home, the environment passes through unchanged.
        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (home.empty() || std::strncmp (*variable, "HOME=", 5) != 0)
                environment.emplace_back (*variable);

        if (! home.empty())
            environment.push_back ("HOME=" + home);

        // Pointers into environment, with the null terminator that execve-style calls expect.
        std::vector<char*> envp;

        for (auto& variable : environment)
            envp.push_back (variable.data());

        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Standard input comes from /dev/null, so a tool that reads input gets end of file at once
        // and cannot wait on the test's terminal.
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Both output files are created or truncated with mode 0644, so nothing from an earlier
        // run in the same folder remains.
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        ToolRun run;
        pid_t child = 0;
        // posix_spawn reports failure through its return value, not errno. The null attributes
        // argument keeps the default spawn attributes.
        const auto spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data());
        // The file actions are needed only by the spawn call itself, so they are released right
        // after it whatever the result.
        posix_spawn_file_actions_destroy (&actions);

        // When the spawn fails, no output file was written: exitCode stays -1 and err names the
        // program, so failing assertions print a reason.
        if (spawned != 0)
        {
            run.err = "could not start " + texts[0];
            return run;
        }

        int status = 0;
        // Blocks until the child has ended, with no timeout of its own.
        waitpid (child, &status, 0);
        // WIFEXITED separates a normal exit from a death by signal, so a crash in the tool cannot
        // look like a chosen exit status.
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.out = readText (outPath);
        run.err = readText (errPath);
        return run;
    }

    // The example chain that tests needing a working chain share: Velmarin's bundle, the example
    // arpeggiator in the MIDI slot and the example synth in the synth slot. Callers append their
    // own options with operator+.
    std::vector<std::string> chainArguments()
    {
        return { "--plugin", VELMARIN_BUNDLE, "--midi", vst3 ("ExampleArpeggiator"), "--synth", vst3 ("ExampleSynth") };
    }

    // Joins two argument lists. The left list is taken by value, and b is appended to that copy
    // and returned.
    std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    //==============================================================================
    struct Wav
    {
        // The WAVE format code: 3 means IEEE float, and readWav decodes any other code as signed
        // 16-bit integers.
        int formatTag = 0;
        int numChannels = 0;
        int sampleRate = 0;
        int bitsPerSample = 0;
        // Samples of the first and second channel, each decoded separately. PCM is scaled so that
        // full scale is about ±1.
        std::vector<float> left, right;
    };

    // Builds an unsigned value from numBytes bytes, least significant first, by starting at the
    // last byte and shifting each earlier one in below it. The bytes 0x10 0x00 0x00 0x00 give 16.
    // The caller keeps position + numBytes within the vector, and numBytes at most 4.
    std::uint32_t littleEndian (const Bytes& bytes, std::size_t position, int numBytes)
    {
        std::uint32_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | bytes[position + (std::size_t) i];

        return value;
    }

    // Reads what the tool writes: RIFF/WAVE with a format chunk and a data chunk, stereo.
    bool readWav (const fs::path& path, Wav& wav)
    {
        const auto bytes = readBytes (path);

        // A valid file starts with "RIFF", a four-byte size and "WAVE", which is 12 bytes before
        // the first chunk.
        if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
            return false;

        // The RIFF size counts everything after its own eight bytes, so it must equal the file
        // size minus 8. A truncated or overlong file is refused here.
        if (littleEndian (bytes, 4, 4) != bytes.size() - 8)
            return false;

        // Walks the chunks. Each has a four-byte id, a four-byte size and then its body, and the
        // loop stops once fewer than eight bytes remain for a chunk header.
        for (std::size_t position = 12; position + 8 <= bytes.size();)
        {
            const auto size = littleEndian (bytes, position + 4, 4);
            const auto body = position + 8;

            // A chunk that claims more bytes than the file holds makes the whole file unreadable,
            // instead of being cut short.
            if (body + size > bytes.size())
                return false;

            if (std::memcmp (bytes.data() + position, "fmt ", 4) == 0)
            {
                // The format chunk's layout: the format code at offset 0, channels at 2, sample
                // rate at 4 and bits per sample at 14. The byte rate at 8 and block align at 12
                // are not read.
                wav.formatTag = (int) littleEndian (bytes, body, 2);
                wav.numChannels = (int) littleEndian (bytes, body + 2, 2);
                wav.sampleRate = (int) littleEndian (bytes, body + 4, 4);
                wav.bitsPerSample = (int) littleEndian (bytes, body + 14, 2);
            }
            else if (std::memcmp (bytes.data() + position, "data", 4) == 0 && wav.numChannels == 2)
            {
                // Samples are decoded only from a data chunk that follows a stereo format chunk. A
                // data chunk that comes first, or a mono file, leaves left empty, so readWav
                // returns false. bytesPerSample is 4 for 32-bit float and 2 for 16-bit PCM.
                const auto bytesPerSample = (std::size_t) wav.bitsPerSample / 8;

                // Frames interleave left then right. With 16 bits a frame takes 4 bytes, left at p
                // and right at p + 2, and a partial frame at the end of the chunk is ignored.
                for (auto p = body; p + 2 * bytesPerSample <= body + size; p += 2 * bytesPerSample)
                {
                    for (auto* channel : { &wav.left, &wav.right })
                    {
                        const auto offset = p + (channel == &wav.left ? 0 : bytesPerSample);
                        const auto raw = littleEndian (bytes, offset, (int) bytesPerSample);
                        float sample = 0.0f;

                        // For float, raw already holds the sample's 32 bits, so memcpy
                        // reinterprets them as a float without breaking aliasing rules.
                        if (wav.formatTag == 3)
                            std::memcpy (&sample, &raw, sizeof (sample));
                        else
                            sample = (float) (std::int16_t) raw / 32767.0f;

                        channel->push_back (sample);
                    }
                }
            }

            // RIFF pads an odd-sized body with one byte, so a chunk of size 3 is followed by the
            // next one four bytes after its body starts.
            position = body + size + size % 2;
        }

        // Success needs a stereo format and at least one decoded frame.
        return wav.numChannels == 2 && ! wav.left.empty();
    }

    // The largest absolute sample over both channels, or 0 for an empty recording. Tests compare
    // it with small thresholds to tell sound from silence.
    float peakOf (const Wav& wav)
    {
        float peak = 0.0f;

        for (auto* channel : { &wav.left, &wav.right })
            for (auto sample : *channel)
                peak = std::max (peak, std::abs (sample));

        return peak;
    }

    // Where a new note starts. The synth's notes ring on into the next ones, but each starts with
    // its filter open: the energy of the signal's slope (its upper partials) jumps at every start
    // and falls in between.
    std::vector<std::size_t> findOnsets (const Wav& wav)
    {
        // At 48 kHz the window of 480 samples is 10 ms and the hop of 120 is 2.5 ms. The gap of
        // 2000 samples keeps one note start from being counted again while its energy keeps rising
        // over several hops. A sixteenth at 120 BPM is 6000 samples at 48 kHz and 5512.5 at 44.1
        // kHz, so real notes are always farther apart than the gap.
        constexpr std::size_t window = 480, hop = 120, minimumGap = 2000;
        std::vector<double> slope (wav.left.size(), 0.0);

        // The first difference of the left-plus-right sum; slope[0] stays 0. Differencing boosts
        // high frequencies, so a filter that opens stands out against the low partials still
        // ringing from earlier notes.
        for (std::size_t i = 1; i < slope.size(); ++i)
            slope[i] = (double) wav.left[i] + wav.right[i] - wav.left[i - 1] - wav.right[i - 1];

        // Mean squared slope over the window samples from start on. The loop below calls it only
        // where start + window fits in slope.
        const auto energy = [&] (std::size_t start)
        {
            double sum = 0.0;

            for (auto i = start; i < start + window; ++i)
                sum += slope[i] * slope[i];

            return sum / (double) window;
        };

        std::vector<std::size_t> onsets;

        // Each window is compared with the window just before it. Windows that start within the
        // first 480 samples compare against 0, so sound in the first 10 ms gives an onset at 0,
        // and the gap stops further onsets there.
        for (std::size_t at = 0; at + window <= slope.size(); at += hop)
        {
            const auto before = at >= window ? energy (at - window) : 0.0;
            const auto now = energy (at);

            // An onset needs three things: more than near-silence (a mean square above 1e-6),
            // energy more than doubled against the previous window, and at least minimumGap
            // samples since the last accepted onset. The reported position is the start of the
            // first window that qualifies, and that can lie up to one window before the real note
            // start. The tests' tolerance of 480 samples allows for that.
            if (now > 1.0e-6 && now > 2.0 * before && (onsets.empty() || at - onsets.back() >= minimumGap))
                onsets.push_back (at);
        }

        return onsets;
    }

    //==============================================================================
    // Standard MIDI file pieces for the reader's cases.
    Bytes chunk (const char* type, const Bytes& body)
    {
        // A chunk is its four-letter type, then its body length as a big-endian 32-bit number,
        // then the body. MIDI files use big-endian, unlike WAV, so a body of 6 bytes gets 00 00 00
        // 06.
        Bytes result (type, type + 4);

        for (int shift = 24; shift >= 0; shift -= 8)
            result.push_back ((std::uint8_t) (body.size() >> shift));

        result.insert (result.end(), body.begin(), body.end());
        return result;
    }

    Bytes header (int format, int numTracks, int division)
    {
        // The MThd body holds three 16-bit big-endian fields: format, track count and division.
        // Only the low byte of format and numTracks is written, so those two must stay below 256.
        return chunk ("MThd", { 0, (std::uint8_t) format, 0, (std::uint8_t) numTracks,
                                (std::uint8_t) (division >> 8), (std::uint8_t) division });
    }

    // Concatenates the pieces in the order given, so a header must come first for the reader to
    // accept the file.
    Bytes smf (std::initializer_list<Bytes> parts)
    {
        Bytes result;

        for (const auto& part : parts)
            result.insert (result.end(), part.begin(), part.end());

        return result;
    }

    // A delta time of zero followed by the end-of-track meta event. track() appends it to every
    // track, so callers list only their own events.
    const Bytes endOfTrack { 0x00, 0xff, 0x2f, 0x00 };

    Bytes track (Bytes events)
    {
        events.insert (events.end(), endOfTrack.begin(), endOfTrack.end());
        // Wraps events, ended as above, in an MTrk chunk.
        return chunk ("MTrk", events);
    }

    // A format 1 file at 60 BPM (one second per quarter of 480 ticks): a conductor track, then a
    // C major chord held for one quarter, written with running status and zero-velocity note-offs.
    Bytes oneSecondChord()
    {
        // The header's track count of 2 matches the two MTrk chunks, and 480 is the ticks per
        // quarter. This one file feeds both PlaysAStandardMidiFile and the parse test, so a change
        // to it moves the expectations of both.
        return smf ({ header (1, 2, 480),
                      track ({ 0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40 }),
                      track ({ 0x00, 0x90, 60, 100, 0x00, 64, 100, 0x00, 67, 100,
                               0x83, 0x60, 60, 0, 0x00, 64, 0, 0x00, 67, 0 }) });
    }

    class ToolTest : public ::testing::Test
    {
    protected:
        // Gives every test a folder of its own, so runs in different tests never share the
        // redirect files or the rendered outputs.
        void SetUp() override
        {
            auto pattern = (fs::temp_directory_path() / "velmarin-host-test-XXXXXX").string();
            // mkdtemp replaces the XXXXXX in place, so pattern then names the folder it created. A
            // failed ASSERT in SetUp stops the test before its body runs.
            ASSERT_NE (mkdtemp (pattern.data()), nullptr);
            folder = pattern;

            // A user who never chose a number of automation slots: no settings file.
            setenv ("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        }

        void TearDown() override
        {
            // The error_code overload keeps a failed removal from throwing inside TearDown.
            std::error_code error;
            fs::remove_all (folder, error);
        }

        fs::path folder;
    };
}

//==============================================================================
struct RenderCase
{
    // Used as the instance's test name by the instantiation's lambda. GoogleTest accepts only
    // letters, digits and underscores in such names.
    const char* name;
    std::string midiPlugin;
    std::string synthPlugin;
    // Passed to the tool as --rate, --block and --bits respectively.
    int sampleRate;
    int blockSize;
    int bits;
};

// The fixture's temporary folder, combined with one RenderCase per instance.
class RenderedPhrase : public ToolTest, public ::testing::WithParamInterface<RenderCase> {};

// The built-in chords go through the arpeggiator, which steps in sixteenths at the host's 120 BPM,
// into the synth: one audible note start every sixteenth, whatever the block size and whichever
// format each plug-in comes in.
TEST_P (RenderedPhrase, IsAudibleWithANoteEverySixteenth)
{
    const auto& param = GetParam();
    const auto wavPath = folder / "demo.wav";
    // Every setting is given explicitly, so each case varies only what its RenderCase holds.
    const auto run = runTool (folder, {
        "--plugin", VELMARIN_BUNDLE, "--midi", param.midiPlugin, "--synth", param.synthPlugin,
        "--out", wavPath.string(), "--rate", std::to_string (param.sampleRate),
        "--block", std::to_string (param.blockSize), "--bits", std::to_string (param.bits) });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    Wav wav;
    ASSERT_TRUE (readWav (wavPath, wav));
    // The format code shows which encoding was chosen: 32 bits gives float (3) and 16 bits gives
    // PCM (1).
    EXPECT_EQ (wav.formatTag, param.bits == 32 ? 3 : 1);
    EXPECT_EQ (wav.bitsPerSample, param.bits);
    EXPECT_EQ (wav.sampleRate, param.sampleRate);
    // At 48 kHz this is 240000 frames, and at 44.1 kHz 220500.
    EXPECT_EQ (wav.left.size(), (std::size_t) param.sampleRate * 5) << "two chords of two seconds and one second more";
    EXPECT_GT (peakOf (wav), 0.05f);

    // Samples per sixteenth at 120 BPM: 48000 × 60 / 120 / 4 = 6000, and 44100 gives 5512.5, a
    // fraction kept as a double so the error does not add up over 32 notes.
    const auto step = param.sampleRate * 60.0 / 120.0 / 4.0;
    // The two chords together last four seconds. Onsets up to there are arpeggio steps, and after
    // it there should be none.
    const auto chordsEnd = (std::size_t) (4 * param.sampleRate);
    const auto onsets = findOnsets (wav);
    std::vector<std::size_t> duringChords;
    std::copy_if (onsets.begin(), onsets.end(), std::back_inserter (duringChords), [&] (auto at) { return at < chordsEnd; });

    // Four seconds at eight sixteenths a second gives 32 note starts.
    ASSERT_EQ (duringChords.size(), 32u);

    for (std::size_t k = 0; k < duringChords.size(); ++k)
        EXPECT_NEAR ((double) duringChords[k], (double) k * step, 480.0) << "note " << k;

    EXPECT_EQ (onsets.size(), duringChords.size()) << "nothing starts once the chords are released";
}

// Four settings: float at 48 kHz, 16-bit PCM at 44.1 kHz with blocks of 100, both VST 2 examples,
// and a VST3 arpeggiator feeding a VST 2 synth. The last case needs that synth installed at its
// system path.
INSTANTIATE_TEST_SUITE_P (Settings, RenderedPhrase, ::testing::Values (
    RenderCase { "float48kHz", vst3 ("ExampleArpeggiator"), vst3 ("ExampleSynth"), 48000, 512, 32 },
    RenderCase { "pcm44kHzOddBlocks", vst3 ("ExampleArpeggiator"), vst3 ("ExampleSynth"), 44100, 100, 16 },
    RenderCase { "vst2Examples", vst2 ("ExampleArpeggiator"), vst2 ("ExampleSynth"), 48000, 512, 32 },
    RenderCase { "vst3ArpeggiatorIntoDebianVst2Synth", vst3 ("ExampleArpeggiator"), debianVst2Synth, 48000, 256, 32 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A file name ending in .flac gets FLAC with the samples the 16-bit WAV of the same render holds;
// the WAV keeps its plain layout: a 16-byte format chunk, then the data.
TEST_F (ToolTest, FlacByExtensionHoldsTheSamplesOfTheWav)
{
    // Renders the same two seconds at 16 bits. Only the output path differs, and the tool's
    // standard error must name the format that the path's extension chose.
    const auto render = [this] (const fs::path& path)
    {
        const auto run = runTool (folder, chainArguments() + std::vector<std::string> { "--seconds", "2", "--bits", "16", "--out", path.string() });
        EXPECT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE (run.err.find (path.extension() == ".flac" ? "16-bit FLAC" : "16-bit PCM"), std::string::npos) << run.err;
    };

    const auto wavPath = folder / "render.wav";
    const auto flacPath = folder / "render.flac";
    render (wavPath);
    render (flacPath);

    const auto wavBytes = readBytes (wavPath);
    // 44 bytes is the 12-byte RIFF header, the 8-byte header and 16-byte body of the format chunk,
    // and the 8-byte data header. The checks below pin each of them to that position.
    ASSERT_GT (wavBytes.size(), 44u);
    EXPECT_EQ (std::string (wavBytes.begin() + 12, wavBytes.begin() + 16), "fmt ");
    EXPECT_EQ (littleEndian (wavBytes, 16, 4), 16u);
    EXPECT_EQ (std::string (wavBytes.begin() + 36, wavBytes.begin() + 40), "data");
    // The data chunk runs to the end of the file, so no chunk may follow it.
    EXPECT_EQ (littleEndian (wavBytes, 40, 4), wavBytes.size() - 44);

    SF_INFO info {};
    auto* flac = sf_open (flacPath.c_str(), SFM_READ, &info);
    ASSERT_NE (flac, nullptr) << sf_strerror (nullptr);
    EXPECT_EQ (info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ (info.channels, 2);
    // Room for every stereo frame as interleaved shorts.
    std::vector<short> samples ((std::size_t) info.frames * 2);
    EXPECT_EQ (sf_readf_short (flac, samples.data(), info.frames), info.frames);
    sf_close (flac);

    // Two bytes per short, so the FLAC holds exactly as many samples as the WAV's data chunk.
    ASSERT_EQ (samples.size() * 2, wavBytes.size() - 44);
    // Compares the decoded shorts in memory with the WAV's little-endian bytes directly. That
    // matches only on a little-endian machine.
    EXPECT_EQ (std::memcmp (samples.data(), wavBytes.data() + 44, wavBytes.size() - 44), 0);
}

//==============================================================================
// What a DAW does with a project: save it, open it again later. The reopened chain publishes
// the same list and plays the same samples.
// --info on a file that holds several plug-ins lists each, with the slots it fits.
TEST_F (ToolTest, InfoListsThePluginsOfAFileAndTheSlotsTheyFit)
{
    // Only --info and Velmarin's bundle: no chain is loaded, and the listing goes to standard
    // output.
    const auto run = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--info", vst3 ("Collection") });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto lines = linesOf (run.out);
    // Four lines. The first is not checked here; the other three give one plug-in each, in the
    // file's order.
    ASSERT_EQ (lines.size(), 4u) << run.out;
    EXPECT_EQ (lines[1], "Plug-in:      Collection Effect: fits neither slot (not an instrument (Fx); both slots take instruments only)");
    EXPECT_EQ (lines[2], "Plug-in:      Collection Synth: fits the synth slot");
    EXPECT_EQ (lines[3], "Plug-in:      Collection Arp: fits the MIDI slot and the synth slot");
}

// A chain of two plug-ins of one file: the MIDI slot takes the file's first plug-in that produces
// MIDI, the synth slot the one named; the saved project names both, and a name the file does not
// hold is refused in one line before anything plays.
TEST_F (ToolTest, ChoosesPluginsOfAFileByName)
{
    const auto statePath = folder / "chain.state";
    // Only the synth is named, so the MIDI slot shows which plug-in the tool picks on its own from
    // a file that holds several.
    const auto run = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--midi", vst3 ("Collection"), "--synth", vst3 ("Collection"),
                                        "--synth-name", "Collection Synth", "--seconds", "1", "--save-state", statePath.string(),
                                        "--out", (folder / "chain.wav").string() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    // Standard error gives the file and, in parentheses, the plug-in chosen from it.
    EXPECT_NE (run.err.find ("Synth plug-in: " + vst3 ("Collection") + " (Collection Synth)"), std::string::npos) << run.err;

    // Reads the saved state back. getAttribute returns an optional that compares directly with a
    // string.
    const host::ChainStateBlock saved (readBytes (statePath));
    EXPECT_EQ (saved.getAttribute ("MidiPlugin"), "Collection Arp");
    EXPECT_EQ (saved.getAttribute ("SynthPlugin"), "Collection Synth");

    // No --out is given, so the refusal is shown to come from loading the plug-in, before any
    // listing or rendering.
    const auto missing = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--midi", vst3 ("ExampleArpeggiator"),
                                            "--synth", vst3 ("Collection"), "--synth-name", "Collection Pad",
                                            "--list-parameters" });
    EXPECT_EQ (missing.exitCode, 1);
    // The whole of standard error must be this one line, including its newline.
    EXPECT_EQ (missing.err, "velmarin-host: the synth plug-in " + vst3 ("Collection")
                            + " (Collection Pad) did not load: the file holds no plug-in named \"Collection Pad\"\n");
}

// LV2 plug-ins of Debian's by URI: an x42 MIDI filter into an mda synth plays, and the project
// names each by its bundle and URI; --info on a bundle lists what each plug-in fits.
TEST_F (ToolTest, PlaysLv2PluginsByUri)
{
    // LV2 plug-ins are named by URI, not by a file path, on both the command line and in the saved
    // project.
    const std::string chord = "http://gareus.org/oss/lv2/midifilter#midichord";
    const std::string piano = "http://drobilla.net/plugins/mda/EPiano";
    const auto statePath = folder / "lv2.state";
    const auto wavPath = folder / "lv2.wav";
    const auto run = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--midi", chord, "--synth", piano, "--seconds", "2",
                                        "--save-state", statePath.string(), "--out", wavPath.string() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const host::ChainStateBlock saved (readBytes (statePath));
    // The saved chain names the bundle folder in which the URI was found, at its system install
    // path.
    EXPECT_EQ (saved.getAttribute ("MidiFile"), "/usr/lib/lv2/midifilter.lv2");
    EXPECT_EQ (saved.getAttribute ("MidiPlugin"), chord);
    EXPECT_EQ (saved.getAttribute ("SynthPlugin"), piano);

    Wav wav;
    ASSERT_TRUE (readWav (wavPath, wav));
    // A positive peak above 0.01 on the left channel alone shows that the piano sounded.
    EXPECT_GT (*std::max_element (wav.left.begin(), wav.left.end()), 0.01f);

    // The piano fills both slots, and the MIDI slot's refusal ends the run with status 1 and this
    // one line.
    const auto wrongSlot = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--midi", piano, "--synth", piano, "--list-parameters" });
    EXPECT_EQ (wrongSlot.exitCode, 1);
    EXPECT_EQ (wrongSlot.err, "velmarin-host: the MIDI plug-in " + piano
                              + " did not load: it sends no MIDI, so it cannot drive the synth (try it as the synth)\n");

    const auto info = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--info", "/usr/lib/lv2/mda.lv2" });
    ASSERT_EQ (info.exitCode, 0) << info.err;
    // An LV2 instrument may fill the MIDI slot as far as its description tells; whether it sends
    // MIDI shows when it is loaded, as the refusal above does.
    EXPECT_NE (info.out.find ("Plug-in:      MDA ePiano <" + piano + ">: fits the MIDI slot and the synth slot\n"), std::string::npos) << info.out;
    // A plug-in that fits no slot is still listed, with its URI in angle brackets.
    EXPECT_NE (info.out.find ("<http://drobilla.net/plugins/mda/Delay>: fits neither slot"), std::string::npos) << info.out;
}

// The installed plug-ins, each format's folders given as other hosts take them: ours and Debian's
// of every format, in the slots they fit, with what to give --midi or --synth; a file that
// crashes the checker is named, and nothing of it enters the tool.
TEST_F (ToolTest, ListsTheInstalledPluginsThatFitEachSlot)
{
    // Each format gets a private folder of links, and the path variables below point at those
    // folders only, so the listing sees just these plug-ins and not the machine's others.
    const auto vst3Folder = folder / "vst3", vstFolder = folder / "vst", lv2Folder = folder / "lv2";

    for (const auto& made : { vst3Folder, vstFolder, lv2Folder })
        fs::create_directories (made);

    // A MIDI plug-in, a file holding several plug-ins, an effect, and a plug-in that crashes when
    // it is created, which the checker must leave out.
    for (const auto* name : { "ExampleArpeggiator", "Collection", "NotAnInstrument", "CrashesWhenCreated" })
        fs::create_directory_symlink (vst3 (name), vst3Folder / (std::string (name) + ".vst3"));

    fs::create_symlink ("/usr/lib/vst/Kars-vst.so", vstFolder / "Kars-vst.so");
    fs::create_directory_symlink ("/usr/lib/lv2/midifilter.lv2", lv2Folder / "midifilter.lv2");
    fs::create_directory_symlink ("/usr/lib/lv2/mda.lv2", lv2Folder / "mda.lv2");

    // A fresh cache folder, so that verdicts from other runs are not reused. The variables are set
    // before runTool, so the child inherits them.
    const ScopedEnvironmentVariable cache ("XDG_CACHE_HOME", (folder / "cache").string());
    const ScopedEnvironmentVariable vst3Path ("VST3_PATH", vst3Folder.string());
    const ScopedEnvironmentVariable vstPath ("VST_PATH", vstFolder.string());
    const ScopedEnvironmentVariable lv2Path ("LV2_PATH", lv2Folder.string());

    const auto run = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--list-plugins" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto midiHeading = run.out.find ("For the MIDI slot (--midi):\n");
    const auto synthHeading = run.out.find ("For the synth slot (--synth):\n");
    const auto leftOutHeading = run.out.find ("Left out, as Velmarin's checker found them:\n");
    // The output must open with the MIDI section. The substr calls below also rely on the synth
    // heading coming before the left-out heading.
    ASSERT_EQ (midiHeading, 0u) << run.out;
    ASSERT_NE (synthHeading, std::string::npos) << run.out;
    ASSERT_NE (leftOutHeading, std::string::npos) << run.out;

    const auto midiPart = run.out.substr (0, synthHeading);
    const auto synthPart = run.out.substr (synthHeading, leftOutHeading - synthHeading);
    const auto leftOutPart = run.out.substr (leftOutHeading);
    const auto collection = (vst3Folder / "Collection.vst3").string();

    // Each entry is two spaces, the display name, a tab, then what to give the option. A file that
    // holds several plug-ins adds its --midi-name or --synth-name, and LV2 entries give the URI.
    for (const auto& line : { "  Example Arpeggiator\t" + (vst3Folder / "ExampleArpeggiator.vst3").string() + "\n",
                              "  Collection Arp\t" + collection + " --midi-name \"Collection Arp\"\n",
                              std::string ("  MIDI Chord\thttp://gareus.org/oss/lv2/midifilter#midichord\n") })
        EXPECT_NE (midiPart.find (line), std::string::npos) << line << run.out;

    for (const auto& line : { "  Collection Synth\t" + collection + " --synth-name \"Collection Synth\"\n",
                              "  Kars-vst\t" + (vstFolder / "Kars-vst.so").string() + "\n",
                              std::string ("  MDA ePiano\thttp://drobilla.net/plugins/mda/EPiano\n") })
        EXPECT_NE (synthPart.find (line), std::string::npos) << line << run.out;

    // The negative checks: a plug-in must not appear in a slot it does not fit, and an effect
    // appears nowhere.
    EXPECT_EQ (midiPart.find ("MDA ePiano"), std::string::npos) << "an LV2 instrument's class does not say it sends MIDI";
    EXPECT_EQ (synthPart.find ("MIDI Chord"), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ("Not An Instrument"), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ("MDA Delay"), std::string::npos) << run.out;
    // The crashing bundle is named under its link path, with the reason.
    EXPECT_NE (leftOutPart.find ((vst3Folder / "CrashesWhenCreated.vst3").string() + ": it crashed while loading"), std::string::npos)
        << run.out;
}

TEST_F (ToolTest, SavedStateReopensTheSameChain)
{
    // Three runs: the first saves the state, the second repeats the same options without saving,
    // and the third opens only the saved state. Their listings and audio must all agree.
    const auto statePath = folder / "chain.vstpreset";
    const auto first = runTool (folder, chainArguments() + std::vector<std::string> {
        "--save-state", statePath.string(), "--list-parameters", "--out", (folder / "first.wav").string() });
    ASSERT_EQ (first.exitCode, 0) << first.err;

    const auto again = runTool (folder, chainArguments() + std::vector<std::string> {
        "--list-parameters", "--out", (folder / "again.wav").string() });
    ASSERT_EQ (again.exitCode, 0) << again.err;

    const auto reopened = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--load-state", statePath.string(),
                                             "--list-parameters", "--out", (folder / "reopened.wav").string() });
    ASSERT_EQ (reopened.exitCode, 0) << reopened.err;

    const auto saved = readBytes (statePath);
    ASSERT_GT (saved.size(), 8u);
    // A saved chain starts with these four bytes; broken.state in BadInput begins with them too.
    EXPECT_EQ (std::string (saved.begin(), saved.begin() + 4), "VC2!");

    // The full list, not only the headers a first fill publishes: the saved capacities hold.
    const auto lines = linesOf (first.out);
    ASSERT_GT (lines.size(), 6u + 2 * 16u);
    std::set<std::string> ids;

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // An immediately invoked lambda that splits the line on tabs.
        const auto fields = [&]
        {
            std::vector<std::string> parts;
            std::istringstream stream (lines[i]);

            for (std::string part; std::getline (stream, part, '\t');)
                parts.push_back (part);

            return parts;
        }();

        // Each line holds the index, an ID and a name. The index counts from 0 in line order, and
        // no ID may repeat.
        ASSERT_EQ (fields.size(), 3u) << lines[i];
        EXPECT_EQ (fields[0], std::to_string (i));
        EXPECT_TRUE (ids.insert (fields[1]).second) << "duplicate ID in " << lines[i];
    }

    // The tool reads the list again after every restore, so without a setting it gets the hosted
    // plug-ins' parameters: both blocks of the example chain and the bypass.
    EXPECT_EQ (lines.size(), 63u);
    EXPECT_NE (first.out.find ("\tMIDI: Example Arpeggiator\n"), std::string::npos);
    EXPECT_NE (first.out.find ("\tSynth: Example Synth\n"), std::string::npos);
    EXPECT_EQ (lines.back().substr (lines.back().rfind ('\t') + 1), "Bypass");
    // The summary on standard error must count exactly the lines printed.
    EXPECT_NE (first.err.find ("Parameters:    " + std::to_string (lines.size()) + " published"), std::string::npos) << first.err;

    // The listings must match character for character, whether the chain was reopened from state
    // or built again from the same options.
    EXPECT_EQ (reopened.out, first.out);
    EXPECT_EQ (again.out, first.out);

    const auto firstAudio = readBytes (folder / "first.wav");
    EXPECT_GT (firstAudio.size(), 1000u);
    // Byte-identical files: the same inputs and the same restored state must render the same
    // samples.
    EXPECT_TRUE (readBytes (folder / "reopened.wav") == firstAudio) << "the reopened chain sounds different";
    EXPECT_TRUE (readBytes (folder / "again.wav") == firstAudio) << "the same inputs rendered differently";
}

//==============================================================================
enum class Fate
{
    // The plug-in loads and saves a state of its own.
    loads,
    // Its path and kept state must come back unchanged in the saved chain.
    missing,    // absent for now: kept in the project for when it is back
    // Its path must be gone from the saved chain.
    refused     // refused for what it is: left out of the project
};

struct PartialChainCase
{
    const char* name;
    std::string midiPlugin;
    Fate midiFate;
    std::string synthPlugin;
    Fate synthFate;
    // The tool's exit status: 0 when anything played, and 3 in the nothingLoads case below.
    int exitStatus;
    // Each entry must appear in the tool's line at the same position, and there must be exactly as
    // many tool lines.
    std::vector<std::string> expectedLines;    // what the tool's own lines on standard error say
};

class PartialChain : public ToolTest, public ::testing::WithParamInterface<PartialChainCase> {};

// A project whose plug-in is not there opens as it does in a DAW: the chain plays with what
// loaded, one line names each plug-in that did not, and the saved chain keeps a missing plug-in
// with its state. Only when nothing loads at all does the tool end with a status of its own.
TEST_P (PartialChain, PlaysWhatLoadedAndKeepsWhatIsMissing)
{
    const auto& param = GetParam();
    const std::string keptState = "a state kept for when the plug-in is back";

    // One tuple per slot: the attribute that names the file, the attribute that holds its state,
    // the path, and what should happen to it.
    const std::tuple<const char*, const char*, std::string, Fate> slots[] {
        { host::ChainStateBlock::midiFile, host::ChainStateBlock::midiData, param.midiPlugin, param.midiFate },
        { host::ChainStateBlock::synthFile, host::ChainStateBlock::synthData, param.synthPlugin, param.synthFate },
    };

    // Only a plug-in that will not load comes with a state, so that no other gets one it cannot read.
    std::string document = "<ChainState ChainViewMode=\"2\"";

    // A slot whose fate is loads gets only its file attribute. The other slots also get keptState
    // as their state.
    for (const auto& [file, data, path, fate] : slots)
        document += std::string (" ") + file + "=\"" + path + "\""
                  + (fate == Fate::loads ? "" : std::string (" ") + data + "=\"" + keptState + "\"");

    // frame turns the XML into the byte layout the tool loads with --load-state.
    writeBytes (folder / "project.state", host::ChainStateBlock::frame (document + "/>").getBytes());

    const auto wavPath = folder / "out.wav";
    const auto savedPath = folder / "saved.state";
    const auto run = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--load-state", (folder / "project.state").string(),
                                        "--save-state", savedPath.string(), "--out", wavPath.string() });

    // Hosted plug-ins and their hosting may write lines of their own; the tool's start with its name.
    std::vector<std::string> toolLines;

    // rfind with position 0 tests whether the line starts with the prefix, so only lines the tool
    // wrote itself are kept.
    for (const auto& line : linesOf (run.err))
        if (line.rfind ("velmarin-host: ", 0) == 0)
            toolLines.push_back (line);

    EXPECT_EQ (run.exitCode, param.exitStatus) << run.err;
    ASSERT_EQ (toolLines.size(), param.expectedLines.size()) << run.err;

    for (std::size_t i = 0; i < toolLines.size(); ++i)
        EXPECT_NE (toolLines[i].find (param.expectedLines[i]), std::string::npos) << toolLines[i];

    // Exit status 0 means something loaded, so a file of five seconds at 48 kHz must exist. The
    // peak is checked only when the synth loaded, since nothing else makes sound.
    if (param.exitStatus == 0)
    {
        Wav wav;
        ASSERT_TRUE (readWav (wavPath, wav)) << "the chain plays with what loaded";
        EXPECT_EQ (wav.left.size(), 48000u * 5);

        if (param.synthFate == Fate::loads)
            EXPECT_GT (peakOf (wav), 0.05f);
    }
    else
    {
        // With a nonzero exit status, no audio file may exist at all.
        EXPECT_FALSE (fs::exists (wavPath)) << "no audio when nothing could be played";
    }

    // A saved state must be written even when nothing loaded; the nothingLoads line says where it
    // went.
    const host::ChainStateBlock saved (readBytes (savedPath));
    // An empty string means the saved bytes are framed correctly.
    ASSERT_EQ (saved.findFramingProblem(), "");

    for (const auto& [file, data, path, fate] : slots)
    {
        if (fate == Fate::refused)
        {
            EXPECT_FALSE (saved.getAttribute (file).has_value()) << file << " is still in the saved chain";
            continue;
        }

        // A slot that was not refused keeps its path. A missing plug-in keeps exactly the state it
        // came with, and a loaded one saves a non-empty state of its own.
        EXPECT_EQ (saved.getAttribute (file).value_or ("(none)"), path);

        if (fate == Fate::missing)
            EXPECT_EQ (saved.getAttribute (data).value_or ("(none)"), keptState) << data;
        else
            EXPECT_NE (saved.getAttribute (data).value_or (""), "") << data;
    }
}

// Two missing plug-ins of different formats, one refused plug-in, and a project in which nothing
// loads, which alone ends with status 3.
INSTANTIATE_TEST_SUITE_P (Projects, PartialChain, ::testing::Values (
    PartialChainCase { "missingSynth", vst3 ("ExampleArpeggiator"), Fate::loads, "/nowhere/Gone.vst3", Fate::missing, 0,
                       { "velmarin-host: warning: the synth plug-in /nowhere/Gone.vst3 did not load: not found; the chain plays without it and keeps it" } },
    PartialChainCase { "missingVst2MidiPlugin", "/nowhere/Gone.so", Fate::missing, vst2 ("ExampleSynth"), Fate::loads, 0,
                       { "velmarin-host: warning: the MIDI plug-in /nowhere/Gone.so did not load: not found; the chain plays without it and keeps it" } },
    PartialChainCase { "refusedSynth", vst2 ("ExampleArpeggiator"), Fate::loads, vst3 ("NotAnInstrument"), Fate::refused, 0,
                       { "velmarin-host: warning: the synth plug-in " + vst3 ("NotAnInstrument") + " did not load: not an instrument (Fx); "
                         "both slots take instruments only; the chain plays without it, and Velmarin drops it at the next save" } },
    PartialChainCase { "nothingLoads", "/nowhere/Gone.so", Fate::missing, "/nowhere/Gone.vst3", Fate::missing, 3,
                       { "velmarin-host: nothing could be played: the MIDI plug-in /nowhere/Gone.so did not load: not found; "
                         "the synth plug-in /nowhere/Gone.vst3 did not load: not found; the chain is saved in " } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class BadPluginFiles : public ToolTest, public ::testing::WithParamInterface<BadPluginFile> {};

// A plug-in file that crashes, hangs or ends the process while it is opened is opened by
// Velmarin's checker first: the tool says why in one line instead of dying. Named by the user it
// ends the tool with status 1; named by a project, the chain plays without it and keeps it.
TEST_P (BadPluginFiles, AreNamedInOneLine)
{
    // A cache of its own, so that the checker itself gives every verdict.
    const ScopedEnvironmentVariable cache ("XDG_CACHE_HOME", (folder / "cache").string());
    // makePath creates the bad file inside this test's folder and returns its path.
    const auto path = GetParam().makePath (folder);
    const auto reason = [] (BadPluginFile::Fate fate) -> std::string
    {
        switch (fate)
        {
            // Only the start of the signal's name is fixed, since the signal that ends the plug-in
            // may vary.
            case BadPluginFile::Fate::crashes:  return "did not load: it crashed while loading (SIG";
            case BadPluginFile::Fate::hangs:    return "did not load: it did not answer within 10 seconds";
            case BadPluginFile::Fate::exits:    return "did not load: it quit while loading (exit status 3)";
        }

        // Reached only for a value outside the three listed.
        return {};
    } (GetParam().fate);

    // Named by the user: the run must end with status 1, one line on standard error and no audio
    // file.
    const auto named = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--midi", vst3 ("ExampleArpeggiator"), "--synth", path,
                                          "--out", (folder / "out.wav").string() });
    EXPECT_EQ (named.exitCode, 1) << named.err;
    ASSERT_EQ (linesOf (named.err).size(), 1u) << named.err;
    // The single line must start with the tool's name, the slot, the path and the reason.
    EXPECT_EQ (linesOf (named.err)[0].rfind ("velmarin-host: the synth plug-in " + path + " " + reason, 0), 0u) << named.err;
    EXPECT_FALSE (fs::exists (folder / "out.wav"));

    // A project that names the bad file as the synth, with a state and a capacity. Saving must
    // keep both the path and the state unchanged.
    const std::string document = "<ChainState ChainViewMode=\"2\" MidiFile=\"" + vst3 ("ExampleArpeggiator") + "\" SynthFile=\"" + path
                               + "\" SynthData=\"3.AAAA\" SynthCapacity=\"40\"/>";
    writeBytes (folder / "project.state", host::ChainStateBlock::frame (document).getBytes());
    const auto savedPath = folder / "saved.state";
    const auto reopened = runTool (folder, { "--plugin", VELMARIN_BUNDLE, "--load-state", (folder / "project.state").string(),
                                             "--save-state", savedPath.string() });

    // From a project, the same plug-in only warns, and the tool still exits with 0.
    EXPECT_EQ (reopened.exitCode, 0) << reopened.err;
    EXPECT_NE (reopened.err.find ("velmarin-host: warning: the synth plug-in " + path + " " + reason), std::string::npos) << reopened.err;

    const host::ChainStateBlock saved (readBytes (savedPath));
    EXPECT_EQ (saved.getAttribute (host::ChainStateBlock::synthFile).value_or ("(none)"), path);
    EXPECT_EQ (saved.getAttribute (host::ChainStateBlock::synthData).value_or ("(none)"), "3.AAAA");
}

// One instance per row of the shared bad-file table, each named after its row.
INSTANTIATE_TEST_SUITE_P (Rows, BadPluginFiles, ::testing::ValuesIn (badPluginFiles()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Without options the tool takes the plug-ins a setup puts into ~/.vst3.
TEST_F (ToolTest, DefaultsToThePluginsInTheHomeFolder)
{
    // A fake home folder whose ~/.vst3 holds Velmarin and the two example plug-ins. runTool sets
    // HOME to it for the child alone.
    const auto home = folder / "home";
    fs::create_directories (home / ".vst3");
    // The link target is made absolute, since a relative target would be resolved from the link's
    // own folder.
    fs::create_directory_symlink (fs::absolute (VELMARIN_BUNDLE), home / ".vst3" / "Velmarin.vst3");
    fs::create_directory_symlink (vst3 ("ExampleArpeggiator"), home / ".vst3" / "ExampleArpeggiator.vst3");
    fs::create_directory_symlink (vst3 ("ExampleSynth"), home / ".vst3" / "ExampleSynth.vst3");

    // No --plugin, --midi or --synth: every plug-in must be found through HOME.
    const auto run = runTool (folder, { "--list-parameters" }, home.string());
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_NE (run.out.find ("\tMIDI: Example Arpeggiator\n"), std::string::npos);
    // Standard error names the synth under the fake home, showing it was found there.
    EXPECT_NE (run.err.find ((home / ".vst3" / "ExampleSynth.vst3").string()), std::string::npos) << run.err;
}

// A MIDI file's own tempo places its notes: one second of chord at 60 BPM gives eight arpeggio
// steps at the host's 120 BPM, and the arpeggio stops when the chord ends.
TEST_F (ToolTest, PlaysAStandardMidiFile)
{
    // The chord file above: one second of chord at 60 BPM.
    writeBytes (folder / "chord.mid", oneSecondChord());
    const auto wavPath = folder / "chord.wav";
    const auto run = runTool (folder, chainArguments() + std::vector<std::string> {
        "--midi-file", (folder / "chord.mid").string(), "--seconds", "2", "--out", wavPath.string() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    Wav wav;
    ASSERT_TRUE (readWav (wavPath, wav));
    // Two seconds at 48 kHz.
    EXPECT_EQ (wav.left.size(), 96000u);

    const auto onsets = findOnsets (wav);
    // One second of chord gives eight sixteenths at 120 BPM, and nothing starts after the chord
    // ends.
    ASSERT_EQ (onsets.size(), 8u);

    for (std::size_t k = 0; k < onsets.size(); ++k)
        EXPECT_NEAR ((double) onsets[k], (double) k * 6000.0, 480.0) << "note " << k;
}

//==============================================================================
struct BadInputCase
{
    const char* name;
    int exitStatus;
    // May contain the placeholders expanded below.
    std::vector<std::string> arguments;
    // Must appear somewhere in the single error line.
    const char* expectedError;
};

class BadInput : public ToolTest, public ::testing::WithParamInterface<BadInputCase> {};

// The places a case's arguments name: its temporary folder, the built plug-ins and Velmarin.
std::string expandPlaceholders (std::string text, const fs::path& folder)
{
    // Each placeholder is replaced only at its first occurrence, so "$TMP/out.wav" becomes the
    // folder followed by "/out.wav". An argument that repeats a placeholder keeps the second one
    // as it is.
    for (const auto& [placeholder, value] : { std::pair<std::string, std::string> { "$TMP", folder.string() },
                                              { "$PLUGINS", std::string (VELMARIN_PLUGINS_DIR) + "/vst3" },
                                              { "$VST2", std::string (VELMARIN_PLUGINS_DIR) + "/vst" },
                                              { "$BUNDLE", VELMARIN_BUNDLE } })
    {
        if (const auto at = text.find (placeholder); at != std::string::npos)
            text.replace (at, placeholder.size(), value);
    }

    return text;
}

// Whatever is wrong, the user reads one line that says what, and the exit status (the ones
// --help documents) says which kind of failure it was.
TEST_P (BadInput, EndsWithOneClearLine)
{
    // The files the cases may name, made before every case: text under two extensions, a state
    // with a saved chain's opening bytes and a broken rest, a format 2 MIDI file, a truncated
    // track, and an empty folder with a .vst3 name.
    writeBytes (folder / "notes.txt", { 'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n' });
    writeBytes (folder / "notes.so", { 'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n' });
    writeBytes (folder / "broken.state", { 'V', 'C', '2', '!', 0xff, 0xff, 0, 0, '<', 'C' });
    writeBytes (folder / "format2.mid", smf ({ header (2, 1, 480), track ({ 0x00, 0x90, 60, 100 }) }));
    // chunk is used directly instead of track, so no end-of-track is appended and the track ends
    // in the middle of its note-on.
    writeBytes (folder / "truncated.mid", smf ({ header (0, 1, 480), chunk ("MTrk", { 0x00, 0x90, 60 }) }));
    fs::create_directory (folder / "folder.vst3");

    // Velmarin names a VST 2 plug-in after its file.
    fs::create_symlink (vst2 ("ExampleSynth"), folder / "Velmarin.so");

    // A shared library that is a plug-in, but not a VST 2 one.
    for (const auto& entry : fs::recursive_directory_iterator (vst3 ("ExampleSynth")))
        if (entry.path().extension() == ".so")
            fs::create_symlink (entry.path(), folder / "vst3-library.so");

    // The expanded arguments, for a run with the test's own HOME.
    std::vector<std::string> arguments;

    for (const auto& argument : GetParam().arguments)
        arguments.push_back (expandPlaceholders (argument, folder));

    const auto run = runTool (folder, arguments);
    const auto lines = linesOf (run.err);

    EXPECT_EQ (run.exitCode, GetParam().exitStatus);
    ASSERT_EQ (lines.size(), 1u) << run.err;
    // The single line starts with the tool's name and contains the expected text. Standard output
    // must stay empty.
    EXPECT_EQ (lines[0].rfind ("velmarin-host: ", 0), 0u) << lines[0];
    EXPECT_NE (lines[0].find (GetParam().expectedError), std::string::npos) << lines[0];
    EXPECT_EQ (run.out, "");
    // No output file may remain, not even a partial one.
    EXPECT_FALSE (fs::exists (folder / "out.wav")) << "no half-written audio is left behind";
}

// The example chain in placeholder form. Each case adds its own options, including --out where it
// renders.
std::vector<std::string> withChain (const std::vector<std::string>& arguments)
{
    return std::vector<std::string> { "--plugin", "$BUNDLE", "--midi", "$PLUGINS/ExampleArpeggiator.vst3",
                                      "--synth", "$PLUGINS/ExampleSynth.vst3" } + arguments;
}

// Puts the given synth into the example chain, with the output in the test folder.
std::vector<std::string> withSynth (const std::string& synth)
{
    return { "--plugin", "$BUNDLE", "--midi", "$PLUGINS/ExampleArpeggiator.vst3", "--synth", synth, "--out", "$TMP/out.wav" };
}

// Puts the given MIDI plug-in into the example chain, with the output in the test folder.
std::vector<std::string> withMidiPlugin (const std::string& midiPlugin)
{
    return { "--plugin", "$BUNDLE", "--midi", midiPlugin, "--synth", "$PLUGINS/ExampleSynth.vst3", "--out", "$TMP/out.wav" };
}

// Status 1 means something could not be loaded or written, and 2 means the command line itself was
// wrong.
constexpr int failed = 1, wrongCommandLine = 2;

// Some cases name system plug-ins at fixed paths. The expected texts that include
// VELMARIN_PLUGINS_DIR are joined with it as adjacent string literals.
INSTANTIATE_TEST_SUITE_P (Cases, BadInput, ::testing::Values (
    BadInputCase { "missingSynth", failed, withSynth ("/nowhere/Gone.vst3"),
                   "the synth plug-in /nowhere/Gone.vst3 did not load: not found" },
    BadInputCase { "missingVst2Synth", failed, withSynth ("/nowhere/Gone.so"),
                   "the synth plug-in /nowhere/Gone.so did not load: not found" },
    BadInputCase { "folderAsMidiPlugin", failed, withMidiPlugin ("$TMP/folder.vst3"),
                   "folder.vst3 did not load: no VST3 plug-in Velmarin can read (Bundle" },
    BadInputCase { "textFileAsSynth", failed, withSynth ("$TMP/notes.txt"),
                   "notes.txt did not load: neither a VST 2 plug-in (.so), a VST3 bundle (.vst3) nor an LV2 bundle or URI, the formats Velmarin reads" },
    BadInputCase { "textFileAsVst2Synth", failed, withSynth ("$TMP/notes.so"),
                   "notes.so did not load: no VST 2 plug-in Velmarin can read (" },
    BadInputCase { "vst3LibraryAsVst2Synth", failed, withSynth ("$TMP/vst3-library.so"),
                   "vst3-library.so did not load: no VST 2 plug-in Velmarin can read (it exports neither VSTPluginMain nor main)" },
    BadInputCase { "effectAsSynth", failed, withSynth ("$PLUGINS/NotAnInstrument.vst3"),
                   "NotAnInstrument.vst3 did not load: not an instrument (Fx); both slots take instruments only" },
    BadInputCase { "vst2EffectAsSynth", failed, withSynth ("/usr/lib/vst/ZamComp-vst.so"),
                   "ZamComp-vst.so did not load: not an instrument (a VST 2 effect); both slots take instruments only" },
    BadInputCase { "velmarinInASlot", failed, withSynth ("$PLUGINS/ReservedName.vst3"),
                   "ReservedName.vst3 did not load: it is Velmarin itself" },
    BadInputCase { "vst2NamedVelmarinInASlot", failed, withSynth ("$TMP/Velmarin.so"),
                   "Velmarin.so did not load: it is Velmarin itself" },
    BadInputCase { "synthAsMidiPlugin", failed, withMidiPlugin ("$PLUGINS/ExampleSynth.vst3"),
                   "the MIDI plug-in " VELMARIN_PLUGINS_DIR "/vst3/ExampleSynth.vst3 did not load: it sends no MIDI" },
    BadInputCase { "vst2SynthAsMidiPlugin", failed, withMidiPlugin ("$VST2/ExampleSynth.so"),
                   "the MIDI plug-in " VELMARIN_PLUGINS_DIR "/vst/ExampleSynth.so did not load: it sends no MIDI" },
    BadInputCase { "debianVst2SynthAsMidiPlugin", failed, withMidiPlugin ("/usr/lib/vst/Kars-vst.so"),
                   "the MIDI plug-in /usr/lib/vst/Kars-vst.so did not load: it sends no MIDI, so it cannot drive the synth (try it as the synth)" },
    BadInputCase { "pluginThatCannotStart", failed, withSynth ("$PLUGINS/CreationFails.vst3"),
                   "CreationFails.vst3 did not load: it could not be started" },
    BadInputCase { "missingVelmarin", failed, { "--plugin", "/nowhere/Velmarin.vst3", "--midi", "$PLUGINS/ExampleArpeggiator.vst3", "--synth", "$PLUGINS/ExampleSynth.vst3", "--out", "$TMP/out.wav" },
                   "cannot load Velmarin from /nowhere/Velmarin.vst3" },
    BadInputCase { "synthAsVelmarin", failed, { "--plugin", "$PLUGINS/ExampleSynth.vst3", "--midi", "$PLUGINS/ExampleArpeggiator.vst3", "--synth", "$PLUGINS/ExampleSynth.vst3", "--out", "$TMP/out.wav" },
                   "ExampleSynth.vst3 is not Velmarin" },
    BadInputCase { "brokenState", failed, { "--plugin", "$BUNDLE", "--load-state", "$TMP/broken.state", "--out", "$TMP/out.wav" },
                   "broken.state is not a saved Velmarin chain" },
    BadInputCase { "textAsState", failed, { "--plugin", "$BUNDLE", "--load-state", "$TMP/notes.txt", "--out", "$TMP/out.wav" },
                   "notes.txt is not a saved Velmarin chain" },
    BadInputCase { "missingStateFile", failed, { "--plugin", "$BUNDLE", "--load-state", "$TMP/none.state", "--out", "$TMP/out.wav" },
                   "cannot read the state file" },
    BadInputCase { "stateWithPluginOptions", wrongCommandLine, { "--plugin", "$BUNDLE", "--load-state", "$TMP/broken.state", "--synth", "$PLUGINS/ExampleSynth.vst3", "--out", "$TMP/out.wav" },
                   "leave out --midi, --synth and their names" },
    BadInputCase { "textAsMidiFile", failed, withChain ({ "--midi-file", "$TMP/notes.txt", "--out", "$TMP/out.wav" }),
                   "notes.txt is not a usable standard MIDI file: it does not start with an MThd header" },
    BadInputCase { "midiFileFormat2", failed, withChain ({ "--midi-file", "$TMP/format2.mid", "--out", "$TMP/out.wav" }),
                   "format 2 is not supported" },
    BadInputCase { "truncatedMidiFile", failed, withChain ({ "--midi-file", "$TMP/truncated.mid", "--out", "$TMP/out.wav" }),
                   "a track ends in the middle of an event" },
    BadInputCase { "missingMidiFile", failed, withChain ({ "--midi-file", "$TMP/none.mid", "--out", "$TMP/out.wav" }),
                   "cannot open the MIDI file" },
    BadInputCase { "unwritableOutput", failed, withChain ({ "--out", "$TMP/no/such/folder/out.wav" }),
                   "cannot create" },
    BadInputCase { "listPluginsWithAChain", wrongCommandLine, { "--plugin", "$BUNDLE", "--list-plugins", "--synth", "$PLUGINS/ExampleSynth.vst3" },
                   "--list-plugins takes no other options than --plugin" },
    BadInputCase { "negativeRate", wrongCommandLine, withChain ({ "--rate", "-5", "--out", "$TMP/out.wav" }), "--rate takes a whole number" },
    BadInputCase { "fractionalRate", wrongCommandLine, withChain ({ "--rate", "44100.5", "--out", "$TMP/out.wav" }), "--rate takes a whole number" },
    BadInputCase { "zeroBlock", wrongCommandLine, withChain ({ "--block", "0", "--out", "$TMP/out.wav" }), "--block takes a whole number" },
    BadInputCase { "wordAsBlock", wrongCommandLine, withChain ({ "--block", "many", "--out", "$TMP/out.wav" }), "--block takes a whole number" },
    BadInputCase { "zeroSeconds", wrongCommandLine, withChain ({ "--seconds", "0", "--out", "$TMP/out.wav" }), "--seconds takes a length" },
    BadInputCase { "notANumberSeconds", wrongCommandLine, withChain ({ "--seconds", "nan", "--out", "$TMP/out.wav" }), "--seconds takes a length" },
    BadInputCase { "trailingGarbage", wrongCommandLine, withChain ({ "--seconds", "2s", "--out", "$TMP/out.wav" }), "--seconds takes a length" },
    BadInputCase { "unknownBits", wrongCommandLine, withChain ({ "--bits", "24", "--out", "$TMP/out.wav" }), "--bits takes 32 (float) or 16 (PCM)" },
    BadInputCase { "missingValue", wrongCommandLine, withChain ({ "--out" }), "--out needs a value" },
    BadInputCase { "unknownOption", wrongCommandLine, withChain ({ "--loud", "--out", "$TMP/out.wav" }), "unknown option --loud" },
    BadInputCase { "nothingToDo", wrongCommandLine, withChain ({}), "nothing to do" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct MidiFileCase
{
    // Used as the instance's test name.
    const char* name;
    Bytes bytes;
    // The events in the order parse returns them.
    std::vector<std::pair<double, int>> expected;   // seconds, and the pitch, negative for a note-off
};

// No temporary folder and no child process: the reader is called directly inside the test.
class MidiFileReading : public ::testing::TestWithParam<MidiFileCase> {};

TEST_P (MidiFileReading, TimesEveryNote)
{
    host::MidiPhrase phrase;
    std::string error;
    // parse fills phrase or explains the failure in error.
    ASSERT_TRUE (host::StandardMidiFile::parse (GetParam().bytes, phrase, error)) << error;

    std::vector<std::pair<double, int>> notes;

    // A note-off is stored as its negated pitch.
    for (const auto& event : phrase.getEvents())
        notes.emplace_back (event.seconds, event.isNoteOn ? event.pitch : -event.pitch);

    ASSERT_EQ (notes.size(), GetParam().expected.size());

    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        // Times are compared within a nanosecond, so any rounding in the tempo arithmetic would
        // show.
        EXPECT_NEAR (notes[i].first, GetParam().expected[i].first, 1.0e-9) << "event " << i;
        EXPECT_EQ (notes[i].second, GetParam().expected[i].second) << "event " << i;
    }
}

// Each case pairs a file built here with the event list it must produce.
INSTANTIATE_TEST_SUITE_P (Files, MidiFileReading, ::testing::Values (
    MidiFileCase { "conductorTrackAndRunningStatus", oneSecondChord(),
                   { { 0.0, 60 }, { 0.0, 64 }, { 0.0, 67 }, { 1.0, -60 }, { 1.0, -64 }, { 1.0, -67 } } },
    // No tempo: 120 BPM. A controller and a program change are skipped, sysex and an unknown
    // meta event leave the running status alone, and a chunk of another type is passed over.
    MidiFileCase { "formatZeroDefaultsAndSkippedEvents",
                   smf ({ header (0, 1, 96), chunk ("XFIH", { 1, 2, 3 }),
                          track ({ 0x00, 0x91, 48, 64, 0x00, 0xf0, 0x02, 0x7e, 0xf7, 0x00, 0xff, 0x01, 0x02, 'h', 'i',
                                   0x60, 48, 0, 0x00, 0xb1, 7, 100, 0x00, 0xc1, 5, 0x00, 0x91, 50, 80 }) }),
                   { { 0.0, 48 }, { 0.5, -48 }, { 0.5, 50 } } },
    // Tempo doubles at the second quarter: the notes after it come twice as fast.
    MidiFileCase { "tempoChangeMidway",
                   smf ({ header (1, 2, 100),
                          track ({ 0x64, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90 }),
                          track ({ 0x00, 0x90, 60, 1, 0x81, 0x48, 0x80, 60, 0 }) }),
                   { { 0.0, 60 }, { 0.75, -60 } } },
    // 25 frames of 40 ticks: a thousand ticks a second, whatever the tempo says.
    MidiFileCase { "timecodeDivision",
                   smf ({ header (0, 1, 0xe728),
                          track ({ 0x00, 0xff, 0x51, 0x03, 0x01, 0x00, 0x00, 0x00, 0x90, 72, 90, 0x87, 0x68, 72, 0 }) }),
                   { { 0.0, 72 }, { 1.0, -72 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
