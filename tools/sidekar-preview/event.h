#pragma once

#include "catalog.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zix::preview {

inline constexpr std::string_view demoEventId = "demo";

// One guest music request; the JSON form is what the inbox lists.
struct GuestRequest {
    std::string id;
    std::string title;
    std::string artist;
    std::string guestName;
    std::string status;
    std::string createdAt;
    std::string message;
    int supportCount = 1;
};

// Access granted by one pairing file download. Only the token's digest is kept.
struct Grant {
    std::string tokenSha256;
    std::int64_t expiresAtMs = 0;
};

// A status event as the page reported it, with the time the service received it.
struct PerformanceReport {
    std::int64_t receivedAt = 0;
    nlohmann::json detail;
};

struct Announcement {
    std::string text;
    std::string createdAt;
};

struct Event {
    std::string id;
    std::string name;
    std::string createdAt;
    std::vector<Track> catalog;
    std::string catalogKey;
    std::vector<Grant> grants;
    std::deque<GuestRequest> requests;
    std::uint64_t nextRequestNumber = 1;
    std::deque<PerformanceReport> reports;
    std::deque<Announcement> announcements;
};

// Bounds that keep a long-running preview small.
inline constexpr std::size_t maxEvents = 100;
inline constexpr std::size_t maxGrantsPerEvent = 10;
inline constexpr std::size_t maxRequestsPerEvent = 500;
inline constexpr std::size_t maxReportsPerEvent = 50;
inline constexpr std::size_t maxAnnouncementsPerEvent = 20;
inline constexpr std::size_t maxEventNameChars = 80;
inline constexpr std::size_t maxGuestNameChars = 40;
inline constexpr std::size_t maxGuestMessageChars = 280;
inline constexpr std::size_t maxAnnouncementChars = 200;

// Statuses a request may take; "new" is where every guest request starts.
bool knownRequestStatus(std::string_view status);
bool openRequestStatus(std::string_view status);

nlohmann::json toJson(const GuestRequest& request);
nlohmann::json toJson(const Announcement& announcement);

}  // namespace zix::preview
