#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace zix {

// The service paths on which the page's own requests carry the pairing token.
inline constexpr const char* authorizedServicePaths[] = {
        "/api/live-sidekar-ai", "/api/live-sidekar-actions", "/api/live-sidekar-library",
        "/api/live-sidekar-performance"};

// Names under which the scripts sit in the page's script collection.
inline constexpr const char* authorizationScriptName = "zix-authorization";
inline constexpr const char* messageShimScriptName = "zix-bridge-shim";
inline constexpr const char* channelScriptName = "zix-bridge-channel";
inline constexpr const char* frameFileInputScriptName = "zix-frame-file-input";

// A JSON value written as a script literal: also escapes U+2028, U+2029 and '<', so the text
// can never end a string or a script element early.
QString jsonLiteral(const QJsonValue& value);

// Wraps the page's fetch so that its requests to the authorised service paths of the
// address's origin carry "Authorization: Bearer <token>" and refuse any redirect. Runs at
// document start in the main frame; a document of another origin is left untouched.
QString authorizationScript(const QString& token, const QUrl& address);

// Main world: the frozen window.webkit.messageHandlers.zixBridge, which hands the JSON text
// of each posted body to the isolated world.
QString messageShimScript();

// Isolated world: the web channel to the panel. Reports the posted messages, the clicks on
// file inputs (the DJ's own, not cancelled by the page; and any of a sub-frame) and the
// arrival of each document of the load `serial`.
QString channelScript(quint64 serial);

// Isolated world of every sub-frame: tells the main frame when a file input is clicked.
QString frameFileInputScript();

// Dispatches the "zix-bridge-status" window event with `detail` as its argument.
QString statusEventScript(const QJsonValue& detail);

// Opens the connection and library sections and scrolls the library into view.
QString openLibraryScript();

}  // namespace zix
