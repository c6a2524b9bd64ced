// Entry point of the user interface's test programs that paint: widgets,
// pixmaps and fonts need the application object of a graphical program
// (on the offscreen platform in the tests).
#include <QApplication>

#include <gtest/gtest.h>

#include "testapplication.h"

int main(int argc, char **argv)
{
    // Run without a display also outside CTest, which sets the same.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication<QApplication> app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
