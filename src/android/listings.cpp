#include "android/listings.h"

#include "android/mirror_env.h"

namespace mykestrix::android {
namespace {

struct ListingSpec {
  std::string_view option;
  std::string_view context;
};

ListingSpec spec_of(Listing listing) {
  switch (listing) {
    case Listing::Displays:
      return {"--list-displays", "Failed to list displays"};
    case Listing::Cameras:
      return {"--list-cameras", "Failed to list cameras"};
    case Listing::Apps:
      return {"--list-apps", "Failed to list apps"};
    case Listing::Encoders:
      break;
  }
  return {"--list-encoders", "Failed to list encoders"};
}

}  // namespace

nlohmann::ordered_json listing_json(Listing listing, std::string_view out) {
  if (listing == Listing::Encoders) {
    nlohmann::ordered_json answer;
    answer["encoders"] = std::string(out);
    return answer;
  }
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (std::string_view raw : split_lines(out)) {
    const std::string line = trim_text(raw);
    if (listing == Listing::Displays) {
      // Every "--display-id=" line contains "display", so this also keeps the headings.
      if (line.find("display") == std::string::npos) continue;
      entries.push_back(nlohmann::ordered_json{{"id", line}});
      continue;
    }
    if (line.empty() || line.starts_with('*')) continue;
    if (listing == Listing::Cameras) {
      entries.push_back(nlohmann::ordered_json{{"info", line}});
    } else {
      entries.push_back(line);
    }
  }
  return entries;
}

AppResult<nlohmann::ordered_json> list_device(const MirrorListing& where, Listing listing, const std::string& serial) {
  auto client = resolve_mirror_tool_file(where.resource_dir, MIRROR_CLIENT_FILE);
  if (!client) return std::unexpected(client.error());
  auto server = resolve_mirror_tool_file(where.resource_dir, MIRROR_SERVER_FILE);
  if (!server) return std::unexpected(server.error());
  const auto client_dir = client->parent_path();
  if (client_dir.empty()) return std::unexpected(AppError::state_unavailable("kxmirror directory"));
  const ListingSpec spec = spec_of(listing);
  ToolRun run;
  run.program = *client;
  run.args = {"-s", serial, std::string(spec.option)};
  run.working_dir = client_dir;
  run.env_set = mirror_client_env(*server, client_dir);
  run.time_limit = where.time_limit;
  auto output = run_tool(run, spec.context);
  if (!output) return std::unexpected(output.error());
  return listing_json(listing, output->out);
}

}  // namespace mykestrix::android
