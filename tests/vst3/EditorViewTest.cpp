#include "ChainBlock.h"
#include "DesktopWindow.h"
#include "PlugFrame.h"
#include "Vst3Module.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

namespace velmarin::test
{
namespace
{
    using namespace velmarin::host;
    using namespace Steinberg;

    std::unique_ptr<Vst3Plugin> openPlugin()
    {
        std::string error;
        std::shared_ptr<Vst3Module> module = Vst3Module::load (VELMARIN_BUNDLE, error);
        EXPECT_NE (module, nullptr) << error;

        if (module == nullptr)
            return {};

        auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    std::string vst3 (const std::string& name)   { return std::string (VELMARIN_PLUGINS_DIR) + "/vst3/" + name + ".vst3"; }

    // A saved chain in the plug-in's framing: the view mode and the attributes given.
    std::vector<std::uint8_t> chainState (int mode, const std::string& attributes = {})
    {
        return frame ("<ChainState ChainViewMode=\"" + std::to_string (mode) + "\" " + attributes + "/>");
    }

    std::pair<int32, int32> sizeOf (const ViewRect& rect)    { return { rect.getWidth(), rect.getHeight() }; }

    /** The editor of a plug-in, attached to a window of its own as a DAW shows it. */
    struct AttachedView
    {
        explicit AttachedView (Vst3Plugin& plugin)
            : view (owned (plugin.getController()->createView (Vst::ViewType::kEditor)))
        {
            if (view == nullptr || view->setFrame (frame) != kResultTrue || view->getSize (&initialSize) != kResultTrue)
                return;

            window = std::make_unique<DesktopWindow> (initialSize.getWidth(), initialSize.getHeight());
            attached = window->isOpen() && view->attached (window->getHandle(), kPlatformTypeX11EmbedWindowID) == kResultTrue;
        }

        ~AttachedView()
        {
            if (attached)
                view->removed();

            if (view != nullptr)
                view->setFrame (nullptr);
        }

        /** Runs the plug-in's events until the view has asked for another size, and returns it. */
        std::pair<int32, int32> nextRequestedSize()
        {
            while (frame->getResizeRequests().size() == requestsSeen)
                frame->runOnce (100);

            const auto requests = frame->getResizeRequests();
            requestsSeen = requests.size();
            return sizeOf (requests.back());
        }

        IPtr<IPlugView> view;
        IPtr<PlugFrame> frame = PlugFrame::create();
        ViewRect initialSize;
        std::unique_ptr<DesktopWindow> window;
        bool attached = false;
        std::size_t requestsSeen = 0;
    };
}

// The editor as a DAW on Linux shows it: the view attached to a window of the host's, its
// plug-in running on the host's loop, and each change of size asked of the frame and confirmed.
TEST (EditorView, AttachedToAWindowItAsksTheFrameForEverySizeItNeeds)
{
    auto plugin = openPlugin();
    ASSERT_NE (plugin, nullptr);
    AttachedView editor (*plugin);

    ASSERT_NE (editor.view, nullptr);
    EXPECT_EQ (editor.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (sizeOf (editor.initialSize), std::make_pair (480, 450));
    ASSERT_TRUE (editor.attached) << "no X display, or the view refused the window";
    EXPECT_GT (editor.frame->getNumEventHandlers(), 0u) << "the plug-in's events must run on the host's loop";

    const std::pair<int, std::pair<int32, int32>> steps[] { { 2, { 960, 450 } }, { 1, { 480, 450 } } };

    for (const auto& [mode, expectedSize] : steps)
    {
        std::string error;
        ASSERT_TRUE (plugin->setState (chainState (mode), error)) << error;
        EXPECT_EQ (editor.nextRequestedSize(), expectedSize) << "mode " << mode;

        ViewRect size;
        ASSERT_EQ (editor.view->getSize (&size), kResultTrue);
        EXPECT_EQ (sizeOf (size), expectedSize) << "mode " << mode;
    }

    EXPECT_EQ (editor.view->removed(), kResultTrue);
    editor.attached = false;
    EXPECT_EQ (editor.frame->getNumEventHandlers(), 0u);
}

// The hosted synth's editor grows while its "Editor Size" parameter is at 1; the host moves that
// parameter through the published list, and the view asks for room for the grown editor.
TEST (EditorView, AHostedEditorThatResizesItselfResizesTheView)
{
    auto plugin = openPlugin();
    ASSERT_NE (plugin, nullptr);
    AttachedView editor (*plugin);
    ASSERT_TRUE (editor.attached) << "no X display, or the view refused the window";

    std::string error;
    ASSERT_TRUE (plugin->setState (chainState (1, "MidiFile=\"" + vst3 ("MidiTenParameters") + "\" SynthFile=\""
                                                      + vst3 ("ResizingEditorSynth") + "\" midi_plugin_max_params=\"26\" SynthCapacity=\"20\""), error)) << error;
    EXPECT_EQ (editor.nextRequestedSize(), std::make_pair (480, 350));

    Vst::ParamID editorSize = Vst::kNoParamId;

    for (int32 i = 0; i < plugin->getParameterCount(); ++i)
    {
        Vst3Plugin::ParameterInfo info;

        if (plugin->getParameterInfo (i, info) && info.title.find ("Editor Size") != std::string::npos)
            editorSize = info.id;
    }

    ASSERT_NE (editorSize, Vst::kNoParamId) << "the synth's parameters are not published";

    const std::pair<double, std::pair<int32, int32>> steps[] { { 1.0, { 600, 500 } }, { 0.0, { 480, 350 } } };

    for (const auto& [value, expectedSize] : steps)
    {
        ASSERT_TRUE (plugin->setParamNormalized (editorSize, value));
        EXPECT_EQ (editor.nextRequestedSize(), expectedSize) << "Editor Size " << value;
    }
}

} // namespace velmarin::test

namespace velmarin::test
{

// The picture of both example plug-ins side by side, for people to look at: written to the
// folder named by VELMARIN_TEST_ARTEFACTS when it is set.
TEST (EditorView, ScreenshotOfBothExamplePlugins)
{
    const auto* artefacts = std::getenv ("VELMARIN_TEST_ARTEFACTS");

    if (artefacts == nullptr || *artefacts == 0)
        GTEST_SKIP() << "VELMARIN_TEST_ARTEFACTS is not set";

    auto plugin = openPlugin();
    ASSERT_NE (plugin, nullptr);

    std::string error;
    ASSERT_TRUE (plugin->setState (chainState (2, "MidiFile=\"" + vst3 ("ExampleArpeggiator") + "\" SynthFile=\""
                                                      + vst3 ("ExampleSynth") + "\" midi_plugin_max_params=\"26\" SynthCapacity=\"31\""), error)) << error;

    IPtr<IPlugView> view = owned (plugin->getController()->createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);
    IPtr<PlugFrame> frame = PlugFrame::create();
    ASSERT_EQ (view->setFrame (frame), kResultTrue);

    ViewRect size;
    ASSERT_EQ (view->getSize (&size), kResultTrue);
    DesktopWindow window (size.getWidth(), size.getHeight());
    ASSERT_TRUE (window.isOpen());
    ASSERT_EQ (view->attached (window.getHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);

    // Let the hosted editors open and paint.
    for (int i = 0; i < 40; ++i)
        frame->runOnce (50);

    ASSERT_EQ (view->getSize (&size), kResultTrue);
    const auto file = std::string (artefacts) + "/velmarin-editor.png";
    const auto command = "import -window root -crop " + std::to_string (size.getWidth()) + "x" + std::to_string (size.getHeight())
                         + "+0+0 '" + file + "'";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;

    view->removed();
    view->setFrame (nullptr);
}

} // namespace velmarin::test
