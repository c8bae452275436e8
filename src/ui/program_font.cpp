#include "ui/program_font.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tarnis {
namespace {

constexpr const char* keeperName = "programFontKeeper";

// A desktop's platform theme reaches a program's fonts in three ways. qt6ct sets the
// application's font from the event loop once the program has started, and again whenever
// its settings change (qt6ct before 0.9). qt6ct, and GNOME's GTK theme from Qt 6.8 on,
// answer a font for each kind of control (labels, buttons, message boxes, ...), which Qt
// asks for whenever the application's style is built, as switching the skin does, and which
// comes before the application's font. And after a theme change Qt reads the theme's fonts
// afresh. Setting the application's font once, before the event loop runs, loses to all
// three. Nor can a window hand its own font down: under the skin's style sheet a control
// takes the font for its kind, not its window's.
//
// So the keeper sets the application's font back whenever it has been changed, and gives
// every widget the program's font as its own when the widget is first polished, before it
// is shown. A widget's own font comes before the application's and before any font for its
// kind, so nothing a theme does later reaches it. A widget that chose a font of its own (the
// balloon tip) keeps it.
class ProgramFontKeeper : public QObject {
public:
    explicit ProgramFontKeeper(QApplication& application) : QObject(&application) {
        setObjectName(keeperName);
        // Filtering the application's events sees those of every object.
        application.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationFontChange &&
            watched == QCoreApplication::instance() && QApplication::font() != programFont()) {
            QApplication::setFont(programFont());
        } else if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (!widget->testAttribute(Qt::WA_SetFont))
                widget->setFont(programFont());
        }
        return false;
    }
};

} // namespace

QFont programFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(12);
    // Every property counts as chosen, at its default where not set above, so that a font
    // it is resolved against (a desktop's bold or spaced one) adds nothing to it.
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

void useProgramFont() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    QApplication::setFont(programFont());
    if (!application->findChild<QObject*>(keeperName, Qt::FindDirectChildrenOnly))
        new ProgramFontKeeper(*application);
}

} // namespace tarnis
