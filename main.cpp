#include "app/app_state.h"
#include "platform/program_directory.h"
#include "settings/settings_directory.h"
#include "ui/main_window.h"
#include "ui/program_font.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[]) {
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

    // Everything that belongs beside ZELM.ini is found through this one folder; relative
    // paths in the settings resolve against it.
    const std::string settingsDirectory = tarnis::settingsDirectoryFor(tarnis::programDirectory());
    tarnis::enterDirectory(settingsDirectory);
    int exitCode = 0;
    {
        tarnis::MainWindow window(settingsDirectory, tarnis::programFilePath());
        window.show();
        exitCode = app.exec();
    }
    return exitCode;
}
