#pragma once

#include <QFont>

namespace tarnis {

// The font of every window of the program, whatever the desktop sets. The windows have
// fixed sizes and places laid out for a 9-point GUI font (12 pixels at 96 dpi); a larger
// desktop font would cut their texts off. A CJK face the install scripts bring, sized in
// pixels, so the text keeps its proportion to the window at any dpi setting (QT_FONT_DPI
// included); scaling for high-DPI screens scales the windows and the text alike. Every
// property is set, so nothing of a desktop font (its weight, say) mixes into it.
QFont programFont();

// Makes programFont() the font of the application and of every window it opens, for
// message boxes and tool tips too, and keeps it so against whatever the desktop's platform
// theme sets, at start or later. Call it once the application exists, before the first window.
void useProgramFont();

} // namespace tarnis
