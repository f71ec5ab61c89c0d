/*
 * Does nothing, so the caller's ServiceConfig keeps the values it came with.
 */
#include "storage/installer_settings.h"

void ApplyInstallerSettings(ServiceConfig&) {}
