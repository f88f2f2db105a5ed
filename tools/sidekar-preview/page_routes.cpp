/*
 * Registers the HTML routes: the event page with its static assets, the DJ area and the guest
 * page. Handlers read query or form parameters, consult EventStore and render pages from
 * html_pages. Each POST handler checks the body size first. A successful POST answers with a 303
 * redirect to a GET page carrying a flag (created, sent, supported), which that page turns into a
 * notice, so reloading does not resend the form. The lambdas capture store and settings by
 * reference, so both must outlive the server.
 */
#include "page_routes.h"

#include "event_files.h"
#include "html_pages.h"
#include "http_helpers.h"
#include "text_rules.h"
#include "time_text.h"
#include "web_assets.h"

namespace zix::preview {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

// Every form POST is refused above 8 KiB.
constexpr std::size_t formBodyBytes = 8 * 1024;

// main stores the bound port in settings.port even when 0 was requested, so the links built here
// point at the real port.
std::string originOf(const ServiceSettings& settings) {
    return "http://127.0.0.1:" + std::to_string(settings.port);
}

bool formTooLarge(const Request& req, Response& res) {
    if (req.body.size() <= formBodyBytes) {
        return false;
    }
    sendHtml(res, 413, messagePage("Requête trop volumineuse", "Le formulaire est trop long."));
    return true;
}

void installEventPage(httplib::Server& server, EventStore& store, const ServiceSettings& settings) {
    server.Get("/live-sidekar", [&store, &settings](const Request& req, Response& res) {
        const std::string event = req.get_param_value("event");
        EventPageView view;
        view.compact = req.get_param_value("compact") == "1";
        // An empty event parameter, or the demo id, shows the demonstration page.
        view.demo = event.empty() || event == demoEventId;
        view.eventId = view.demo ? std::string(demoEventId) : event;
        // A real id must be well formed and still stored; otherwise the answer is 404.
        if (!view.demo && !(validEventId(event) && store.exists(event))) {
            sendHtml(res, 404,
                     messagePage("Événement introuvable",
                                 "Cet événement n’existe pas ou plus. Associez un nouvel "
                                 "événement depuis votre espace DJ."));
            return;
        }
        view.eventName = store.name(view.eventId);
        view.guestUrl = originOf(settings) + "/live-sidekar-guest?event=" + view.eventId;
        if (view.demo) {
            const auto copy = store.catalog(demoEventId);
            // The demo catalog is embedded in the page, so it goes through scriptSafeJson to keep
            // "<" from closing the script element.
            view.catalogJson = scriptSafeJson({{"eventId", demoEventId},
                                               {"catalogKey", copy->catalogKey},
                                               {"tracks", toJson(copy->tracks)}});
        }
        sendHtml(res, 200, eventPage(view));
    });
    server.Get("/assets/live-sidekar.js", [](const Request&, Response& res) {
        res.set_content(std::string(assets::liveSidekarJs), "text/javascript; charset=utf-8");
    });
    server.Get("/assets/sidekar.css", [](const Request&, Response& res) {
        res.set_content(std::string(assets::sidekarCss), "text/css; charset=utf-8");
    });
    server.Get("/zix-connect-bridge-mac-guide.html", [](const Request&, Response& res) {
        sendHtml(res, 200, std::string(assets::guideHtml));
    });
    server.Get("/", [](const Request&, Response& res) { sendHtml(res, 200, indexPage()); });
    // 204 with no body answers browsers' automatic icon request without a 404.
    server.Get("/favicon.ico", [](const Request&, Response& res) { res.status = 204; });
}

void installDjArea(httplib::Server& server, EventStore& store, const ServiceSettings& settings) {
    server.Get("/live-sidekar-dj", [&store, &settings](const Request& req, Response& res) {
        const std::string notice =
                req.get_param_value("created") == "1" ? "Événement créé." : std::string();
        // The notice appears only after the creation redirect adds created=1.
        sendHtml(res, 200, djPage(store.overview(), originOf(settings), notice));
    });
    server.Post("/live-sidekar-dj/events", [&store](const Request& req, Response& res) {
        if (formTooLarge(req, res)) {
            return;
        }
        const auto created = store.createEvent(req.get_param_value("name"));
        if (!created) {
            sendHtml(res, 400, messagePage("Événement non créé", created.error));
            return;
        }
        // The header lets a client that does not follow the redirect still learn the new event's
        // id.
        res.set_header("X-Event-Id", *created.value);
        // 303 makes the browser load the DJ page with GET.
        res.set_redirect("/live-sidekar-dj?created=1", 303);
    });
    server.Post("/live-sidekar-dj/pairing", [&store, &settings](const Request& req, Response& res) {
        if (formTooLarge(req, res)) {
            return;
        }
        // The token expires after settings.pairingLifetimeMs; an unknown event gives 404.
        const auto pairing =
                store.issuePairing(req.get_param_value("event"), settings.pairingLifetimeMs);
        if (!pairing) {
            sendHtml(res, 404,
                     messagePage("Événement introuvable",
                                 "Aucun fichier d’association pour cet événement."));
            return;
        }
        // The pairing file points appUrl at the compact event page for this event. expiresAt is
        // written as RFC 3339 UTC.
        const json file = {{"version", 1},
                           {"appUrl", originOf(settings) +
                                              "/live-sidekar?compact=1&event=" + pairing->eventId},
                           {"eventId", pairing->eventId},
                           {"eventName", pairing->eventName},
                           {"token", pairing->token},
                           {"expiresAt", rfc3339Utc(pairing->expiresAtMs)}};
        // Attachment makes the browser download the file instead of showing it.
        res.set_header("Content-Disposition",
                       "attachment; filename=\"ZIX-RAVERER-Zadoze.zixbridge\"");
        res.set_content(file.dump(2, ' ', false, json::error_handler_t::replace) + "\n",
                        "application/json; charset=utf-8");
    });
}

// Reads and checks the guest form; an empty error means the request may be stored.
std::string checkedGuestForm(const Request& req, EventStore::NewRequest& draft) {
    draft.title = req.get_param_value("title");
    draft.artist = req.get_param_value("artist");
    draft.guestName = req.get_param_value("guestName");
    draft.message = req.get_param_value("message");
    // Browsers send line breaks in a textarea as CR LF.
    std::erase(draft.message, '\r');
    // Length and content are checked on the raw values; trimming happens only once all four pass.
    if (!acceptableText(draft.title, maxTitleChars)) {
        return "Indiquez le titre (120 caractères au plus).";
    }
    if (!acceptableText(draft.artist, maxArtistChars)) {
        return "Indiquez l’artiste (100 caractères au plus).";
    }
    if (!acceptableText(draft.guestName, maxGuestNameChars)) {
        return "Indiquez votre prénom (40 caractères au plus).";
    }
    if (!acceptableText(draft.message, maxGuestMessageChars, true, true)) {
        return "Message trop long (280 caractères au plus).";
    }
    // Replaces the draft with the trimmed fields, in NewRequest's member order.
    draft = {trimmed(draft.title), trimmed(draft.artist), trimmed(draft.guestName),
             trimmed(draft.message)};
    return {};
}

// Missing announcements or requests become empty lists, so the page always has something to
// render.
GuestView guestView(const EventStore& store, const std::string& event) {
    GuestView view;
    view.eventId = event;
    view.eventName = store.name(event);
    view.demo = event == demoEventId;
    view.now = store.playing(event);
    view.announcements = store.announcements(event).value_or(std::vector<Announcement>{});
    view.requests = store.requests(event).value_or(std::vector<GuestRequest>{});
    return view;
}

void installGuestPage(httplib::Server& server, EventStore& store) {
    server.Get("/live-sidekar-guest", [&store](const Request& req, Response& res) {
        const std::string event = req.get_param_value("event");
        if (!store.exists(event)) {
            sendHtml(res, 404, messagePage("Événement introuvable", "Vérifiez le lien reçu."));
            return;
        }
        GuestView view = guestView(store, event);
        if (req.get_param_value("sent") == "1") {
            view.notice = "Merci ! Votre demande est transmise au DJ.";
        } else if (req.get_param_value("supported") == "1") {
            view.notice = "Cette demande existait déjà : votre soutien est compté.";
        }
        sendHtml(res, 200, guestPage(view));
    });
    server.Post("/live-sidekar-guest", [&store](const Request& req, Response& res) {
        if (formTooLarge(req, res)) {
            return;
        }
        const std::string event = req.get_param_value("event");
        if (!store.exists(event)) {
            sendHtml(res, 404, messagePage("Événement introuvable", "Vérifiez le lien reçu."));
            return;
        }
        GuestView view = guestView(store, event);
        // The draft is filled in even when it is refused, so the 400 page can refill the form.
        view.error = checkedGuestForm(req, view.draft);
        if (!view.error.empty()) {
            sendHtml(res, 400, guestPage(view));
            return;
        }
        // created and supported redirect with their notice flag. full answers 429 and unknownEvent
        // answers 403, both re-rendering the form with its draft.
        switch (store.addRequest(event, view.draft)) {
            case EventStore::RequestOutcome::created:
                res.set_redirect("/live-sidekar-guest?event=" + event + "&sent=1", 303);
                return;
            case EventStore::RequestOutcome::supported:
                res.set_redirect("/live-sidekar-guest?event=" + event + "&supported=1", 303);
                return;
            case EventStore::RequestOutcome::full:
                view.error = "Trop de demandes en cours : réessayez plus tard.";
                sendHtml(res, 429, guestPage(view));
                return;
            case EventStore::RequestOutcome::unknownEvent:
                view.error = "Les demandes ne sont pas ouvertes pour cet événement.";
                sendHtml(res, 403, guestPage(view));
                return;
        }
    });
    server.Post("/live-sidekar-guest/support", [&store](const Request& req, Response& res) {
        if (formTooLarge(req, res)) {
            return;
        }
        const std::string event = req.get_param_value("event");
        // Fails, with a 404, when the event or the request id is unknown, or the request is no
        // longer open.
        if (!store.support(event, req.get_param_value("id"))) {
            sendHtml(res, 404,
                     messagePage("Demande introuvable", "Cette demande n’est plus ouverte."));
            return;
        }
        res.set_redirect("/live-sidekar-guest?event=" + event + "&supported=1", 303);
    });
}

}  // namespace

// Page routes are installed before the API routes in main.
void installPageRoutes(httplib::Server& server, EventStore& store,
                       const ServiceSettings& settings) {
    installEventPage(server, store, settings);
    installDjArea(server, store, settings);
    installGuestPage(server, store);
}

}  // namespace zix::preview
