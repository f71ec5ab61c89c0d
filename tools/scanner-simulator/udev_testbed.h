#pragma once
// Plugs and unplugs a simulated USB scanner in a umockdev testbed while a
// program runs in it (under umockdev's preload with the same $UMOCKDEV_DIR):
// the sysfs entries appear or vanish and the program's udev monitor gets the
// add or remove event, as from a real device.
#include <string>

namespace scanner_sim {

/// $UMOCKDEV_DIR, or empty when it is not set.
std::string TestbedFolder();

/// Adds the scanner's USB device (vendor 065a, revision 0900) with the tty
/// `port` (ttyACM0 or /dev/ttyACM0) below it, then announces it. False with
/// a reason when the port is already plugged in or the testbed cannot be written.
bool PlugScanner(const std::string& testbed, const std::string& port, std::string& error);

/// Removes what PlugScanner added and announces the removal.
bool UnplugScanner(const std::string& testbed, const std::string& port, std::string& error);

}
