#include "platform/shell/gtk/gtk_host.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "platform/machine.h"
#include "platform/shell/gtk/host_impl.h"

namespace mykestrix::shell::gtk {
namespace {

GInputStream* stream_over(std::vector<std::uint8_t> bytes) {
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  g_bytes_unref(gbytes);
  return stream;
}

// Serves one request of the page scheme from the embedded assets.
void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::expected<ServedAsset, std::string> asset = std::unexpected(std::string("the application is not running"));
  if (impl->events) asset = impl->events->asset(path && *path ? path : "/");

  int status = 200;
  std::string mime;
  std::vector<std::uint8_t> body;
  std::string csp;
  if (asset) {
    mime = std::move(asset->mime);
    body = std::move(asset->bytes);
    csp = std::move(asset->content_security_policy);
  } else {
    status = 404;
    mime = "text/plain";
    body.assign(asset.error().begin(), asset.error().end());
  }
  const auto size = static_cast<gint64>(body.size());
  GInputStream* stream = stream_over(std::move(body));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type goes into the headers too: with headers set, the page sees only these.
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// "1.1.3" -> {1, 1, 3}; missing or unreadable parts are 0.
std::array<guint64, 3> version_numbers(std::string_view text) {
  std::array<guint64, 3> numbers{};
  for (auto& number : numbers) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc()) break;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (text.empty() || text.front() != '.') break;
    text.remove_prefix(1);
  }
  return numbers;
}

WebKitWebView* automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  // WebDriver asks for one browsing context per session: the main window's view. The
  // session owns the returned reference.
  WebKitWebView* view = impl->automation_view;
  impl->automation_view = nullptr;
  return view;
}

void automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, impl->options.application_name.c_str());
  const auto version = version_numbers(impl->options.application_version);
  webkit_application_info_set_version(info, version[0], version[1], version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_create_view), impl);
}

WebKitWebsiteDataManager* make_data_manager(const GtkHostOptions& options) {
  if (!options.web_data_dir) return webkit_website_data_manager_new_ephemeral();
  const std::string base = options.web_data_dir->string();
  const std::string cache = (*options.web_data_dir / "cache").string();
  return WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", base.c_str(),
                                                  "base-cache-directory", cache.c_str(), nullptr));
}

// The web processes give memory back once they hold more than a page of this program needs:
// above the conservative share of the limit they drop caches and collect garbage, above the
// strict share they also release what a left page's drawing held. They are never ended for
// their size (no kill threshold): a slow page is better than a lost one.
constexpr unsigned kWebMemoryLimitMb = 640;
constexpr double kWebConservativeShare = 0.33;
constexpr double kWebStrictShare = 0.5;
constexpr double kWebMemoryPollSeconds = 5;

WebKitWebContext* make_web_context(WebKitWebsiteDataManager* data) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMb);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, kWebStrictShare);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, kWebConservativeShare);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

std::optional<std::filesystem::path> default_dialog_queue() {
  std::error_code ec;
  auto folder = platform::machine_root() / "dialogs";
  if (std::filesystem::is_directory(folder, ec)) return folder;
  return std::nullopt;
}

// The profile's `web-trust/<host>.pem` files: a server certificate the web view accepts
// for that host alone (test servers on 127.0.0.1 with a certificate made at test time).
// Everything else keeps WebKit's own TLS checks.
void trust_profile_certificates(WebKitWebContext* context) {
  std::error_code ec;
  const auto folder = platform::machine_root() / "web-trust";
  if (!std::filesystem::is_directory(folder, ec)) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".pem") continue;
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(entry.path().c_str(), &error);
    if (!certificate) {
      g_warning("web-trust: %s: %s", entry.path().c_str(), error->message);
      g_error_free(error);
      continue;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, entry.path().stem().c_str());
    g_object_unref(certificate);
  }
}

}  // namespace

std::string page_uri(std::string_view page) {
  if (page.find("://") != std::string_view::npos) return std::string(page);
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return fmt::format("{}://localhost/{}", kAssetScheme, page);
}

