#pragma once

#include <QWidget>

#include <string>

class QTextBrowser;

namespace tarnis {

// The program's own help viewer: the help document (HTML) in a plain read-only window,
// shown at its contents page, the top of the document, where the links to every section
// are. It is a window of its own and not modal, so the program can be used while it is
// open; Esc or the close box hides it.
class HelpWindow : public QWidget {
    Q_OBJECT

public:
    // `owner`: the window it belongs to; the help goes when its owner does.
    explicit HelpWindow(QWidget* owner);

    // Reads the GBK-named file afresh and shows it at its contents page, in front. False,
    // with nothing shown, when the file cannot be read.
    bool showHelpFile(const std::string& helpFile);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTextBrowser* m_document = nullptr;
};

} // namespace tarnis
