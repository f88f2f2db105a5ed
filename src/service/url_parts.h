#pragma once

#include <QUrl>

namespace zix {

// QUrl::userName() is empty both for "https://host" and "https://@host"; the authority
// tells them apart. Any user-info part, even an empty one, counts as a user name.
inline bool hasUserName(const QUrl& url) {
    return url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'));
}

// A password part is present as soon as the user info holds a colon ("user:@host" too).
inline bool hasPassword(const QUrl& url) {
    const QString authority = url.authority(QUrl::FullyEncoded);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    return at >= 0 && authority.left(at).contains(QLatin1Char(':'));
}

}  // namespace zix
