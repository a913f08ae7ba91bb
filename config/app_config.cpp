#include "config/app_config.h"

#include <fmt/format.h>

namespace mykestrix::config {
namespace {

template <class T>
std::expected<T, std::string> field(const nlohmann::json& j, std::string_view key, std::string_view where) {
  auto it = j.find(key);
  if (it == j.end()) return std::unexpected(fmt::format("{}: missing {}", where, key));
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(fmt::format("{}: {} has the wrong type", where, key));
  }
}

template <class T>
std::expected<T, std::string> optional_field(const nlohmann::json& j, std::string_view key, T fallback,
                                             std::string_view where) {
  if (!j.contains(key) || j[std::string(key)].is_null()) return fallback;
  return field<T>(j, key, where);
}

std::expected<shell::WindowConfig, std::string> window_from_json(const nlohmann::json& j) {
  if (!j.is_object()) return std::unexpected(std::string("a window is an object"));
  shell::WindowConfig w;
  auto label = field<std::string>(j, "label", "window");
  if (!label) return std::unexpected(label.error());
  w.label = *label;
  const std::string where = "window " + w.label;
#define MK_TAKE(member, key, type)                          \
  {                                                         \
    auto v = optional_field<type>(j, key, w.member, where); \
    if (!v) return std::unexpected(v.error());              \
    w.member = *v;                                          \
  }
  MK_TAKE(url, "url", std::string)
  MK_TAKE(title, "title", std::string)
  MK_TAKE(size.width, "width", std::uint32_t)
  MK_TAKE(size.height, "height", std::uint32_t)
  MK_TAKE(visible, "visible", bool)
  MK_TAKE(decorations, "decorations", bool)
  MK_TAKE(resizable, "resizable", bool)
  MK_TAKE(maximizable, "maximizable", bool)
  MK_TAKE(minimizable, "minimizable", bool)
  MK_TAKE(closable, "closable", bool)
  MK_TAKE(focus, "focus", bool)
  MK_TAKE(shadow, "shadow", bool)
  MK_TAKE(always_on_top, "alwaysOnTop", bool)
  MK_TAKE(skip_taskbar, "skipTaskbar", bool)
  MK_TAKE(transparent, "transparent", bool)
  MK_TAKE(file_drop, "dragDropEnabled", bool)
#undef MK_TAKE
  if (j.contains("minWidth") || j.contains("minHeight")) {
    auto mw = field<std::uint32_t>(j, "minWidth", where);
    auto mh = field<std::uint32_t>(j, "minHeight", where);
    if (!mw) return std::unexpected(mw.error());
    if (!mh) return std::unexpected(mh.error());
    w.min_size = shell::Size{*mw, *mh};
  }
  if (j.contains("maxWidth") || j.contains("maxHeight")) {
    auto mw = field<std::uint32_t>(j, "maxWidth", where);
    auto mh = field<std::uint32_t>(j, "maxHeight", where);
    if (!mw) return std::unexpected(mw.error());
    if (!mh) return std::unexpected(mh.error());
    w.max_size = shell::Size{*mw, *mh};
  }
  if (j.contains("x") || j.contains("y")) {
    auto x = field<std::int32_t>(j, "x", where);
    auto y = field<std::int32_t>(j, "y", where);
    if (!x) return std::unexpected(x.error());
    if (!y) return std::unexpected(y.error());
    w.position = shell::Position{*x, *y};
  }
  return w;
}

nlohmann::json window_to_json(const shell::WindowConfig& w) {
  nlohmann::json j = {{"label", w.label},
                      {"url", w.url},
                      {"title", w.title},
                      {"width", w.size.width},
                      {"height", w.size.height},
                      {"visible", w.visible},
                      {"decorations", w.decorations},
                      {"resizable", w.resizable},
                      {"maximizable", w.maximizable},
                      {"minimizable", w.minimizable},
                      {"closable", w.closable},
                      {"focus", w.focus},
                      {"shadow", w.shadow},
                      {"alwaysOnTop", w.always_on_top},
                      {"skipTaskbar", w.skip_taskbar},
                      {"transparent", w.transparent},
                      {"dragDropEnabled", w.file_drop}};
  if (w.min_size) {
    j["minWidth"] = w.min_size->width;
    j["minHeight"] = w.min_size->height;
  }
  if (w.max_size) {
    j["maxWidth"] = w.max_size->width;
    j["maxHeight"] = w.max_size->height;
  }
  if (w.position) {
    j["x"] = w.position->x;
    j["y"] = w.position->y;
  }
  return j;
}

}  // namespace

