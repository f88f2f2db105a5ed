/*
 * Registers the event service's HTTP paths on an httplib server, every handler capturing the one
 * EventStore by reference, so the store must outlive the server. Each protected handler first
 * calls authorisedEvent, which either yields the event id the bearer token opens or has already
 * written a 401; it then reads a size-capped JSON body through jsonBody, checks it, changes the
 * store and answers with JSON naming the event. Only the performance paths reach the demonstration
 * event without a token; /api/live-sidekar-now answers anyone who names an existing event.
 */
#include "api_routes.h"

#include "access_token.h"
#include "http_helpers.h"
#include "report_rules.h"
#include "text_rules.h"

namespace zix::preview {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// Body caps: 16 KiB for reports, announcements and inbox changes; 24 MiB (24 × 2^20 bytes) for a
// whole library upload.
constexpr std::size_t smallBodyBytes = 16 * 1024;
constexpr std::size_t libraryBodyBytes = 24u << 20;

// Chosen per path: whether a request without Authorization may reach the demonstration event.
enum class DemoAccess { allowed, refused };

// The event a service request may act on, or nothing with a 401 answer already set.
// The event is the one the bearer token opens; "?event=" may name it and must then agree.
// Without any Authorization header only the demonstration event is reachable, and only
// where the path allows it.
std::optional<std::string> authorisedEvent(const Request& req, Response& res,
                                           const EventStore& store, DemoAccess demo) {
    // An absent "event" parameter yields an empty text, which is compared with the demo id and
    // passed to the store unchanged.
    const std::string named = req.get_param_value("event");
    // Every refusal carries "WWW-Authenticate: Bearer" with the 401, and returning nullopt lets
    // each handler stop without writing anything more.
    const auto refuse = [&res](const std::string& message) {
        res.set_header("WWW-Authenticate", "Bearer");
        sendError(res, 401, message);
        return std::nullopt;
    };
    // With no header at all, the demo event is the only way in, and only when the path passes
    // DemoAccess::allowed and ?event= names it exactly.
    if (!req.has_header("Authorization")) {
        if (demo == DemoAccess::allowed && named == demoEventId) {
            return std::string(demoEventId);
        }
        return refuse("Accès refusé : associez l’événement depuis votre espace DJ.");
    }
    // A malformed header makes bearerToken return an empty text; the store then decides, and
    // anything but granted or expired ends in the same refusal as a missing header.
    const auto auth = store.authorise(bearerToken(req.get_header_value("Authorization")), named);
    switch (auth.access) {
        case EventStore::Access::granted:
            return auth.eventId;
        case EventStore::Access::expired:
            return refuse("Accès expiré : téléchargez un nouveau fichier d’association.");
        case EventStore::Access::refused:
            break;
    }
    return refuse("Accès refusé : associez l’événement depuis votre espace DJ.");
}

// A JSON array of what the store kept, oldest first.
template <typename Items>
json jsonList(const Items& items) {
    json list = json::array();
    for (const auto& item : items) {
        list.push_back(toJson(item));
    }
    return list;
}

// Points into the parsed body instead of copying, or gives null when the body is not an object or
// the key is absent or not a string; the pointer is valid only while the body lives.
const std::string* stringMember(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get_ptr<const std::string*>() : nullptr;
}

void installLibrary(httplib::Server& server, EventStore& store) {
    server.Get("/api/live-sidekar-library", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::refused);
        if (!event) {
            return;
        }
        const auto copy = store.catalog(*event);
        sendJson(res, 200,
                 {{"eventId", *event},
                  {"catalogKey", copy->catalogKey},
                  {"tracks", toJson(copy->tracks)}});
    });
    server.Post("/api/live-sidekar-library", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::refused);
        if (!event) {
            return;
        }
        const auto body = jsonBody(req, res, libraryBodyBytes);
        if (!body) {
            return;
        }
        // A body that is not an object, or lacks "tracks", reaches tracksFromJson as null and is
        // refused there with its own reason; the whole upload is checked before the store is
        // touched.
        auto tracks = tracksFromJson(body->is_object() ? body->value("tracks", json()) : json());
        if (!tracks) {
            sendError(res, 400, "Bibliothèque refusée : " + tracks.error + ".");
            return;
        }
        // The count is read before the tracks are moved into the store, since a moved-from
        // vector's size is unspecified.
        const std::size_t count = tracks.value->size();
        const auto key = store.replaceCatalog(*event, std::move(*tracks.value));
        sendJson(res, 200, {{"eventId", *event}, {"catalogKey", *key}, {"count", count}});
    });
}

void installPerformance(httplib::Server& server, EventStore& store) {
    server.Get("/api/live-sidekar-performance", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::allowed);
        if (!event) {
            return;
        }
        const auto now = store.playing(*event);
        // nowPlaying is JSON null when nothing plays, so the member is present in every answer.
        sendJson(res, 200,
                 {{"eventId", *event},
                  {"nowPlaying", now ? toJson(*now) : json(nullptr)},
                  {"reports", jsonList(*store.reports(*event))}});
    });
    server.Post("/api/live-sidekar-performance", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::allowed);
        if (!event) {
            return;
        }
        const auto body = jsonBody(req, res, smallBodyBytes);
        if (!body) {
            return;
        }
        // The report is checked with the authorised event id; a failed check answers 400 with its
        // reason and stores nothing.
        auto report = checkedReport(*body, *event);
        if (!report) {
            sendError(res, 400, "Rapport refusé : " + report.error);
            return;
        }
        store.addReport(*event, std::move(*report.value));
        sendJson(res, 200, {{"eventId", *event}, {"kept", true}});
    });
}

