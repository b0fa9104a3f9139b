#include "DesktopErrorHandler.h"

#include <gtest/gtest.h>

// Like a DAW, the test host keeps X errors of the plug-in's windows from ending the process.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    velmarin::host::DesktopErrorHandler::install();
    return RUN_ALL_TESTS();
}
