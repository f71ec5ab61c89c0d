#pragma once
// Reading the shop's config.xml from the configuration folder; asks the data
// folders where that is.
#include "storage/service_config.h"

/// Fills service from config.xml in the configuration folder.
void ReadConfig(ServiceConfig& service);

/// Same, from an explicit path (tests, tools).
void ReadConfigFrom(const wxString& path, ServiceConfig& service);
