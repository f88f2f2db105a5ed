/*
 * Turns an event into a versioned JSON document and back, and keeps each event as
 * <dir>/events/<id>.json. savedForm builds the document. writeEventFile writes it to a temporary
 * file, syncs it and renames it over the target, so the final name only ever points at a complete
 * file. readEventFiles lists the folder, skips names that are not event identifiers, caps the size
 * and parses each file. It then hands the result to eventFromSaved, which checks every field and
 * gives a French reason at the first bad one. Performance reports are not part of the saved form.
 */
#include "event_files.h"

#include "text_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>

namespace zix::preview {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// 32 << 20 is 33,554,432 bytes (32 MiB); larger files are reported as warnings and never parsed.
constexpr std::uintmax_t maxSavedFileBytes = 32u << 20;

// Gives a pointer into the object for a string member, or null when the key is missing or holds
// another type, so one test covers both presence and type.
const std::string* text(const json& object, const char* key) {
    const auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get_ptr<const std::string*>() : nullptr;
}

// Only the integer 1 is this format; 1.0, true, "1" or 2^32 + 1 are not.
bool versionOne(const json& saved) {
    const auto version = saved.find("version");
    return version != saved.end() && version->is_number_integer() &&
           version->get<std::int64_t>() == 1;
}

// A lowercase hex SHA-256 digest: exactly 64 characters from 0-9 and a-f. Uppercase letters fail.
bool hexDigest(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Every text field must be a string, and supportCount an integer from 1 to the largest int, so
// get<int>() below cannot narrow it. A status outside knownRequestStatus rejects the whole
// request.
std::optional<GuestRequest> requestFromSaved(const json& r) {
    if (!r.is_object()) {
        return std::nullopt;
    }
    // The array follows GuestRequest's member order used in the return below; the status is at
    // index 4.
    const std::string* fields[7] = {text(r, "id"),        text(r, "title"),  text(r, "artist"),
                                    text(r, "guestName"), text(r, "status"), text(r, "createdAt"),
                                    text(r, "message")};
    for (const std::string* f : fields) {
        if (!f) {
            return std::nullopt;
        }
    }
    const auto support = r.find("supportCount");
    if (support == r.end() || !support->is_number_integer() || support->get<std::int64_t>() < 1 ||
        support->get<std::int64_t>() > std::numeric_limits<int>::max() ||
        !knownRequestStatus(*fields[4])) {
        return std::nullopt;
    }
    return GuestRequest{*fields[0], *fields[1], *fields[2], *fields[3],
                        *fields[4], *fields[5], *fields[6], support->get<int>()};
}

}  // namespace

bool validEventId(std::string_view id) {
    static const std::regex pattern("evt-[0-9a-f]{12}");
    return std::regex_match(id.begin(), id.end(), pattern);
}

json savedForm(const Event& e) {
    json grants = json::array();
    for (const Grant& g : e.grants) {
        grants.push_back({{"tokenSha256", g.tokenSha256}, {"expiresAtMs", g.expiresAtMs}});
    }
    json requests = json::array();
    for (const GuestRequest& r : e.requests) {
        requests.push_back(toJson(r));
    }
    json announcements = json::array();
    for (const Announcement& a : e.announcements) {
        announcements.push_back({{"text", a.text}, {"createdAt", a.createdAt}});
    }
    return {{"version", 1},
            {"id", e.id},
            {"name", e.name},
            {"createdAt", e.createdAt},
            {"catalogKey", e.catalogKey},
            {"catalog", toJson(e.catalog)},
            {"grants", grants},
            {"requests", requests},
            {"nextRequestNumber", e.nextRequestNumber},
            {"announcements", announcements}};
}

Checked<Event> eventFromSaved(const json& s) {
    using Result = Checked<Event>;
    if (!s.is_object() || !versionOne(s)) {
        return Result::failure("format inconnu");
    }
    Event e;
    const std::string* id = text(s, "id");
    const std::string* name = text(s, "name");
    const std::string* createdAt = text(s, "createdAt");
    const std::string* catalogKey = text(s, "catalogKey");
    if (!id || !validEventId(*id) || !name || !acceptableText(*name, maxEventNameChars) ||
        !createdAt || !catalogKey) {
        return Result::failure("identifiant, nom ou date invalide");
    }
    e.id = *id;
    e.name = *name;
    e.createdAt = *createdAt;
    e.catalogKey = *catalogKey;
    // A missing catalog reaches tracksFromJson as a null value. Its reason is prefixed so the
    // warning says which part failed.
    auto tracks = tracksFromJson(s.value("catalog", json()));
    if (!tracks) {
        return Result::failure("catalogue : " + tracks.error);
    }
    e.catalog = std::move(*tracks.value);
    // Missing grants, requests or announcements default to empty arrays; any malformed entry fails
    // the whole file instead of being dropped.
    for (const json& g : s.value("grants", json::array())) {
        const std::string* digest = g.is_object() ? text(g, "tokenSha256") : nullptr;
        const auto expiry = g.is_object() ? g.find("expiresAtMs") : g.end();
        if (!digest || !hexDigest(*digest) || expiry == g.end() || !expiry->is_number_integer()) {
            return Result::failure("accès invalide");
        }
        e.grants.push_back({*digest, expiry->get<std::int64_t>()});
    }
    for (const json& r : s.value("requests", json::array())) {
        auto request = requestFromSaved(r);
        if (!request) {
            return Result::failure("demande invalide");
        }
        e.requests.push_back(std::move(*request));
    }
    for (const json& a : s.value("announcements", json::array())) {
        const std::string* t = a.is_object() ? text(a, "text") : nullptr;
        const std::string* at = a.is_object() ? text(a, "createdAt") : nullptr;
        if (!t || !at) {
            return Result::failure("annonce invalide");
        }
        e.announcements.push_back({*t, *at});
    }
    const json& next = s.value("nextRequestNumber", json());
    // Only a non-negative integer is taken; negative, fractional or missing values become 1 before
    // the scan below raises the counter.
    e.nextRequestNumber = next.is_number_unsigned() ? next.get<std::uint64_t>() : 1;
    // Never hand out an identifier a saved request already has.
    for (const GuestRequest& r : e.requests) {
        if (r.id.rfind("req-", 0) == 0) {
            // The digits after "req-" are read as a number. With req-7 and req-12 saved and a
            // stored counter of 5, the counter becomes 13, so the next id is req-13. A suffix with
            // no leading digits reads as 0 and only ensures a counter of at least 1.
            const std::uint64_t n = std::strtoull(r.id.c_str() + 4, nullptr, 10);
            e.nextRequestNumber = std::max(e.nextRequestNumber, n + 1);
        }
    }
    // A file may hold more than the in-memory limits; the oldest entries, at the front, are
    // dropped until each list fits.
    while (e.grants.size() > maxGrantsPerEvent) {
        e.grants.erase(e.grants.begin());
    }
    while (e.requests.size() > maxRequestsPerEvent) {
        e.requests.pop_front();
    }
    while (e.announcements.size() > maxAnnouncementsPerEvent) {
        e.announcements.pop_front();
    }
    return {std::move(e), {}};
}

Checked<bool> writeEventFile(const fs::path& dir, const Event& event) {
    using Result = Checked<bool>;
    if (!validEventId(event.id)) {
        return Result::failure("identifiant d’événement invalide");
    }
    std::error_code ec;
    const fs::path folder = dir / "events";
    fs::create_directories(folder, ec);
    if (ec) {
        return Result::failure("dossier " + folder.string() + " : " + ec.message());
    }
    // Limits the folder to its owner (mode 0700), alongside the 0600 files written inside it.
    fs::permissions(folder, fs::perms::owner_all, ec);
    const fs::path target = folder / (event.id + ".json");
    const fs::path temporary = folder / (event.id + ".json.tmp");
    // Indent of 1, non-ASCII kept as UTF-8, and invalid UTF-8 in any string replaced instead of
    // making dump throw.
    const std::string content =
            savedForm(event).dump(1, ' ', false, json::error_handler_t::replace);
    // O_TRUNC discards a temporary left by an earlier failed write; mode 0600 applies only when
    // the file is created.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Result::failure(temporary.string() + " : " + std::strerror(errno));
    }
    std::size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at the offset reached. EINTR
    // retries; any other error or a zero-byte write removes the temporary and reports errno.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return Result::failure(temporary.string() + " : " + std::strerror(error));
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushing before the rename means the target holds either its previous content or the new
    // full content, never a partial write.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Result::failure(target.string() + " : " + std::strerror(error));
    }
    return {true, {}};
}

