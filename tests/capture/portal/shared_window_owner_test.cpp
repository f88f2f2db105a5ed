// How the panel names the application of a window shared through the portal.
#include "capture/portal/shared_window_identity.h"
#include "profiles/dj_software.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

std::optional<DesktopEntry> installedEntry(const QString& name) {
    // Debian's Mixxx entry has no StartupWMClass: it is found by its id's last part.
    if (name.compare(QLatin1String("org.mixxx.Mixxx"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("mixxx"), Qt::CaseInsensitive) == 0) {
        return DesktopEntry{QStringLiteral("org.mixxx.Mixxx"), QStringLiteral("Mixxx"), {}};
    }
    if (name == QLatin1String("org.gnome.Nautilus")) {
        return DesktopEntry{QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Fichiers"), {}};
    }
    return std::nullopt;
}

TEST(SharedWindowOwner, GnomesUnnamedWindowIsNamedByItsTitle) {
    struct Row {
        const char* label;
        SharedWindowIdentity identity;
        QString applicationName;
        QString applicationID;
        bool mixxx;  // what --software mixxx makes of it
    };
    const Row rows[] = {
            {"entry named by GNOME",
             {"org.mixxx.Mixxx", "Mixxx"},
             "Mixxx",
             "org.mixxx.Mixxx",
             true},
            {"window:N, Mixxx idle", {"window:2", "Mixxx"}, "Mixxx", "org.mixxx.Mixxx", true},
            {"window:N, Mixxx playing",
             {"window:7", "Plastic Bertrand - Ça plane pour moi | Mixxx"},
             "Mixxx",
             "org.mixxx.Mixxx",
             true},
            {"window:N, title in another case",
             {"window:3", "a - b | MIXXX"},
             "Mixxx",
             "org.mixxx.Mixxx",
             true},
            {"window:N of an application without entry",
             {"window:4", "Set 1 - Deckard"},
             "Deckard",
             "window:4",
             false},
            {"window:N without a title", {"window:5", ""}, "window:5", "window:5", false},
            // A folder called mixxx open in Files: GNOME names the application, the title
            // is not asked.
            {"named application, title aside",
             {"org.gnome.Nautilus", "mixxx"},
             "Fichiers",
             "org.gnome.Nautilus",
             false},
            {"entry GNOME knows, not installed here",
             {"org.example.Player", "Mixxx"},
             "org.example.Player",
             "org.example.Player",
             false},
            {"no application at all", {"", "x | Mixxx"}, "Mixxx", "org.mixxx.Mixxx", true},
    };
    for (const Row& row : rows) {
        const OwningApplication owner = sharedWindowOwner(row.identity, installedEntry);
        EXPECT_EQ(owner.applicationName, row.applicationName) << row.label;
        EXPECT_EQ(owner.bundleIdentifier, row.applicationID) << row.label;
        EXPECT_EQ(acceptsApplication(DJSoftware::mixxx, owner.applicationName,
                                     owner.bundleIdentifier),
                  row.mixxx)
                << row.label;
    }
}

}  // namespace
}  // namespace zix
