#include "ui/help_window.h"

#include "platform/gbk_text.h"
#include "ui/qt_text.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tarnis {

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(toQString("Tarnis1.0 帮助"_gbk));
    resize(600, 520);

    m_document = new QTextBrowser(this);
    m_document->setObjectName(QStringLiteral("helpDocument"));
    m_document->document()->setDocumentMargin(12);
    // Links inside the document move within it; a web address opens in the browser.
    m_document->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_document);

    // Over the middle of its owner; after that wherever the user puts it.
    if (owner != nullptr) {
        QRect place = geometry();
        place.moveCenter(owner->frameGeometry().center());
        move(place.topLeft());
    }
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
    // The document passes on the keys it does not use; Esc is one of them.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool HelpWindow::showHelpFile(const std::string& helpFile) {
    QFile file(toQString(helpFile));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // The document names its own encoding in its head; UTF-8 when it does not.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString html = decoder.decode(bytes);

    // Pictures and links named relative to the file are found beside it.
    m_document->document()->setBaseUrl(
        QUrl::fromLocalFile(QFileInfo(file).absolutePath() + QLatin1Char('/')));
    m_document->setHtml(html);
    m_document->verticalScrollBar()->setValue(0);
    m_document->horizontalScrollBar()->setValue(0);

    show();
    raise();
    activateWindow();
    return true;
}

} // namespace tarnis
