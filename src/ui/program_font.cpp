#include "ui/program_font.h"

#include <QApplication>

namespace tarnis {

QFont programFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    return font;
}

void useProgramFont() {
    // Set explicitly, the application's font stays when the desktop's theme changes.
    QApplication::setFont(programFont());
}

} // namespace tarnis
