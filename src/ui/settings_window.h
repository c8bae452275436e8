#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarnis {

class AddressListBox;
class BalloonTip;
class SettingsStore;

// Opens the settings window modally and returns when it has closed.
void runSettingsWindow(const SettingsStore& store);

// Where the user keeps the address list and the target folder. Built afresh at every
// opening from the settings files; the list reaches urlList and the files on OK, a folder
// reaches saveFolder and the settings file as soon as it is picked. A save that fails is
// said, with its reason, and OK then leaves the window open with everything in it.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(const SettingsStore& store, QWidget* parent = nullptr);

    void onSettingsCreated();
    void onAddClicked();
    void onDeleteClicked();
    void onClearClicked();
    void onBrowseClicked();
    void onOkClicked();
    void onCancelClicked();
    // Text dropped on the list: every address line is added, as if typed and added.
    void onTextDropped(const QString& text);

private:
    QLabel* addLabel(const char* name, const std::string& text, QRect place);
    QPushButton* addButton(const char* name, const std::string& text, QRect place);
    void setFolderBoxText(const std::string& folder);
    std::string itemText(int row) const;
    void appendItem(const std::string& address);
    // The design's rule for one address: an empty text or one that is not an address is
    // answered with its message and added nowhere. True when it was added.
    bool addOneAddress(const std::string& address);
    // Adds the lines that are addresses, in order; when some were refused, one message says
    // how many were added and how many not. Answers the refused lines.
    std::vector<std::string> addAddressLines(const std::vector<std::string>& lines);

    const SettingsStore& m_store;
    AddressListBox* m_urlListBox = nullptr;
    QLineEdit* m_addressBox = nullptr;
    QLineEdit* m_folderBox = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_browseButton = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    BalloonTip* m_tips = nullptr;
    std::string m_folderText;     // the GBK text of the folder box, byte for byte
    bool m_folderUnsaved = false; // the folder picked last could not be saved
};

} // namespace tarnis
