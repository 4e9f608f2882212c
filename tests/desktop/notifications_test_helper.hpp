// What the tests may read of the notifications beyond what the program uses.
#pragma once

#include "desktop/notifications_dbus.hpp"

#include <cstdint>

namespace clipsqueeze::desktop {

struct NotificationsTestAccess {
    // The id the service gave the last notification it took; 0 before its first answer.
    static std::uint32_t last_id(const Notifications& notifications) {
        return notifications.last_id();
    }
};

} // namespace clipsqueeze::desktop
