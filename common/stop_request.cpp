#include "stop_request.h"

#include <cerrno>
#include <cstring>

namespace {

// How often a wait looks at its stop request: a tenth of a second is prompt for a person and
// costs an idle wait nothing that shows.
constexpr int stopPollMilliseconds = 100;

}  // namespace

bool awaitReady(pollfd* watched, nfds_t count, const StopRequest* stop) {
    for (;;) {
        if (stop != nullptr && stop->requested()) {
            return false;
        }
        const int ready = ::poll(watched, count, stop != nullptr ? stopPollMilliseconds : -1);
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return true;  // an error of poll() is left to the read, which says what is wrong
        }
    }
}

std::string stoppedReadError() {
    return std::string("read error: ") + std::strerror(EINTR);
}
