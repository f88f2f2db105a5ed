#pragma once

#include "catalog.h"
#include "checked.h"
#include "event.h"
#include "report_rules.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zix::preview {

// Every event of the preview service, shared by the server's worker threads. Each operation
// takes the lock once; with a data folder, every change to an event's lasting state (name,
// catalog, grants, requests, announcements) is written before the operation returns.
class EventStore {
public:
    // serviceCatalog: the demonstration catalog, also the first catalog of each new event.
    EventStore(std::vector<Track> serviceCatalog, std::optional<std::filesystem::path> dataDir);

    // Reads the events saved in the data folder; returns a warning per file left aside.
    std::vector<std::string> loadSaved();

    struct Overview {
        std::string id;
        std::string name;
        std::string createdAt;
        std::size_t trackCount = 0;
        std::size_t openRequests = 0;
        std::size_t activeGrants = 0;
        std::vector<GuestRequest> requests;
    };
    // Newest first, the demonstration event last.
    std::vector<Overview> overview() const;
    bool exists(std::string_view eventId) const;
    std::string name(std::string_view eventId) const;

    Checked<std::string> createEvent(const std::string& name);

    struct Pairing {
        std::string eventId;
        std::string eventName;
        std::string token;
        std::int64_t expiresAtMs = 0;
    };
    // A fresh token valid for `lifetimeMs`; older grants stay valid until they expire.
    std::optional<Pairing> issuePairing(std::string_view eventId, std::int64_t lifetimeMs);

    enum class Access { granted, refused, expired };
    struct Authorisation {
        Access access = Access::refused;
        std::string eventId;
    };
    // Which event the bearer token opens; a named event must be that one.
    Authorisation authorise(std::string_view token, std::string_view namedEvent) const;

    struct CatalogCopy {
        std::string catalogKey;
        std::vector<Track> tracks;
    };
    std::optional<CatalogCopy> catalog(std::string_view eventId) const;
    std::optional<std::string> replaceCatalog(std::string_view eventId, std::vector<Track> tracks);

    enum class RequestOutcome { created, supported, full, unknownEvent };
    struct NewRequest {
        std::string title;
        std::string artist;
        std::string guestName;
        std::string message;
    };
    RequestOutcome addRequest(std::string_view eventId, const NewRequest& request);
    bool support(std::string_view eventId, std::string_view requestId);
    std::optional<std::vector<GuestRequest>> requests(std::string_view eventId) const;

    enum class ChangeOutcome { changed, notFound, conflict };
    struct Change {
        ChangeOutcome outcome = ChangeOutcome::notFound;
        GuestRequest request;  // as it stands after the call
    };
    Change changeRequest(std::string_view eventId, std::string_view requestId,
                         const std::string& status, std::string_view expectedStatus);

    bool addReport(std::string_view eventId, nlohmann::json detail);
    std::optional<std::vector<PerformanceReport>> reports(std::string_view eventId) const;
    std::optional<NowPlaying> playing(std::string_view eventId) const;
    std::vector<Suggestion> suggestionsFor(std::string_view eventId) const;

    bool announce(std::string_view eventId, const std::string& text);
    std::optional<std::vector<Announcement>> announcements(std::string_view eventId) const;

private:
    Event* find(std::string_view eventId);
    const Event* find(std::string_view eventId) const;
    void save(const Event& event);

    mutable std::mutex mutex_;
    std::vector<Track> serviceCatalog_;
    std::optional<std::filesystem::path> dataDir_;
    std::map<std::string, Event, std::less<>> events_;
};

}  // namespace zix::preview
