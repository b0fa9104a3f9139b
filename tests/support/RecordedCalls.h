#pragma once

#include "tests/support/ScopedEnvironmentVariable.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmarin::test
{

/** What the RecordsCalls fixture writes down while this lives: it names a fresh log file in
    VELMARIN_FIXTURE_CALL_LOG and removes it at the end. Only this process's calls are read; the
    check's child process writes its own.
*/
class RecordedCalls final
{
public:
    struct Call
    {
        std::string thread, object, call, references;
    };

    RecordedCalls()
        : path (std::filesystem::temp_directory_path() / ("velmarin-calls-" + std::to_string (getpid()) + ".log")),
          variable ("VELMARIN_FIXTURE_CALL_LOG", path.string())
    {
        std::filesystem::remove (path);
    }

    ~RecordedCalls()
    {
        std::filesystem::remove (path);
    }

    std::vector<Call> read() const
    {
        std::vector<Call> calls;
        std::ifstream lines (path);
        std::string line;

        while (std::getline (lines, line))
        {
            std::istringstream words (line);
            std::string process;
            Call call;
            words >> process >> call.thread >> call.object >> call.call >> call.references;

            if (process == std::to_string (getpid()))
                calls.push_back (call);
        }

        return calls;
    }

    /** The threads the fixture was called on. */
    std::set<std::string> threads() const
    {
        std::set<std::string> result;

        for (const auto& call : read())
            result.insert (call.thread);

        return result;
    }

    bool contains (const std::string& callName) const
    {
        for (const auto& call : read())
            if (call.call == callName)
                return true;

        return false;
    }

    /** Every call with its thread, one a line, to show what came from where. */
    std::string describe() const
    {
        std::string text;

        for (const auto& call : read())
            text += call.thread + " " + call.object + " " + call.call + "\n";

        return text;
    }

private:
    std::filesystem::path path;
    ScopedEnvironmentVariable variable;
};

} // namespace velmarin::test
