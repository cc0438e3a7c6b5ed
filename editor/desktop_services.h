#pragma once

namespace iplug::igraphics {
class IGraphics;
}

// Connects a freshly opened editor's graphics context to the desktop: its
// file dialogs to the desktop's helper (zenity or kdialog), else to our own,
// under the file prompt's rules, its web pages to the desktop's opener.
// Message boxes stay with the window's side.
void connectDesktopServices(iplug::igraphics::IGraphics& g);
