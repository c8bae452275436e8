#pragma once

#include <QListWidget>

class QMimeData;

namespace tarnis {

// The settings window's list of addresses (地址列表框): a plain single-selection list box
// that also takes addresses dropped on it, shows an address cut off at its right edge in
// full as a tool tip, and paints no current-row mark while nothing is selected (a mark the
// user would take for a selection that Delete then says is not there).
class AddressListBox : public QListWidget {
    Q_OBJECT

public:
    explicit AddressListBox(QWidget* parent);

    // The text a drop carries: the addresses of a text/uri-list, one a line (its comment
    // lines left out), or else the plain text; empty when it carries neither.
    static QString droppedText(const QMimeData& data);

signals:
    void textDropped(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
};

} // namespace tarnis
