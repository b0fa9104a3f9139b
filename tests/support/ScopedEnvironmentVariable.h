#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace velmarin::test
{

/** Sets an environment variable while it lives and puts back what was there before, also when
    a failed assertion leaves the test early.
*/
class ScopedEnvironmentVariable final
{
public:
    ScopedEnvironmentVariable (std::string nameIn, const std::string& value) : name (std::move (nameIn))
    {
        if (const auto* current = std::getenv (name.c_str()))
            previous = current;

        setenv (name.c_str(), value.c_str(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous)
            setenv (name.c_str(), previous->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

} // namespace velmarin::test
