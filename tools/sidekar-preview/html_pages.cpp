/*
 * Builds the preview's HTML pages as strings from data the event store hands over. Every page
 * except the event page passes its body through shell, which adds one shared head and stylesheet.
 * Each value that comes from events or guests is escaped with e before it is inserted. The event
 * page is instead produced by filling placeholders in a bundled template in a single pass. The
 * forms post back to the /live-sidekar-dj and /live-sidekar-guest routes, carrying event and
 * request ids in hidden fields.
 */
#include "html_pages.h"

#include "text_rules.h"
#include "web_assets.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace zix::preview {
namespace {

// Short alias for htmlEscaped, applied to every inserted value, including ids used inside
// attributes.
std::string e(std::string_view text) {
    return htmlEscaped(text);
}

// Only title is escaped here; content is inserted as it is, so callers pass HTML they have already
// escaped.
std::string shell(const std::string& title, const std::string& content) {
    return "<!doctype html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           e(title) +
           "</title>\n<link rel=\"stylesheet\" href=\"/assets/sidekar.css\">\n</head>\n"
           "<body class=\"plain\">\n<main>\n" +
           content + "</main>\n</body>\n</html>\n";
}

// French labels for the five known statuses; any other status is shown as it stands and is still
// escaped by the callers.
std::string statusLabel(std::string_view status) {
    if (status == "new")
        return "nouvelle";
    if (status == "accepted")
        return "acceptée";
    if (status == "queued")
        return "en attente";
    if (status == "played")
        return "jouée";
    if (status == "refused")
        return "refusée";
    return std::string(status);
}

// One pass over the template: inserted values are never searched for placeholders.
std::string filled(std::string_view templ,
                   std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    out.reserve(templ.size());
    std::size_t pos = 0;
    // Example: "a{{X}}b{{Y}}c" with only X = "1" gives "a1b{{Y}}c". Each pass copies the text
    // before a "{{", replaces a known key, and keeps an unknown placeholder verbatim.
    while (pos < templ.size()) {
        const std::size_t open = templ.find("{{", pos);
        const std::size_t close = open == std::string_view::npos ? open : templ.find("}}", open);
        // When no further "{{" exists, or one has no closing "}}", the loop stops and the rest is
        // copied unchanged after it.
        if (close == std::string_view::npos) {
            break;
        }
        out.append(templ.substr(pos, open - pos));
        const std::string_view key = templ.substr(open + 2, close - open - 2);
        // Keys match exactly, spaces included, so "{{ X }}" is not the key X.
        const auto* value = std::find_if(values.begin(), values.end(),
                                         [key](const auto& kv) { return kv.first == key; });
        out += value != values.end() ? value->second
                                     : std::string(templ.substr(open, close + 2 - open));
        pos = close + 2;
    }
    out.append(templ.substr(std::min(pos, templ.size())));
    return out;
}

}  // namespace

std::string indexPage() {
    return shell("ZIX RAVERER · prévisualisation",
                 "<h1>ZIX RAVERER · prévisualisation locale</h1>\n"
                 "<p>Service local qui remplace le site hébergé pendant le développement.</p>\n"
                 "<ul>\n"
                 "<li><a href=\"/live-sidekar?compact=1&amp;demo=1\">Live Sidekar (démo)</a></li>\n"
                 "<li><a href=\"/live-sidekar-dj\">Espace DJ : événements et fichiers "
                 "d’association</a></li>\n"
                 "<li><a href=\"/live-sidekar-guest?event=demo\">Page invités de la démo</a></li>\n"
                 "<li><a href=\"/zix-connect-bridge-mac-guide.html\">Guide de connexion</a></li>\n"
                 "</ul>\n");
}

// Both title and message are escaped; the page shows the outcome with a single link back to the
// home page.
std::string messagePage(const std::string& title, const std::string& message) {
    return shell(title, "<h1>" + e(title) + "</h1>\n<p id=\"message\">" + e(message) +
                                "</p>\n<p><a href=\"/\">Accueil</a></p>\n");
}

