/*
 * Keeps, per DJ software, the portal's newest restore token and the window's last title in the
 * given QSettings under versioned keys. Values are checked both when written and when read, so a
 * bad stored value reads back as nothing. Each store call syncs at once.
 */
#include "capture/portal/restore_tokens.h"

#include <QSettings>

namespace zix {

namespace {

// Both limits count UTF-16 units (QString::size), so a 129-unit token or a 1025-unit title is
// neither stored nor read back.
constexpr qsizetype longestToken = 128;
constexpr qsizetype longestTitle = 1024;

}  // namespace

QString restoreTokenKey(DJSoftware software) {
    return QStringLiteral("zix.capture.portal.restoreToken.v1.") + rawValue(software);
}

bool isRestoreToken(const QString& text) {
    if (text.isEmpty() || text.size() > longestToken) {
        return false;
    }
    // Only ASCII letters, digits, '-' and '_' pass: "abc-123_X" is a token, "a b" or "é1" is not.
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        const bool allowed = (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') ||
                             (code >= u'0' && code <= u'9') || code == u'-' || code == u'_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::optional<QString> storedRestoreToken(const QSettings& settings, DJSoftware software) {
    const QVariant stored = settings.value(restoreTokenKey(software));
    // A stored value of another type, such as a number, reads as nothing rather than being
    // converted to text.
    if (stored.typeId() != QMetaType::QString || !isRestoreToken(stored.toString())) {
        return std::nullopt;
    }
    return stored.toString();
}

void storeRestoreToken(QSettings& settings, DJSoftware software, const QString& token) {
    if (isRestoreToken(token)) {
        settings.setValue(restoreTokenKey(software), token);
        // Sync writes the value to the store at once instead of waiting for QSettings to flush
        // later.
        settings.sync();
    }
}

QString windowTitleKey(DJSoftware software) {
    return QStringLiteral("zix.capture.portal.windowTitle.v1.") + rawValue(software);
}

std::optional<QString> storedWindowTitle(const QSettings& settings, DJSoftware software) {
    const QVariant stored = settings.value(windowTitleKey(software));
    if (stored.typeId() != QMetaType::QString || stored.toString().isEmpty() ||
        stored.toString().size() > longestTitle) {
        return std::nullopt;
    }
    return stored.toString();
}

void storeWindowTitle(QSettings& settings, DJSoftware software, const QString& title) {
    if (!title.isEmpty() && title.size() <= longestTitle) {
        settings.setValue(windowTitleKey(software), title);
        settings.sync();
    }
}

}  // namespace zix
