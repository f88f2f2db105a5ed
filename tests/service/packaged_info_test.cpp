/*
 * Tests readPreviewOrigin, which reads an optional preview origin from a small JSON file, and
 * packagedInfoPath, which finds that file for a given program folder. One test checks the file the
 * build wrote, using a path and value passed in as macros; the others write their own files into
 * temporary folders.
 */
#include "service/packaged_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zix {
namespace {

// Creates missing parent folders first, so a nested path such as share/zix-sidekare/ can be
// written in one call.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(PackagedInfo, BuildWritesAReadOnlyFileFromTheCacheVariable) {
    const QString path = QStringLiteral(ZIX_INFO_FILE_FOR_TESTS);
    ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    const QFileDevice::Permissions writable =
            QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // None of the owner, group or other write bits may be set on the built file.
    EXPECT_FALSE(QFile::permissions(path) & writable);

    const QString configured = QStringLiteral(ZIX_PREVIEW_ORIGIN_FOR_TESTS);
    const std::optional<QString> origin = readPreviewOrigin(path);
    // An empty configured value means the file must hold no origin at all.
    if (configured.isEmpty()) {
        EXPECT_FALSE(origin.has_value());
    } else {
        EXPECT_EQ(origin, configured);
    }
}

TEST(PackagedInfo, OnlyATextUnderTheKeyCounts) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only a JSON object with a text under the exact key ZIXPreviewOrigin gives a value, and an
    // empty text counts. A number, null, the key in other case, an array, non-JSON text or an
    // empty file all give none.
    const std::pair<const char*, std::optional<QString>> cases[] = {
            {R"({"ZIXPreviewOrigin": "http://localhost:5173"})",
             QStringLiteral("http://localhost:5173")},
            {R"({"ZIXPreviewOrigin": "", "other": 1})", QStringLiteral("")},
            {"{}", std::nullopt},
            {R"({"ZIXPreviewOrigin": 8787})", std::nullopt},
            {R"({"ZIXPreviewOrigin": null})", std::nullopt},
            {R"({"zixPreviewOrigin": "http://localhost:5173"})", std::nullopt},
            {R"(["http://localhost:5173"])", std::nullopt},
            {"ZIXPreviewOrigin=http://localhost:5173", std::nullopt},
            {"", std::nullopt},
    };
    int index = 0;
    for (const auto& [content, expected] : cases) {
        // Each case gets its own file, so no case reads another's content.
        const QString path = dir.filePath(QStringLiteral("info-%1.json").arg(index++));
        writeFile(path, content);
        EXPECT_EQ(readPreviewOrigin(path), expected) << content;
    }
    // A missing file gives no value rather than an error.
    EXPECT_FALSE(readPreviewOrigin(dir.filePath(QStringLiteral("missing.json"))).has_value());
}

TEST(PackagedInfo, FoundBesideTheProgramElseInItsShareFolder) {
    const QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString name = QStringLiteral(ZIX_INFO_FILE_NAME_FOR_TESTS);
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // With no file in either place, the path is empty.
    EXPECT_TRUE(packagedInfoPath(bin).isEmpty());

    const QString installed = prefix.filePath(QStringLiteral("share/zix-sidekare/") + name);
    writeFile(installed, R"({"ZIXPreviewOrigin": "http://127.0.0.1:1"})");
    // The installed copy under the prefix's share/zix-sidekare folder is found from bin, one level
    // down.
    EXPECT_EQ(packagedInfoPath(bin), QDir::cleanPath(installed));

    const QString beside = QDir(bin).filePath(name);
    writeFile(beside, "{}");
    // A file beside the program wins over the installed copy, even though its content holds no
    // origin.
    EXPECT_EQ(packagedInfoPath(bin), QDir::cleanPath(beside));
}

}  // namespace
}  // namespace zix
