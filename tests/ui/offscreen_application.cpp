#include "offscreen_application.h"

#include "ui/program_font.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace tarnis::test {

int runTestsInApplication(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    useProgramFont();
    return RUN_ALL_TESTS();
}

} // namespace tarnis::test
