/*
 * One scope and one signal built on it, rebuilt on every call; the tests compare against them by
 * value.
 */
#pragma once

#include "signal/audible_signal.h"

namespace zix::testing {

inline AudibleScope fixtureScope() {
    return AudibleScope{QStringLiteral("rekordbox"),
                        QStringLiteral("event"),
                        QStringLiteral("revision"),
                        QStringLiteral("123"),
                        456,
                        QStringLiteral("com.fixture"),
                        QStringLiteral("456-start"),
                        2};
}

inline AudibleSignal fixtureSignal() {
    return AudibleSignal{1, fixtureScope(), 2, 10000};
}

}  // namespace zix::testing