void installAssistant(httplib::Server& server, EventStore& store) {
    server.Get("/api/live-sidekar-ai", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::refused);
        if (!event) {
            return;
        }
        json list = json::array();
        // Each suggestion is its track's JSON with a "reason" member added.
        for (const Suggestion& s : store.suggestionsFor(*event)) {
            json entry = toJson(s.track);
            entry["reason"] = s.reason;
            list.push_back(std::move(entry));
        }
        sendJson(res, 200, {{"eventId", *event}, {"suggestions", list}});
    });
}

void installActions(httplib::Server& server, EventStore& store) {
    server.Get("/api/live-sidekar-actions", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::refused);
        if (!event) {
            return;
        }
        sendJson(res, 200,
                 {{"eventId", *event}, {"actions", jsonList(*store.announcements(*event))}});
    });
    server.Post("/api/live-sidekar-actions", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::refused);
        if (!event) {
            return;
        }
        const auto body = jsonBody(req, res, smallBodyBytes);
        if (!body) {
            return;
        }
        const std::string* type = stringMember(*body, "type");
        const std::string* text = stringMember(*body, "text");
        // The type is checked before the text, so an unknown action is reported as such even when
        // its text is missing too.
        if (!type || *type != "announce") {
            sendError(res, 400, "Action inconnue.");
            return;
        }
        // The stored and echoed text are both the trimmed form, so the 201 answer shows exactly
        // what was kept.
        if (!text || !acceptableText(*text, maxAnnouncementChars)) {
            sendError(res, 400, "Annonce vide ou trop longue (200 caractères au plus).");
            return;
        }
        store.announce(*event, trimmed(*text));
        sendJson(res, 201, {{"eventId", *event}, {"type", "announce"}, {"text", trimmed(*text)}});
    });
}

void installInbox(httplib::Server& server, EventStore& store) {
    server.Get("/api/live-sidekar-inbox", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::refused);
        if (!event) {
            return;
        }
        sendJson(res, 200, {{"eventId", *event}, {"requests", jsonList(*store.requests(*event))}});
    });
    server.Patch("/api/live-sidekar-inbox", [&store](const Request& req, Response& res) {
        const auto event = authorisedEvent(req, res, store, DemoAccess::refused);
        if (!event) {
            return;
        }
        const auto body = jsonBody(req, res, smallBodyBytes);
        if (!body) {
            return;
        }
        const std::string* id = stringMember(*body, "id");
        const std::string* status = stringMember(*body, "status");
        const std::string* expected = stringMember(*body, "expectedStatus");
        // The 40-character caps bound id and expectedStatus before they reach the store; status is
        // limited instead by the knownRequestStatus check below.
        if (!id || !status || !expected || id->size() > 40 || expected->size() > 40) {
            sendError(res, 400, "Champs \"id\", \"status\" et \"expectedStatus\" requis.");
            return;
        }
        if (!knownRequestStatus(*status)) {
            sendError(res, 400, "Statut inconnu.");
            return;
        }
        // expectedStatus lets the store refuse a change when the request has moved on; a conflict
        // answers 409 with the request as it now stands, so the client can refresh its list.
        const auto change = store.changeRequest(*event, *id, *status, *expected);
        switch (change.outcome) {
            case EventStore::ChangeOutcome::changed:
                sendJson(res, 200, {{"eventId", *event}, {"request", toJson(change.request)}});
                return;
            case EventStore::ChangeOutcome::conflict:
                sendJson(res, 409,
                         {{"error", "La demande a changé entre-temps (" + change.request.status +
                                            "). Liste actualisée."},
                          {"request", toJson(change.request)}});
                return;
            case EventStore::ChangeOutcome::notFound:
                sendError(res, 404, "Demande introuvable.");
                return;
        }
    });
}

}  // namespace

void installApiRoutes(httplib::Server& server, EventStore& store, const ServiceSettings&) {
    installLibrary(server, store);
    installPerformance(server, store);
    installAssistant(server, store);
    installActions(server, store);
    installInbox(server, store);
    // What the guest page shows, for scripts that want it: public like the guest page.
    server.Get("/api/live-sidekar-now", [&store](const Request& req, Response& res) {
        // Needs no token: an event the store does not know gives 404 rather than 401.
        const std::string event = req.get_param_value("event");
        if (!store.exists(event)) {
            sendError(res, 404, "Événement inconnu.");
            return;
        }
        const auto now = store.playing(event);
        sendJson(res, 200,
                 {{"eventId", event}, {"nowPlaying", now ? toJson(*now) : json(nullptr)}});
    });
}

}  // namespace zix::preview
