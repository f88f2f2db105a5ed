/*
 * Plays the guest request alert through libcanberra, with one context created on first use and
 * labelled with the application's name and identifier. A context that fails to be created stays
 * null for the rest of the process, so every later call returns false at once.
 */
#include "app/requests/alert_sound.h"

#include <QLoggingCategory>

#include <canberra.h>

namespace zix {
namespace {

Q_LOGGING_CATEGORY(alertLog, "zix.app.sound")

// One context for the whole process: playback is asynchronous and ends with its context.
ca_context* alertContext() {
    // The function-local static is initialised once; a failed creation is kept as null and never
    // retried.
    static ca_context* const context = []() -> ca_context* {
        ca_context* created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS) {
            return nullptr;
        }
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "ZIX Sidekare",
                                CA_PROP_APPLICATION_ID, "zix-sidekare", nullptr);
        return created;
    }();
    return context;
}

}  // namespace

bool playNewRequestAlert() {
    ca_context* context = alertContext();
    if (!context) {
        qCDebug(alertLog) << "no sound context";
        return false;
    }
    // The sound is looked up in the desktop's sound theme by event identifier, with a description
    // attached.
    const int played =
            ca_context_play(context, 0, CA_PROP_EVENT_ID, newRequestSoundEvent,
                            CA_PROP_EVENT_DESCRIPTION, "Nouvelle demande invitée", nullptr);
    // Failure is only logged at debug level; the caller just gets false.
    if (played != CA_SUCCESS) {
        qCDebug(alertLog) << "alert not played:" << ca_strerror(played);
        return false;
    }
    return true;
}

}  // namespace zix
