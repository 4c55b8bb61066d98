/*
 * Keeps one process-wide pointer to an installed device and falls back to a desktop device built
 * on first use.
 */
#include "presentation/device/device.hpp"

#include "presentation/device/desktop_device.hpp"

namespace zorvik {

namespace {
Device* installed = nullptr;
}

Device& Device::current() {
    if (installed) return *installed;
    static DesktopDevice desktop;
    return desktop;
}

void Device::install(Device* device) {
    installed = device;
}

}  // namespace zorvik
