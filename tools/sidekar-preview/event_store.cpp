/*
 * Keeps every event in a map keyed by id behind one mutex, with the demonstration event added at
 * construction. Each public method locks, looks the event up with the unlocking-free find and
 * works on it. When lasting state changed, it calls save before unlocking, so file writes happen
 * inside the lock and in the order of the changes. Guests add and support requests; the DJ changes
 * their status and issues pairing tokens; authorise maps a token back to its event by digest.
 * Performance reports stay in memory only.
 */
#include "event_store.h"

#include "access_token.h"
#include "event_files.h"
#include "text_rules.h"
#include "time_text.h"

#include <algorithm>
#include <iostream>

namespace zix::preview {

EventStore::EventStore(std::vector<Track> serviceCatalog,
                       std::optional<std::filesystem::path> dataDir)
    : serviceCatalog_(std::move(serviceCatalog)), dataDir_(std::move(dataDir)) {
    // The demo event shares the service catalog, uses the catalog key prefix "demo", and save
    // never writes it to disk.
    Event demo;
    demo.id = demoEventId;
    demo.name = "Démo Live Sidekar";
    demo.createdAt = rfc3339Utc(nowMs());
    demo.catalog = serviceCatalog_;
    demo.catalogKey = catalogKeyFor("demo", demo.catalog);
    events_.emplace(demo.id, std::move(demo));
}

std::vector<std::string> EventStore::loadSaved() {
    if (!dataDir_) {
        return {};
    }
    // Files are read and parsed before taking the lock, so only the map inserts block other
    // threads.
    SavedEvents saved = readEventFiles(*dataDir_);
    std::lock_guard lock(mutex_);
    for (Event& e : saved.events) {
        // A saved event is skipped once the map already holds more than maxEvents entries, the
        // demo event included. A saved id already present replaces the entry in the map.
        if (events_.size() > maxEvents) {
            saved.warnings.push_back(e.id + " : trop d’événements, ignoré");
            continue;
        }
        events_.insert_or_assign(e.id, std::move(e));
    }
    return saved.warnings;
}

// Neither find overload locks, so every caller must hold mutex_. The map's transparent comparator
// lets a string_view be looked up without building a string.
Event* EventStore::find(std::string_view eventId) {
    const auto it = events_.find(eventId);
    return it == events_.end() ? nullptr : &it->second;
}

const Event* EventStore::find(std::string_view eventId) const {
    const auto it = events_.find(eventId);
    return it == events_.end() ? nullptr : &it->second;
}

// Runs with the lock held. A failed write is only logged to stderr; the in-memory change still
// stands and the caller still reports success.
void EventStore::save(const Event& event) {
    if (!dataDir_ || event.id == demoEventId) {
        return;
    }
    if (auto written = writeEventFile(*dataDir_, event); !written) {
        std::cerr << "sidekar-preview: enregistrement impossible : " << written.error << '\n';
    }
}

std::vector<EventStore::Overview> EventStore::overview() const {
    std::lock_guard lock(mutex_);
    const std::int64_t now = nowMs();
    std::vector<Overview> out;
    for (const auto& [id, e] : events_) {
        Overview o{e.id,
                   e.name,
                   e.createdAt,
                   e.catalog.size(),
                   0,
                   0,
                   {e.requests.begin(), e.requests.end()}};
        o.openRequests =
                std::count_if(e.requests.begin(), e.requests.end(),
                              [](const GuestRequest& r) { return openRequestStatus(r.status); });
        o.activeGrants = std::count_if(e.grants.begin(), e.grants.end(),
                                       [now](const Grant& g) { return g.expiresAtMs > now; });
        out.push_back(std::move(o));
    }
    // The demo event goes last; the others follow createdAt in descending string order.
    // stable_sort keeps the map's id order among equal dates.
    std::stable_sort(out.begin(), out.end(), [](const Overview& a, const Overview& b) {
        if ((a.id == demoEventId) != (b.id == demoEventId)) {
            // Reached only when exactly one of the two is the demo event; a sorts first exactly
            // when b is the demo event.
            return b.id == demoEventId;
        }
        return a.createdAt > b.createdAt;
    });
    return out;
}

bool EventStore::exists(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    return find(eventId) != nullptr;
}

std::string EventStore::name(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    const Event* e = find(eventId);
    return e ? e->name : std::string();
}

Checked<std::string> EventStore::createEvent(const std::string& name) {
    using Result = Checked<std::string>;
    const std::string clean = trimmed(name);
    if (!acceptableText(clean, maxEventNameChars)) {
        return Result::failure("Nom d’événement requis (80 caractères au plus).");
    }
    std::lock_guard lock(mutex_);
    if (events_.size() > maxEvents) {
        return Result::failure("Trop d’événements : redémarrez la prévisualisation.");
    }
    Event e;
    // Random identifiers are drawn until one is not in the map, so a new event never takes over an
    // existing id.
    do {
        e.id = "evt-" + randomHex(12);
    } while (find(e.id));
    e.name = clean;
    e.createdAt = rfc3339Utc(nowMs());
    e.catalog = serviceCatalog_;
    e.catalogKey = catalogKeyFor("lib", e.catalog);
    // Saved before insertion. The id is copied first because e is then moved into the map.
    save(e);
    std::string id = e.id;
    events_.emplace(id, std::move(e));
    return {id, {}};
}

std::optional<EventStore::Pairing> EventStore::issuePairing(std::string_view eventId,
                                                            std::int64_t lifetimeMs) {
    std::lock_guard lock(mutex_);
    Event* e = find(eventId);
    if (!e || e->id == demoEventId) {
        return std::nullopt;
    }
    const std::int64_t now = nowMs();
    // Expired grants are purged first. If the limit is still reached, the oldest grant at the
    // front is dropped so the new one fits.
    std::erase_if(e->grants, [now](const Grant& g) { return g.expiresAtMs <= now; });
    if (e->grants.size() >= maxGrantsPerEvent) {
        e->grants.erase(e->grants.begin());
    }
    // Only the token's digest goes into the event; the plain token leaves the store solely in the
    // returned Pairing.
    Pairing p{e->id, e->name, freshToken(), now + lifetimeMs};
    e->grants.push_back({tokenDigest(p.token), p.expiresAtMs});
    save(*e);
    return p;
}

EventStore::Authorisation EventStore::authorise(std::string_view token,
                                                std::string_view namedEvent) const {
    // An empty token is refused before any hashing or locking.
    if (token.empty()) {
        return {};
    }
    const std::string digest = tokenDigest(token);
    std::lock_guard lock(mutex_);
    const Event* match = nullptr;
    const Grant* grant = nullptr;
    // Every grant of every event is compared with sameSecret, and the loops never stop early, so
    // the last match in map order wins.
    for (const auto& [id, e] : events_) {
        for (const Grant& g : e.grants) {
            if (sameSecret(g.tokenSha256, digest)) {
                match = &e;
                grant = &g;
            }
        }
    }
    // When an event is named, a token belonging to another event is refused, not redirected.
    // Expiry is checked only after the event matches, so the caller can tell expired from refused.
    if (!match || (!namedEvent.empty() && namedEvent != match->id)) {
        return {};
    }
    if (grant->expiresAtMs <= nowMs()) {
        return {Access::expired, match->id};
    }
    return {Access::granted, match->id};
}

std::optional<EventStore::CatalogCopy> EventStore::catalog(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    const Event* e = find(eventId);
    if (!e) {
        return std::nullopt;
    }
    return CatalogCopy{e->catalogKey, e->catalog};
}

std::optional<std::string> EventStore::replaceCatalog(std::string_view eventId,
                                                      std::vector<Track> tracks) {
    std::lock_guard lock(mutex_);
    Event* e = find(eventId);
    if (!e) {
        return std::nullopt;
    }
    // The key is derived from the new tracks before they are moved into the event.
    e->catalogKey = catalogKeyFor("lib", tracks);
    e->catalog = std::move(tracks);
    save(*e);
    return e->catalogKey;
}

EventStore::RequestOutcome EventStore::addRequest(std::string_view eventId,
                                                  const NewRequest& request) {
    std::lock_guard lock(mutex_);
    Event* e = find(eventId);
    if (!e || e->id == demoEventId) {
        return RequestOutcome::unknownEvent;
    }
    // The folded title and artist are joined by the 0x1F control character so the boundary between
    // them stays part of the key.
    const std::string work = foldedKey(request.title) + "\x1f" + foldedKey(request.artist);
    // A matching open request gains a supporter instead of a duplicate. Finished requests never
    // match, so a played title can be asked for again.
    for (GuestRequest& r : e->requests) {
        if (openRequestStatus(r.status) &&
            foldedKey(r.title) + "\x1f" + foldedKey(r.artist) == work) {
            ++r.supportCount;
            save(*e);
            return RequestOutcome::supported;
        }
    }
    if (e->requests.size() >= maxRequestsPerEvent) {
        // Make room by forgetting the oldest finished request; open ones are never dropped.
        const auto finished =
                std::find_if(e->requests.begin(), e->requests.end(),
                             [](const GuestRequest& r) { return !openRequestStatus(r.status); });
        if (finished == e->requests.end()) {
            return RequestOutcome::full;
        }
        e->requests.erase(finished);
    }
    // Ids run req-1, req-2 and so on; the counter only grows, and eventFromSaved raises it past
    // any saved id.
    e->requests.push_back({"req-" + std::to_string(e->nextRequestNumber++), request.title,
                           request.artist, request.guestName, "new", rfc3339Utc(nowMs()),
                           request.message, 1});
    save(*e);
    return RequestOutcome::created;
}

bool EventStore::support(std::string_view eventId, std::string_view requestId) {
    std::lock_guard lock(mutex_);
    Event* e = find(eventId);
    if (!e) {
        return false;
    }
    for (GuestRequest& r : e->requests) {
        // An unknown id and a finished request both give false; only open requests can gain
        // support.
        if (r.id == requestId && openRequestStatus(r.status)) {
            ++r.supportCount;
            save(*e);
            return true;
        }
    }
    return false;
}

std::optional<std::vector<GuestRequest>> EventStore::requests(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    const Event* e = find(eventId);
    if (!e) {
        return std::nullopt;
    }
    return std::vector<GuestRequest>(e->requests.begin(), e->requests.end());
}

EventStore::Change EventStore::changeRequest(std::string_view eventId, std::string_view requestId,
                                             const std::string& status,
                                             std::string_view expectedStatus) {
    std::lock_guard lock(mutex_);
    Event* e = find(eventId);
    if (!e) {
        return {};
    }
    for (GuestRequest& r : e->requests) {
        if (r.id != requestId) {
            continue;
        }
        // Works as a compare-and-set: the status changes only if it is still the one the caller
        // saw. Otherwise the current request comes back with conflict so the caller can show what
        // changed.
        if (r.status != expectedStatus) {
            return {ChangeOutcome::conflict, r};
        }
        r.status = status;
        save(*e);
        return {ChangeOutcome::changed, r};
    }
    return {};
}

// Reports are never saved; only the 50 newest stay in memory.
bool EventStore::addReport(std::string_view eventId, nlohmann::json detail) {
    std::lock_guard lock(mutex_);
    Event* e = find(eventId);
    if (!e) {
        return false;
    }
    e->reports.push_back({nowMs(), std::move(detail)});
    while (e->reports.size() > maxReportsPerEvent) {
        e->reports.pop_front();
    }
    return true;
}

std::optional<std::vector<PerformanceReport>> EventStore::reports(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    const Event* e = find(eventId);
    if (!e) {
        return std::nullopt;
    }
    return std::vector<PerformanceReport>(e->reports.begin(), e->reports.end());
}

std::optional<NowPlaying> EventStore::playing(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    const Event* e = find(eventId);
    // The now-playing track is derived from the kept reports and the catalog while the lock is
    // held.
    return e ? nowPlaying(e->reports, e->catalog) : std::nullopt;
}

std::vector<Suggestion> EventStore::suggestionsFor(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    const Event* e = find(eventId);
    return e ? suggestions(*e) : std::vector<Suggestion>{};
}

bool EventStore::announce(std::string_view eventId, const std::string& text) {
    std::lock_guard lock(mutex_);
    Event* e = find(eventId);
    if (!e) {
        return false;
    }
    // Only the 20 newest announcements are kept, and the event is then saved.
    e->announcements.push_back({text, rfc3339Utc(nowMs())});
    while (e->announcements.size() > maxAnnouncementsPerEvent) {
        e->announcements.pop_front();
    }
    save(*e);
    return true;
}

std::optional<std::vector<Announcement>> EventStore::announcements(std::string_view eventId) const {
    std::lock_guard lock(mutex_);
    const Event* e = find(eventId);
    if (!e) {
        return std::nullopt;
    }
    return std::vector<Announcement>(e->announcements.begin(), e->announcements.end());
}

}  // namespace zix::preview
