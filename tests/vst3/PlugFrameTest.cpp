/*
 * Exercises PlugFrame as a Linux run loop. A CountingHandler is registered either on the read end
 * of a Pipe or as a timer, and runOnce is driven with various timeouts. Each test checks the
 * number runOnce returns against the handler's own call counts, and checks that unregistering
 * stops further calls and leaves no reference held by the loop. The last test checks which
 * interface IDs the frame answers to.
 */
#include "PlugFrame.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace velmarin::test
{
namespace
{
    using namespace velmarin::host;
    using namespace Steinberg;

    /** Counts what the run loop calls; reference counted like a plug-in's handlers. */
    struct CountingHandler final : public Linux::IEventHandler,
                                   public Linux::ITimerHandler
    {
        // Reads the single byte that Pipe::write put in, so the descriptor is no longer readable;
        // without this, the next runOnce would find it ready again and call the handler a second
        // time.
        void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override
        {
            char byte = 0;
            EXPECT_EQ (::read (fd, &byte, 1), 1);
            ++fdCalls;
        }

        void PLUGIN_API onTimer() override          { ++timerCalls; }

        // The loop has no need to query these handlers, so answering no interface keeps
        // CountingHandler a plain counter.
        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }

        // references starts at 1 for the test's own stack object, and release never deletes it, so
        // the count shows whether the loop still holds a reference after unregistering.
        uint32 PLUGIN_API addRef() override         { return ++references; }
        uint32 PLUGIN_API release() override        { return --references; }

        int fdCalls = 0;
        int timerCalls = 0;
        uint32 references = 1;
    };

    // A POSIX pipe whose read end is handed to the loop; each write makes that end readable until
    // the byte is read.
    struct Pipe
    {
        Pipe()              { EXPECT_EQ (::pipe (ends), 0); }
        ~Pipe()             { ::close (ends[0]); ::close (ends[1]); }
        void write()        { EXPECT_EQ (::write (ends[1], "x", 1), 1); }
        int readEnd() const { return ends[0]; }

        int ends[2] {};
    };
}

TEST (PlugFrame, CallsAHandlerOnlyWhileItsDescriptorIsReadableAndRegistered)
{
    auto frame = PlugFrame::create();
    CountingHandler handler;
    Pipe pipe;

    ASSERT_EQ (frame->registerEventHandler (&handler, pipe.readEnd()), kResultTrue);
    EXPECT_EQ (frame->getNumEventHandlers(), 1u);
    // With nothing written yet, a zero timeout returns at once and runOnce reports that 0 handlers
    // were called.
    EXPECT_EQ (frame->runOnce (0), 0);

    pipe.write();
    // runOnce returns how many handlers it called; the waiting byte makes that 1, well before the
    // 1000 ms timeout runs out.
    EXPECT_EQ (frame->runOnce (1000), 1);
    EXPECT_EQ (handler.fdCalls, 1);

    ASSERT_EQ (frame->unregisterEventHandler (&handler), kResultTrue);
    // This byte stays unread in the pipe; a loop that still watched the descriptor would call the
    // handler and raise fdCalls to 2.
    pipe.write();
    EXPECT_EQ (frame->runOnce (0), 0);
    EXPECT_EQ (handler.fdCalls, 1);
    EXPECT_EQ (handler.references, 1u) << "the loop keeps no reference after unregistering";
}

TEST (PlugFrame, RunsATimerWhenDueUntilItIsUnregistered)
{
    auto frame = PlugFrame::create();
    CountingHandler handler;

    // A 1 ms interval, so the three calls awaited below come after only a few milliseconds.
    ASSERT_EQ (frame->registerTimer (&handler, 1), kResultTrue);
    EXPECT_EQ (frame->getNumTimers(), 1u);

    // The wait ends when the timer falls due, not after the whole second.
    while (handler.timerCalls < 3)
        frame->runOnce (1000);

    ASSERT_EQ (frame->unregisterTimer (&handler), kResultTrue);
    // After unregistering, a 5 ms wait passes with nothing called.
    EXPECT_EQ (frame->runOnce (5), 0);
    EXPECT_EQ (handler.timerCalls, 3);
    // A second unregister of the same handler is refused with kInvalidArgument, so the frame must
    // track which handlers are registered.
    EXPECT_EQ (frame->unregisterTimer (&handler), kInvalidArgument);
}

TEST (PlugFrame, AnswersAsAFrameAndAsARunLoop)
{
    auto frame = PlugFrame::create();

    // Each of the three IDs must yield an object, and a successful queryInterface adds a
    // reference, which is released here.
    for (const auto* iid : { &IPlugFrame::iid, &Linux::IRunLoop::iid, &FUnknown::iid })
    {
        void* obj = nullptr;
        EXPECT_EQ (frame->queryInterface (*iid, &obj), kResultOk);
        EXPECT_NE (obj, nullptr);

        if (obj != nullptr)
            static_cast<FUnknown*> (obj)->release();
    }

    void* obj = nullptr;
    // IPlugView belongs to the plug-in side, so the frame must refuse it and leave obj null.
    EXPECT_EQ (frame->queryInterface (IPlugView::iid, &obj), kNoInterface);
    EXPECT_EQ (obj, nullptr);
}

} // namespace velmarin::test
