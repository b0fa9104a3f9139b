#include "DesktopErrorHandler.h"

#include <gtest/gtest.h>

#include <csignal>

// Like a DAW, the test host keeps X errors of the plug-in's windows from ending the process.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    velmarin::host::DesktopErrorHandler::install();

    // Nor may a plug-in writing to a socket whose other end has closed end it with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);
    return RUN_ALL_TESTS();
}
