#include "profiles/dj_software.h"

#include "core/music_text.h"

namespace zix {

const std::array<DJSoftware, 8>& allSoftware() {
    static const std::array<DJSoftware, 8> cases = {
            DJSoftware::rekordbox, DJSoftware::serato, DJSoftware::virtualdj, DJSoftware::traktor,
            DJSoftware::djay,      DJSoftware::mixxx,  DJSoftware::djuced,    DJSoftware::other};
    return cases;
}

QString rawValue(DJSoftware software) {
    switch (software) {
        case DJSoftware::rekordbox:
            return QStringLiteral("rekordbox");
        case DJSoftware::serato:
            return QStringLiteral("serato");
        case DJSoftware::virtualdj:
            return QStringLiteral("virtualdj");
        case DJSoftware::traktor:
            return QStringLiteral("traktor");
        case DJSoftware::djay:
            return QStringLiteral("djay");
        case DJSoftware::mixxx:
            return QStringLiteral("mixxx");
        case DJSoftware::djuced:
            return QStringLiteral("djuced");
        case DJSoftware::other:
            return QStringLiteral("other");
    }
    return {};
}

QString name(DJSoftware software) {
    switch (software) {
        case DJSoftware::rekordbox:
            return QStringLiteral("Rekordbox");
        case DJSoftware::serato:
            return QStringLiteral("Serato DJ Pro / Lite");
        case DJSoftware::virtualdj:
            return QStringLiteral("VirtualDJ");
        case DJSoftware::traktor:
            return QStringLiteral("Traktor Pro");
        case DJSoftware::djay:
            return QStringLiteral("djay");
        case DJSoftware::mixxx:
            return QStringLiteral("Mixxx");
        case DJSoftware::djuced:
            return QStringLiteral("DJUCED");
        case DJSoftware::other:
            return QStringLiteral("Autre logiciel");
    }
    return {};
}

bool allowsMaster(DJSoftware software) {
    return software == DJSoftware::rekordbox;
}

std::optional<DJSoftware> djSoftwareFromRaw(const QString& text) {
    for (DJSoftware software : allSoftware()) {
        if (rawValue(software) == text) {
            return software;
        }
    }
    return std::nullopt;
}

namespace {

// "Serato DJ Lite" -> "seratodjlite": folded text with the word gaps removed.
QString squeezedName(const QString& applicationName) {
    QString folded = musicText(applicationName);
    folded.remove(QLatin1Char(' '));
    return folded;
}

}  // namespace

bool accepts(DJSoftware software, const QString& applicationName, const QString& bundleID) {
    if (software == DJSoftware::other) {
        return true;
    }
    if (software == DJSoftware::rekordbox &&
        bundleID == QLatin1String("com.pioneerdj.rekordboxdj")) {
        return true;
    }
    const QString n = squeezedName(applicationName);
    switch (software) {
        case DJSoftware::rekordbox:
            return n.startsWith(QLatin1String("rekordbox"));
        case DJSoftware::serato:
            return n.startsWith(QLatin1String("seratodjpro")) ||
                   n.startsWith(QLatin1String("seratodjlite")) || n == QLatin1String("seratodj");
        case DJSoftware::virtualdj:
            return n.startsWith(QLatin1String("virtualdj"));
        case DJSoftware::traktor:
            return n.startsWith(QLatin1String("traktorpro")) || n == QLatin1String("traktor");
        case DJSoftware::djay:
            return n == QLatin1String("djay") || n.startsWith(QLatin1String("djaypro"));
        case DJSoftware::mixxx:
            return n == QLatin1String("mixxx");
        case DJSoftware::djuced:
            return n.startsWith(QLatin1String("djuced"));
        case DJSoftware::other:
            return true;
    }
    return false;
}

QString titleApplicationPart(const QString& title) {
    static const std::array<QLatin1String, 2> ascii = {QLatin1String(" | "), QLatin1String(" - ")};
    static const std::array<QString, 2> dashes = {QStringLiteral(" \u2014 "),
                                                  QStringLiteral(" \u2013 ")};
    qsizetype cut = -1;
    qsizetype width = 0;
    const auto later = [&](qsizetype at, qsizetype length) {
        if (at > cut) {
            cut = at;
            width = length;
        }
    };
    for (const QLatin1String separator : ascii) {
        later(title.lastIndexOf(separator), separator.size());
    }
    for (const QString& separator : dashes) {
        later(title.lastIndexOf(separator), separator.size());
    }
    return (cut < 0 ? title : title.mid(cut + width)).trimmed();
}

bool acceptsApplication(DJSoftware software, const QString& applicationName,
                        const QString& applicationID) {
    if (accepts(software, applicationName, applicationID)) {
        return true;
    }
    // An id names the application too: a window class ("mixxx") or a reverse-domain desktop
    // entry ("org.mixxx.Mixxx"), whose last part is the name.
    const QString idName = applicationID.section(QLatin1Char('.'), -1);
    for (const QString& name : {applicationID, idName}) {
        if (!name.isEmpty() && accepts(software, name, {})) {
            return true;
        }
    }
    return false;
}

std::optional<QString> windowTitleWhilePlaying(DJSoftware software, const CatalogTrack& track) {
    if (software != DJSoftware::mixxx || track.title.isEmpty()) {
        return std::nullopt;
    }
    const QString info = track.artist.trimmed().isEmpty()
                                 ? track.title
                                 : track.artist + QStringLiteral(" - ") + track.title;
    return info + QStringLiteral(" | ") + name(software);
}

std::optional<QString> expectedWindowTitle(DJSoftware software, FollowMode mode,
                                           const DetectionResult& result,
                                           const std::vector<CatalogTrack>& catalog) {
    if (software != DJSoftware::mixxx) {
        return std::nullopt;
    }
    if (result.status == QLatin1String("paused") && mode == FollowMode::playing) {
        return name(software);
    }
    if (result.status != QLatin1String("playing") || !result.trackId) {
        return std::nullopt;
    }
    for (const CatalogTrack& track : catalog) {
        if (track.id == *result.trackId) {
            return windowTitleWhilePlaying(software, track);
        }
    }
    return std::nullopt;
}

std::vector<FollowMode> availableFollowModes(DJSoftware software, int deckCount) {
    if (deckCount < 1 || deckCount > 4) {
        return {};
    }
    std::vector<FollowMode> modes;
    if (allowsMaster(software)) {
        modes.push_back(FollowMode::master);
    }
    modes.push_back(FollowMode::playing);
    for (int deck = 1; deck <= deckCount; ++deck) {
        modes.push_back(static_cast<FollowMode>(deck));  // raw values 1…4 are the decks
    }
    return modes;
}

}  // namespace zix
