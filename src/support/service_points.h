#pragma once
// The two requests of the service-point locator: points for a city or a coordinate pair, and
// the city list. The service's address and key are service settings; the key travels only in
// the "api-key" header and is never logged.
#include <string>
#include <vector>

#include "support/service_point_records.h"
#include "error/app_error.h"

namespace mykestrix::support {

AppResult<std::vector<ServicePoint>> get_service_points(const ServicePointQuery& query);
AppResult<std::vector<std::string>> get_service_point_cities();

}  // namespace mykestrix::support
