#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace velmarin::test
{

/** Whether a process has ended: it is gone, or only waits to be collected by whoever inherited it
    (which, in a container, may never happen). Free of JUCE.
*/
inline bool hasEnded (pid_t process)
{
    std::ifstream stat ("/proc/" + std::to_string (process) + "/stat");
    std::string line;

    if (! std::getline (stat, line))
        return true;

    // The state follows the name, which is in parentheses and may hold anything.
    const auto nameEnd = line.rfind (')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'Z';
}

/** Gives a process that was just killed a moment to end. */
inline bool endsSoon (pid_t process)
{
    for (int i = 0; i < 200 && ! hasEnded (process); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return hasEnded (process);
}

} // namespace velmarin::test
