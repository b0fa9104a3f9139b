#include "chain/PluginCheck.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

// JUCE's message manager, timers and fonts need the framework initialised for the whole run.
int main (int argc, char** argv)
{
    // Like a DAW: a hosted plug-in whose framework posts to its own message socket while that
    // socket shuts down must not end the host with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    // The tests hold the plug-in's code outside its bundle.
    velmarin::PluginCheck::setCheckerFile (juce::File (VELMARIN_CHECKER));
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
