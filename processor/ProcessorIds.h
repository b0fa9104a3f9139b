#pragma once

#include "resources/ScrambledText.h"

namespace velmarin::ids
{

// The identifiers of the editor-facing state tree. They never leave the process.
inline juce::Identifier uiStateType()   { return VELMARIN_TEXT ("VelmarinEditorState"); }
inline juce::Identifier columnMode()    { return VELMARIN_TEXT ("columnMode"); }
inline juce::Identifier pageIndex()     { return VELMARIN_TEXT ("pageIndex"); }
inline juce::Identifier noticeText()    { return VELMARIN_TEXT ("noticeText"); }

} // namespace velmarin::ids
