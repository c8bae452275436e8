#include "ui/address_list_box.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace tarnis {
namespace {

const QString uriListType = QStringLiteral("text/uri-list");

// The view marks the current row as focused whenever it has the focus, and takes the first
// row as current when it gets the focus; without a selection that mark looks like one.
class SelectionOnlyDelegate : public QStyledItemDelegate {
public:
    explicit SelectionOnlyDelegate(QAbstractItemView& view)
        : QStyledItemDelegate(&view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        if (!m_view.selectionModel() || !m_view.selectionModel()->hasSelection())
            plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }

private:
    QAbstractItemView& m_view;
};

bool carriesAddresses(const QMimeData* data) {
    return data != nullptr && (data->hasFormat(uriListType) || data->hasText());
}

} // namespace

AddressListBox::AddressListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new SelectionOnlyDelegate(*this));
    // Drops are taken here, as text; the list's own item moving stays off.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

QString AddressListBox::droppedText(const QMimeData& data) {
    if (data.hasFormat(uriListType)) {
        QStringList addresses;
        const QString list = QString::fromUtf8(data.data(uriListType));
        for (const QString& line : list.split(QLatin1Char('\n'))) {
            const QString address = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
            if (!address.isEmpty() && !address.startsWith(QLatin1Char('#')))
                addresses << address;
        }
        return addresses.join(QLatin1Char('\n'));
    }
    return data.hasText() ? data.text() : QString();
}

void AddressListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (carriesAddresses(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void AddressListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesAddresses(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void AddressListBox::dropEvent(QDropEvent* event) {
    if (!carriesAddresses(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit textDropped(droppedText(*event->mimeData()));
}

bool AddressListBox::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QListWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    // The list never scrolls sideways, so an address wider than the box is cut off there.
    const QRect place = visualRect(index);
    if (index.isValid() && place.left() + sizeHintForIndex(index).width() > viewport()->width())
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), viewport(),
                           place);
    else
        QToolTip::hideText();
    return true;
}

} // namespace tarnis
