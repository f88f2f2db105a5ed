#include "captured_output.h"
#include "selfcheck/groups/connection_checks.h"
#include "selfcheck/groups/detection_checks.h"
#include "selfcheck/groups/preflight_checks.h"
#include "selfcheck/groups/self_check_command.h"
#include "selfcheck/groups/software_checks.h"

#include <gtest/gtest.h>

#include <set>

namespace zix {
namespace {

using testing::CapturedOutput;

QStringList namesOf(const std::vector<NamedCheck>& checks) {
    QStringList names;
    for (const NamedCheck& check : checks) {
        names << check.name;
    }
    return names;
}

TEST(CheckRunner, FirstFailureIsTheOnlyLineAndStopsTheGroup) {
    std::vector<QString> ran;
    auto check = [&ran](const char* name, bool result) {
        return NamedCheck{QString::fromUtf8(name), [&ran, name, result] {
                              ran.push_back(QString::fromUtf8(name));
                              return result;
                          }};
    };
    CapturedOutput output;
    const bool passed =
            runChecks({check("first", true), check("second one", false), check("third", false)},
                      QStringLiteral("PASS: never"), output.reporter());

    EXPECT_FALSE(passed);
    EXPECT_EQ(ran, (std::vector<QString>{"first", "second one"}));
    EXPECT_TRUE(output.passed.isEmpty());
    EXPECT_EQ(output.failed, QStringList{"FAIL: second one"});
}

TEST(CheckRunner, AllHoldingWritesOnlyThePassLine) {
    CapturedOutput output;
    EXPECT_TRUE(runChecks({{"a", [] { return true; }}, {"b", [] { return true; }}},
                          QStringLiteral("PASS: both."), output.reporter()));
    EXPECT_EQ(output.passed, QStringList{"PASS: both."});
    EXPECT_TRUE(output.failed.isEmpty());
}

TEST(CheckGroups, DetectionRunsTheThirtyNamedChecksInOrder) {
    const QStringList expected = {
            "exact normalized title and artist",
            "truncated/remixed title rejected",
            "uncertain OCR rejected",
            "ambiguous region rejected",
            "exact unique metadata at Vision confidence floor",
            "metadata below confidence floor rejected",
            "full collection indexed recognition",
            "clock below confidence floor rejected",
            "remaining clock",
            "clock order is independent of OCR enumeration",
            "elapsed and remaining milliseconds",
            "localized clock fraction",
            "loaded title alone is not playing",
            "still clock is not playing",
            "one clock change is insufficient",
            "two consistent clock movements confirm reading",
            "pause invalidates old motion",
            "two MASTER readings are ambiguous",
            "selected synchronization MASTER only",
            "explicit deck choice",
            "track change invalidates previous clock",
            "lost metadata is not playing",
            "a seek is not proof of continuous playback",
            "small isolated seek is not playback",
            "permuted clock OCR does not confirm playback",
            "timestamps inside metadata are ignored",
            "explicit single/third/fourth deck",
            "confidence-floor clocks reject still / seek / isolated motion / reversal",
            "confidence-floor metadata timestamp excluded",
            "confidence-floor clock permutation rejected",
    };
    EXPECT_EQ(namesOf(detectionChecks()), expected);
}

// The engine checks share one story per engine; out of order, their expectations fail,
// which shows they test the engine rather than hold whatever happens.
TEST(CheckGroups, EngineStoryChecksFailOutOfOrder) {
    std::vector<NamedCheck> checks = detectionChecks();
    const auto named = [&checks](const char* name) {
        for (const NamedCheck& check : checks) {
            if (check.name == QLatin1String(name)) {
                return check;
            }
        }
        ADD_FAILURE() << name;
        return NamedCheck{};
    };
    EXPECT_FALSE(named("two consistent clock movements confirm reading").holds());
    EXPECT_FALSE(named("selected synchronization MASTER only").holds());
}

TEST(CheckGroups, LabelsAreUniqueWithinEachGroup) {
    for (const auto& checks :
         {connectionChecks(), detectionChecks(), softwareChecks(), preflightChecks()}) {
        const QStringList names = namesOf(checks);
        const std::set<QString> unique(names.begin(), names.end());
        EXPECT_EQ(unique.size(), static_cast<size_t>(names.size()))
                << names.join('|').toStdString();
    }
}

TEST(CheckGroups, PreflightEndsWithEveryScopeMember) {
    const QStringList names = namesOf(preflightChecks());
    for (const char* member :
         {"software", "eventId", "catalogKey", "windowId", "applicationId", "processStarted"}) {
        EXPECT_TRUE(names.contains(QStringLiteral("different %1 scope rejected").arg(member)))
                << member;
    }
}

TEST(CheckGroups, CoreRequestWritesTheFourPassLinesInOrder) {
    CapturedOutput output;
    const int status =
            runSelfCheck(SelfCheckRequest{SelfCheckRequest::Kind::core, {}}, output.reporter(), [] {
                ADD_FAILURE() << "the core groups read no image";
                return std::unique_ptr<TextRecognizer>();
            });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(output.failed.isEmpty()) << output.failed.join('\n').toStdString();
    EXPECT_EQ(output.passed,
              (QStringList{
                      "PASS: hosted startup and explicit local demo address without credentials.",
                      "PASS: native detection checks, without capture, network, or DJ playback.",
                      QStringLiteral("PASS: eight software profiles, explicit window identity, "
                                     "isolated calibrations and 1–4 deck menus."),
                      "PASS: calibration preflight and event/window scoped optional audible "
                      "signal validation."}));
}

}  // namespace
}  // namespace zix