std::string djPage(const std::vector<EventStore::Overview>& events, const std::string& origin,
                   const std::string& notice) {
    std::string html =
            "<h1>Espace DJ</h1>\n"
            "<p class=\"muted\">Prévisualisation locale : cet espace n’a pas de compte ; il "
            "n’écoute que sur 127.0.0.1.</p>\n";
    if (!notice.empty()) {
        html += "<p class=\"notice\" id=\"dj-notice\">" + e(notice) + "</p>\n";
    }
    html += "<form method=\"post\" action=\"/live-sidekar-dj/events\" class=\"stack\">\n"
            "<label for=\"event-name\">Nouvel événement</label>\n"
            "<input id=\"event-name\" name=\"name\" maxlength=\"80\" required "
            "placeholder=\"Soirée du samedi\">\n"
            "<button type=\"submit\">Créer l’événement</button>\n</form>\n";
    for (const auto& ev : events) {
        // The demo event gets fixed links and no pairing form or grant count, since issuePairing
        // refuses the demo event.
        const bool demo = ev.id == demoEventId;
        html += "<section class=\"card\" data-event-id=\"" + e(ev.id) + "\">\n<h2>" + e(ev.name) +
                "</h2>\n<p class=\"muted\">" + e(ev.id) + " · créé " + e(ev.createdAt) + " · " +
                std::to_string(ev.trackCount) + " titres · " + std::to_string(ev.openRequests) +
                " demande(s) ouverte(s)";
        if (!demo) {
            html += " · " + std::to_string(ev.activeGrants) + " accès actif(s)";
        }
        html += "</p>\n";
        if (demo) {
            html += "<p><a href=\"/live-sidekar?compact=1&amp;demo=1\">Page de démonstration</a> · "
                    "<a href=\"/live-sidekar-guest?event=demo\">Page invités</a></p>\n";
        } else {
            // The hidden event field tells the pairing route which event's file to send. The event
            // page address shown is built from origin.
            html += "<form method=\"post\" action=\"/live-sidekar-dj/pairing\">\n"
                    "<input type=\"hidden\" name=\"event\" value=\"" +
                    e(ev.id) +
                    "\">\n<button type=\"submit\">Télécharger le fichier d’association</button>\n"
                    "</form>\n<p class=\"muted\">Ouvrez ce fichier avec « Associer l’événement » "
                    "dans le Zadoze. Page de l’événement : " +
                    e(origin) + "/live-sidekar?compact=1&amp;event=" + e(ev.id) +
                    " · <a href=\"/live-sidekar-guest?event=" + e(ev.id) +
                    "\">Page invités</a></p>\n";
        }
        // Every request is listed here, finished ones too, each with its French status label and
        // support count.
        if (!ev.requests.empty()) {
            html += "<ol class=\"requests\">\n";
            for (const GuestRequest& r : ev.requests) {
                html += "<li data-request-id=\"" + e(r.id) + "\">" + e(r.title) + " — " +
                        e(r.artist) + " · " + e(r.guestName) + " · " + e(statusLabel(r.status)) +
                        " · " + std::to_string(r.supportCount) + " soutien(s)</li>\n";
            }
            html += "</ol>\n";
        }
        html += "</section>\n";
    }
    return shell("Espace DJ · ZIX RAVERER", html);
}