SavedEvents readEventFiles(const fs::path& dir) {
    SavedEvents out;
    std::error_code ec;
    const fs::path folder = dir / "events";
    if (!fs::is_directory(folder, ec)) {
        return out;
    }
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path& path = entry.path();
        // Only names of the form <event id>.json pass; a leftover "<id>.json.tmp" has the
        // extension .tmp and is skipped.
        if (path.extension() != ".json" || !validEventId(path.stem().string())) {
            continue;
        }
        std::error_code sizeError;
        const auto size = fs::file_size(path, sizeError);
        if (sizeError || size > maxSavedFileBytes) {
            out.warnings.push_back(path.string() + " : illisible ou trop volumineux");
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // Parsing without exceptions yields a discarded value on malformed JSON, which is not an
        // object, so eventFromSaved rejects it as an unknown format.
        const json saved = json::parse(in, nullptr, false);
        auto event = eventFromSaved(saved);
        // A file whose inner id differs from its name is refused. This keeps each loaded event
        // tied to the file that writeEventFile replaces for that id.
        if (!event || event.value->id != path.stem().string()) {
            out.warnings.push_back(path.string() + " : " +
                                   (event ? std::string("nom de fichier différent") : event.error));
            continue;
        }
        out.events.push_back(std::move(*event.value));
    }
    return out;
}

}  // namespace zix::preview