std::expected<shell::AppConfig, std::string> app_config_from_json(const nlohmann::json& j) {
  if (!j.is_object()) return std::unexpected(std::string("app.json: not an object"));
  shell::AppConfig c;
  auto name = field<std::string>(j, "productName", "app.json");
  auto version = field<std::string>(j, "version", "app.json");
  auto identifier = field<std::string>(j, "identifier", "app.json");
  if (!name) return std::unexpected(name.error());
  if (!version) return std::unexpected(version.error());
  if (!identifier) return std::unexpected(identifier.error());
  c.product_name = *name;
  c.version = *version;
  c.identifier = *identifier;
  const nlohmann::json build = j.value("build", nlohmann::json::object());
  c.frontend_dist = build.value("frontendDist", std::string());
  if (build.contains("devUrl") && build["devUrl"].is_string()) c.dev_url = build["devUrl"].get<std::string>();
  if (!j.contains("windows") || !j["windows"].is_array())
    return std::unexpected(std::string("app.json: windows must be a list"));
  for (const auto& w : j["windows"]) {
    auto window = window_from_json(w);
    if (!window) return std::unexpected("app.json: " + window.error());
    c.windows.push_back(std::move(*window));
  }
  const nlohmann::json security = j.value("security", nlohmann::json::object());
  if (security.contains("csp") && security["csp"].is_string())
    c.content_security_policy = security["csp"].get<std::string>();
  const nlohmann::json bundle = j.value("bundle", nlohmann::json::object());
  auto icons = optional_field<std::vector<std::string>>(bundle, "icon", {}, "app.json bundle");
  if (!icons) return std::unexpected(icons.error());
  c.bundle_icons = *icons;
  auto bins = optional_field<std::vector<std::string>>(bundle, "externalBin", {}, "app.json bundle");
  if (!bins) return std::unexpected(bins.error());
  c.external_bin = *bins;
  const nlohmann::json plugins = j.value("plugins", nlohmann::json::object());
  const nlohmann::json updater = plugins.value("updater", nlohmann::json::object());
  auto endpoints = optional_field<std::vector<std::string>>(updater, "endpoints", {}, "app.json updater");
  if (!endpoints) return std::unexpected(endpoints.error());
  c.updater.endpoints = *endpoints;
  auto pubkey = optional_field<std::string>(updater, "pubkey", {}, "app.json updater");
  if (!pubkey) return std::unexpected(pubkey.error());
  c.updater.pubkey = *pubkey;
  return c;
}

nlohmann::json app_config_to_json(const shell::AppConfig& c) {
  nlohmann::json windows = nlohmann::json::array();
  for (const auto& w : c.windows) windows.push_back(window_to_json(w));
  nlohmann::json build = {{"frontendDist", c.frontend_dist}};
  if (c.dev_url) build["devUrl"] = *c.dev_url;
  return {{"productName", c.product_name},
          {"version", c.version},
          {"identifier", c.identifier},
          {"build", build},
          {"windows", windows},
          {"security",
           {{"csp", c.content_security_policy ? nlohmann::json(*c.content_security_policy) : nlohmann::json()}}},
          {"bundle", {{"icon", c.bundle_icons}, {"externalBin", c.external_bin}}},
          {"plugins", {{"updater", {{"endpoints", c.updater.endpoints}, {"pubkey", c.updater.pubkey}}}}}};
}

std::expected<shell::PackageInfo, std::string> package_from_json(const nlohmann::json& j) {
  const nlohmann::json package = j.value("package", nlohmann::json::object());
  auto name = field<std::string>(package, "name", "app.json package");
  auto version = field<std::string>(package, "version", "app.json package");
  if (!name) return std::unexpected(name.error());
  if (!version) return std::unexpected(version.error());
  return shell::PackageInfo{*name, *version};
}

std::expected<shell::Grants, std::string> grants_from_texts(
    const std::vector<std::pair<std::string_view, std::string_view>>& files) {
  shell::Grants grants;
  for (const auto& [name, text] : files) {
    nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::unexpected(fmt::format("{}: not JSON", name));
    auto cap = shell::capability_from_json(j);
    if (!cap) return std::unexpected(fmt::format("{}: {}", name, cap.error()));
    grants.capabilities.push_back(std::move(*cap));
  }
  return grants;
}

shell::Icon default_window_icon() {
  // A filled disc in the product's accent colour on a transparent square.
  constexpr std::uint32_t size = 32;
  shell::Icon icon{std::vector<std::uint8_t>(size * size * 4, 0), size, size};
  for (std::uint32_t y = 0; y < size; ++y)
    for (std::uint32_t x = 0; x < size; ++x) {
      const int dx = static_cast<int>(x) * 2 - 31, dy = static_cast<int>(y) * 2 - 31;
      if (dx * dx + dy * dy > 30 * 30) continue;
      std::uint8_t* p = &icon.rgba[(y * size + x) * 4];
      p[0] = 0x1f;
      p[1] = 0x8f;
      p[2] = 0xff;
      p[3] = 0xff;
    }
  return icon;
}

std::expected<shell::Context, std::string> build_app_context(const shell::AssetTable& assets) {
  const std::string_view text = embedded_app_config();
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::unexpected(std::string("app.json: not JSON"));
  auto config = app_config_from_json(j);
  if (!config) return std::unexpected(config.error());
  auto package = package_from_json(j);
  if (!package) return std::unexpected(package.error());
  auto grants = grants_from_texts(embedded_capabilities());
  if (!grants) return std::unexpected(grants.error());
  return shell::Context{std::move(*config), std::move(*package), default_window_icon(), std::move(*grants), assets};
}

std::expected<shell::Context, shell::ThreadFailure> build_context_on_thread(const shell::AssetTable& assets) {
  std::expected<shell::Context, std::string> built = std::unexpected(std::string("the context thread did not run"));
  auto ran =
      shell::run_on_thread_with_stack(CONTEXT_THREAD_STACK, "mk-context", [&] { built = build_app_context(assets); });
  if (!ran) return std::unexpected(ran.error());
  if (!built) return std::unexpected(shell::ThreadFailure{shell::ThreadFailure::Kind::Panicked, built.error()});
  return std::move(*built);
}

}  // namespace mykestrix::config
