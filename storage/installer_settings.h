#pragma once
// The shop's settings that the Windows installer recorded, laid over config.xml;
// nothing on Linux, where the package keeps config.xml in /etc.
#include "storage/service_config.h"

/// Puts the shop's settings that the Windows installer recorded (its public
/// properties WEBSERVICE_URL, REGISTER_URL, LOST_PASSWORD_URL, ORDER_PAGE_URL,
/// CLEAN_AFTER_READING, kept in HKLM\Software\Korvel\Korvel Scanner\Shop) over
/// those read from config.xml; a value left empty keeps config.xml's.
/// Linux has no such record: its package keeps the shop's config.xml in /etc.
void ApplyInstallerSettings(ServiceConfig& service);
