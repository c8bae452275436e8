#pragma once

#include <QObject>

#include <string>

class QSocketNotifier;
class QWidget;

namespace tarnis {

class FolderClaim;

// Brings `window` to the front and gives it the keyboard, as a later start of the program
// asks; a modal window of the program that is open stays in front of it and takes the
// keyboard. `activationToken`, the later start's token, lets a Wayland desktop allow it.
void bringToFront(QWidget& window, const std::string& activationToken);

// Answers the later starts on the settings folder this program has claimed: each brings
// `window` to the front and ends. Does nothing for a claim this program does not hold.
// It must not outlive the claim nor the window.
class InstanceRaiser : public QObject {
public:
    InstanceRaiser(const FolderClaim& claim, QWidget& window);

private:
    void acceptWaitingStarts();

    int m_listener;
    std::string m_folder;
    QWidget& m_window;
    int m_waiting = 0;
};

} // namespace tarnis
