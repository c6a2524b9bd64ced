// Entry point of the user interface's test programs: the Qt application
// object lives for the whole run, so tests can run event loops, post events
// to objects of other threads and install translators.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