std::string guestPage(const GuestView& v) {
    std::string html =
            "<h1>" + e(v.eventName) + "</h1>\n<section class=\"card\" id=\"guest-now\">\n";
    // now is optional: the track line adds the artist only when known, and the deck line appears
    // only when a deck was reported.
    if (v.now) {
        html += "<p class=\"muted\">En ce moment</p>\n<p class=\"now\" id=\"guest-now-track\">" +
                e(v.now->title) + (v.now->artist.empty() ? "" : " — " + e(v.now->artist)) +
                "</p>\n";
        if (v.now->deck) {
            html += "<p class=\"muted\" id=\"guest-now-deck\">Platine " +
                    std::to_string(*v.now->deck) + "</p>\n";
        }
    } else {
        html += "<p class=\"muted\" id=\"guest-now-track\">Aucun titre en lecture pour "
                "l’instant.</p>\n";
    }
    // The refresh link reloads the same guest page, which is how the now-playing line updates.
    html += "<p><a href=\"/live-sidekar-guest?event=" + e(v.eventId) +
            "\">Actualiser</a></p>\n</section>\n";
    // Only the newest announcement is shown, the last one in the list.
    if (!v.announcements.empty()) {
        html += "<p class=\"notice\" id=\"guest-announcement\">" + e(v.announcements.back().text) +
                "</p>\n";
    }
    if (!v.notice.empty()) {
        html += "<p class=\"notice\" id=\"guest-notice\">" + e(v.notice) + "</p>\n";
    }
    // The demo page ends here, with no error, request form or request list, since addRequest
    // refuses the demo event.
    if (v.demo) {
        html += "<p class=\"muted\">Démonstration : les demandes musicales sont ouvertes sur les "
                "événements associés.</p>\n";
        return shell(v.eventName + " · invités", html);
    }
    if (!v.error.empty()) {
        html += "<p class=\"error\" id=\"guest-error\">" + e(v.error) + "</p>\n";
    }
    // The draft refills the form with what the guest typed, so a refused request keeps its text.
    // The name and message maxlength values match maxGuestNameChars and maxGuestMessageChars.
    html += "<form method=\"post\" action=\"/live-sidekar-guest\" class=\"stack\">\n"
            "<input type=\"hidden\" name=\"event\" value=\"" +
            e(v.eventId) +
            "\">\n<h2>Demander un titre</h2>\n"
            "<label for=\"guest-title\">Titre</label>\n"
            "<input id=\"guest-title\" name=\"title\" maxlength=\"120\" required value=\"" +
            e(v.draft.title) +
            "\">\n<label for=\"guest-artist\">Artiste</label>\n"
            "<input id=\"guest-artist\" name=\"artist\" maxlength=\"100\" required value=\"" +
            e(v.draft.artist) +
            "\">\n<label for=\"guest-name\">Votre prénom</label>\n"
            "<input id=\"guest-name\" name=\"guestName\" maxlength=\"40\" required value=\"" +
            e(v.draft.guestName) +
            "\">\n<label for=\"guest-message\">Message (facultatif)</label>\n"
            "<textarea id=\"guest-message\" name=\"message\" maxlength=\"280\" rows=\"2\">" +
            e(v.draft.message) +
            "</textarea>\n<button type=\"submit\">Envoyer la demande</button>\n</form>\n";
    std::string open;
    // Only open requests are listed, each with its own support form carrying the event and request
    // ids.
    for (const GuestRequest& r : v.requests) {
        if (!openRequestStatus(r.status)) {
            continue;
        }
        open += "<li>" + e(r.title) + " — " + e(r.artist) + " · " + std::to_string(r.supportCount) +
                " soutien(s) · " + e(statusLabel(r.status)) +
                "<form method=\"post\" action=\"/live-sidekar-guest/support\" class=\"inline\">"
                "<input type=\"hidden\" name=\"event\" value=\"" +
                e(v.eventId) + "\"><input type=\"hidden\" name=\"id\" value=\"" + e(r.id) +
                "\"><button type=\"submit\">Soutenir</button></form></li>\n";
    }
    // The heading and list appear only when at least one open request exists.
    if (!open.empty()) {
        html += "<h2>Demandes en cours</h2>\n<ol class=\"requests\" id=\"guest-requests\">\n" +
                open + "</ol>\n";
    }
    return shell(v.eventName + " · invités", html);
}

std::string eventPage(const EventPageView& v) {
    // Values go in in one pass, so an escaped event name containing "{{...}}" is not expanded. The
    // catalog JSON is inserted unescaped and only for the demo; other events get null.
    return filled(assets::liveSidekarHtml,
                  {{"BODY_CLASS", v.compact ? "compact" : "wide"},
                   {"MODE", v.demo ? "demo" : "event"},
                   {"EVENT_ID", e(v.eventId)},
                   {"EVENT_NAME", e(v.eventName)},
                   {"GUEST_URL", e(v.guestUrl)},
                   {"CATALOG_JSON", v.demo ? v.catalogJson : std::string("null")}});
}

}  // namespace zix::preview