std::expected<std::unique_ptr<GtkHost>, std::string> GtkHost::create(GtkHostOptions options) {
  // The accessibility bridge only adds a D-Bus round trip and noise on a test display.
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  // The pages are painted on the CPU and only composited on the GPU: painting on a GL of
  // its own keeps a GPU copy of every painted surface, glyph and path in each web process,
  // which costs more memory than these pages' drawing is worth. The compositor, and with it
  // WebGL, stays on the GPU. Must be set before the first web process starts.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // The C library's allocator in the web processes: the painting and compositing threads
  // each get an arena of their own, and large blocks freed by one of them stay in it (the
  // dynamic mmap threshold moves up after the first such free), so every page visited left
  // freed but resident memory behind that was never given back. Two arenas and a fixed mmap
  // threshold (blocks from 256 KiB on are mapped and unmapped on their own) keep what is free
  // small. Read when a process starts, so it reaches the processes started after this (the
  // web and network processes, the helper: the others allocate little); a value from the
  // environment wins.
  g_setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=262144", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return std::unexpected(fmt::format("cannot open the display {}", display ? display : "(DISPLAY is not set)"));
  }
  auto impl = std::make_shared<Impl>();
  impl->options = std::move(options);
  impl->main_thread = std::this_thread::get_id();

  WebKitWebsiteDataManager* data = make_data_manager(impl->options);
  impl->context = make_web_context(data);
  g_object_unref(data);
  // The pages come from the program itself: a browser's caches (pages kept for going back,
  // a large in-memory cache of decoded resources) only hold memory here.
  webkit_web_context_set_cache_model(impl->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(impl->context, kAssetScheme, serve_scheme_request, impl.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl->context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  trust_profile_certificates(impl->context);
  if (impl->options.automation) {
    // Must happen before any web view exists.
    webkit_web_context_set_automation_allowed(impl->context, TRUE);
    g_signal_connect(impl->context, "automation-started", G_CALLBACK(automation_started), impl.get());
  }

  auto queue = impl->options.dialog_queue ? impl->options.dialog_queue : default_dialog_queue();
  impl->shortcuts = make_keybinder_shortcuts(*impl);
  impl->dialogs = make_gtk_dialogs(*impl, std::move(queue));
  impl->clipboard = make_gtk_clipboard(*impl);
  return std::unique_ptr<GtkHost>(new GtkHost(std::move(impl)));
}

GtkHost::GtkHost(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkHost::~GtkHost() {
  if (impl_->automation_view) g_object_unref(impl_->automation_view);
  impl_->shortcuts.reset();
  if (impl_->context) g_object_unref(impl_->context);
}

std::string GtkHost::post_message_expression() const {
  return fmt::format("window.webkit.messageHandlers.{}.postMessage(message)", kMessageHandler);
}

namespace {

// Runs `fn` on the main loop soon, unless the host has gone by then: the default main
// context outlives any one host, and a later host would otherwise run a stale callback.
void on_main_loop(const std::shared_ptr<GtkHost::Impl>& impl, void (*fn)(GtkHost::Impl&)) {
  struct Call {
    std::weak_ptr<GtkHost::Impl> impl;
    void (*fn)(GtkHost::Impl&);
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        if (auto alive = call->impl.lock()) call->fn(*alive);
        return G_SOURCE_REMOVE;
      },
      new Call{impl, fn}, [](gpointer data) { delete static_cast<Call*>(data); });
}

}  // namespace

int GtkHost::run(HostEvents& events) {
  impl_->events = &events;
  impl_->main_thread = std::this_thread::get_id();
  impl_->running = true;
  on_main_loop(impl_, [](Impl& impl) {
    if (impl.events) impl.events->loop_ready();
  });
  if (!impl_->quit_requested) gtk_main();
  impl_->running = false;
  impl_->events = nullptr;
  return impl_->exit_code;
}

void GtkHost::wake() {
  // Safe from any thread: g_idle_add is, and the task queue itself lives in the core.
  on_main_loop(impl_, [](Impl& impl) {
    if (impl.events) impl.events->run_main_tasks();
  });
}

void GtkHost::quit(int code) {
  impl_->exit_code = code;
  impl_->quit_requested = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

std::expected<std::unique_ptr<WindowBackend>, std::string> GtkHost::create_window(
    const WindowConfig& config, const std::vector<std::string>& page_scripts) {
  return make_web_window(*impl_, config, page_scripts);
}

std::expected<std::unique_ptr<TrayBackend>, std::string> GtkHost::create_tray(const TrayConfig& config) {
  return make_tray(*impl_, config);
}

GlobalShortcutBackend& GtkHost::global_shortcuts() { return *impl_->shortcuts; }

DialogBackend& GtkHost::dialogs() { return *impl_->dialogs; }

platform::Clipboard& GtkHost::clipboard() { return *impl_->clipboard; }

GdkPixbuf* pixbuf_from_icon(const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4)
    return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), std::size_t{icon.width} * icon.height * 4);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace mykestrix::shell::gtk
