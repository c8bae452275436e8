#pragma once

#include <QFont>

namespace tarnis {

// The font of every window of the program, whatever the desktop sets. The windows have
// fixed sizes and places laid out for a 9-point GUI font (12 pixels at 96 dpi); a larger
// desktop font would cut their texts off. A CJK face the install scripts bring, sized in
// pixels, so the text keeps its proportion to the window at any dpi setting; scaling for
// high-DPI screens scales the windows and the text alike.
QFont programFont();

// Makes programFont() the application's font, for windows, message boxes and tool tips.
// Call it once the application exists, before the first window.
void useProgramFont();

} // namespace tarnis
