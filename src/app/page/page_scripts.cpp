/*
 * Builds the JavaScript sources that the page host injects into each load of the hosted page. The
 * fetch wrapper goes into the main world and adds the pairing token to authorised paths. A frozen
 * window.webkit shim, also in the main world, turns posted bodies into DOM events. The channel
 * script in the isolated world picks up those events, file-input clicks and the document's start,
 * and relays them over QWebChannel. Each value spliced into a source goes through jsonLiteral, so
 * it arrives as a JavaScript literal, never as code. Names shared between scripts, the DOM event
 * and the sub-frame mark, are defined once here.
 */
#include "app/page/page_scripts.h"

#include "app/page/page_catalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace zix {

namespace {

// The DOM event that carries a posted body from the page's world to the isolated one.
constexpr const char* messageEventName = "zix-bridge-message";
// What a sub-frame posts to the main frame when one of its file inputs is clicked.
constexpr const char* frameFileInputMark = "zix-frame-file-input";

// Written as a JSON array literal that the authorization script freezes, so the page cannot add
// paths after injection.
QString servicePathsLiteral() {
    QJsonArray paths;
    for (const char* path : authorizedServicePaths) {
        paths.append(QString::fromUtf8(path));
    }
    return jsonLiteral(paths);
}

// Read from Qt's resources at each call; if the resource cannot be opened the result is empty and
// channelScript prepends nothing.
QString webChannelLibrary() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString jsonLiteral(const QJsonValue& value) {
    // QJsonDocument writes only arrays and objects: wrap the value and take it out again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    QString text = QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    // These can only occur inside string literals, where the escapes mean the same.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    text.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    return text;
}

// Assembled as prefix, token literal, middle, address literal, suffix, giving const token = "…"
// and new URL("…").origin in the script. The suffix, with the service paths, is built once on the
// first call and reused.
QString authorizationScript(const QString& token, const QUrl& address) {
    static const QString prefix = QStringLiteral(R"JS((() => {
  'use strict';
  const token = )JS");
    static const QString middle = QStringLiteral(R"JS(;
  const trustedOrigin = new URL()JS");
    // The functions the wrapper relies on are taken before any page script runs.
    static const QString suffix = QStringLiteral(R"JS().origin;
  if (window.location.origin !== trustedOrigin) return;
  const paths = Object.freeze()JS") +
                                  servicePathsLiteral() + QStringLiteral(R"JS();
  // Everything the wrapper uses is taken now, before any page script can redefine it:
  // after the decision nothing the page controls is read again.
  const kept = window.fetch.bind(window);
  const RequestType = window.Request;
  const URLType = window.URL;
  const apply = Reflect.apply;
  const getter = (type, name) => Object.getOwnPropertyDescriptor(type.prototype, name).get;
  const requestURL = getter(RequestType, 'url');
  const requestHeaders = getter(RequestType, 'headers');
  const originOf = getter(URLType, 'origin');
  const pathOf = getter(URLType, 'pathname');
  const setHeader = window.Headers.prototype.set;
  const includes = Array.prototype.includes;
  const createObject = Object.create;
  const rejected = Promise.reject.bind(Promise);
  window.fetch = function fetch(input, options) {
    // One request, resolved once the way fetch resolves it (against the document's base
    // address); the decision is made on its own address and exactly that request is sent.
    let request;
    let address;
    try {
      request = new RequestType(input, options);
      address = new URLType(apply(requestURL, request, []));
    } catch (error) {
      return rejected(error);
    }
    if (apply(originOf, address, []) !== trustedOrigin ||
        !apply(includes, paths, [apply(pathOf, address, [])])) {
      return kept(request);
    }
    // The token must never follow a redirect, least of all to another origin.
    const init = createObject(null);
    init.redirect = 'error';
    const authorised = new RequestType(request, init);
    apply(setHeader, apply(requestHeaders, authorised, []), ['Authorization', 'Bearer ' + token]);
    return kept(authorised);
  };
})();
)JS");
    // The address is fully encoded before it becomes a literal, so the URL parser in the page sees
    // exactly the percent-encoded form QUrl holds.
    return prefix + jsonLiteral(token) + middle +
           jsonLiteral(address.toString(QUrl::FullyEncoded)) + suffix;
}

// dispatchEvent, CustomEvent and JSON.stringify are captured at injection, before page scripts
// run. A body that JSON.stringify cannot turn into a string, such as undefined, is dropped
// silently. Because window.webkit is defined as non-configurable and non-writable, the page can
// neither replace nor redefine it afterwards.
QString messageShimScript() {
    return QStringLiteral(R"JS((() => {
  'use strict';
  const dispatch = EventTarget.prototype.dispatchEvent;
  const EventType = window.CustomEvent;
  const stringify = JSON.stringify;
  const target = document;
  const zixBridge = Object.freeze({
    postMessage(body) {
      const text = stringify(body);
      if (typeof text !== 'string') return;
      dispatch.call(target, new EventType(%1, { detail: text }));
    },
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ zixBridge }) }),
    configurable: false, enumerable: false, writable: false,
  });
})();
)JS")
            .arg(jsonLiteral(QString::fromUtf8(messageEventName)));
}

