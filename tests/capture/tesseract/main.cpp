/*
 * Runs the Tesseract tests under Google Test with single-threaded recognition and a Qt
 * application, using the offscreen platform unless one is set.
 */
#include "capture/tesseract/single_threaded_recognition.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    zix::ensureSingleThreadedRecognition(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Drawing text needs the application's fonts.
    QGuiApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
