#include "app/app_state.h"
#include "platform/instance_claim.h"
#include "platform/native_path.h"
#include "platform/program_directory.h"
#include "settings/settings_directory.h"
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
    // a running download and releases the state.
    struct ShutdownAtEnd {
        ~ShutdownAtEnd() { tarnis::shutdown(); }
    } shutdownAtEnd;

    tarnis::enterDirectory(settingsDirectory);
    int exitCode = 0;
    {
        tarnis::MainWindow window(settingsDirectory, tarnis::programFilePath());
        const tarnis::InstanceRaiser raiser(claim, window);
        window.show();
        exitCode = app.exec();
    }
    // With its window gone the program no longer touches the settings, so a new start may
    // take the folder while a running download is still being stopped.
    claim.release();
    return exitCode;
}
