#include <QCoreApplication>

#include <gtest/gtest.h>

// The inbox client needs an event loop (QCoro::waitFor runs one) and the shared
// network access manager needs an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
