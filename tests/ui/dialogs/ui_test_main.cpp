// The window tests need a QApplication before the first test runs, so they bring their own
// main; being an object of the test binary, it is taken before gtest_main's.
#include "ui/program_font.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Windows under test never need a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tarnis::useProgramFont();
    return RUN_ALL_TESTS();
}
