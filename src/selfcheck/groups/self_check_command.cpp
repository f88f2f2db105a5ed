#include "selfcheck/groups/self_check_command.h"

#include "capture/tesseract/tesseract_recognizer.h"
#include "selfcheck/groups/connection_checks.h"
#include "selfcheck/groups/detection_checks.h"
#include "selfcheck/groups/preflight_checks.h"
#include "selfcheck/groups/screenshot_check.h"
#include "selfcheck/groups/software_checks.h"
#include "selfcheck/groups/vision_checks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include <cstdio>

namespace zix {

namespace {

const QString kCoreSwitch = QStringLiteral("--core-self-test");
const QString kFullSwitch = QStringLiteral("--self-test");
const QString kScreenshotSwitch = QStringLiteral("--test-rekordbox-screenshot");

bool runCoreGroups(const CheckReporter& reporter) {
    return runRavererionTests(reporter) && runDetectionTests(reporter) &&
           runSoftwareTests(reporter) && runPreflightTests(reporter);
}

// Drawing text and decoding images want a QGuiApplication. The checks never show a window,
// so unless a platform was chosen they use the offscreen one and need no display.
std::unique_ptr<QGuiApplication> imageApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char programName[] = "zix-sidekare";
    static char* argv[] = {programName, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The command's standard error carries its one FAIL line and nothing else, so the
// toolkit's own remarks (a missing XDG_RUNTIME_DIR, for one) are not written there. Only
// what ends the process (no usable platform at all) is still said.
void dropToolkitMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    }
}

}  // namespace

std::optional<SelfCheckRequest> selfCheckRequest(const QStringList& arguments) {
    if (arguments.contains(kCoreSwitch)) {
        return SelfCheckRequest{SelfCheckRequest::Kind::core, {}};
    }
    if (arguments.contains(kFullSwitch)) {
        return SelfCheckRequest{SelfCheckRequest::Kind::full, {}};
    }
    const qsizetype at = arguments.indexOf(kScreenshotSwitch);
    if (at >= 0 && at + 1 < arguments.size()) {
        return SelfCheckRequest{SelfCheckRequest::Kind::screenshot, arguments.at(at + 1)};
    }
    return std::nullopt;
}

int runSelfCheck(const SelfCheckRequest& request, const CheckReporter& reporter,
                 const std::function<std::unique_ptr<TextRecognizer>()>& makeRecognizer) {
    switch (request.kind) {
        case SelfCheckRequest::Kind::core:
            return runCoreGroups(reporter) ? 0 : 1;
        case SelfCheckRequest::Kind::full: {
            if (!runCoreGroups(reporter)) {
                return 1;
            }
            const std::unique_ptr<TextRecognizer> recognizer = makeRecognizer();
            return runVisionTests(reporter, *recognizer) ? 0 : 1;
        }
        case SelfCheckRequest::Kind::screenshot: {
            const std::unique_ptr<TextRecognizer> recognizer = makeRecognizer();
            return runScreenshotCheck(request.screenshotPath, reporter, *recognizer) ? 0 : 1;
        }
    }
    return 1;
}

std::optional<int> runSelfCheckCommand(const QStringList& arguments) {
    const std::optional<SelfCheckRequest> request = selfCheckRequest(arguments);
    if (!request) {
        return std::nullopt;
    }
    qInstallMessageHandler(dropToolkitMessages);
    std::unique_ptr<QGuiApplication> application;
    if (request->kind != SelfCheckRequest::Kind::core) {
        application = imageApplication();
    }
    return runSelfCheck(*request, standardStreams(),
                        [] { return std::make_unique<TesseractRecognizer>(); });
}

}  // namespace zix