// Placeholders: %1 the load serial, %2 the event name, %3 the byte limit, %4 the sub-frame mark.
// Calls made before QWebChannel connects wait in pending and are replayed in order once the bridge
// object exists. withinLimit counts UTF-16 units, and UTF-8 needs at most three bytes per unit.
// With a limit of 3000, a 900-unit text (2700 ≤ 3000) passes without encoding. A 1500-unit text is
// encoded to count its real bytes. A text over 3000 units is refused at once.
QString channelScript(quint64 serial) {
    return webChannelLibrary() + QStringLiteral(R"JS(
(() => {
  'use strict';
  const serial = %1;
  const pending = [];
  let bridge = null;
  const deliver = (call) => { if (bridge) call(bridge); else pending.push(call); };
  // A larger body would be parsed on the panel's main thread (first by the channel itself):
  // it is dropped here.
  const maximumBytes = %3;
  const encoder = new TextEncoder();
  const withinLimit = (text) => text.length <= maximumBytes &&
      (text.length * 3 <= maximumBytes || encoder.encode(text).length <= maximumBytes);
  document.addEventListener(%2, (event) => {
    const text = event.detail;
    if (typeof text !== 'string' || !withinLimit(text)) return;
    const address = window.location.href;
    deliver((b) => b.post('zixBridge', text, address));
  });
  // Only the DJ's own click on a file input of this frame opens the way to the file panel,
  // and only if the page let its default action happen: that is known once the event has
  // gone through the page's handlers.
  window.addEventListener('click', (event) => {
    const input = event.target;
    if (!event.isTrusted || !(input instanceof HTMLInputElement) || input.type !== 'file' ||
        input.ownerDocument !== document) {
      return;
    }
    const address = window.location.href;
    setTimeout(() => {
      if (!event.defaultPrevented) deliver((b) => b.fileInputClicked(address));
    }, 0);
  }, true);
  // A file input of a sub-frame was clicked, by the DJ or a script: the file panel is not
  // for this gesture. A forged report only closes the way.
  window.addEventListener('message', (event) => {
    if (event.data === %4) deliver((b) => b.frameFileInputClicked());
  }, true);
  const address = window.location.href;
  deliver((b) => b.documentStarted(serial, address));
  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.zixBridge;
    for (const call of pending.splice(0)) call(bridge);
  });
})();
)JS")
                                         .arg(serial)
                                         .arg(jsonLiteral(QString::fromUtf8(messageEventName)))
                                         .arg(maximumPageMessageBytes)
                                         .arg(jsonLiteral(QString::fromUtf8(frameFileInputMark)));
}

// Injected into sub-frames as well, but the top window returns at once. In a sub-frame, any click
// on a file input, whether trusted or script-made, posts the mark to the top window with target
// '*'. The channel script there relays it as frameFileInputClicked.
QString frameFileInputScript() {
    return QStringLiteral(R"JS((() => {
  'use strict';
  if (window === window.top) return;
  const top = window.top;
  window.addEventListener('click', (event) => {
    const input = event.target;
    if (input instanceof HTMLInputElement && input.type === 'file') top.postMessage(%1, '*');
  }, true);
})();
)JS")
            .arg(jsonLiteral(QString::fromUtf8(frameFileInputMark)));
}

// The detail is handed in as a literal argument to an immediately called function, never spliced
// into the body, and the event is dispatched on window.
QString statusEventScript(const QJsonValue& detail) {
    return QStringLiteral(
                   "((detail) => { window.dispatchEvent(new "
                   "CustomEvent('zix-bridge-status',{detail:detail})); })(%1);")
            .arg(jsonLiteral(detail));
}

// Each section is opened only if present; a page without these ids is left unchanged.
QString openLibraryScript() {
    return QStringLiteral(R"JS((() => {
  for (const id of ['sidekar-connection', 'sidekar-library']) {
    const element = document.getElementById(id);
    if (element) element.setAttribute('open', '');
  }
  const library = document.getElementById('sidekar-library');
  if (library) library.scrollIntoView({ behavior: 'smooth', block: 'start' });
})();
)JS");
}

}  // namespace zix
