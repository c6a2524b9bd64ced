// Entry point of the user interface's test programs without display.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "testapplication.h"

int main(int argc, char **argv)
{
    TestApplication<QCoreApplication> app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
