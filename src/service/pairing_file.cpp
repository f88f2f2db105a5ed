/*
 * Turns a pairing file into a validated Pairing or a refusal. readPairingFile reads at most the
 * size limit without blocking and passes the bytes to decodePairing, which checks the types of the
 * JSON members, then the version, token, address and expiry, in that order. The first failed check
 * gives the refusal, always in the pairing domain with code 2, except for a file that is too
 * large, which gets code 1.
 */
#include "service/pairing_file.h"

#include "service/internet_date_time.h"
#include "service/json_fields.h"
#include "service/regular_file.h"
#include "service/url_parts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace zix {

namespace {

// Every content refusal shares the domain and code 2; only the description differs.
ErrorValue refused(const QString& description) {
    return {pairingErrorDomain, pairingContentRefused, description};
}

ErrorValue missingMember(const QString& key) {
    return refused(QStringLiteral("Le champ « %1 » du fichier d’association manque ou n’a pas "
                                  "le bon type.")
                           .arg(key));
}

// Exactly 64 lowercase hexadecimal characters; uppercase letters or any surrounding whitespace are
// refused.
bool wellFormedToken(const QString& token) {
    // Anchored as a whole: a plain "$" would also accept a trailing line break.
    static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
    return pattern.match(token).hasMatch();
}

// Why the event page address is refused, or nothing when it is acceptable.
std::optional<QString> addressRefusal(const QUrl& url) {
    // The path is checked before anything else, so a wrong path is reported even when the address
    // has other faults; "/live-sidekar/" with a trailing slash is refused.
    if (url.path() != QLatin1String("/live-sidekar")) {
        return QStringLiteral("L’adresse de l’événement doit avoir le chemin /live-sidekar.");
    }
    if (hasUserName(url)) {
        return QStringLiteral("L’adresse de l’événement ne doit pas contenir d’identifiant.");
    }
    if (hasPassword(url)) {
        return QStringLiteral("L’adresse de l’événement ne doit pas contenir de mot de passe.");
    }
    if (url.hasFragment()) {
        return QStringLiteral("L’adresse de l’événement ne doit pas contenir de fragment.");
    }
    const QString host = url.host();
    if (host.isEmpty()) {
        return QStringLiteral("L’adresse de l’événement n’a pas d’hôte.");
    }
    // The IPv6 loopback is not a pairing host, unlike in the address dialog.
    const bool loopback = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    const QString scheme = url.scheme();
    // "http" is accepted only on those two hosts, and any other scheme is refused outright.
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && loopback)) {
        return QStringLiteral(
                "L’adresse de l’événement doit utiliser HTTPS, ou HTTP sur "
                "localhost ou 127.0.0.1.");
    }
    return std::nullopt;
}

}  // namespace

Result<Pairing> decodePairing(const QByteArray& bytes, const QDateTime& now) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        return refused(QStringLiteral("Le fichier d’association n’est pas un objet JSON."));
    }
    const QJsonObject object = document.object();

    // A text "1" is not an integer member, so it is reported as missing rather than as a wrong
    // version.
    const std::optional<qint64> version = integerMember(object, QStringLiteral("version"));
    if (!version) {
        return missingMember(QStringLiteral("version"));
    }
    // Every text member is checked before any is read, so the `text` reads below never see another
    // type and never need to convert.
    for (const char* key : {"appUrl", "eventId", "eventName", "token", "expiresAt"}) {
        if (!stringMember(object, QLatin1String(key))) {
            return missingMember(QLatin1String(key));
        }
    }
    const auto text = [&object](const char* key) {
        return object.value(QLatin1String(key)).toString();
    };
    Pairing pairing;
    pairing.eventId = text("eventId");
    pairing.eventName = text("eventName");
    pairing.token = text("token");
    const QString appUrl = text("appUrl");
    const QString expiresAt = text("expiresAt");

    // The version value is checked only after all member types, so a file with both faults reports
    // the type fault.
    if (*version != 1) {
        return refused(QStringLiteral("Version du fichier d’association non prise en charge."));
    }
    pairing.version = 1;
    if (!wellFormedToken(pairing.token)) {
        return refused(QStringLiteral("Le jeton d’accès du fichier d’association est mal formé."));
    }
    // StrictMode makes a malformed address invalid instead of having it silently corrected.
    pairing.appUrl = QUrl(appUrl, QUrl::StrictMode);
    if (!pairing.appUrl.isValid()) {
        return refused(QStringLiteral("L’adresse de l’événement est illisible."));
    }
    if (std::optional<QString> refusal = addressRefusal(pairing.appUrl)) {
        return refused(*refusal);
    }
    const std::optional<QDateTime> expiry = parseExpiry(expiresAt);
    if (!expiry) {
        return refused(
                QStringLiteral("La date d’expiration du fichier d’association est "
                               "illisible."));
    }
    // The expiry must be strictly later: an expiry equal to `now` already counts as expired.
    if (!(*expiry > now)) {
        return refused(QStringLiteral("L’accès à l’événement a expiré."));
    }
    pairing.expiresAt = *expiry;
    return pairing;
}

// Every failure maps to a fixed French description; callers show invalidPairingText instead of
// these.
Result<Pairing> readPairingFile(const QString& path, const QDateTime& now) {
    const ErrorValue tooLarge{pairingErrorDomain, pairingFileTooLarge,
                              QStringLiteral("Le fichier d’association est trop volumineux.")};
    const ErrorValue unreadable =
            refused(QStringLiteral("Le fichier d’association ne peut pas être lu."));
    // Bounded even when the file grew after its size was reported.
    const auto read = readRegularFile(path, pairingFileLimit);
    // Only a failed open counts as a missing file; a non-regular file and a read error both give
    // the same "cannot be read" refusal.
    if (const auto* failure = std::get_if<FileReadFailure>(&read)) {
        if (*failure == FileReadFailure::cannotOpen) {
            return refused(QStringLiteral("Le fichier d’association est introuvable."));
        }
        return unreadable;
    }
    const RegularFileContent& content = std::get<RegularFileContent>(read);
    // readRegularFile stops at the limit, so a read of exactly 20000 bytes means the file may be
    // larger and is refused; 19999 bytes pass. The reported size is also checked, so a file first
    // reported as 20000 bytes or more is refused even if fewer bytes were read.
    if (content.reportedSize >= pairingFileLimit || content.bytes.size() >= pairingFileLimit) {
        return tooLarge;
    }
    return decodePairing(content.bytes, now);
}

}  // namespace zix
