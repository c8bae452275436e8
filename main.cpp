#include "app/app_state.h"
#include "batch/batch_runner.h"
#include "platform/exit_signals.h"
#include "platform/instance_claim.h"
#include "platform/native_path.h"
#include "platform/program_directory.h"
#include "settings/settings_directory.h"
#include "ui/exit_signal_watch.h"
#include "ui/instance_raiser.h"
#include "ui/main_window.h"
#include "ui/program_font.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace {

// Set while the main window runs the program, on the GUI thread.
bool g_windowRunning = false;
std::thread::id g_guiThread;

// Qt's X11 platform ends the process with exit(1) from inside the event loop when its
// connection to the display breaks (the X server is gone with the desktop session): Qt 6.4
// and 6.8 alike check the connection before each round of X events, and Xlib's handler of
// a broken connection exits the same way; neither tells the program first. Neither the
// window's close nor the shutdown after the loop runs then, but exit() still calls this
// hook, before the exit handlers of the libraries that started earlier (libcurl's TLS among
// them): it closes the batch's record and stops the download, so the file is cut to what
// reached the disk. After an ordinary end it does nothing. (Qt's Wayland platform leaves
// with _exit() instead, which no hook sees; a session's end also sends SIGTERM or SIGHUP,
// which the window handles.)
void closeOnLostDisplay() {
    if (!g_windowRunning || std::this_thread::get_id() != g_guiThread)
        return;
    g_windowRunning = false;
    // exit() has already destroyed the GUI thread's thread_local objects (the text
    // converters among them), so the close runs on a thread of its own while this one
    // waits: one thread at a time still works on the state.
    try {
        std::thread([] {
            tarnis::recordBatchClosed(tarnis::kSessionEndedReason);
            tarnis::shutdown();
        }).join();
    } catch (const std::system_error&) {
        // No thread to be had: the file stays as the end left it.
    }
}

struct ProgramEnd {
    int exitCode = 0;
    int signal = 0; // the signal that ended the program; 0 when none did
};

ProgramEnd runProgram(int argc, char* argv[], const std::string& settingsDirectory,
                      tarnis::FolderClaim& claim) {
    QApplication app(argc, argv);
    // The program speaks Chinese, so do the standard buttons of its message boxes.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // Every size the icon is drawn at, so the window manager never has to scale one.
    QIcon icon;
    const QDir pictures(QStringLiteral(":/"));
    for (const QString& name : pictures.entryList({QStringLiteral("tarnis_icon_*.png")}))
        icon.addFile(pictures.filePath(name));
    app.setWindowIcon(icon);
    // Ties the windows to the installed desktop entry, whose icon and name the desktop shows.
    QGuiApplication::setDesktopFileName(QStringLiteral(TARNIS_APP_ID));
    tarnis::useProgramFont();
    // The program ends when the main window is destroyed, not when its last window closes
    // (a message box closing after the main window must not decide it).
    app.setQuitOnLastWindowClosed(false);

    tarnis::startUp();
    // Shutdown runs once the event loop has ended, after the main window is gone; it stops
    // a running download (cutting its file to what reached the disk) and releases the state.
    struct ShutdownAtEnd {
        ~ShutdownAtEnd() {
            g_windowRunning = false;
            tarnis::shutdown();
        }
    } shutdownAtEnd;
    g_guiThread = std::this_thread::get_id();
    g_windowRunning = true;
    std::atexit(&closeOnLostDisplay);

    tarnis::enterDirectory(settingsDirectory);
    ProgramEnd end;
    {
        tarnis::MainWindow window(settingsDirectory, tarnis::programFilePath());
        // A signal (the session ending, kill, Ctrl+C in a terminal) closes the program as
        // the window's close does, without its question.
        const tarnis::ExitSignalWatch exitSignals([&window](int signal) {
            window.endProgram(tarnis::signalEndedReason(tarnis::exitSignalName(signal)));
        });
        const tarnis::InstanceRaiser raiser(claim, window);
        window.show();
        end.exitCode = app.exec();
        end.signal = exitSignals.firstSignal();
    }
    // With its window gone the program no longer touches the settings, so a new start may
    // take the folder while a running download is still being stopped.
    claim.release();
    return end;
}

} // namespace

int main(int argc, char* argv[]) {
    // Everything that belongs beside ZELM.ini is found through this one folder; relative
    // paths in the settings resolve against it.
    const std::string settingsDirectory = tarnis::settingsDirectoryFor(tarnis::programDirectory());

    // One program per settings folder: two would share the list, the settings and the log.
    // A later start brings the running program's window to the front and ends, before it
    // opens anything of its own; it hands over the token the desktop gave it to do so.
    const char* activationToken = std::getenv("XDG_ACTIVATION_TOKEN");
    tarnis::FolderClaim claim = tarnis::FolderClaim::claim(tarnis::nativePath(settingsDirectory),
                                                           activationToken ? activationToken : "");
    if (claim.outcome() == tarnis::ClaimOutcome::HandedOver)
        return 0;
    if (claim.outcome() == tarnis::ClaimOutcome::NotAnswered) {
        std::fprintf(stderr,
                     "tarnis: a Tarnis with the settings in %s is running but does not answer\n",
                     claim.folder().c_str());
        return 1;
    }

    const ProgramEnd end = runProgram(argc, argv, settingsDirectory, claim);
    // Everything is closed and stopped; whoever sent the signal learns that it ended the
    // program.
    if (end.signal != 0)
        tarnis::endBySignal(end.signal);
    return end.exitCode;
}
